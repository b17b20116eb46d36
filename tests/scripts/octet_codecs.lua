-- OCTET text encodings at script level: decoders, encoders and encoding tests, with their
-- messages and the results for empty, odd, malformed and oversized input.
local O = require('korvid_octet')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Decoders: text, expected hex (or an error text), expected capacity when it matters.
local decodes = {
  {O.from_hex, '00ff', '00ff', 2},
  {O.from_hex, 'DEADbeef', 'deadbeef', 4},
  {O.from_base64, 'aGVsbG8=', '68656c6c6f', 24},
  {O.from_base64, 'Zg==', '66', 12},
  {O.from_base64, 'Zm9vYmFy', '666f6f626172', 24},
  {O.from_base64, '+/+/', 'fbffbf', 12},
  {O.from_url64, 'ab', '69', 3},
  {O.from_url64, 'YWJj', '616263', 3},
  {O.from_url64, 'YWI', '6162', 3},
  {O.from_url64, '-_-_', 'fbffbf', 3},
  {O.from_url64, 'ab/c', '69bfdc', 3}, -- '/' reads as '_'
  {O.from_base45, 'BB8', '4142', 2},
  {O.from_base45, 'QED8WEX0', '6965746621', 5},
  {O.from_base45, '%69 VD92EX0', '48656c6c6f2121', 7},
  {O.from_base58, '1112', '00000001', 4},
  {O.from_base58, '1111', '00000000', 4}, -- more zero bytes than 3 * 4 / 4 would hold
  {O.from_base58, '2g', '61', 1},
  {O.from_base58, '2NEpo7TZRRrLZSi2U', '48656c6c6f20576f726c6421', 12},
  {O.from_bin, '01000001 01', '41', 15},
  {O.from_bin, '1111111100000000', 'ff00', 20},
  {O.from_bin, '0000\t0001\n1000 0000', '0180', 23},
}
for _, c in ipairs(decodes) do
  local o = c[1](c[2])
  assert(o:hex() == c[3], c[2] .. ' decodes to ' .. tostring(o:hex()))
  assert(o:max() == c[4], c[2] .. ' has capacity ' .. o:max())
end
-- Decodes to no bytes.
assert(#O.from_base45('') == 0 and #O.from_bin('   ') == 0 and #O.from_bin('0101') == 0)

-- Decoders that refuse by raising.
local refusals = {
  {O.from_base64, 'aGVsbG8', 'base64 string contains invalid characters'},
  {O.from_base64, 'aGVsbG8-', 'base64 string contains invalid characters'},
  {O.from_base64, '', 'base64 string contains invalid characters'},
  {O.from_base64, 'Zg=', 'base64 string contains invalid characters'},
  {O.from_base64, '!!!!', 'base64 string contains invalid characters'},
  {O.from_base64, 'aGVs\0G8=', 'base64 string contains invalid characters'},
  {O.from_base64, {}, 'base64 string expected'},
  {O.from_url64, '', 'url64 string contains invalid characters'},
  {O.from_url64, 'YWI=', 'url64 string contains invalid characters'},
  {O.from_url64, 'a+b', 'url64 string contains invalid characters'},
  {O.from_url64, true, 'url64 string expected'},
  {O.from_base45, 'A', 'base45 string contains invalid characters'},
  {O.from_base45, 'ABCD', 'base45 string contains invalid characters'},
  {O.from_base45, 'ab', 'base45 string contains invalid characters'},
  {O.from_base45, 'GGW', 'base45 invalid string'},
  {O.from_base45, ':::', 'base45 invalid string'},
  {O.from_base45, {}, 'base45 string expected'},
  {O.from_base58, '', 'base58 string contains invalid characters'},
  {O.from_base58, '0OIl', 'base58 string contains invalid characters'},
  {O.from_base58, '3yQ\0', 'base58 string contains invalid characters'},
  {O.from_base58, 'caf\195\169', 'base58 string contains invalid characters'},
  {O.from_base58, {}, 'base58 string expected'},
  {O.from_bin, '0102', 'operation aborted'},
  {O.from_bin, '', 'operation aborted'},
  {O.from_bin, '01\0', 'operation aborted'},
  {O.from_bin, string.rep('0', 2048001), 'operation aborted'},
  {O.from_bin, {}, 'binary string sequence expected'},
}
for _, c in ipairs(refusals) do
  raises(c[3], c[1], c[2])
end
assert(#O.from_bin(string.rep('1', 2048000)) == 256000)

-- from_hex refuses by returning false, never raising.
for _, bad in ipairs({'0g', 'abc', '', '00\0ff', {}, true}) do
  assert(O.from_hex(bad) == false, 'from_hex of ' .. tostring(bad))
end
assert(O.from_hex(string.rep('ab', 2048001)) == false)
assert(#O.from_hex(string.rep('ab', 2048000)) == 2048000)
assert(O.from_hex(1234):hex() == '1234') -- a number is taken as its text

-- Encoding tests: true or false, never raising for a text.
local tests = {
  {O.is_hex, 'DEAD', true}, {O.is_hex, 'abc', false}, {O.is_hex, '0g', false},
  {O.is_hex, '', false}, {O.is_hex, '00\0ff', false},
  {O.is_base64, 'aGVsbG8=', true}, {O.is_base64, 'aGVsbG8', false},
  {O.is_base64, '!!!!', true}, {O.is_base64, '!!!!ab!=', false}, {O.is_base64, 'ab', false},
  {O.is_base64, '', false},
  {O.is_url64, 'ab', false}, {O.is_url64, 'abc', true}, {O.is_url64, 'YWI=', false},
  {O.is_url64, 'ab/c', true}, {O.is_url64, '', false},
  {O.is_base58, '3yQ', true}, {O.is_base58, '0OIl', false}, {O.is_base58, '', false},
  {O.is_bin, '0101 1100', true}, {O.is_bin, '012', false}, {O.is_bin, '', false},
  {O.is_bin, ' \t', true},
}
for _, c in ipairs(tests) do
  assert(c[1](c[2]) == c[3], 'encoding test of "' .. c[2] .. '"')
end
for _, f in ipairs({O.is_hex, O.is_base64, O.is_url64, O.is_base58, O.is_bin}) do
  raises('string expected', f, {})
  raises('string expected', f)
end

-- Encoders: bytes (hex) and the text of each encoding.
local encodes = {
  {'68656c6c6f', {hex = '68656c6c6f', base64 = 'aGVsbG8=', url64 = 'aGVsbG8',
    base58 = 'Cn8eVZg', base45 = '+8D VDL2', bin = '0110100001100101011011000110110001101111'}},
  {'fbff', {base64 = '+/8=', url64 = '-_8', base45 = 'Q%V', bin = '1111101111111111'}},
  {'0000ff', {hex = '0000ff', base58 = '115Q', base64 = 'AAD/', url64 = 'AAD_'}},
  {'4142', {base45 = 'BB8'}},
  {'6965746621', {base45 = 'QED8WEX0'}},
}
for _, c in ipairs(encodes) do
  local o = O.from_hex(c[1])
  for method, text in pairs(c[2]) do
    assert(o[method](o) == text, c[1] .. ':' .. method .. '() is ' .. tostring(o[method](o)))
  end
end
assert(O.to_hex('abc') == '616263' and O.to_base64('abc') == 'YWJj')
assert(O.to_url64('ab') == 'YWI' and O.to_bin('A') == '01000001')
assert(O.to_base58('abc') == 'ZiCa' and O.to_string(O.from_hex('610062')) == 'a\0b')
local bytes = O.from_hex('00ff41'):array()
assert(#bytes == 3 and bytes[1] == 0 and bytes[2] == 255 and bytes[3] == 65)
assert(O.to_array('AB')[2] == 66)

-- Every encoder but Base45 gives nothing for an empty OCTET.
local empty = O.new()
for _, method in ipairs({'hex', 'base64', 'url64', 'base58', 'string', 'str', 'array', 'bin',
    'mnemonic', 'segwit'}) do
  assert(select('#', empty[method](empty, 0, 'bc')) == 0, method .. ' of no bytes')
end
assert(empty:base45() == '')
raises('base58 cannot encode octets smaller than 3 bytes', O.to_base58, 'ab')
raises('base58 cannot encode octets smaller than 3 bytes', empty.base58, O.from_hex('0000'))

-- Round trips through every encoding, leading zero bytes and all byte values included.
local all = {}
for v = 0, 255 do all[#all + 1] = string.char(v) end
local samples = {O.from_rawlen(table.concat(all), 256), O.from_hex('000000'),
  O.from_hex('00000102'), O.random(1), O.random(2), O.random(3), O.random(64), O.random(1000)}
for _, o in ipairs(samples) do
  assert(O.from_hex(o:hex()) == o)
  assert(O.from_base64(o:base64()) == o)
  assert(O.from_url64(o:url64()) == o)
  assert(O.from_base45(o:base45()) == o)
  assert(O.from_bin(o:bin()) == o)
  assert(O.from_rawlen(o:string(), #o) == o)
  if #o >= 3 then assert(O.from_base58(o:base58()) == o) end
end
-- A long text within the limit decodes (its capacity falls back to the exact room).
local long = O.random(1500000)
local text = long:base64()
assert(#text == 2000000 and O.from_base64(text) == long)

-- BIP-39 mnemonics.
local twelve = string.rep('abandon ', 11) .. 'about'
assert(O.zero(16):mnemonic() == twelve and O.to_mnemonic(O.zero(16)) == twelve)
local entropy = O.from_mnemonic(twelve)
assert(entropy == O.zero(16) and entropy:max() == 32)
local legal = 'legal winner thank year wave sausage worth useful legal winner thank yellow'
assert(O.from_hex(string.rep('7f', 16)):mnemonic() == legal)
assert(O.from_mnemonic(legal):hex() == string.rep('7f', 16))
assert(O.from_mnemonic(O.random(32):mnemonic()) ~= nil)
for _, n in ipairs({16, 20, 24, 28, 32}) do
  assert(select(2, string.gsub(O.random(n):mnemonic(), ' ', '')) == n * 3 / 4 - 1)
end
assert(O.zero(33):mnemonic() == false and O.zero(15):mnemonic() == false)
for _, bad in ipairs({string.rep('abandon ', 12):sub(1, -2), -- checksum
    string.upper(twelve), ' ' .. twelve, 'abandon  ' .. string.rep('abandon ', 10) .. 'about',
    O.zero(20):mnemonic(), '', {}}) do
  assert(O.from_mnemonic(bad) == false)
end

-- SegWit addresses (BIP-173 and BIP-350 examples).
local program = O.from_hex('751e76e8199196d454941c45d1b3a323f1433bd6')
local mainnet = 'bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4'
assert(program:segwit(0, 'BC') == mainnet and O.to_segwit(program, 0, 'bc') == mainnet)
assert(program:segwit(0, 'tb') == 'tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx')
local p, v = O.from_segwit(mainnet)
assert(p == program and v == 0 and math.type(v) == 'integer')
p, v = O.from_segwit('tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx')
assert(p == program and v == 0)
local taproot = O.from_hex('79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798')
local address = taproot:segwit(1, 'bc')
assert(address == 'bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0')
p, v = O.from_segwit(address)
assert(p == taproot and v == 1)
local failures = {
  {program, 17, 'bc'}, {program, -1, 'bc'}, {program, 0, 'bcx'}, {program, 0, 'xy'},
  {program, 0, nil}, {O.from_hex('01'), 1, 'bc'}, {O.zero(41), 1, 'bc'},
  {O.zero(25), 0, 'bc'}, -- version 0 takes 20 or 32 bytes only
}
for _, c in ipairs(failures) do
  assert(c[1]:segwit(c[2], c[3]) == false)
end
raises('O.from_number input is not a number', program.segwit, program, 'x', 'bc')
raises('O.from_number input is not a number', program.segwit, program, 0.5, 'bc')
for _, bad in ipairs({'bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5', 'ltc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4',
    'BC1QW508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4', '', {}}) do
  assert(O.from_segwit(bad) == false)
end
