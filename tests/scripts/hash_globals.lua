-- The script module korvid_hash: the shared SHA256/SHA512 objects behind sha256, sha512
-- and KDF, and the Bitcoin double hashes.
local H = require('korvid_hash')
local O = require('korvid_octet')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Loading the module clears the shared objects; the first use creates them.
assert(SHA256 == nil and SHA512 == nil)
assert(sha256('abc'):hex() == 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
assert(getmetatable(SHA256).__name == 'korvid.hash' and SHA512 == nil)
assert(#sha512('abc') == 64 and SHA512 ~= nil)
local shared = SHA256
sha256('x')
assert(SHA256 == shared)

-- Data fed without a digest stays pending and enters the next result.
SHA256:feed('ab')
assert(sha256('c') == H.new():process('abc'))
SHA512:feed('ab')
assert(sha512('c') == H.new('sha512'):process('abc'))

-- KDF: KDF2 of the shared object chosen by bits.
assert(KDF('abc') == H.new():kdf2('abc') and KDF('abc', 256) == KDF('abc', 32))
assert(KDF('abc', 512) == H.new('sha512'):kdf2('abc') and KDF('abc', 64) == KDF('abc', 512))
raises('HASH bits not supported: 128', KDF, 'abc', 128)
raises('HASH bits not supported: x', KDF, 'abc', 'x')

-- Double hashes, each with fresh objects.
assert(H.dsha256('abc'):hex() == '4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358')
assert(H.hash160('abc'):hex() == 'bb1be98c142444d7a56aa3981c3942a978e4dc33')
assert(#H.hash160(O.random(100)) == 20 and #H.dsha256(O.random(3)) == 32)
