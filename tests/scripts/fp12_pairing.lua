-- The pairing and FP12: bilinearity, the 576-byte octet form, the field operations and
-- powers in GT, and the errors of wrong operands.
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

local P, Q, r = ECP.generator(), ECP2.generator(), ECP.order()
local a = BIG.new(O.from_hex('2a9f3c4e5d6b7a8190ffeeddccbbaa99887766554433221100112233445566'))
local b = BIG.new(987654321)

-- Registration: methods and class functions; FP12 has no text form of its own.
local x = ECP2.miller(Q, P)
local mt = getmetatable(x)
assert(type(x) == 'korvid.fp12' and mt.__name == 'korvid.fp12' and mt.__index == mt)
for _, name in ipairs({'new', 'octet', 'eq', 'mul', 'sqr', 'inv'}) do
  assert(type(fp12[name]) == 'function', 'class function ' .. name)
end
for _, name in ipairs({'eq', 'mul', 'sqr', 'inv', 'octet', 'pow', '__mul', '__eq', '__gc', '__pow'}) do
  assert(type(mt[name]) == 'function', 'method ' .. name)
end
assert(mt.__tostring == nil and string.find(tostring(x), 'korvid.fp12', 1, true) == 1)
-- A pairing value is not bytes: it converts only through its octet method.
raises('cannot convert userdata to korvd.octet', O.to_hex, x)

-- Every alias is the same pairing; bilinear in both arguments; one for infinity.
assert(ECP2.pair(Q, P) == x and ECP2.loop(Q, P) == x and ECP2.ate(Q, P) == x and PAIR.ate(Q, P) == x)
assert(ECP2.miller(Q * a, P) == ECP2.miller(Q, P * a))
assert(ECP2.miller(Q * b, P * a) == x ^ (a * b) and ECP2.miller(Q * b, P * a) == x:pow(BIG.modmul(a, b, r)))
assert(ECP2.miller(Q, P + P * a) == x * ECP2.miller(Q, P * a))
assert(ECP2.miller(Q, P:negative()) == x:inv())
local one = ECP2.miller(Q, ECP.infinity())
assert(one == ECP2.miller(ECP2.infinity(), P) and one ~= x)
assert(one:octet():hex() == string.rep('00', 47) .. '01' .. string.rep('00', 528))
-- Hashed points pair the same way.
local hp, hq = ECP.hashtopoint('p'), ECP2.hashtopoint('q')
assert(ECP2.miller(hq * a, hp) == ECP2.miller(hq, hp * a) and ECP2.miller(hq, hp) ~= x)

-- The octet form: 576 bytes; decoding gives an equal element, by either class function.
local xo = x:octet()
assert(type(xo) == 'korvid.octet' and #xo == 576 and xo:hex():sub(1, 16) == '1250ebd871fc0a92')
assert(fp12.new(xo) == x and fp12.octet(xo) == x and fp12.new(xo):octet() == xo)
for _, bad in ipairs({xo:sub(1, 575), xo .. O.from_hex('00'), O.new(), P:octet()}) do
  raises('Invalid octet length to parse an FP12', fp12.new, bad)
end

-- Field operations: powers agree with squares and products; the inverse gives one.
assert(x ^ BIG.new(2) == x:sqr() and x:sqr() == x * x and fp12.sqr(x) == x:mul(x))
assert(x * x:inv() == x ^ r and x ^ r == one and fp12.mul(x, fp12.inv(x)) == one)
assert(x:eq(x) and fp12.eq(x, x) and not x:eq(one) and x ^ BIG.new(0) == one and x ^ BIG.new(1) == x)
assert(x ^ (r + BIG.new(1)) == x)
-- An element outside GT (from octets) still squares, multiplies and inverts truly.
local m = fp12.new(O.from_hex(string.rep('00', 47) .. '02' .. string.rep('00', 47) .. '03'
  .. string.rep('00', 480)))
assert(m:sqr() == m * m and m * m:inv() == one and m:sqr() ~= m)

-- Wrong operands.
raises('korvid.ecp2 expected', ECP2.miller, P, Q)
raises('korvid.ecp expected', ECP2.miller, Q, Q)
raises('korvid.ecp expected', ECP2.miller, Q)
raises('korvid.fp12 expected', function() return x * P end)
raises('korvid.fp12 expected', fp12.mul, x, xo)
raises('korvid.fp12 expected', function() return x == xo end)
raises('big class expected', function() return x ^ 2 end)
raises('big class expected', x.pow, x, xo)
raises('double BIG', function() return x ^ a:sqr() end)
print('ok')
