-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- Schnorr signatures on G1: keys of both parities, the signature equation, public keys in
-- both forms, every failure message, the bounds of r and s, and forgeries with public keys
-- that are not points of the group.
require('crypto_schnorr_signature')

assert(p == ECP.prime() and o == ECP.order() and G == ECP.generator())

-- The tagged hash: the tag's digest twice, then the data.
local data = OCTET.from_hex('00ff')
for _, tag in ipairs({'BIP0340/aux', 'BIP0340/nonce', 'BIP0340/challenge'}) do
  local t = sha256(OCTET.from_string(tag))
  assert(hash_tag(tag, data) == sha256(t .. t .. data), tag)
end

-- key_gen: a key pair and the globals it leaves.
local kp = key_gen()
assert(keypair == kp and pk == kp.pk)
assert(#kp.sk == 32 and #kp.pk == 48)
assert(pkey_gen(kp.sk):x() == BIG.new(kp.pk))

-- The point of a public key: x and the even y.
local function lift(x) return ECP.new(x) end

-- Keys whose point has an odd y and an even one both sign; each signature satisfies
-- s·G = R + e·P with R and P the even-y points of r and of the key.
local parities = {}
local msg = OCTET.from_string('The quick brown fox')
local signed = 0
while not (parities[true] and parities[false]) or signed < 8 do
  local k = key_gen()
  parities[pkey_gen(k.sk):y():parity()] = true
  local sig = Sign(k.sk, msg)
  assert(#sig == 80)
  local r_bytes, s_bytes = sig:chop(48)
  local r, s = BIG.new(r_bytes), BIG.new(s_bytes)
  local P = lift(BIG.new(k.pk))
  local e = BIG.new(hash_tag('BIP0340/challenge', r:octet() .. P:x():octet() .. msg)) % o
  assert(G * s == lift(r) + P * e, 'signature equation')
  assert(Verify(k.pk, msg, sig) == true and Verify(BIG.new(k.pk), msg, sig) == true)
  signed = signed + 1
end

-- Two signatures of one message differ (fresh auxiliary bytes) and both verify.
local sig1, sig2 = Sign(kp.sk, msg), Sign(kp.sk, msg)
assert(sig1 ~= sig2 and Verify(kp.pk, msg, sig1) and Verify(kp.pk, msg, sig2))

-- Any changed byte of the message or of the signature makes verification fail; the
-- failure names where (the point of a wrong challenge has a random y).
local function refused(pub, m, sig)
  local ok, err = pcall(Verify, pub, m, sig)
  return not ok and tostring(err):find('Verification failed', 1, true) ~= nil
end
for i = 1, #msg do
  local bytes = msg:hex()
  local flipped = bytes:sub(1, 2 * i - 2) .. string.format('%02x', tonumber(bytes:sub(2 * i - 1, 2 * i), 16) ~ 1) .. bytes:sub(2 * i + 1)
  assert(refused(kp.pk, OCTET.from_hex(flipped), sig1), 'message byte ' .. i)
end
for _, i in ipairs({1, 2, 24, 48, 49, 50, 64, 80}) do
  local bytes = sig1:hex()
  local flipped = bytes:sub(1, 2 * i - 2) .. string.format('%02x', tonumber(bytes:sub(2 * i - 1, 2 * i), 16) ~ 0x80) .. bytes:sub(2 * i + 1)
  assert(refused(kp.pk, msg, OCTET.from_hex(flipped)), 'signature byte ' .. i)
end
assert(refused(key_gen().pk, msg, sig1), 'another key')
-- Messages given as texts are their bytes.
assert(Verify(kp.pk, 'The quick brown fox', sig1))

-- The secret key: each refusal, at the bounds of the order.
local function key32(big) return big:octet():pad(32) end
for _, case in ipairs({
  {nil, 'no secret key found'},
  {OCTET.random(31), 'invalid secret key: length is not of 32B'},
  {OCTET.random(33), 'invalid secret key: length is not of 32B'},
  {OCTET.zero(32), 'invalid secret key, is zero'},
  {key32(o), 'invalid secret key, overflow with curve order'},
  {key32(o + BIG.new(1)), 'invalid secret key, overflow with curve order'},
  {OCTET.from_hex(string.rep('ff', 32)), 'invalid secret key, overflow with curve order'},
}) do
  fails(case[2], pkey_gen, case[1])
  fails(case[2], Sign, case[1], msg)
end
assert(pkey_gen(key32(BIG.new(1))) == G)
local last = key32(o - BIG.new(1))
assert(pkey_gen(last) == G:negative() and Verify(pkey_gen(last):x(), msg, Sign(last, msg)))

-- The bounds of r and s: r = p and s + o (which s·G cannot tell from s) are refused, as
-- are signatures of other lengths (a leading zero would give s a second form).
local r1, s1 = sig1:chop(48)
fails('Verification failed, r overflows p', Verify, kp.pk, msg, p:octet():pad(48) .. s1)
fails('Verification failed, s overflows o', Verify, kp.pk, msg, r1 .. o:octet():pad(32))
fails('Verification failed, s overflows o', Verify, kp.pk, msg,
  r1 .. (BIG.new(s1) + o):octet():pad(32))
fails('Verification failed, signature length is not of 80B', Verify, kp.pk, msg, sig1:chop(79))
fails('Verification failed, signature length is not of 80B', Verify, kp.pk, msg,
  r1 .. OCTET.zero(1) .. s1)

-- R at infinity: s = e·d makes s·G - e·P vanish.
local d = BIG.new(kp.sk)
if pkey_gen(kp.sk):y():parity() then d = o - d end
local r_inf = BIG.new(5)
local e_inf = BIG.new(hash_tag('BIP0340/challenge', r_inf:octet() .. BIG.new(kp.pk):octet() .. msg)) % o
fails('Verification failed, point to infinity', Verify, kp.pk, msg,
  r_inf:octet():pad(48) .. (e_inf * d):octet():pad(32))

-- Sign checks what it made.
local verify = Verify
Verify = function() return false end
fails('Invalid signature', Sign, kp.sk, msg)
Verify = verify

-- Forgeries. A public key whose x is off the curve would become the point at infinity:
-- then R = s·G with an even y passes for every message and every s.
local off = BIG.new(1)
assert(ECP.new(off):isinf())
local s = BIG.new(7)
if (G * s):y():parity() then s = o - s end
local forged = (G * s):x():octet():pad(48) .. s:octet():pad(32)
fails('Verification failed, public key is not on the curve', Verify, off:octet():pad(48), msg, forged)
fails('Verification failed, public key is not on the curve', Verify, off, msg, forged)

-- The x of 0 is a point of order 3 (y = 2), outside the group: e·T takes three values, so
-- one in three attempts forges a signature for any message. One such forgery is built and
-- checked against the equation, then refused.
local T = ECP.new(BIG.new(0))
assert(not T:isinf() and (T * BIG.new(3)):isinf())
local forgery
local try = BIG.new(1)
while not forgery do
  for j = 0, 2 do
    local R = G * try - T * BIG.new(j)
    if not R:isinf() and not R:y():parity() then
      local e = BIG.new(hash_tag('BIP0340/challenge', R:x():octet() .. BIG.new(0):octet() .. msg)) % o
      if e % BIG.new(3) == BIG.new(j) then
        assert(G * try - T * e == R, 'the forgery satisfies the equation')
        forgery = R:x():octet():pad(48) .. try:octet():pad(32)
      end
    end
  end
  try = try + BIG.new(1)
end
fails('Verification failed, public key is not in the group of order o', Verify, OCTET.zero(48),
  msg, forgery)

-- A public key at or above p is not an x coordinate, even when it is one modulo p.
fails('Verification failed, public key is not on the curve', Verify, BIG.new(kp.pk) + p, msg, sig1)
fails('Verification failed, public key is not on the curve', Verify, p, msg, sig1)
