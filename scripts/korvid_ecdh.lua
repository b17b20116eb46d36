-- The ECDH class as scripts see it: the native class table with public-key compression and
-- decompression, low-s signing of digests and the compressed public key of a secret.
local ECDH = require('ecdh')
local O = require('octet')
local BIG = require('big')

-- The SECP256K1 field prime p, the square-root exponent (p + 1) / 4, and half the group
-- order rounded down: signatures whose s lies below it are the "low s" ones.
local FIELD_PRIME = BIG.new(O.from_hex(
  'fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f'))
local SQRT_EXPONENT = BIG.new(O.from_hex(
  '3fffffffffffffffffffffffffffffffffffffffffffffffffffffffbfffff0c'))
local HALF_ORDER = BIG.new(O.from_hex(
  '7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0'))

-- 33 bytes: 02 when y is even, 03 when odd, then x. A key already compressed is returned
-- as it is (it has no y to read).
function ECDH.compress_public_key(pk)
  local x, y = ECDH.public_xy(pk)
  if not y then return O.new(pk) end
  local prefix = BIG.parity(BIG.new(y)) and '03' or '02'
  return O.from_hex(prefix) .. x
end

-- 65 bytes 04 x y from 02|03 x: y is the square root of x^3 + 7 whose parity the prefix
-- names.
function ECDH.uncompress_public_key(pk)
  local key = O.new(pk)
  local prefix = key:sub(1, 1):hex()
  assert(prefix == '02' or prefix == '03', 'Invalid compressed public key prefix: ' .. prefix)
  local p = FIELD_PRIME
  local x = BIG.new(key:sub(2, #key))
  local rhs = (BIG.modmul(BIG.modmul(x, x, p), x, p) + BIG.new(7)) % p
  local y = rhs:modpower(SQRT_EXPONENT, p)
  assert(BIG.modmul(y, y, p) == rhs, 'Invalid compressed public key: x is not on the curve')
  if BIG.parity(y) ~= (prefix == '03') then y = BIG.modneg(y, p) end
  return O.from_hex('04') .. x:fixed(32) .. y:fixed(32)
end

-- A digest signature with s below half the order, and the ephemeral y of that attempt;
-- every rejected attempt draws afresh.
function ECDH.sign_ecdh(sk, h)
  local sig, y
  repeat
    sig, y = ECDH.sign_hashed(sk, h, #h)
  until ECDH.is_low_s(sig.s)
  return sig, y
end

-- Whether s (bytes, big-endian) lies below half the group order.
function ECDH.is_low_s(s)
  return BIG.new(s) < HALF_ORDER
end

function ECDH.sk_to_pubc(sk)
  if #sk ~= 32 then error('Invalid ecdh private key size: ' .. #sk, 2) end
  return ECDH.compress_public_key(ECDH.pubgen(sk))
end

return ECDH
