-- ECP operators: the group law, scalar multiplication from either side, equality, and the
-- errors of wrong operands.
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

local G = ECP.generator()
local inf = ECP.infinity()
local r = ECP.order()
local k = BIG.new(O.from_hex('2a9f3c4e5d6b7a8190ffeeddccbbaa99887766554433221100112233445566'))

-- Sums and differences, as operators, methods and class functions.
local G2, G3 = G + G, G * BIG.new(3)
assert(G2 == G:double() and G2 == G:add(G) and G2 == ECP.add(G, G))
assert(G2 + G == G3 and G3 - G == G2 and G3:sub(G) == G2 and ECP.sub(G3, G) == G2)
assert((G + G:negative()):isinf() and (G - G):isinf())
assert(G + inf == G and inf + G == G and (inf + inf):isinf() and inf:double():isinf())
assert(inf:negative():isinf() and G:negative():negative() == G)
assert(G:negative() ~= G and G:negative():x() == G:x())
-- Points are values: operations return new points and leave their operands alone.
local before = G:octet()
local _ = G + G2
assert(G:octet() == before)

-- Scalar multiples from both sides, through every name.
assert(G * k == k * G and G:mul(k) == G * k and ECP.mul(G, k) == G * k)
assert((G * BIG.new(0)):isinf() and (BIG.new(0) * G):isinf() and (inf * k):isinf())
assert((G * r):isinf() and G * (r + BIG.new(1)) == G and G * BIG.new(1) == G)
-- Distributive laws: (a + b) P = aP + bP, a (bP) = (ab mod r) P.
local a, b = BIG.new(123456789), BIG.new(O.from_hex('73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000000'))
assert(G * a + G * b == G * ((a + b) % r) and G * a + G * b == G * BIG.mod(a + b, r))
assert((G * a) * b == G * (a * b))
-- A point outside G1 sees the whole scalar, unreduced.
local p4 = ECP.new(BIG.new(4))
assert(p4 * r ~= inf and not (p4 * r):isinf() and p4 * (r + BIG.new(1)) ~= p4)
assert(p4 * BIG.new(2) == p4 + p4)
-- The largest scalar of the byte form, 2^384 - 1.
assert(G * BIG.max() == G * (BIG.max() % r))
-- An unreduced sum past 384 bits multiplies by its whole value, in and outside G1.
local wide = BIG.max() + BIG.max()
assert(wide:bits() == 385 and G * wide == G * (wide % r) and G * wide == G * BIG.max() * BIG.new(2))
assert(p4 * wide == p4 * BIG.max() + p4 * BIG.max() and wide * p4 == p4 * wide)

-- Equality compares points, not representations.
assert(G + G2 == G2 + G and G:eq(G) and not G:eq(G2) and ECP.generator() == G)
assert(G:affine() == G and (G + G2):affine() == G3)

-- Wrong operands.
raises('big class expected', function() return G * G end)
raises('big class expected', function() return G:mul(2) end)
raises('korvid.ecp expected', function() return G + O.from_hex('00') end)
raises('korvid.ecp expected', function() return G - BIG.new(1) end)
raises('korvid.ecp expected', function() return ECP.add(G, 'x') end)
raises('korvid.ecp expected', function() return 2 * G end)
raises('korvid.ecp expected', ECP.isinf, O.from_hex('7f7f'))
raises('cannot multiply ECP point with double BIG numbers, need modulo', function() return G * k:sqr() end)
raises('cannot multiply double BIG numbers with ECP point, need modulo', function() return k:sqr() * G end)
raises('korvid.ecp expected', function() return G == O.from_hex('7f7f') end)
print('ok')
