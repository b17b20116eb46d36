-- The contract engine driven from a script: line normalisation, the state machine, version
-- texts, If blocks with conditions registered here, schemas, and the data model functions.

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Runs a contract the way the driver does; returns whether it ran, the printed JSON (or
-- nil) and the error.
local function contract(text, data, keys)
  KOR:begin()
  DATA, KEYS = data, keys
  local printed
  local saved = print
  print = function(s) printed = s end
  local ok, err = pcall(function()
    KOR:parse(text)
    KOR:run()
  end)
  print = saved
  -- The runner sets the exit code; a later failed assertion of this script must still fail.
  exitcode(1)
  return ok, printed, err
end

local function runs(text, data, expected)
  local ok, printed, err = contract(text, data)
  assert(ok, 'contract failed: ' .. tostring(err) .. '\n' .. text)
  assert(printed == expected, 'printed ' .. tostring(printed) .. ', expected ' .. expected)
end

local function fails(text, data, message)
  local ok, printed, err = contract(text, data)
  assert(not ok, 'contract ran: ' .. text)
  assert(printed == nil, 'a failed contract printed ' .. tostring(printed))
  local trace = table.concat(KOR.traceback, '\n')
  assert(string.find(tostring(err) .. '\n' .. trace, message, 1, true),
    'got "' .. tostring(err) .. '" and trace\n' .. trace .. '\nexpected: ' .. message)
end

-- Bootstrap: Given and Then are closed, When and IfWhen stay open for scenarios.
assert(Given == nil and Then == nil)
assert(type(When) == 'function' and type(IfWhen) == 'function')
-- The core statements register when a line first needs their module.
assert(KOR.endif_steps.endif and SCENARIOS.korscript_data)
KOR.load_core_statements()
assert(KOR.then_steps["print ''"] and KOR.given_steps["a ''"])

-- Normalisation of lines into patterns, per section.
local normalised = {
  {"Given I have a 'keyring'", 'given', "a ''"},
  {"Given I have the 'my key'", 'given', "a ''"},
  {"and I have a valid 'x'", 'given', "a ''"},
  {"Given the 'x'", 'given', "a ''"},
  {"Given I have an 'x' inside 'y'", 'given', "a '' in ''"},
  {"Given I am known as 'Alice'", 'given', "am ''"},
  {"Given   I   have  a 'x'", 'given', "a ''"},
  {"Then print the 'x'", 'then', "print ''"},
  {"Then print the 'x'", 'thenif', "print ''"},
  {"Then print all data", 'then', "print data"},
  {"When I create the hash of 'data'", 'when', "create the hash of ''"},
  {"If I verify 'a' is equal to 'b'", 'if', "verify '' is equal to ''"},
  {"and that 'a' is found", 'if', "'' is found"},
  {"WHEN I Create The Hash Of 'Data'", 'when', "create the hash of ''"},
  {"Then print 'x' as 'it's'", 'then', "print '' as ''s'"},
}
-- Matching ignores leading blanks, so they are dropped here too.
for _, c in ipairs(normalised) do
  local got = KOR.normalise(c[1], c[2]):gsub('^ +', '')
  assert(got == c[3], c[1] .. ' normalised to "' .. got .. '", expected "' .. c[3] .. '"')
end

-- The state machine: an event fires only from its listed states.
local fsm = MACHINE.create({initial = 'a', events = {{name = 'go', from = {'a'}, to = 'b'}},
  callbacks = {onb = function(m, ev, from, to, msg) m.seen = ev .. from .. to .. msg end}})
assert(fsm:has('go') and not fsm:has('fire') and not fsm:has('current'))
assert(fsm:fire('go', '!') and fsm.current == 'b' and fsm.seen == 'goab!')
assert(fsm:fire('go', '!') == false and fsm.current == 'b')
assert(fsm:fire('nothing') == false)
-- The same machine from transitions already in the machine's form.
local same = MACHINE.create({initial = 'a', transitions = {go = {a = 'b'}},
  callbacks = {onb = function(m, ev, from, to, msg) m.seen = ev .. from .. to .. msg end}})
assert(same:has('go') and not same:has('fire') and not same:has('current'))
assert(same:fire('go', '!') and same.current == 'b' and same.seen == 'goab!')
assert(same:fire('go', '!') == false and same:fire('nothing') == false)

-- Semantic versions.
local order = {'1.0.0-alpha', '1.0.0-alpha.1', '1.0.0-alpha.beta', '1.0.0-beta', '1.0.0-beta.2',
  '1.0.0-beta.11', '1.0.0-rc.1', '1.0.0', '1.2', '1.10.0', '2', '2.0.1', '10.0.0'}
for i = 1, #order - 1 do
  assert(V(order[i]) < V(order[i + 1]), order[i] .. ' < ' .. order[i + 1])
  assert(not (V(order[i + 1]) <= V(order[i])), order[i + 1] .. ' > ' .. order[i])
end
assert(V('2') == V('2.0.0') and V('2.0.0+build.5') == V('2.0.0') and KORVID_VERSION == V('2.0.0'))
assert(V('99999999999.0.0') > V('9999999999.9.9'))
assert(tostring(V('1.2.3-rc.1+b')) == '1.2.3-rc.1+b' and tostring(V('7')) == '7.0.0')
raises('does not start with a number', V, 'v2.0.0')
raises('does not start with a number', V, '')
raises('unexpected text after version', V, '2.0.0 beta')
raises('unexpected text after version', V, '2.0.0-')
raises('empty prerelease identifier', V, '2.0.0-a..b')

-- Registration refuses duplicates.
raises("Conflicting WHEN statement loaded by scenario: print ''", function()
  When("print ''", function() end)
  When("print ''", function() end)
end)
raises("Conflicting IF-WHEN statement loaded by scenario: print ''", IfWhen, "print ''", print)

-- Statements of this test: a condition on a text object and a When statement that fails;
-- the blocks copy with the core "copy '' to ''".
IfWhen("value '' is ''", function(name, text)
  KOR.assert(have(name):string() == text, 'Value mismatch: ' .. name)
end)
When("fail with ''", function(msg) KOR.assert(false, msg) end)
-- A failed check ends its statement: nothing after it runs, inside a block or not.
When("fail with '' then store ''", function(msg, name)
  KOR.assert(false, msg)
  ACK[name] = O.from_string('reached')
end)
-- KOR.check answers false in a block, so a statement may go on and report every item.
When("check '' and ''", function(a, b)
  local first = KOR.check(false, a)
  local second = KOR.check(false, b)
  assert(first == false and second == false)
end)

local data = '{"x":"aGk=","y":"eW8="}'
local given = "Given I have a 'base64' named 'x'\nand I have a 'base64' named 'y'\n"

-- A true condition runs the block; a false one skips it up to EndIf and the run goes on.
runs(given .. [[
If value 'x' is 'hi'
When I copy 'x' to 'z'
Then print the 'z'
EndIf
Then print 'y']], data, '{"y":"eW8=","z":"aGk="}')
runs(given .. [[
If value 'x' is 'nope'
When I copy 'x' to 'z'
Then print the 'z'
endif
When I copy 'y' to 'w'
Then print 'w']], data, '{"w":"eW8="}')
-- Consecutive conditions: any false one skips the block.
runs(given .. [[
If value 'x' is 'hi'
If value 'y' is 'yo'
and value 'y' is 'no'
Then print 'x'
EndIf
Then print 'y']], data, '{"y":"eW8="}')
runs(given .. [[
If value 'x' is 'hi'
and value 'y' is 'yo'
Then print 'x'
EndIf
If value 'x' is 'no'
Then print 'y'
EndIf]], data, '{"x":"aGk="}')
-- A condition used as a When statement fails the run.
fails(given .. "When value 'x' is 'no'\nThen print 'x'", data, 'Value mismatch: x')
-- KOR.assert outside a block raises; inside, it disables the block.
fails(given .. "When fail with 'broken'", data, 'broken')
runs(given .. "If value 'x' is 'hi'\nWhen fail with 'inside'\nThen print 'x'\nEndIf\nThen print 'y'",
  data, '{"y":"eW8="}')
assert(KOR.traceback[3] == ' .  inside' and KOR.traceback[4] == ' .  --- Korscript execution completed')
runs(given .. "If value 'x' is 'hi'\nWhen fail with 'stop' then store 'z'\nEndIf\n"
  .. "Then print 'y'", data, '{"y":"eW8="}')
assert(ACK.z == nil and KOR.traceback[3] == ' .  stop')
fails(given .. "When fail with 'stop' then store 'z'", data, 'stop')
assert(ACK.z == nil)
runs(given .. "If value 'x' is 'hi'\nWhen check 'one' and 'two'\nThen print 'x'\nEndIf\n"
  .. "Then print 'y'", data, '{"y":"eW8="}')
assert(KOR.traceback[3] == ' .  one' and KOR.traceback[4] == ' .  two')
fails(given .. "When check 'one' and 'two'", data, 'one')
-- A script error inside a block is not a false condition.
fails(given .. "If value 'nothere' is 'x'\nThen print 'x'\nEndIf", data, 'Cannot find object: nothere')
-- Refused transitions around blocks.
fails(given .. "If value 'x' is 'hi'\nThen print 'x'\nEndIf\nand print 'y'", data,
  'Invalid transition from: endif')
fails(given .. "If value 'x' is 'hi'\nWhen I copy 'x' to 'z'\nIf value 'y' is 'yo'", data,
  'Invalid transition from: whenif')
fails(given .. "If value 'x' is 'hi'\nEndIf", data, 'Invalid transition from: if')
fails("Then print 'x'\n", data, 'Invalid transition from: init')
fails(given .. "Then print 'x'\nWhen I copy 'x' to 'z'\nGiven I have a 'base64' named 'y'", data,
  'Invalid transition from: when')
fails(given .. "Then print 'x'\nrule check version 2.0.0", data, 'Invalid transition from: then')
-- IN and KIN are emptied when the Given section ends.
When("input is gone", function() KOR.assert(next(IN) == nil and next(KIN) == nil, 'input left') end)
runs(given .. 'When input is gone\nThen print data', data, '{"x":"aGk=","y":"eW8="}')

-- Schemas: a plain import function, collections of it, and an import/export pair.
KOR.add_schema({
  public_key = function(v) return OCTET.from_hex(v) end,
  test_public_key = function(v) return OCTET.from_hex(v) end,
  pair = {
    import = function(v)
      return {a = KOR.get(v, 'a'), b = KOR.get(v, 'b', nil, OCTET.from_hex)}
    end,
    export = function(v) return {a = v.a:base64(), b = v.b:hex(), kind = 'pair'} end,
  },
})
raises('Add schema denied, already registered schema: pair', KOR.add_schema, {pair = print})
raises('Add schema denied, reserved name: whoami', KOR.add_schema, {whoami = print})
local people = '{"Alice":{"public_key":"0a"},"Bob":{"public_key":"0b"},'
  .. '"keys":{"test_public_key":"0c"},"pk":["01","02"],"pd":{"c":{"public_key":"03"}},'
  .. '"pair":{"a":"aGk=","b":"ff"},"p2":{"a":"eW8=","b":"00"},"bad":["x"],'
  .. '"p3":{"a":"aGk=","b":"zz"}}'
runs([[
Given I have a 'public key' from 'Alice'
and I have a 'public key' from 'Bob'
and I have a 'public_key_array' named 'pk'
and I have a 'public_key_dictionary' named 'pd'
Then print 'public key'
and print 'pk' as 'hex'
and print 'pd' as 'hex']], people, '{"pd":{"c":"03"},"pk":["01","02"],"public_key":{"Alice":"Cg==","Bob":"Cw=="}}')
assert(KOR.CODEC.public_key.kortype == 'dictionary' and KOR.CODEC.public_key.luatype == 'table')
assert(ACK.public_key.Alice:hex() == '0a' and ACK.public_key.Bob:hex() == '0b')
assert(KOR.CODEC.pk.kortype == 'schema' and KOR.CODEC.pk.encoding == 'array')
runs("Given I have a 'test' public key from 'keys'\nThen print data as 'hex'", people,
  '{"public_key_session":{"keys":"0c"}}')
-- A complex schema prints through its export, also under another object name.
runs("Given I have a 'pair'\nand I have a 'pair' named 'p2'\nThen print 'pair'\nand print 'p2'",
  people, '{"p2":{"a":"eW8=","b":"00","kind":"pair"},"pair":{"a":"aGk=","b":"ff","kind":"pair"}}')
assert(KOR.CODEC.p2.schema == 'pair' and KOR.CODEC.pair.encoding == 'complex')
assert(check_codec('pair') == 'pair' and check_codec('p2') == 'p2')
runs("Given I have a 'pair'\nThen print data", people, '{"pair":{"a":"aGk=","b":"ff","kind":"pair"}}')
fails("Given I have a 'pair' named 'bad'", people, 'Key not found in object conversion: a')
fails("Given I have a 'pair' named 'p3'", people, 'KOR.get on invalid key: b (string)')

-- guess_conversion and operate_conversion.
KOR:begin()
local g = guess_conversion('aGk=', 'base64')
assert(g.encoding == 'base64' and g.kortype == 'element' and g.luatype == 'string' and g.raw == 'aGk=')
g = guess_conversion({'aGk='}, 'base64_array')
assert(g.encoding == 'base64' and g.kortype == 'array' and g.luatype == 'table')
g = guess_conversion({}, 'public_key_dictionary')
assert(g.kortype == 'schema' and g.schema == 'public_key' and g.encoding == 'dictionary')
g = guess_conversion('0a', 'public_key')
assert(g.kortype == 'schema' and g.encoding == CONF.output.encoding.name)
assert(guess_conversion({}, 'pair').encoding == 'complex')
assert(guess_conversion(7, 'number').kortype == 'element')
raises("Cannot take undefined object, found a string", guess_conversion, 'x')
raises("Cannot take object: expected 'base64_array' but found 'string' (not a table)",
  guess_conversion, 'x', 'base64_array')
raises("Cannot take object: expected 'base64' but found 'table' (not a dictionary or array)",
  guess_conversion, {}, 'base64')
raises("Cannot take object: expected 'number_array' but found 'number' (not a table)",
  guess_conversion, 5, 'number_array')
raises("Cannot take object: expected 'num' but found 'number'", guess_conversion, 5, 'num')
raises("Overflow of number object over 32bit signed size", guess_conversion, 2147483648.0, 'number')
raises("Cannot take object: invalid conversion for type boolean: string", guess_conversion, true,
  'string')
raises("Input encoding not found: nope", guess_conversion, {}, 'nope_array')
raises("collection without element type", guess_conversion, {}, 'array')
raises("Call to input_encoding argument is not a string: number", input_encoding, 5)
raises("No conversion operation guessed", operate_conversion, {name = 'x'})
for _, name in ipairs({'u64', 'url64', 'b64', 'base64', 'b58', 'base58', 'hex', 'bin', 'binary',
    'str', 'string', 'mnemonic', 'num', 'number'}) do
  assert(input_encoding(name).fun, name)
end
assert(input_encoding('b64').encoding == 'base64' and input_encoding('u64').encoding == 'url64')
assert(input_encoding('hex').fun(5) == 5 and input_encoding('hex').fun(false) == false)
raises('Invalid encoding, not a number: string', input_encoding('number').check, 'abc')
g = guess_conversion({true, 1, 'hi'}, 'string_array')
g.name = 't'
local t = operate_conversion(g)
assert(t[1] == true and t[2] == 1 and t[3]:string() == 'hi')
assert(KOR.CODEC.t.kortype == 'array' and KOR.CODEC.t.encoding == 'string')
g = guess_conversion({true, 1, 'hi'}, 'base64_array')
g.name = 'u'
raises('string expected', operate_conversion, g)

-- guess_outcast and check_codec.
assert(guess_outcast('hex')('hi') == '6869' and guess_outcast('hex')(7) == 7)
assert(guess_outcast('string')(OCTET.from_hex('6869')) == 'hi')
assert(guess_outcast('boolean')(false) == false and guess_outcast('number')('12') == 12)
assert(guess_outcast('b64') == CONF.output.encoding.fun and guess_outcast('base45') == CONF.output.encoding.fun)
assert(guess_outcast('pair') == KOR.schemas.pair.export)
raises('guess_outcast called with nil argument', guess_outcast)
raises('guess_outcast called with wrong argument: table', guess_outcast, {})
assert(check_codec('nothing') == CONF.output.encoding.name)
KOR.CODEC.h = {name = 'h', encoding = 'hex', kortype = 'element'}
KOR.CODEC.s = {name = 's', encoding = 'string', kortype = 'schema'}
KOR.CODEC.c = {name = 'c', encoding = 'complex', kortype = 'schema', schema = 'unknown'}
assert(check_codec('h') == 'hex' and check_codec('s') == CONF.output.encoding.name)
raises('Complex export for schema not found: c', check_codec, 'c')
assert(get_format('JSON').name == 'json' and get_format('json').fun == JSON.auto)
raises('Conversion format not supported: xml', get_format, 'xml')

-- new_codec.
ACK.y = {}
ACK.arr = {1, 2}
ACK.mixed = {1, a = 2}
ACK.e = OCTET.from_string('e')
assert(new_codec('y').kortype == 'dictionary' and new_codec('arr').kortype == 'array')
assert(new_codec('e', {encoding = 'hex'}).kortype == 'element' and KOR.CODEC.e.luatype == 'userdata')
raises('Unknown kortype for lua table: mixed', new_codec, 'mixed')
raises('Cannot overwrite KOR.CODEC.y', new_codec, 'y')
raises('Cannot create codec, object not found: nope', new_codec, 'nope')
raises('Missing name in new codec', new_codec)
ACK.f = OCTET.from_string('f')
raises('Clone not found in KOR.CODEC.nope', new_codec, 'f', nil, 'nope')
local rec = new_codec('f', {kortype = 'special'}, 'e')
assert(rec.name == 'f' and rec.encoding == 'hex' and rec.kortype == 'special')

-- create, store and replace: the ways a statement makes an object.
rec = create('new one', {1, 2})
assert(ACK.new_one[2] == 2 and rec == KOR.CODEC.new_one and rec.kortype == 'array')
raises('Cannot overwrite existing object: new_one', create, 'new one', {})
assert(create('like e', OCTET.from_string('x'), {luatype = 'string'}, 'e').encoding == 'hex')
rec = create('like nothing', OCTET.from_string('x'), nil, 'nope')
assert(rec.kortype == 'element' and rec.encoding == nil)
assert(create('bare', 5, false) == nil and ACK.bare == 5 and KOR.CODEC.bare == nil)
-- store takes the place of an object without a record; the codec refuses one with a record.
assert(store('bare', 6).kortype == 'element' and ACK.bare == 6)
raises('Cannot overwrite KOR.CODEC.bare', store, 'bare', 7)
assert(ACK.bare == 7)
replace('bare', {a = 1})
assert(ACK.bare.a == 1 and KOR.CODEC.bare == nil)

-- KOR.get, which also fails when an earlier assertion left KOR.OK false.
KOR.OK = true
IN = {k = 'aGk=', n = 3, tab = {'aGk=', 'eW8='}}
KIN = {k = 'eW8='}
assert(KOR.get(nil, 'k'):string() == 'yo' and KOR.get(nil, 'n') == 3)
assert(KOR.get({z = 'ff'}, 'z', nil, OCTET.from_hex):hex() == 'ff')
assert(KOR.get(nil, 'tab')[2]:string() == 'yo')
assert(KOR.get('aGk=', '.'):string() == 'hi')
assert(KOR.get(nil, 'k', function(o) return #o end) == 2)
raises('Key not found in object conversion: zz', KOR.get, nil, 'zz')
raises('KOR.get key is not a string', KOR.get, nil, 5)
raises('KOR.get invalid conversion function', KOR.get, nil, 'k', 'x')
raises('KOR.get invalid encoding function', KOR.get, nil, 'k', nil, 'x')

-- prune.
local p = prune({a = '', b = {}, c = {''}, f = {{}}, e = 'x'})
assert(p.a == nil and p.b == nil and p.c == nil and p.e == 'x')
assert(type(p.f) == 'table' and next(p.f) == nil)
raises('Cannot prune: not a table', prune, 'x')

-- serialize and KOR.serialize.
local s = serialize({b = 5, a = OCTET.from_hex('0102'), c = {d = 'x'}})
assert(s.octets:hex() == '000102' and s.strings == 'Kab5dx')
assert(serialize({}).strings == 'K' and serialize({}).octets:hex() == '00')
assert(KOR.serialize({a = 1}):hex() == OCTET.from_string('Ka1'):hex() .. '00')
assert(KOR.serialize(12):string() == '12' and KOR.serialize('ab'):string() == 'ab')
assert(KOR.serialize(OCTET.from_hex('ff')):hex() == 'ff')
raises('Cannot convert value to octet: boolean', KOR.serialize, true)
local loop = {}
loop.self = loop
raises('Cannot serialize: circular reference', serialize, loop)

-- have, empty and Iam.
KOR:begin()
ACK.obj = {inner = OCTET.from_string('in')}
ACK.my_key = 1
assert(have('obj') == ACK.obj and have({'obj', 'inner'}):string() == 'in' and have('my key') == 1)
raises('Cannot find object: zz', have, 'zz')
raises('Cannot find object: zz', have, {'obj', 'zz'})
raises('Cannot overwrite existing object: obj', empty, 'obj')
empty('free')
raises('No identity specified in WHO', Iam)
raises('Own name not a string', Iam, 5)
assert(Iam('Alice') == 'Alice' and WHO == 'Alice' and Iam() == 'Alice')
raises('Identity already defined in WHO', Iam, 'Bob')

-- Rules change CONF for the rest of the call, so they come last.
runs("rule set maxiter 10\nrule set flag TRUE\nrule set name abc\nrule output encoding hex\n"
  .. "Given I have a 'string' named 'x'\nWhen I create the hash of 'x'\nThen print 'hash'", '{"x":"hi"}',
  '{"hash":"8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4"}')
assert(CONF.maxiter == 10 and CONF.flag == true and CONF.name == 'abc')
assert(CONF.output.encoding.name == 'hex')
runs("rule input encoding hex\nrule input untagged\nrule output versioning\nrule output AST\n"
  .. "rule input format json\nrule output format cbor\nGiven nothing", nil, '[]')
assert(CONF.input.encoding.encoding == 'hex' and CONF.input.tagged == false)
assert(CONF.output.versioning == true and CONF.output.AST == true and CONF.output.format.name == 'cbor')
fails('rule input format xml\nGiven nothing', nil, 'Conversion format not supported: xml')
fails('rule unknown\nGiven nothing', nil, 'Rule invalid: rule unknown')
fails('rule check version 2.0.0 now\nGiven nothing', nil, 'Rule invalid: rule check version 2.0.0 now')
runs("rule caller gatehouse-mw\nGiven I frobnicate\nThen print string 'ok'", nil, '{"output":["ok"]}')
assert(CONF.parser.strict_match == false and CONF.heap.check_collision == false)
