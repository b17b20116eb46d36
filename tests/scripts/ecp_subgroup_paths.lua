-- Multiplication takes a faster path for points known to be in G1; every way a point can
-- be made must give the same multiples as the plain definition.
local G = ECP.generator()
local k = BIG.new(O.from_hex('1f' .. string.rep('a5', 31)))
local r = ECP.order()

-- The same point of G1 made four ways: generator multiple, octet, uncompressed octet, map.
local P = G * BIG.new(12345)
local from_octet = ECP.new(P:octet())
local from_sum = G * BIG.new(12344) + G
assert(from_octet == P and from_sum == P)
assert(from_octet * k == P * k and from_sum * k == P * k)
-- A second multiplication of the same object gives the same point (the check is cached).
assert(from_octet * k == P * k)
-- Reduction modulo r holds in G1 whichever path is taken.
assert(from_octet * (k + r) == from_octet * k)

-- (0, 2) is on the curve but has order 3, outside G1: multiples follow the integer.
local T = ECP.new(BIG.new(0))
assert(not T:isinf())
assert((T * BIG.new(3)):isinf())
assert(T * BIG.new(4) == T)
assert(not (T * r):isinf(), "r is not a multiple of 3, so r * T is not infinity")
-- A sum of a G1 point and a point outside G1 is outside G1 too.
local S = P + T
assert(S * BIG.new(3) == P * BIG.new(3))
assert(not (S * r):isinf())
-- Membership of G1, asked before or after a multiplication recorded it.
assert(not T:in_group() and not ECP.new(BIG.new(0)):in_group() and not S:in_group())
assert(from_octet:in_group() and ECP.new(P:octet()):in_group() and ECP.infinity():in_group())
