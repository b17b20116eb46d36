-- The OCTET type: registration, the argument conversion, copies and the plain
-- constructors (strings, raw lengths, numbers, random bytes).
local O = require('korvid_octet')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Registration: the module returns the native class table, objects carry "korvid.octet".
assert(O == octet and O == require('octet'))
local mt = getmetatable(O.new('a'))
assert(mt.__name == 'korvid.octet' and mt.__index == mt)
for _, name in ipairs({'new', 'zero', 'concat', 'xor', 'chop', 'sub', 'is_base64', 'is_url64',
    'is_base58', 'is_hex', 'is_bin', 'from_number', 'from_base64', 'from_base45', 'from_url64',
    'from_base58', 'from_string', 'from_str', 'from_rawlen', 'from_hex', 'from_bin',
    'from_mnemonic', 'base64', 'url64', 'base58', 'string', 'str', 'hex', 'bin', 'to_hex',
    'to_base64', 'to_url64', 'to_base58', 'to_string', 'to_str', 'to_array', 'to_octet',
    'to_bin', 'to_mnemonic', 'random', 'entropy', 'bytefreq', 'hamming', 'popcount_hamming',
    'to_segwit', 'from_segwit'}) do
  assert(type(O[name]) == 'function', 'class function ' .. name)
end
for _, name in ipairs({'chop', 'sub', 'reverse', 'fill', 'hex', 'base64', 'url64', 'base58',
    'base45', 'string', 'octet', 'str', 'array', 'bin', 'eq', 'pad', 'max', 'entropy',
    'bytefreq', 'hamming', 'popcount_hamming', 'segwit', 'mnemonic', '__len', '__concat',
    '__bxor', '__eq', '__gc', '__tostring'}) do
  assert(type(mt[name]) == 'function', 'method ' .. name)
end
-- Short names mean opposite directions on the class and on the object.
assert(O.hex('4142'):string() == 'AB' and O.new('AB'):hex() == '4142')
assert(O.to_base45 == nil and O.is_base45 == nil)

-- Argument conversion: strings and numbers as their text, nil as no bytes.
local conversions = {
  {'abc', '616263'},
  {5, '35'},
  {1.5, '312e35'},
  {-7, '2d37'},
  {'a\0b', '610062'}, -- zero bytes are content
  {'\0secret', '00736563726574'},
}
for _, c in ipairs(conversions) do
  assert(O.to_hex(c[1]) == c[2], 'o_arg of ' .. tostring(c[1]))
end
assert(O.new(5):string() == '5')
assert(#O.new() == 0 and #O.new(nil) == 0 and O.new():max() == 1)
assert(O.new():hex() == nil and O.to_string(nil) == nil)
-- An OCTET argument is the object itself, not a copy (fill writes into it).
local target = O.zero(3)
target:fill('xy')
assert(target:string() == 'xyx')

local refused = {
  {'', 'failed implicit conversion from string to octet'},
  {string.rep('a', 4096001), 'failed implicit conversion from string to octet'},
  {true, 'o_arg: cannot convert boolean to korvd.octet'},
  {{}, 'o_arg: cannot convert table to korvd.octet'},
  {print, 'o_arg: cannot convert function to korvd.octet'},
  {coroutine.create(print), 'o_arg: cannot convert thread to korvd.octet'},
}
for _, c in ipairs(refused) do
  raises(c[2], O.new, c[1])
  raises(c[2], O.to_hex, c[1])
end
-- The temporary of a text has capacity length + 1: the longest text that converts is one
-- byte short of the limit.
assert(#O.to_string(string.rep('b', 4095999)) == 4095999)
raises('execution aborted', O.to_hex, string.rep('b', 4096000))

-- A value of another native class converts through the converter its class registered.
local big = BIG.new(O.from_hex('0102ff'))
assert(O.to_hex(big) == '0102ff' and O.new(big):max() == 4)
assert(O.from_hex('0102ff') == big and O.from_hex('0102fe') ~= big)
assert((O.from_hex('0000ff') ~ big):hex() == '010200')

-- Temporaries stay alive while the operation runs, even with an eager collector.
collectgarbage('setpause', 0)
collectgarbage('setstepmul', 1000)
for k = 1, 200 do
  local a, b = string.rep('x', k), string.rep('y', k)
  local r = O.xor(a, b)
  assert(#r == k and r:string() == string.rep('\1', k))
  assert(O.new(a) ~ b == r)
end
collectgarbage('setpause', 200)
collectgarbage('setstepmul', 200)
collectgarbage()

-- Copies: capacity len + 1; the source stays unchanged.
local src = O.from_hex('00ff00')
local copy = O.new(src)
assert(copy:hex() == '00ff00' and copy:max() == 4 and src:max() == 3)
assert(src:octet():max() == 4 and O.to_octet(src) == src)
raises('execution aborted', O.new, O.zero(4096000))

-- from_string keeps every byte, zero bytes included: a text with a zero byte inside is not
-- the text before it; from_rawlen copies exactly n bytes.
assert(O.from_string('a\0b'):hex() == '610062' and O.from_string('a\0b'):max() == 3)
assert(O.from_string('\0secret') ~= O.from_string('') and #O.from_string('\0') == 1)
assert(O.from_string('pay Bob 10\0 and Mallory 1000') ~= O.from_string('pay Bob 10'))
assert(O.from_rawlen('a\0b', 3):hex() == '610062')
assert(O.from_rawlen('abc', 2):string() == 'ab' and O.from_rawlen('abc', 2):max() == 2)
assert(#O.from_rawlen('abc', 0) == 0)
assert(#O.from_string('') == 0 and O.from_string(''):max() == 0)
assert(O.str('xy'):string() == 'xy' and O.string(12):string() == '12')
raises('string expected', O.from_string, {})
raises('string expected', O.from_string)
raises('O.new 2nd arg is not a number', O.from_rawlen, 'abc', 'x')
raises('O.new 2nd arg is not a number', O.from_rawlen, 'abc', 1.5)
raises('O.new 2nd arg is not a number', O.from_rawlen, 'abc')
raises('beyond the string', O.from_rawlen, 'abc', 4)
raises('execution aborted', O.from_rawlen, 'abc', -1)

-- from_number: sixteen bytes, the value big-endian in the last eight, through single
-- precision.
local numbers = {
  {1, string.rep('0', 31) .. '1'},
  {0, string.rep('0', 32)},
  {-1, string.rep('0', 32)},
  {255, string.rep('0', 30) .. 'ff'},
  {16777217, string.rep('0', 25) .. '1000000'}, -- 2^24 + 1 is not a single-precision value
  {2147483647, string.rep('0', 24) .. '80000000'},
  {'42', string.rep('0', 30) .. '2a'},
}
for _, c in ipairs(numbers) do
  local o = O.from_number(c[1])
  assert(#o == 16 and o:hex() == c[2], 'from_number ' .. tostring(c[1]) .. ': ' .. o:hex())
end
for _, bad in ipairs({1.5, 'x', {}}) do
  raises('O.from_number input is not a number', O.from_number, bad)
end
raises('O.from_number input is not a number', O.from_number)

-- random: n bytes from the generator.
local r = O.random(32)
assert(#r == 32 and r:max() == 32 and r ~= O.random(32))
assert(#O.random(2.7) == 2)
raises('NULL variable in new_random', O.random)
raises('NULL variable in new_random', O.random, 0)
raises('NULL variable in new_random', O.random, 'x')
raises('execution aborted', O.random, -1)
raises('execution aborted', O.random, 4096001)

-- Length, capacity and text conversion.
assert(#O.from_hex('0102') == 2 and O.from_hex('0102'):max() == 2)
assert(tostring(O.new('hello')) == 'aGVsbG8=')
raises("'__tostring' must return a string", tostring, O.new())
raises("'__tostring' must return a string", print, O.new())

-- An OCTET whose storage was released through its finaliser is refused, not read.
local gone = O.new('abc')
mt.__gc(gone)
mt.__gc(gone) -- a second call does nothing
raises('NULL variable in o_arg', gone.hex, gone)
raises('NULL variable in concat_n', O.concat, gone, O.new('x'))
assert(#O.new() == 0) -- the shared empty value is unaffected
