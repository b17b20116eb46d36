-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- ECDH keys: registration, key pairs, public-key checks, coordinates, addition, and the
-- script module's compression, decompression and compressed keys of secrets.
local O = require('octet')
local E = require('korvid_ecdh')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Registration: the module extends the native class, which is also the global ecdh.
assert(E == ecdh and E == require('ecdh'))
for _, name in ipairs({'keygen', 'pubgen', 'aead_encrypt', 'aesgcm_encrypt', 'aes_encrypt',
    'aead_decrypt', 'aesgcm_decrypt', 'aes_decrypt', 'session', 'checkpub', 'pubcheck',
    'validate', 'sign', 'verify', 'sign_hashed', 'verify_hashed', 'public_xy', 'pubxy', 'add',
    'compress_public_key', 'uncompress_public_key', 'sign_ecdh', 'sk_to_pubc'}) do
  assert(type(E[name]) == 'function', 'class function ' .. name)
end

-- Key pairs: 32-byte secrets, 65-byte public keys of prefix 04, pubgen agrees; two draws differ.
local kp = E.keygen()
assert(#kp.private == 32 and #kp.public == 65 and kp.public:sub(1, 1):hex() == '04')
assert(E.pubgen(kp.private) == kp.public)
assert(E.keygen().private ~= kp.private)
raises('ecdh_pubgen: secret key of 31 bytes, must be 32', E.pubgen, O.zero(31))
raises('ecdh_pubgen: secret key is zero modulo the curve order', E.pubgen, O.zero(32))
-- A secret at or above the order is reduced: n + 1 gives the generator.
local G = '0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798' ..
          '483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8'
assert(E.pubgen(O.from_hex('fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142')):hex() == G)

-- Public-key checks never raise.
local A_UNC = '049997a497d964fc1a62885b05a51166a65a90df00492c8d7cf61d6accf54803be' ..
              '229885d507c0ad853f9f0002564d821be71ced82038b789fad0c71e28a022575'
local A_CMP = '039997a497d964fc1a62885b05a51166a65a90df00492c8d7cf61d6accf54803be'
for _, case in ipairs({
    {A_UNC, true}, {A_CMP, true},
    {A_UNC:sub(1, -2) .. '4', false},                                         -- y off the curve
    {'020000000000000000000000000000000000000000000000000000000000000005', false}, -- x^3 + 7 no square
    {'7f7f', false},
    {'06' .. A_UNC:sub(3), false},                                            -- hybrid prefix
    {A_UNC .. '00', false}}) do
  assert(E.checkpub(O.from_hex(case[1])) == case[2], case[1])
  assert(E.pubcheck(O.from_hex(case[1])) == case[2] and E.validate(O.from_hex(case[1])) == case[2])
end
assert(E.checkpub('') == false and E.checkpub({}) == false and E.checkpub(true) == false)
assert(E.checkpub(nil) == false and E.checkpub(12345) == false)

-- Coordinates: two results for an uncompressed key, one for a compressed key.
local x, y = E.public_xy(O.from_hex(A_UNC))
assert(x:hex() == A_UNC:sub(3, 66) and y:hex() == A_UNC:sub(67))
local cx, cy = E.pubxy(O.from_hex(A_CMP))
assert(cx == x and cy == nil and select('#', E.public_xy(O.from_hex(A_CMP))) == 1)
raises('Invalid public key passed as argument', E.public_xy, O.from_hex('7f7f'))

-- Addition: G + 2G = 3G in either encoding; the sum with -G is refused.
local function secret(n) return O.from_hex(string.format('%064x', n)) end
local g1, g2, g3 = E.pubgen(secret(1)), E.pubgen(secret(2)), E.pubgen(secret(3))
assert(E.add(g1, g2) == g3 and E.add(E.compress_public_key(g2), g1) == g3)
assert(E.compress_public_key(g1):hex() == '02' .. G:sub(3, 66)) -- the y of G is even
local minus_g = O.from_hex('03' .. G:sub(3, 66))
raises('ecdh_add: the sum is the point at infinity', E.add, g1, minus_g)
raises('Invalid public key passed as argument', E.add, g1, O.from_hex('7f7f'))

-- Compression round trips, also for keys whose x or y begins with a zero byte.
local zero_x = '0400e3ae1974566ca06cc516d47e0fb165a674a3dabcfca15e722f0e3450f45889' ..
               '2aeabe7e4531510116217f07bf4d07300de97e4874f81f533420a72eeb0bd6a4'
local zero_y = '04139ae46a1133f1f9d23f25efba0f6dd87bf7ddaf568a5fb9e0a3bfda73176237' ..
               '00995e555c8aabd263fd238833a12188b8a5ffbeb480ba0e3e6ec481a8991472'
assert(E.pubgen(secret(153)):hex() == zero_x and E.pubgen(secret(122)):hex() == zero_y)
for _, pk in ipairs({zero_x, zero_y, A_UNC, G, kp.public:hex()}) do
  local c = E.compress_public_key(O.from_hex(pk))
  assert(#c == 33 and E.checkpub(c))
  assert(E.uncompress_public_key(c):hex() == pk, pk)
end
assert(E.compress_public_key(O.from_hex(A_UNC)):hex() == A_CMP)
assert(E.compress_public_key(O.from_hex(A_CMP)):hex() == A_CMP)
raises('Invalid compressed public key prefix: 04', E.uncompress_public_key, O.from_hex(A_UNC))
raises('x is not on the curve', E.uncompress_public_key,
       O.from_hex('020000000000000000000000000000000000000000000000000000000000000005'))

-- Compressed keys of secrets.
assert(E.sk_to_pubc(secret(1)):hex() == '02' .. G:sub(3, 66))
assert(E.sk_to_pubc(kp.private) == E.compress_public_key(kp.public))
raises('Invalid ecdh private key size: 31', E.sk_to_pubc, O.zero(31))
