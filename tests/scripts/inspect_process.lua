-- INSPECT.process, the copy that the JSON encoder prints: native values exported, tables
-- copied once each, keys and metatables processed too.

local o = OCTET.from_hex('0102')
local shared = {o, 'text', 7}
local src = {a = o, list = shared, again = shared, [o] = 'octet key'}
local c = INSPECT.process(src, 'hex')
assert(c ~= src and c.a == '0102' and c['0102'] == 'octet key')
assert(c.list ~= shared and c.list[1] == '0102' and c.list[2] == 'text' and c.list[3] == 7)
assert(c.again == c.list)
assert(src.a == o and shared[1] == o)

-- A self-referencing table is copied as one.
local loop = {x = o}
loop.self = loop
c = INSPECT.process(loop, 'base64')
assert(c.self == c and c.x == 'AQI=')

-- Metatables are processed; one that turns into something else than a table is dropped.
local mt = {__index = {hidden = o}}
c = INSPECT.process(setmetatable({}, mt), 'hex')
assert(getmetatable(c) ~= mt and getmetatable(c).__index.hidden == '0102')

-- The exporter: a function, a name, or without either the debug encoding.
c = INSPECT.process({a = o}, function(v) return 'len' .. #v end)
assert(c.a == 'len2')
c = INSPECT.process({a = o, n = BIG.new(OCTET.from_hex('0a'))})
assert(c.a == '0102' and c.n == '0a')
local saved = CONF.output.encoding
CONF.output.encoding = nil
fails('CONF.output.encoding is not configured', INSPECT.process, {a = o})
CONF.output.encoding = saved
-- plain values need no exporter at all
CONF.output.encoding = nil
c = INSPECT.process({a = 1, b = {true}})
CONF.output.encoding = saved
assert(c.a == 1 and c.b[1] == true)
-- an exporter that is not a function
local saved_debug = CONF.debug.encoding
CONF.debug.encoding = {name = 'none'}
fails('export_arr conversion function not configured', INSPECT.process, {a = o}, {})
CONF.debug.encoding = saved_debug
