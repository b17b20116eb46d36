-- The implicit conversion globals of the OCTET module: hex, bin, base64, url64, base58, str.
local O = require('korvid_octet')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end
local function is_octet(v) return getmetatable(v) == getmetatable(O.new()) end

-- A text in the encoding decodes to an OCTET; any other text is encoded, all its bytes.
local cases = {
  {hex, '00ff', O.from_hex('00ff')},
  {hex, 'zz', '7a7a'},
  {hex, 'abc', '616263'}, -- odd length: not hex
  {hex, 'a\0b', '610062'},
  {hex, '', ''},
  {bin, '0100 0001', O.from_hex('41')},
  {bin, 'A', '01000001'},
  {base64, 'aGVsbG8=', O.from_string('hello')},
  {base64, 'hello', 'aGVsbG8='},
  {url64, 'YWJj', O.from_string('abc')},
  {url64, 'a b', 'YSBi'},
  {base58, '1112', O.from_hex('00000001')},
  {base58, 'l0l0', '3mPvnT'},
}
for k, c in ipairs(cases) do
  local r = c[1](c[2])
  if is_octet(c[3]) then
    assert(is_octet(r) and r == c[3], 'case ' .. k)
  else
    assert(r == c[3], 'case ' .. k .. ' gives ' .. tostring(r))
  end
end

-- Numbers and tables pass unchanged; native values are encoded; the rest gives nothing.
local t = {1}
for _, f in ipairs({hex, bin, base64, url64}) do
  assert(f(5) == 5 and f(t) == t)
  assert(select('#', f(true)) == 0)
end
assert(select('#', hex(nil)) == 0 and select('#', bin(false)) == 0)
local o = O.from_string('hi!')
assert(hex(o) == '686921' and bin(o) == '011010000110100100100001')
assert(base64(o) == 'aGkh' and url64(o) == 'aGkh' and base58(o) == 'c55r')
assert(select('#', base58(5)) == 0 and select('#', base58({})) == 0)
raises('base58 cannot encode octets smaller than 3 bytes', base58, '0')

-- A missing value is an error for base64 and url64, reported where they were called.
for _, f in ipairs({base64, url64}) do
  raises('Internal data conversion on nil', f, false)
  local ok, err = pcall(function() local r = f(nil) return r end)
  assert(not ok and err:find(':%d+: Internal data conversion on nil$'))
end

-- str: the first encoding that fits decides (URL64, Base64, Base58, hex, binary).
local strs = {
  {'hello', O.from_url64('hello'):str()}, -- a plain word reads as URL64
  {'hello world', 'hello world'},         -- the blank fits no encoding
  {'aGVsbG8=', 'hello'},                  -- '=' is not URL64
  {'ab+/', O.from_base64('ab+/'):str()},  -- '+' is not URL64
  {'ab', '\7\156'},                       -- too short for URL64: Base58
  {'0f', '\15'},                          -- '0' is not Base58: hex
  {'0101 0101 01', 'U'},                  -- binary, the two last digits dropped
}
for _, c in ipairs(strs) do
  assert(str(c[1]) == c[2], 'str of ' .. c[1])
end
assert(select('#', str('01 10')) == 0) -- binary of fewer than eight digits: no bytes
assert(str(O.from_string('abc')) == 'abc')
for _, bad in ipairs({'', 5, {}, true}) do
  raises('automatic str() conversion failed for type: ' .. type(bad), str, bad)
end
raises('automatic str() conversion failed for type: nil', str)
