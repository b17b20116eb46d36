-- The ECP class as scripts see it: the native G1 class with hashing of any bytes to a point
-- and random points, both through the 64-byte map of the native class.
local ecp = require('ecp')
local octet = require('octet')

-- The point of the SHA-512 digest of the bytes of s (sha512 is the global of korvid_hash).
function ecp.hashtopoint(s)
  return ecp.mapit(sha512(s))
end

-- A point of G1 from 64 bytes of the context's random generator.
function ecp.random()
  return ecp.mapit(octet.random(64))
end

return ecp
