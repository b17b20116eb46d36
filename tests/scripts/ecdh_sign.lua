-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- ECDSA through the class: reference signatures with explicit nonces, random signing,
-- high s kept and accepted, digest signing with the ephemeral y, low-s signing, and the
-- lengths a signature part may take.
local O = require('octet')
local BIG = require('big')
local E = require('korvid_ecdh')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

local HALF = BIG.new(O.from_hex('7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0'))

-- The reference signatures over "abc" (SHA-512, first 32 bytes) with explicit nonces.
local K = O.from_hex('990d765b4d55d39a3f465397995f79620fb9f5921d82680aecfefab02f609f25')
local K7 = O.from_hex(string.format('%064x', 7))
local vectors = {
  {sk = '990d765b4d55d39a3f465397995f79620fb9f5921d82680aecfefab02f609f25',
   pk = '046d5df4812eb4c7cd45bfd3cba27fa700a1fbbfa0c02c682f4d53b4b7e78ce199' ..
        'ab8bea06ca61caf75f94651e81f0446e91407e142173fe19692dae0bb50be621',
   r = '6d5df4812eb4c7cd45bfd3cba27fa700a1fbbfa0c02c682f4d53b4b7e78ce199',
   s = '43e25ed1cc57ed4fea6aa75d633bd2c17b33ff1b8529aba70335053d5559572b',
   r7 = '5cbdf0646e5db4eaa398f365f2ea7a0e3d419b7e0330e39ce92bddedcac4f9bc',
   s7 = '21d333bbbb32ae1c02b4ec124f9bca7b752bfd5a313a33d49595e264df5a2322'},
  {sk = 'c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721',
   pk = '042c8c31fc9f990c6b55e3865a184a4ce50e09481f2eaeb3e60ec1cea13a6ae645' ..
        '64b95e4fdb6948c0386e189b006a29f686769b011704275e4459822dc3328085',
   r = '6d5df4812eb4c7cd45bfd3cba27fa700a1fbbfa0c02c682f4d53b4b7e78ce199',
   s = '8ad1210475eb210133a8ac80fc37676a2288c66943d95c5cd278b2e7d9022c0d', -- above n/2
   r7 = '5cbdf0646e5db4eaa398f365f2ea7a0e3d419b7e0330e39ce92bddedcac4f9bc',
   s7 = 'fbe11410bdc022a9181e8684997c7d0f987bac81b845fb80fce297236a455d26'},
}
for _, v in ipairs(vectors) do
  local sk, pk = O.from_hex(v.sk), O.from_hex(v.pk)
  assert(E.pubgen(sk) == pk)
  local sig = E.sign(sk, 'abc', K)
  assert(sig.r:hex() == v.r and sig.s:hex() == v.s)
  assert(E.verify(pk, 'abc', sig) and not E.verify(pk, 'abd', sig))
  sig = E.sign(sk, O.from_string('abc'), K7)
  assert(sig.r:hex() == v.r7 and sig.s:hex() == v.s7)
  assert(E.verify(E.compress_public_key(pk), 'abc', sig))
end
assert(BIG.new(O.from_hex(vectors[2].s)) > HALF) -- kept high, and accepted above

-- Random signing: fresh draws every time, each signature valid.
local kp = E.keygen()
local s1, s2 = E.sign(kp.private, 'message'), E.sign(kp.private, 'message')
assert(s1.r ~= s2.r and s1.s ~= s2.s)
assert(E.verify(kp.public, 'message', s1) and E.verify(kp.public, 'message', s2))
assert(not E.verify(kp.public, 'messagE', s1))
assert(not E.verify(E.keygen().public, 'message', s1))
assert(not E.verify(O.from_hex('7f7f'), 'message', s1))
assert(not E.verify(kp.public, 'message', {r = s1.r}))
assert(not E.verify(kp.public, 'message', {r = s1.r, s = O.zero(32)}))
raises('signature argument invalid: not a table', E.verify, kp.public, 'message', s1.r)
raises('ecdh_dsa_sign: secret key of 31 bytes, must be 32', E.sign, O.zero(31), 'm')
raises('ecdh_dsa_sign: nonce k of 31 bytes, must be 32', E.sign, kp.private, 'm', O.zero(31))
raises('ecdh_dsa_sign: nonce k is zero modulo the curve order', E.sign, kp.private, 'm', O.zero(32))

-- Signature parts of other lengths: leading zero bytes count for nothing, other leading
-- bytes (r + 2^256) make the signature invalid, and a part shorter than 32 bytes is its
-- integer, so r survives a trip through BIG, which drops leading zeros.
local sk = O.from_hex(vectors[2].sk)
local pk = O.from_hex(vectors[2].pk)
local sig = E.sign(sk, 'abc', O.from_hex(string.format('%064x', 153)))
assert(sig.r:hex() == '00e3ae1974566ca06cc516d47e0fb165a674a3dabcfca15e722f0e3450f45889')
assert(E.verify(pk, 'abc', sig))
local short_r = BIG.new(sig.r):octet()
assert(#short_r == 31 and E.verify(pk, 'abc', {r = short_r, s = sig.s}))
assert(E.verify(pk, 'abc', {r = O.from_hex('0000') .. sig.r, s = O.from_hex('00') .. sig.s}))
assert(not E.verify(pk, 'abc', {r = O.from_hex('01') .. sig.r, s = sig.s}))
assert(not E.verify(pk, 'abc', {r = sig.r, s = O.from_hex('01') .. sig.s}))

-- Digest signing: no hashing, the ephemeral y is that of k*G.
local h = O.from_hex('ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a')
local hsig, y = E.sign_hashed(sk, h, #h, K)
assert(hsig.r:hex() == vectors[2].r and hsig.s:hex() == vectors[2].s)
local _, ky = E.public_xy(E.pubgen(K))
assert(#y == 32 and y == ky)
assert(E.verify_hashed(pk, h, hsig, #h) and not E.verify_hashed(pk, O.random(32), hsig, 32))
local rsig, ry = E.sign_hashed(kp.private, h, 31) -- the length mismatch is only logged
assert(#ry == 32 and E.verify_hashed(kp.public, h, rsig, 32))
raises('missing 3rd argument: byte size of octet to sign', E.sign_hashed, sk, h)
raises('invalid size zero for material to sign', E.verify_hashed, pk, h, hsig)
raises('signature argument invalid: not a table', E.verify_hashed, pk, h, 'rs', 32)

-- Low-s signing of digests: s below half the order, valid, with the ephemeral y.
for _ = 1, 8 do
  local low, ly = E.sign_ecdh(kp.private, h)
  assert(BIG.new(low.s) < HALF and #ly == 32)
  assert(E.verify_hashed(kp.public, h, low, 32))
end
