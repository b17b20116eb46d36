-- The ECP2 class as scripts see it: the native G2 class, with the pairing results of fp12
-- loaded beside it, hashing of any bytes to a point and random points.
local ecp2 = require('ecp2')
local octet = require('octet')
require('fp12')

-- The point of the SHA-512 digest of the bytes of s (sha512 is the global of korvid_hash).
function ecp2.hashtopoint(s)
  return ecp2.mapit(sha512(s))
end

-- A point of G2 from 64 bytes of the context's random generator.
function ecp2.random()
  return ecp2.mapit(octet.random(64))
end

return ecp2
