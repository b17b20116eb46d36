-- The JSON encoder: compact output, sorted keys, the interpreter's number texts, escapes,
-- the array and object rules with their errors, native values exported first.

local enc = JSON.raw_encode
assert(JSON._version == '0.1.2')

-- Plain values, at top level too.
for _, case in ipairs({
  {nil, 'null'}, {true, 'true'}, {false, 'false'},
  {2, '2'}, {2.0, '2.0'}, {-7, '-7'}, {1e7, '1e+07'}, {0.1, '0.1'}, {-0.5, '-0.5'},
  {2147483647, '2147483647'}, {2147483648, '2.147484e+09'}, {100.0, '100.0'},
  {'', '""'}, {'plain', '"plain"'},
}) do
  local got = enc(case[1])
  assert(got == case[2], tostring(case[1]) .. ' encodes as ' .. got)
end

-- Escapes: the short ones, \u00XX for other control bytes, nothing else.
assert(enc('a\nb\1') == '"a\\nb\\u0001"')
assert(enc('"\\/\b\f\r\t') == '"\\"\\\\/\\b\\f\\r\\t"')
assert(enc('\0\31\127\200\255') == '"\\u0000\\u001f\127\200\255"')
assert(enc('caf\195\169') == '"caf\195\169"')

-- Tables: empty is an array, keys sorted byte by byte, no blanks anywhere.
assert(enc({}) == '[]')
assert(enc({b = 1, a = 2}) == '{"a":2,"b":1}')
assert(enc({B = 1, a = 2, b = {}, ['a b'] = 3}) == '{"B":1,"a":2,"a b":3,"b":[]}')
assert(enc({1, 'x', {y = {true, false}}}) == '[1,"x",{"y":[true,false]}]')
assert(enc({[1] = 'a', [2] = 'b'}) == '["a","b"]')
assert(enc({['1'] = 'text key'}) == '{"1":"text key"}')
assert(enc({['\n'] = 1}) == '{"\\n":1}')

-- The same content built in different orders prints as the same bytes.
local forward, backward = {}, {}
for i = 1, 200 do forward['k' .. i] = i end
for i = 200, 1, -1 do backward['k' .. i] = i end
backward.k50 = nil
backward.k50 = 50
assert(enc(forward) == enc(backward))
assert(enc(forward):sub(1, 20) == '{"k1":1,"k10":10,"k1')

-- Sparse and mixed tables.
local warned = {}
local real_warn = warn
warn = function(...) warned[#warned + 1] = table.concat({...}, ' ') end
local ok, err = pcall(enc, {[1] = 1, [3] = 3})
warn = real_warn
assert(not ok and err:find('invalid table: sparse array (n=2, #val=', 1, true), err)
assert(err:find('%(n=2, #val=[13]%)$'), err)
assert(warned[1] == 'JSON encoding error: table')
fails('invalid table: sparse array (n=2, #val=', enc, {[1] = 1, [1.5] = 2})
fails('invalid table: sparse array (n=2, #val=', enc, {[0] = 0, [1] = 1})
fails('invalid table: mixed or invalid key types', enc, {1, 2, a = 3})
fails('invalid table: mixed or invalid key types', enc, {[2] = 'no first element'})
fails('invalid table: mixed or invalid key types', enc, {a = 1, [true] = 2})

-- Circular references are refused; a table shared twice is fine.
local loop = {}
loop.self = loop
fails('circular reference', enc, loop)
local shared = {1}
assert(enc({a = shared, b = shared}) == '{"a":[1],"b":[1]}')

-- Other types.
fails("unexpected type 'thread'", enc, {coroutine.create(print)})
fails("unexpected type 'korvid.octet'", enc, {OCTET.from_hex('01')})
fails("unexpected number value 'inf'", enc, {1 / 0})
local fn = enc(print)
assert(fn:match('^"0?x?%x+"$'), fn)

-- Metatables play no part.
assert(enc(setmetatable({}, {__index = {a = 1}, __len = function() return 5 end})) == '[]')

-- The engine's encode exports native values first, by default in the output encoding.
local o = OCTET.from_hex('0102')
assert(CONF.output.encoding.name == 'base64')
assert(JSON.encode({a = o}) == '{"a":"AQI="}')
assert(JSON.encode({a = o, list = {o, 'x', 3}}, 'hex') == '{"a":"0102","list":["0102","x",3]}')
assert(JSON.encode({a = o}, function(v) return '#' .. #v end) == '{"a":"#2"}')
assert(JSON.encode({n = BIG.new(OCTET.from_hex('ff'))}, 'hex') == '{"n":"ff"}')
assert(JSON.encode({x = 1}) == '{"x":1}')
-- without a configured output encoding the name is missing and the export cannot be chosen
local saved = CONF.output.encoding
CONF.output.encoding = nil
fails('CONF.output.encoding is not configured', JSON.encode, {a = o})
CONF.output.encoding = saved

-- auto picks the direction.
assert(JSON.auto({k = 'v'}) == '{"k":"v"}')
assert(JSON.auto('{"k":"v"}').k == 'v')
fails('JSON.auto unrecognised input type: number', JSON.auto, 5)
