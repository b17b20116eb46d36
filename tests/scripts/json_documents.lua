-- JSON.decode, the engine's reader of DATA and KEYS: several documents merged into one
-- table, top-level arrays gathered under "array", and its argument checks.

local t = JSON.decode('{"a": 1, "b": {"c": "}"}} {"b": 2, "d": [true]}\n')
assert(t.a == 1 and t.b == 2 and t.d[1] == true)

t = JSON.decode('[1, 2]')
assert(t.array[1] == 1 and t.array[2] == 2 and t[1] == nil)
t = JSON.decode('[1, null, 3] ["x"] {"k": "v"}')
assert(#t.array == 3 and t.array[1] == 1 and t.array[2] == 3 and t.array[3] == 'x')
assert(t.k == 'v')

-- Text that does not start with a bracket ends the reading.
assert(next(JSON.decode('"a JSON string"')) == nil)
-- A text of very many small documents (each one was once copied with all the text after
-- it, which took hours for a few megabytes): every member and element arrives.
local docs = {}
for i = 1, 100000 do docs[i] = i % 2 == 0 and '{"k' .. i .. '":' .. i .. '}' or '[' .. i .. ']' end
t = JSON.decode(table.concat(docs))
assert(t.k100000 == 100000 and t.k2 == 2 and t.k3 == nil)
assert(#t.array == 50000 and t.array[1] == 1 and t.array[50000] == 99999)
assert(next(JSON.decode('   ')) == nil)
t = JSON.decode('{"a": 1} trailing words {"b": 2}')
assert(t.a == 1 and t.b == nil)

fails('JSON.decode called without argument', JSON.decode)
fails('JSON.decode called without argument', JSON.decode, false)
fails('JSON.decode argument is empty string', JSON.decode, '{')
fails('JSON.decode argument is empty string', JSON.decode, '')
fails('JSON.decode argument of unsopported type: number', JSON.decode, 12)
fails('JSON as malformed beginning or end', JSON.decode, '{"a": 1')
fails("The JSON input is not valid: invalid literal 'nope' at line 2 col 7",
  JSON.decode, '{"a": 1}\n{"b": nope}')

-- The direction of auto follows the argument.
t = JSON.auto('{"x": [1, 2]}')
assert(t.x[2] == 2)
assert(JSON.auto(t) == '{"x":[1,2]}')
