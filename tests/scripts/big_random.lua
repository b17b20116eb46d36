-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- Random BIGs come from the context's generator in program order: with this seed, after
-- the 260 start-up bytes, two draws modulo r and one modulo 1000003 (reference draws).
local BIG = require('korvid_big')
local O = require('korvid_octet')
local r = BIG.new(O.from_hex('73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001'))

local first = BIG.random()
assert(first:hex() == '415d7a6769e8834dbafbace6fa9b17157e4b618895efee3bfbff17091b9087f6')
-- new with a BIG modulus draws and ignores its first argument.
local second = BIG.new('ignored', r)
assert(second:hex() == '3b9eeb5d9508af81a921ae5daa025364724b023d2196244622a62863c777365c')
local third = BIG.modrand(BIG.new(1000003))
assert(third:hex() == '0b024c')

-- Every draw lies below its modulus; modulus 1 gives 0 and still takes a byte.
for i = 1, 20 do
  local m = BIG.new(i)
  assert(BIG.modrand(m) < m)
  assert(BIG.random() < r)
end
assert(BIG.modrand(BIG.new(1)) == BIG.new(0))
