-- The plain CBOR codec against the examples of RFC 7049, appendix A: every example decodes
-- to its value (within the interpreter's 32-bit numbers), and the ones whose bytes are the
-- shortest form of a value this encoder writes encode back to the same bytes.

local cbor = require('cbor')
local null, undefined, tagged, simple = cbor.null, cbor.undefined, cbor.tagged, cbor.simple
local inf, nan = math.huge, 0.0 / 0.0

local hex = tohex

-- Equality that tells integers from floats, -0.0 from 0.0, knows NaN and the markers.
local function same(a, b)
  if luatype(a) ~= luatype(b) then return false end
  if luatype(a) == 'number' then
    if a ~= a then return b ~= b end
    if math.type(a) ~= math.type(b) then return false end
    return a == b and (a ~= 0 or 1 / a == 1 / b)
  end
  if luatype(a) ~= 'table' then return a == b end
  if cbor.kind(a) ~= cbor.kind(b) then return false end
  for k, v in next, a do
    if not same(v, b[k]) then return false end
  end
  for k in next, b do
    if a[k] == nil then return false end
  end
  return true
end

local function range(n)
  local t = {}
  for i = 1, n do t[i] = i end
  return t
end

-- hex, value, and whether the encoder writes the same bytes back
local examples = {
  {'00', 0, true}, {'01', 1, true}, {'0a', 10, true}, {'17', 23, true}, {'1818', 24, true},
  {'1819', 25, true}, {'1864', 100, true}, {'1903e8', 1000, true},
  {'1a000f4240', 1000000, true},
  -- the 32-bit boundaries: beyond them a float, never a wrapped integer
  {'1a7fffffff', 2147483647, true}, {'1a80000000', 2147483648.0},
  {'3a7fffffff', math.mininteger, true}, {'3a80000000', -2147483649.0},
  -- beyond 32 bits: the nearest single-precision float
  {'1b000000e8d4a51000', 1000000000000.0},
  {'1bffffffffffffffff', 18446744073709551615.0},
  {'c249010000000000000000', tagged(2, bytes('010000000000000000')), true},
  {'3bffffffffffffffff', -18446744073709551616.0},
  {'c349010000000000000000', tagged(3, bytes('010000000000000000')), true},
  {'20', -1, true}, {'29', -10, true}, {'3863', -100, true}, {'3903e7', -1000, true},
  {'f90000', 0.0}, {'f98000', -0.0}, {'f93c00', 1.0}, {'fb3ff199999999999a', 1.1},
  {'f93e00', 1.5}, {'f97bff', 65504.0}, {'fa47c35000', 100000.0},
  {'fa7f7fffff', 3.4028234663852886e+38},
  {'f90001', 5.960464477539063e-8}, {'f90400', 0.00006103515625}, {'f9c400', -4.0},
  {'fbc010666666666666', -4.1},
  {'f97c00', inf}, {'f97e00', nan}, {'f9fc00', -inf},
  {'fa7f800000', inf}, {'fa7fc00000', nan}, {'faff800000', -inf},
  {'fb7ff0000000000000', inf}, {'fb7ff8000000000000', nan}, {'fbfff0000000000000', -inf},
  {'f4', false, true}, {'f5', true, true}, {'f6', null, true}, {'f7', undefined, true},
  {'f0', simple(16), true}, {'f818', simple(24), true}, {'f8ff', simple(255), true},
  {'c074323031332d30332d32315432303a30343a30305a', tagged(0, '2013-03-21T20:04:00Z')},
  {'c11a514b67b0', tagged(1, 1363896240), true},
  {'c1fb41d452d9ec200000', tagged(1, 1363896240.5)},
  {'d74401020304', tagged(23, bytes('01020304')), true},
  {'d818456449455446', tagged(24, bytes('6449455446')), true},
  {'d82076687474703a2f2f7777772e6578616d706c652e636f6d',
   tagged(32, 'http://www.example.com')},
  {'40', '', true}, {'4401020304', bytes('01020304'), true},
  -- text strings decode to texts, which this encoder writes as byte strings
  {'60', ''}, {'6161', 'a'}, {'6449455446', 'IETF'}, {'62225c', '"\\'},
  {'62c3bc', '\u{fc}'}, {'63e6b0b4', '\u{6c34}'}, {'64f0908591', '\u{10151}'},
  {'80', {}, true}, {'83010203', {1, 2, 3}, true},
  {'8301820203820405', {1, {2, 3}, {4, 5}}, true},
  {'98190102030405060708090a0b0c0d0e0f101112131415161718181819', range(25), true},
  -- an empty map decodes to an empty table, which is written as an empty array
  {'a0', {}},
  {'a201020304', {[1] = 2, [3] = 4}, true},
  {'a26161016162820203', {a = 1, b = {2, 3}}},
  {'826161a161626163', {'a', {b = 'c'}}},
  {'a56161614161626142616361436164614461656145',
   {a = 'A', b = 'B', c = 'C', d = 'D', e = 'E'}},
  {'5f42010243030405ff', bytes('0102030405')},
  {'7f657374726561646d696e67ff', 'streaming'},
  {'9fff', {}},
  {'9f018202039f0405ffff', {1, {2, 3}, {4, 5}}},
  {'9f01820203820405ff', {1, {2, 3}, {4, 5}}},
  {'83018202039f0405ff', {1, {2, 3}, {4, 5}}},
  {'83019f0203ff820405', {1, {2, 3}, {4, 5}}},
  {'9f0102030405060708090a0b0c0d0e0f101112131415161718181819ff', range(25)},
  {'bf61610161629f0203ffff', {a = 1, b = {2, 3}}},
  {'826161bf61626163ff', {'a', {b = 'c'}}},
  {'bf6346756ef563416d7421ff', {Fun = true, Amt = -2}},
}

for _, ex in ipairs(examples) do
  local h, want, writes_back = ex[1], ex[2], ex[3]
  local ok, got = pcall(cbor.decode, bytes(h))
  assert(ok, h .. ': ' .. tostring(got))
  assert(same(got, want), h .. ' decodes as ' .. tostring(got))
  if writes_back then
    local enc = hex(cbor.encode(want))
    assert(enc == h, h .. ' encodes back as ' .. enc)
  end
end

-- The one example beyond the single-precision range is refused, not made infinite.
local ok, err = pcall(cbor.decode, bytes('fb7e37e43c8800759c'))
assert(not ok and err == 'CBOR float out of single-precision range at byte 1', err)

-- Every example cut short anywhere fails as truncated.
for _, ex in ipairs(examples) do
  local doc = bytes(ex[1])
  for n = 0, #doc - 1 do
    ok, err = pcall(cbor.decode, doc:sub(1, n))
    assert(not ok and err:find('CBOR input too short at byte ', 1, true),
      ex[1] .. ' cut to ' .. n .. ' bytes: ' .. tostring(err))
  end
end
