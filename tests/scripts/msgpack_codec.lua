-- The plain MessagePack codec (the global MPACK): the smallest form of every value at each
-- boundary, str against bin, arrays against maps, extension values, streams of several
-- values; the forms other encoders write (64-bit integers, float 64, the longer lengths).

local hex = tohex

local function numbers_equal(a, b)
  return math.type(a) == math.type(b) and a == b and (a ~= 0 or 1 / a == 1 / b)
end

-- value, encoding; every one decodes back to the same value
for _, case in ipairs({
  {false, 'c2'}, {true, 'c3'},
  {0, '00'}, {127, '7f'}, {128, 'cc80'}, {255, 'ccff'}, {256, 'cd0100'}, {65535, 'cdffff'},
  {65536, 'ce00010000'}, {2147483647, 'ce7fffffff'},
  {-1, 'ff'}, {-32, 'e0'}, {-33, 'd0df'}, {-128, 'd080'}, {-129, 'd1ff7f'},
  {-32768, 'd18000'}, {-32769, 'd2ffff7fff'}, {math.mininteger, 'd280000000'},
  {0.5, 'ca3f000000'}, {-0.0, 'ca80000000'}, {1e10, 'ca501502f9'},
  {2147483648.0, 'ca4f000000'}, {math.huge, 'ca7f800000'}, {-1.25, 'cabfa00000'},
  {'', 'a0'}, {'abc', 'a3616263'}, {'\u{e9}', 'a2c3a9'},
  {string.rep('s', 31), 'bf' .. string.rep('73', 31)},
  {string.rep('s', 32), 'd920' .. string.rep('73', 32)},
  -- not UTF-8: a stray byte, a surrogate code point, an overlong form
  {'\255', 'c401ff'}, {'\237\160\128', 'c403eda080'}, {'\192\128', 'c402c080'},
}) do
  local got = hex(MPACK.encode(case[1]))
  assert(got == case[2], tostring(case[1]) .. ' encodes as ' .. got)
  local back = MPACK.decode(bytes(case[2]))
  if luatype(case[1]) == 'number' then
    assert(numbers_equal(back, case[1]), case[2] .. ' decodes as ' .. tostring(back))
  else
    assert(back == case[1], case[2] .. ' decodes as ' .. tostring(back))
  end
end
-- integral floats take the integer forms
assert(hex(MPACK.encode(2.0)) == '02' and math.type(MPACK.decode(bytes('02'))) == 'integer')
local nan = MPACK.decode(MPACK.encode(0.0 / 0.0))
assert(nan ~= nan and hex(MPACK.encode(0.0 / 0.0)):sub(1, 2) == 'ca')

-- Lengths: 16- and 32-bit forms of str, bin, array and map.
local long = string.rep('z', 70000)
assert(MPACK.encode(long):sub(1, 5) == bytes('db00011170'))
assert(MPACK.encode(string.rep('z', 300)):sub(1, 3) == bytes('da012c'))
assert(MPACK.encode(string.rep('\255', 300)):sub(1, 3) == bytes('c5012c'))
assert(MPACK.encode(string.rep('\255', 70000)):sub(1, 5) == bytes('c600011170'))
assert(MPACK.decode(MPACK.encode(long)) == long)
local arr, map = {}, {}
for i = 1, 16 do
  arr[i] = i
  map['k' .. i] = i
end
assert(hex(MPACK.encode(arr)):sub(1, 8) == 'dc001001')
assert(hex(MPACK.encode(map)):sub(1, 6) == 'de0010')
local big = {}
for i = 1, 70000 do big[i] = 1 end
assert(MPACK.encode(big):sub(1, 5) == bytes('dd00011170'))
assert(#MPACK.decode(MPACK.encode(big)) == 70000)

-- Tables: an array exactly when the keys are 1..n, map keys sorted by their encodings.
assert(hex(MPACK.encode({})) == '90')
assert(hex(MPACK.encode({1, {2, 'x'}})) == '92019202a178')
assert(hex(MPACK.encode({b = 2, a = 1})) == '82a16101a16202')
assert(hex(MPACK.encode({[1] = 'a', [3] = 'c'})) == '8201a16103a163')
local forward, backward = {}, {}
for i = 1, 50 do forward['k' .. i] = i end
for i = 50, 1, -1 do backward['k' .. i] = i end
assert(MPACK.encode(forward) == MPACK.encode(backward))

-- Several values make a stream; decode returns them all, nil included.
local enc = MPACK.encode(1, 'a', nil, {x = true})
assert(hex(enc) == '01a161c081a178c3')
local a, b, c, d = MPACK.decode(enc)
assert(a == 1 and b == 'a' and c == nil and d.x == true)
assert(select('#', MPACK.decode(enc)) == 4)
assert(select('#', MPACK.decode(MPACK.encode(nil))) == 1)

-- Extension values come back as they went.
for _, case in ipairs({
  {5, 'a', 'd40561'}, {-1, 'ab', 'd5ff6162'}, {1, 'abcd', 'd60161626364'},
  {2, string.rep('e', 8), 'd702' .. string.rep('65', 8)},
  {3, string.rep('e', 16), 'd803' .. string.rep('65', 16)},
  {4, 'abc', 'c70304616263'}, {6, '', 'c70006'},
  {7, string.rep('e', 256), 'c8010007' .. string.rep('65', 256)},
}) do
  local got = hex(MPACK.encode(MPACK.ext(case[1], case[2])))
  assert(got == case[3], 'ext ' .. case[1] .. ' encodes as ' .. got)
  local e = MPACK.decode(bytes(case[3]))
  assert(e.type == case[1] and e.data == case[2])
end
local e = MPACK.decode(bytes('c90000000205' .. '6162'))
assert(e.type == 5 and e.data == 'ab')
fails('msgpack extension type must be an integer from -128 to 127', MPACK.ext, 128, '')

-- Forms this encoder does not write but reads: 64-bit integers (32-bit ones kept as
-- integers, others the nearest float), float 64, the longer lengths of short items.
for _, case in ipairs({
  {'cf000000000000002a', 42}, {'cf0000000100000000', 4294967296.0},
  {'cfffffffffffffffff', 18446744073709551615.0}, {'ceffffffff', 4294967295.0},
  {'ce80000000', 2147483648.0},
  {'d3ffffffffffffffff', -1}, {'d3ffffffff80000000', math.mininteger},
  {'d3ffffffff7fffffff', -2147483649.0}, {'d38000000000000000', -9223372036854775808.0},
  {'d3000000007fffffff', 2147483647}, {'d2ffffffff', -1}, {'d000', 0}, {'cd0001', 1},
  {'cb3ff8000000000000', 1.5}, {'cb3ff199999999999a', 1.1},
}) do
  local got = MPACK.decode(bytes(case[1]))
  assert(numbers_equal(got, case[2]), case[1] .. ' decodes as ' .. tostring(got))
end
for _, case in ipairs({
  {'d903616263', 'abc'}, {'da0003616263', 'abc'}, {'db00000003616263', 'abc'},
  {'c403616263', 'abc'}, {'c50003616263', 'abc'}, {'c600000003616263', 'abc'},
}) do
  assert(MPACK.decode(bytes(case[1])) == case[2], case[1])
end
local t = MPACK.decode(bytes('dd000000020102'))
assert(t[1] == 1 and t[2] == 2)
t = MPACK.decode(bytes('df00000001a16101'))
assert(t.a == 1)
-- nil leaves a hole in an array and drops a map entry
t = MPACK.decode(bytes('9301c003'))
assert(t[1] == 1 and t[2] == nil and t[3] == 3)
t = MPACK.decode(bytes('82a161c0a16201'))
assert(t.a == nil and t.b == 1)

-- What cannot be encoded.
fails("msgpack can't encode a value of type korvid.octet", MPACK.encode, OCTET.from_hex('0102'))
fails("msgpack can't encode a value of type function", MPACK.encode, print)
local loop = {}
loop[1] = loop
fails('msgpack circular reference', MPACK.encode, loop)
local deep = {}
for _ = 1, 1100 do deep = {deep} end
fails('msgpack nesting deeper than 1000 levels', MPACK.encode, deep)

-- Keys that share an encoding (two empty tables) are ordered by their values: the same
-- map gives the same bytes whatever the tables' addresses and insertion order.
for round = 1, 20 do
  local a, b = {}, {}
  local m = {}
  if round % 2 == 0 then m[a], m[b] = 'x', 'y' else m[b], m[a] = 'y', 'x' end
  assert(hex(MPACK.encode(m)) == '8290a17890a179', 'round ' .. round)
end
