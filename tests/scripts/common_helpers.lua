-- The common script helpers: types, name transforms, ordered walks, deep copy and map,
-- array and dictionary tests, tokenising, the debug line and the heap guard.

local o = OCTET.from_hex('0102')

-- Types.
assert(type(OCTET.new()) == 'korvid.octet' and luatype(OCTET.new()) == 'userdata')
assert(type(BIG.new(1)) == 'korvid.big')
assert(type({}) == 'table' and type('s') == 'string' and type(nil) == 'nil')
assert(iskor('korvid.big') == true and iskor('table') == false and iskor(nil) == false)
assert(fif(0, 'a', 'b') == 'a' and fif(false, 'a', 'b') == 'b' and fif(nil, 'a', 'b') == 'b')
assert(lua_pairs == pairs and lua_ipairs == ipairs)
-- a second run of the module keeps the interpreter's own type as luatype
local first_luatype = luatype
require('korvid_common')
assert(luatype == first_luatype and luatype(o) == 'userdata' and type(o) == 'korvid.octet')

-- Name transforms.
local s, n = uscore('my key  here')
assert(s == 'my_key__here' and n == 3)
assert(uscore(3) == 3)
s, n = space('a_b')
assert(s == 'a b' and n == 1)
assert(space(4.5) == 4.5)
fails('Underscore transform not a string or number: table', uscore, {})
fails('Whitespace transform not a string or number: boolean', space, true)
fails('Underscore transform not a string or number: korvid.octet', uscore, o)

-- Ordered walks: numbers by value, texts byte by byte, the value current when yielded.
local keys = {}
for k in sort_pairs({b = 1, a = 2, B = 3}) do keys[#keys + 1] = k end
assert(table.concat(keys, ',') == 'B,a,b')
keys = {}
for k, v in sort_ipairs({[10] = 'x', [2] = 'y', [-1] = 'z'}) do keys[#keys + 1] = k .. v end
assert(table.concat(keys, ',') == '-1z,2y,10x')
local t = {a = 1, b = 2}
local iter = sort_pairs(t)
assert(iter() == 'a')
t.b = 20
local k, v = iter()
assert(k == 'b' and v == 20 and iter() == nil)
fails('attempt to compare', function() for _ in sort_pairs({1, a = 2}) do end end)

-- Deep copy: nested tables and metatables are copied, native values shared.
local mt = {__index = {extra = true}}
local src = setmetatable({list = {1, {2}}, o = o}, mt)
src.again = src.list
local c = deepcopy(src)
assert(c ~= src and c.list ~= src.list and c.list[2] ~= src.list[2] and c.list[2][1] == 2)
assert(c.o == o and rawequal(c.o, o))
assert(getmetatable(c) ~= mt and c.extra == true)
assert(c.again == c.list)
local loop = {}
loop.self = loop
local lc = deepcopy(loop)
assert(lc.self == lc and lc ~= loop)
assert(deepcopy(5) == 5 and deepcopy(o) == o)

-- Deep map: leaves with their key and extra arguments, nil drops, metatable kept.
local mapped = deepmap(function(x, key, add)
  if x == 'drop' then return nil end
  return key .. '=' .. tostring(x) .. add
end, setmetatable({a = 1, sub = {b = 'drop', c = true}}, mt), '!')
assert(mapped.a == 'a=1!' and mapped.sub.b == nil and mapped.sub.c == 'c=true!')
assert(getmetatable(mapped) == mt)
fails('Internal error: deepmap 1st argument is not a function', deepmap, 1, {})
fails('Internal error: deepmap 2nd argument is not a table', deepmap, print, 'x')

-- Arrays and dictionaries.
assert(isarray({}) == 0 and isarray({1, 2}) == 2 and isarray({[5] = 1}) == 1)
assert(isarray({a = 1}) == false and isarray(3) == false)
assert(isdictionary({a = 1, b = 2}) == 2 and isdictionary({1}) == false and isdictionary({}) == 0)
local warned = capture('warn', function() assert(isarray(nil) == false) end)
assert(warned[1] == 'Argument of isarray() is nil')
warned = capture('warn', function() assert(isdictionary(false) == false) end)
assert(warned[1] == 'Argument of isdictionary() is nil')
-- a name asks the heap and the codec record
local saved_ack, saved_codec = ACK, KOR.CODEC
ACK = {list = {1}, dict = {a = 1}, sch = {}, plain = 'x'}
KOR.CODEC = {list = {kortype = 'array'}, dict = {kortype = 'dictionary'},
  sch = {kortype = 'schema'}, plain = {kortype = 'array'}}
assert(isarray('list') == true and isarray('dict') == false and isarray('missing') == false)
assert(isarray('plain') == false)
assert(isdictionary('dict') == true and isdictionary('sch') == true and isdictionary('list') == false)
ACK, KOR.CODEC = saved_ack, saved_codec

assert(array_contains({1, o, 'x'}, 'x') == true)
assert(array_contains({OCTET.from_hex('0102')}, o) == true)
assert(array_contains({1, 2}, 3) == false)
fails('Internal error: array_contains argument is not a table', array_contains, 'x', 1)
fails('Internal error: array_contains argument is not an array', array_contains, {a = 1}, 1)

-- Tokens.
local toks = strtok('  one two\tthree ')
assert(#toks == 3 and toks[1] == 'one' and toks[3] == 'three')
toks = strtok('a,b,,c', '[^,]+')
assert(#toks == 3 and toks[3] == 'c')
assert(next(strtok(nil)) == nil)
fails('strtok error: argument is not a string', strtok, 5)

-- The debug line follows the verbosity (2 by default).
assert(DEBUG == 2)
assert(#capture('printerr', xxx, 'x') == 0)
local lines = capture('printerr', xxx, 'x', 2)
assert(#lines == 1 and lines[1] == 'LUA x')
DEBUG = 3
lines = capture('printerr', xxx, 'x')
DEBUG = 2
assert(lines[1] == 'LUA x')

-- Help lists the function names of a class, sorted, without private ones.
lines = capture('print', help, {b = print, a = print, _hidden = print, sub = {}})
assert(table.concat(lines, '|') == 'class method: a|class method: b')
lines = capture('print', help)
assert(lines[1] == 'usage: help(module)' and lines[4] == 'example > help(ecp)')

-- The heap guard admits numbers, booleans and native values only.
korguard(1)
korguard(false)
korguard(o)
korguard(BIG.new(3))
fails('Korguard detected an invalid value in HEAP: type string', korguard, 'plain text')
fails('Korguard detected an invalid value in HEAP: type table', korguard, {})
fails('Korguard detected an invalid value in HEAP: type function', korguard, print)

-- The runner puts its prelude in front of line 1: the lines keep their numbers.
local _, at = pcall(function() error("here") end)
assert(at:find(":127: here$"), at)

-- A plain script has no KEYS document: nothing to redact stays nothing, plain values stay.
assert(redact_secrets(nil) == nil)
local redacted = redact_secrets({ n = 1, s = 'text' })
assert(redacted.n == 1 and redacted.s == 'text')
