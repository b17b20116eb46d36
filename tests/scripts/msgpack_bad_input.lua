-- The MessagePack decoder on bad input: truncated values, lengths beyond the input, invalid
-- markers and keys, deep nesting and random documents each fail with the decoder's own
-- message and byte position, never with a crash, a hang or a huge allocation.

local function fails(expected, doc) fails_exactly(expected, MPACK.decode, doc) end

for _, case in ipairs({
  {'', 'input too short at byte 1'},
  {'cc', 'input too short at byte 2'}, {'cd00', 'input too short at byte 2'},
  {'ce000000', 'input too short at byte 2'}, {'cf00000000000000', 'input too short at byte 2'},
  {'d3ff', 'input too short at byte 2'}, {'ca0000', 'input too short at byte 2'},
  {'cb00', 'input too short at byte 2'},
  {'a36162', 'input too short at byte 2'}, {'d90561', 'input too short at byte 3'},
  {'da0005', 'input too short at byte 4'}, {'d9', 'input too short at byte 2'},
  {'9301', 'input too short at byte 2'}, {'920102ff', nil}, {'8201', 'input too short at byte 2'},
  {'81a161', 'input too short at byte 4'},
  -- lengths that claim more than the input holds, up to 32 bits
  {'db7fffffff61', 'input too short at byte 6'}, {'dbffffffff61', 'input too short at byte 2'},
  {'c67fffffff00', 'input too short at byte 6'}, {'c6ffffffff00', 'input too short at byte 2'},
  {'dd7fffffff00', 'input too short at byte 6'}, {'ddffffffff00', 'input too short at byte 2'},
  {'df7fffffff0000', 'input too short at byte 6'}, {'dfffffffff0000', 'input too short at byte 2'},
  {'dcffff00', 'input too short at byte 4'}, {'deffff0000', 'input too short at byte 4'},
  {'c7050161', 'input too short at byte 3'}, {'c9ffffffff01', 'input too short at byte 2'},
  {'d801' .. string.rep('00', 15), 'input too short at byte 2'},
  -- other malformed values
  {'c1', 'invalid marker 0xc1 at byte 1'}, {'91c1', 'invalid marker 0xc1 at byte 2'},
  {'81c001', 'map key is nil at byte 2'}, {'81ca7fc0000001', 'map key is NaN at byte 2'},
  {'cb7e37e43c8800759c', 'float out of single-precision range at byte 1'},
  {'cbc7effffff0000000', 'float out of single-precision range at byte 1'},
}) do
  if case[2] then fails('msgpack ' .. case[2], bytes(case[1])) end
end
-- 0xff after a complete value is the next value of the stream, -1
local x, y = MPACK.decode(bytes('920102ff'))
assert(x[2] == 2 and y == -1)

-- Nesting: 1000 levels are read, one more is refused.
local v = MPACK.decode(nested('91', 1000, '00'))
for _ = 1, 1000 do v = v[1] end
assert(v == 0)
fails('msgpack nesting deeper than 1000 levels at byte 1001', nested('91', 1001, '00'))
fails('msgpack nesting deeper than 1000 levels at byte 2001', nested('8100', 1001, '00'))
fails('msgpack nesting deeper than 1000 levels at byte 3001', nested('dc0001', 1001, '00'))
fails('msgpack nesting deeper than 1000 levels at byte 1001', nested('91', 1000000, ''))

local ok, err = pcall(MPACK.decode, {})
assert(not ok and err:find('msgpack decode expects a string, got table', 1, true), err)

-- Random documents and random changes to valid ones (a fixed generator, so failures
-- repeat): each decodes or fails with the decoder's message.
decodes_or_fails(MPACK.decode, 4242, {
  MPACK.encode({list = {1, -200, 'three', {true, 0.5}}, n = 2147483647, s = '\255\0'}),
  bytes('df00000001a16101'), bytes('c8010007' .. string.rep('65', 256)),
  bytes('cfffffffffffffffff'), bytes('cb3ff199999999999a'),
}, '^msgpack .* at byte %d+$')
