-- The ECP2 type: registration, the 192-byte octet form and the infinity marker, the group
-- law and scalar multiples, the coordinate accessors, and the map to G2.
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Registration: one class table under four names; fp12 comes along.
assert(ECP2 == ecp2 and ECP2 == PAIR and ECP2 == require('ecp2') and ECP2 == require('korvid_ecp2'))
assert(type(fp12) == 'table' and fp12 == require('fp12'))
assert(PAIR.ate == ECP2.miller)
local Q = ECP2.generator()
local mt = getmetatable(Q)
assert(mt.__name == 'korvid.ecp2' and mt.__index == mt and type(Q) == 'korvid.ecp2')
for _, name in ipairs({'new', 'generator', 'G', 'mapit', 'inf', 'infinity', 'pair', 'loop',
    'miller', 'ate', 'hashtopoint', 'random'}) do
  assert(type(ECP2[name]) == 'function', 'class function ' .. name)
end
for _, name in ipairs({'affine', 'negative', 'isinf', 'isinfinity', 'octet', 'xr', 'xi', 'yr',
    'yi', 'zr', 'zi', 'add', '__add', 'sub', '__sub', 'eq', '__eq', 'mul', '__mul', '__gc',
    '__tostring'}) do
  assert(type(mt[name]) == 'function', 'method ' .. name)
end
for _, name in ipairs({'add', 'sub', 'mul', 'order', 'validate'}) do
  assert(ECP2[name] == nil, 'no class function ' .. name)
end
assert(mt.double == nil)

-- The generator's octet: x real, x imaginary, y real, y imaginary, 48 bytes each.
local GHEX = '024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd4'
  .. '8056c8c121bdb813e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf1121394'
  .. '5d57e5ac7d055d042b7e0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d12c923ac9'
  .. 'cc3baca289e193548608b828010606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99ab'
  .. '3f370d275cec1da1aaa9075ff05f79be'
local go = Q:octet()
assert(#go == 192 and go:hex() == GHEX and tostring(Q) == GHEX and #tostring(Q) == 384)
assert(ECP2.G() == Q and ECP2.new(go) == Q and ECP2.new(Q) == Q and O.to_hex(Q) == GHEX)
assert(Q:xr():hex() == GHEX:sub(1, 96) and Q:xi():hex() == GHEX:sub(97, 192))
assert(Q:yr():hex() == GHEX:sub(193, 288) and Q:yi():hex() == GHEX:sub(289, 384))
assert(Q:zr() == BIG.new(1) and Q:zi() == BIG.new(0))

-- The point at infinity.
local inf = ECP2.infinity()
assert(inf:isinf() and inf:isinfinity() and ECP2.inf():isinf() and not Q:isinf())
assert(inf:octet():hex() == '7f7f' and tostring(inf) == '7f7f' and O.to_hex(inf) == '7f7f')
assert(ECP2.new(O.from_hex('7f7f')):isinf() and ECP2.new(inf):isinf())

-- Octets that are not points: wrong lengths, off the twist; a twist point outside G2 is taken.
for _, bad in ipairs({go:sub(1, 191), go .. O.from_hex('00'), O.from_hex('00'), O.new(),
    ECP.generator():octet(), O.zero(1000)}) do
  raises('Invalid octet length to parse an ECP2 point', ECP2.new, bad)
end
raises('Invalid octet length to parse an ECP2 point', ECP2.new)
local flipped = O.from_hex(GHEX:sub(1, 383) .. 'f')
raises("Octet doesn't contains a valid ECP2", ECP2.new, flipped)
raises("Octet doesn't contains a valid ECP2", ECP2.new, O.zero(192))
local outside = ECP2.new(O.from_hex(string.rep('00', 47) .. '01' .. string.rep('00', 47) .. '01'
  .. '17faa6201231304f270b858dad9462089f2a5b83388e4b10773abc1eef6d193b9fce4e8ea2d9d28e3c3a315aa7'
  .. 'de14ca00cc12449be6ac4e7f367e7242250427c4fb4c39325d3164ad397c1837a90f0ea1a534757df374dd6569'
  .. '345eb41ed76e'))
assert(not (outside * ECP.order()):isinf())
-- Membership of G2: the generator, its multiples and infinity are in; the twist point not.
assert(ECP2.generator():in_group() and (ECP2.generator() * BIG.new(77)):in_group())
assert(ECP2.infinity():in_group() and not outside:in_group())

-- The group law.
local r = ECP.order()
local Q2, Q3 = Q + Q, Q * BIG.new(3)
assert(Q2 == Q * BIG.new(2) and Q2 == Q:add(Q) and Q2 + Q == Q3 and Q3 - Q == Q2 and Q3:sub(Q) == Q2)
assert((Q - Q):isinf() and (Q + Q:negative()):isinf() and Q + inf == Q and inf + Q == Q)
assert(Q:negative():negative() == Q and Q:negative() ~= Q and Q:eq(Q) and not Q:eq(Q2))
assert((Q * r):isinf() and (Q * BIG.new(0)):isinf() and Q * (r + BIG.new(1)) == Q)
local a = BIG.new(O.from_hex('2a9f3c4e5d6b7a8190ffeeddccbbaa99887766554433221100112233445566'))
assert(Q:mul(a) == Q * a and (Q * a) * BIG.new(7) == Q * (a * BIG.new(7)))
local wide = BIG.max() + BIG.max()
assert(Q * wide == Q * (wide % r) and outside * wide == outside * BIG.max() + outside * BIG.max())
-- The accessors read the projective form as stored; after affine they are the affine ones.
local s = Q + Q3
local sa = s:affine()
assert(s:xr() ~= sa:xr() or s:xi() ~= sa:xi())
assert(sa == s and sa:zr() == BIG.new(1) and sa:zi() == BIG.new(0))
assert(sa:octet():hex() == sa:xr():fixed(48):hex() .. sa:xi():fixed(48):hex()
  .. sa:yr():fixed(48):hex() .. sa:yi():fixed(48):hex())
assert(s:octet() == sa:octet())
-- Equality and the pairing leave their ECP2 operands affine.
local t = Q + Q3
assert(t:zr() ~= BIG.new(1) and t == sa and t:zr() == BIG.new(1) and t:xr() == sa:xr())
local u = Q3 + Q
assert(u:zr() ~= BIG.new(1) and ECP2.miller(u, ECP.generator()) and u:zr() == BIG.new(1))

-- The scalar goes on the right; wrong operands.
raises('big class expected', function() return a * Q end)
raises('big class expected', function() return Q * Q end)
raises('big class expected', function() return Q * 3 end)
raises('korvid.ecp2 expected', function() return Q + ECP.generator() end)
raises('korvid.ecp2 expected', function() return Q - go end)
raises('korvid.ecp2 expected', function() return Q == go end)
raises('double BIG', function() return Q * a:sqr() end)

-- The map to G2 and the script-side constructors.
assert(ECP2.mapit(O.zero(64)):octet():hex():sub(1, 20) == '0812773830ec4294e506')
for _, n in ipairs({32, 48, 65}) do
  raises('Invalid argument to ECP2.mapit(), not an hash', ECP2.mapit, O.zero(n))
end
local h = ECP2.hashtopoint('abc')
assert(h == ECP2.mapit(sha512('abc')) and h == ECP2.hashtopoint(O.from_string('abc')))
assert((h * r):isinf() and h ~= ECP2.hashtopoint('abd'))
local p, q = ECP2.random(), ECP2.random()
assert(type(p) == 'korvid.ecp2' and p ~= q and (p * r):isinf())
print('ok')
