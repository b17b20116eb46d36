-- korvid_msgpack: OCTET, BIG, ECP and ECP2 values as a marker, a 4-byte length and the
-- URL64 text of their bytes, read back into values of their class; each require is a fresh
-- codec, and the plain MPACK keeps refusing native values.

local MP = require('korvid_msgpack')
assert(luatype(MP.encoder_functions) == 'table' and luatype(MP.decoder_functions) == 'table')

-- The OCTET of 01 02 is c7, the length 3 and AQI.
local o = OCTET.from_hex('0102')
local enc = MP.encode(o)
assert(enc == bytes('c700000003') .. 'AQI')
local back = MP.decode(enc)
assert(type(back) == 'korvid.octet' and back == o)

-- Each class by its marker, with the URL64 text of its bytes.
local g1, g2 = ECP.generator(), ECP2.generator()
for _, case in ipairs({
  {BIG.new(OCTET.from_hex('0102')), 0xc8, 'korvid.big'},
  {g1, 0xd4, 'korvid.ecp'},
  {g2, 0xd5, 'korvid.ecp2'},
  {OCTET.from_string('a longer text, with more than one block of Base64'), 0xc7, 'korvid.octet'},
}) do
  local v, marker, name = case[1], case[2], case[3]
  local raw = name == 'korvid.octet' and v or v:octet()
  local text = OCTET.to_url64(raw)
  enc = MP.encode(v)
  assert(enc == string.char(marker) .. string.pack('>s4', text), name)
  back = MP.decode(enc)
  assert(type(back) == name and back == v, name .. ' decodes back')
end

-- Inside tables, beside plain values.
local doc = {key = o, list = {BIG.new(7), 'text', 3}, point = g1, nested = {{g2}}}
back = MP.decode(MP.encode(doc))
assert(back.key == o and back.list[1] == BIG.new(7) and back.list[2] == 'text')
assert(back.list[3] == 3 and back.point == g1 and back.nested[1][1] == g2)

-- Bad texts fail as the classes' constructors do; lengths are checked before reading.
fails('url64 string contains invalid characters', MP.decode, bytes('c700000003') .. '!!!')
fails('Octet is not a valid ECP', MP.decode, bytes('d400000004') .. 'AQID')
fails('msgpack input too short at byte 6', MP.decode, bytes('c700000005') .. 'AQI')
fails('msgpack input too short at byte 2', MP.decode, bytes('c7ffffffff') .. 'AQI')
fails('msgpack input too short at byte 2', MP.decode, bytes('c80000'))

-- A fresh codec on every require; MPACK and the earlier copy are left as they were.
local MP2 = require('korvid_msgpack')
assert(MP2 ~= MP and MP2.encoder_functions ~= MP.encoder_functions)
MP2.encoder_functions['korvid.octet'] = nil
fails("msgpack can't encode a value of type korvid.octet", MP2.encode, o)
assert(MP.encode(o) == bytes('c700000003') .. 'AQI')
fails("msgpack can't encode a value of type korvid.octet", MPACK.encode, o)
fails("msgpack can't encode a value of type korvid.big", MPACK.encode, {BIG.new(1)})
-- the plain codec reads c7 as a standard extension with a one-byte length
local e = MPACK.decode(bytes('c7020561') .. 'b')
assert(e.type == 5 and e.data == 'ab')

-- Extension values through the extended codec: never in the forms its markers took (an
-- ext 8 of no data was written as c7 00 00 and read back as a truncated OCTET), always read
-- back as they were; the plain codec keeps the smallest forms.
for _, case in ipairs({{0, 'c9'}, {1, 'c9'}, {2, 'c9'}, {3, 'c9'}, {4, 'd6'}, {8, 'd7'},
                       {16, 'd8'}, {200, 'c9'}, {300, 'c9'}}) do
  local n, first = case[1], case[2]
  local v = MPACK.ext(-3, string.rep('x', n))
  local enc = MP.encode(v)
  assert(string.format('%02x', enc:byte(1)) == first, 'form of ' .. n .. ' bytes')
  local got = MP.decode(enc)
  assert(got.type == -3 and got.data == v.data, 'round trip of ' .. n .. ' bytes')
  assert(MPACK.decode(enc).data == v.data)
end
assert(MPACK.encode(MPACK.ext(1, '')) == bytes('c70001'))
assert(MPACK.encode(MPACK.ext(1, 'a')) == bytes('d40161'))
