-- The HASH class as scripts see it, with the shared SHA-256 and SHA-512 objects behind the
-- global functions sha256, sha512 and KDF, and the two Bitcoin double hashes.
local hash = require('hash')

-- Created on first use and shared: data fed into them without a digest stays pending.
SHA256 = nil
SHA512 = nil

local function shared(bits)
  if bits == 256 or bits == 32 then
    SHA256 = SHA256 or hash.new('sha256')
    return SHA256
  elseif bits == 512 or bits == 64 then
    SHA512 = SHA512 or hash.new('sha512')
    return SHA512
  end
  error('HASH bits not supported: ' .. tostring(bits), 3)
end

function sha256(data) return shared(256):process(data) end

function sha512(data) return shared(512):process(data) end

function KDF(data, bits) return shared(bits or 256):kdf2(data) end

-- SHA-256 of SHA-256, and RIPEMD-160 of SHA-256, each with fresh objects.
function hash.dsha256(msg)
  return hash.new('sha256'):process(hash.new('sha256'):process(msg))
end

function hash.hash160(msg)
  return hash.new('ripemd160'):process(hash.new('sha256'):process(msg))
end

return hash
