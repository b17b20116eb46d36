-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- The ElGamal commitments: the fixed second generator, homomorphic sums and differences
-- counted after a tally, proofs that fail when anything they cover changes, every message.
local E = require('crypto_elgamal')

assert(E._VERSION == 'crypto_elgamal.lua 0.5')
assert(E._DESCRIPTION == 'Elgamal based Additive Homomorphic commitment scheme ')
-- Every stored commitment depends on hs: its bytes are pinned.
assert(E.hs:octet():hex() == '030c1dda5f976826cba89fffe0b421a98bedaad56e382587bdc3108b46477283b3' ..
  '7d497c49ce4fb06ef71183a8195a425b')
assert(E.G == ECP.generator() and E.O == ECP.order())

local kp = E.keygen()
assert(kp.public == ECP.generator() * kp.private)
local pub, priv = kp.public, kp.private

-- A commitment's shape, its proof, and the negated pair that holds 1 - m.
local c1 = E.new(pub, 1)
assert(E.verify(pub, c1) == true)
assert(c1.value.neg.left == c1.value.pos.left:negative())
assert(c1.value.neg.right == c1.value.pos.right:negative() + E.hs)
for _, f in ipairs({'c', 'rk', 'rm', 'rr'}) do assert(type(c1.pi[f]) == 'korvid.big') end

-- Three commitments of 1 added to zero count 3; a BIG value of 5 minus them counts 2.
local sum = E.zero()
for _ = 1, 3 do sum = E.add(pub, E.new(pub, 1), sum) end
local t = E.tally(pub, priv, sum)
assert(E.verify_tally(t, sum) == true)
assert(E.count(t, sum) == 3)
assert(E.count(t, sum, 2) == nil, 'the count is looked for up to max only')
local diff = E.sub(pub, E.new(pub, BIG.new(5)), sum)
assert(E.count(E.tally(pub, priv, diff), diff) == 2)
-- Zero is never counted, the upper end is.
local zero_sum = E.add(pub, E.new(pub, 0), E.zero())
assert(E.count(E.tally(pub, priv, zero_sum), zero_sum) == nil)
local top = E.add(pub, E.new(pub, 1000), E.zero())
assert(E.count(E.tally(pub, priv, top), top) == 1000)
-- Every point of zero is the point at infinity.
local z = E.zero()
assert(z.pos.left:isinf() and z.pos.right:isinf() and z.neg.left:isinf() and z.neg.right:isinf())

-- A tally with another private key passes its own proof but counts nothing: the proof does
-- not bind the key (see the module header).
local other = E.keygen()
local t_other = E.tally(pub, other.private, sum)
assert(E.verify_tally(t_other, sum) == true and E.count(t_other, sum) == nil)
-- A tally checked against another value, or with a changed member, fails.
fails('ELGAH.verify_tally: challenge fails', E.verify_tally, t, diff)
for _, change in ipairs({
  function(x) x.rx = x.rx + BIG.new(1) end,
  function(x) x.c = x.c + BIG.new(1) end,
  function(x) x.dec.pos = x.dec.pos + ECP.generator() end,
  function(x) x.dec.neg = x.dec.neg + ECP.generator() end,
}) do
  local bad = deepcopy(t)
  change(bad)
  fails('ELGAH.verify_tally: challenge fails', E.verify_tally, bad, sum)
  fails('ELGAH.verify_tally: challenge fails', E.count, bad, sum)
end

-- The proof covers each point and response, and the key it was made under.
fails('ELGAH.verify: challenge fails', E.verify, other.public, c1)
for _, change in ipairs({
  function(x) x.value.pos.left = x.value.pos.left + ECP.generator() end,
  function(x) x.value.pos.right = x.value.pos.right + E.hs end,
  function(x) x.cv = x.cv + E.hs end,
  function(x) x.pi.c = x.pi.c + BIG.new(1) end,
  function(x) x.pi.rk = x.pi.rk + BIG.new(1) end,
  function(x) x.pi.rm = x.pi.rm + BIG.new(1) end,
  function(x) x.pi.rr = x.pi.rr + BIG.new(1) end,
}) do
  local bad = deepcopy(c1)
  change(bad)
  fails('ELGAH.verify: challenge fails', E.verify, pub, bad)
  fails('ELGAH.verify: challenge fails', E.add, pub, bad, E.zero())
end

-- Malformed inputs fail with a message, not an interpreter error.
fails('ELGAH.verify 1st argument has no proof', E.verify, pub, {value = c1.value, cv = c1.cv})
fails('ELGAH.verify 1st argument has no proof', E.verify, pub, 'theta')
fails('ELGAH.verify 1st argument has no proof', E.verify, pub, {pi = {c = c1.pi.c}})
fails('ELGAH.verify 2nd argument has no value', E.verify, pub, {pi = c1.pi, cv = c1.cv})
fails('ELGAH.verify 2nd argument has no value', E.verify, pub,
  {pi = c1.pi, cv = c1.cv, value = {pos = {left = c1.cv}}})
fails('ELGAH: 2nd operand is not a value', E.add, pub, c1, c1)
fails('ELGAH: 2nd operand is not a value', E.sub, pub, c1, nil)
fails('ELGAH.verify_tally: 1st argument is not a tally', E.verify_tally, {}, sum)
fails('ELGAH.verify_tally: 2nd argument is not a value', E.verify_tally, t, {})
fails('ELGAH.new: the value must be a BIG or a non-negative integer', E.new, pub, -1)
fails('ELGAH.new: the value must be a BIG or a non-negative integer', E.new, pub, 'one')
fails('ELGAH.count: the maximum must be an integer', E.count, t, sum, 2.5)

-- Inside a contract's If block a failed check only makes the block false.
KOR.branch = true
assert(E.verify(other.public, c1) == false)
assert(E.verify_tally(t, diff) == false and E.count(t, diff) == nil)
assert(E.add(other.public, c1, E.zero()) == nil)
KOR.branch = false
