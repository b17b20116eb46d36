-- Record shapes: one declaration gives the import, which reads the members in their declared
-- order and names every failure by its path (a nested record by its own name), and the type
-- check statements use on the records they read, refusing by name with one message form.

local F = require_once('korscript_fields')

local G1 = ECP.generator()
local g1 = G1:octet():base64()
local g2 = ECP2.generator():octet():base64()
local inf = ECP.infinity():octet():base64()
local one = INT.new(1):octet():base64()

local KEY = KOR.record_shape('key', { { 'alpha', 'ecp2' } })
local THING = KOR.record_shape('thing', {
  { 'point', 'finite_ecp' },
  { 'pair', { { 'left', 'ecp' }, { 'n', 'big' } } },
  { 'key', KEY, optional = true },
  { 'list', 'ecp_array', optional = true },
  { 'tag', 'octet', optional = true },
})
local import = F.import(THING)

local function doc(changes)
  local d = { point = g1, pair = { left = g1, n = one } }
  for k, v in pairs(changes or {}) do d[k] = v end
  return d
end

-- A whole record, and the members it left out stay absent.
local t = import(doc({ key = { alpha = g2 }, list = { g1, g1 }, tag = one }))
assert(t.point == G1 and t.pair.left == G1 and t.pair.n == INT.new(1))
assert(type(t.key.alpha) == 'korvid.ecp2' and #t.list == 2 and t.tag == INT.new(1):octet())
assert(KOR.has_shape(t, THING))
local bare = import(doc())
assert(bare.key == nil and bare.list == nil and bare.tag == nil and KOR.has_shape(bare, THING))

-- Each fault names its field; with several, the first in declared order.
local refused = {
  { 'text', 'Invalid field thing.point: the enclosing object is a string, not a dictionary' },
  { doc({ point = false }), 'Invalid field thing.point: expected an encoded text, found a boolean' },
  { doc({ point = inf }), 'Invalid field thing.point: point at infinity' },
  { doc({ point = inf, pair = 'x' }), 'Invalid field thing.point: point at infinity' },
  { doc({ pair = 'x' }), 'Invalid field thing.pair: expected a dictionary, found a string' },
  { doc({ pair = { n = one } }), 'Key not found in object conversion: thing.pair.left' },
  { doc({ pair = { left = g1, n = 7 } }), 'Invalid field thing.pair.n: expected an encoded text, found a number' },
  -- a nested record is named by its own name, the dictionary holding it by its path
  { doc({ key = 'x' }), 'Invalid field thing.key: expected a dictionary, found a string' },
  { doc({ key = {} }), 'Key not found in object conversion: key.alpha' },
  { doc({ key = { alpha = g1 } }), 'Invalid field key.alpha: ' },
  { doc({ list = g1 }), 'Invalid field thing.list: expected an array, found a string' },
  { doc({ list = { g1, one } }), 'Invalid field thing.list[2]: ' },
}
for _, case in ipairs(refused) do
  fails(case[2], import, case[1])
end

-- The type check: members of their kinds, optional ones absent or of their kind.
local checks = {
  { t, true },
  { 'text', false },
  { { point = G1 }, false },
  { { point = G1, pair = { left = G1, n = 1 } }, false },
  { { point = G1, pair = { left = G1, n = INT.new(1) }, key = { alpha = G1 } }, false },
  { { point = G1, pair = { left = G1, n = INT.new(1) }, list = { G1, 'x' } }, false },
  { { point = G1, pair = { left = G1, n = INT.new(1) }, list = {} }, true },
}
for i, case in ipairs(checks) do
  assert(KOR.has_shape(case[1], THING) == case[2], 'shape check ' .. i)
end
fails('Not a thing record: my_thing', KOR.check_record, { point = G1 }, THING, 'my_thing')
assert(KOR.check_record(t, THING, 'my_thing') == t)
fails('Not an ethereum transaction record: tx', KOR.check_record, 'text',
  KOR.record_shape('ethereum_transaction', {}), 'tx')
