-- The CBOR decoder on bad input: every malformed document fails with a clear message and
-- the byte where the fault lies; lengths are checked against the input before anything is
-- read or allocated; random and mutated documents never crash or hang the decoder.

local cbor = require('cbor')

local function fails(expected, doc) fails_exactly(expected, cbor.decode, doc) end

for _, case in ipairs({
  -- truncated
  {'', 'input too short at byte 1'},
  {'19', 'input too short at byte 2'},
  {'1b00000000', 'input too short at byte 2'},
  {'43aabb', 'input too short at byte 2'},
  {'8301', 'input too short at byte 2'},
  {'a101', 'input too short at byte 2'},
  {'a201', 'input too short at byte 2'},
  {'9f01', 'input too short at byte 3'},
  {'bf0102', 'input too short at byte 4'},
  {'c1', 'input too short at byte 2'},
  {'fa0000', 'input too short at byte 2'},
  {'fb00000000000000', 'input too short at byte 2'},
  {'5f4101', 'input too short at byte 4'},
  -- lengths and counts that claim more than the input holds, up to 64 bits
  {'5a7fffffff00', 'input too short at byte 6'},
  {'7affffffff00', 'input too short at byte 6'},
  {'5b000000010000000000', 'input too short at byte 10'},
  {'5bffffffffffffffff', 'input too short at byte 10'},
  {'9a7fffffff0000', 'input too short at byte 6'},
  {'9bffffffffffffffff00', 'input too short at byte 10'},
  {'ba40000000000000', 'input too short at byte 6'},
  {'bbffffffffffffffff0000', 'input too short at byte 10'},
  {'5f5a7fffffffff', 'input too short at byte 7'},
  -- reserved additional information, in every major type
  {'1c', 'reserved additional information 28 at byte 1'},
  {'3d', 'reserved additional information 29 at byte 1'},
  {'5e', 'reserved additional information 30 at byte 1'},
  {'7c', 'reserved additional information 28 at byte 1'},
  {'9d', 'reserved additional information 29 at byte 1'},
  {'be', 'reserved additional information 30 at byte 1'},
  {'dc00', 'reserved additional information 28 at byte 1'},
  {'fc', 'reserved additional information 28 at byte 1'},
  {'82005c', 'reserved additional information 28 at byte 3'},
  -- indefinite length where none is allowed
  {'1f', 'indefinite length for major type 0 at byte 1'},
  {'3f', 'indefinite length for major type 1 at byte 1'},
  {'df00', 'indefinite length for major type 6 at byte 1'},
  -- breaks outside indefinite items, and inside a map entry
  {'ff', 'unexpected break at byte 1'},
  {'81ff', 'unexpected break at byte 2'},
  {'c1ff', 'unexpected break at byte 2'},
  {'bf01ff', 'unexpected break at byte 3'},
  -- chunks of indefinite strings: same major type, definite length
  {'5f6161ff', 'invalid chunk in an indefinite-length string at byte 2'},
  {'7f4161ff', 'invalid chunk in an indefinite-length string at byte 2'},
  {'5f5fffff', 'invalid chunk in an indefinite-length string at byte 2'},
  {'5f01ff', 'invalid chunk in an indefinite-length string at byte 2'},
  -- other malformed items
  {'f810', 'simple value 16 in the two-byte form at byte 1'},
  {'db000000010000000000', 'tag number beyond 32 bits at byte 1'},
  {'a1f97e0000', 'map key is NaN at byte 2'},
  {'fb7e37e43c8800759c', 'float out of single-precision range at byte 1'},
  {'fbc7effffff0000000', 'float out of single-precision range at byte 1'},
  {'0000', 'data after the end of the item at byte 2'},
  {'8001', 'data after the end of the item at byte 2'},
}) do
  fails('CBOR ' .. case[2], bytes(case[1]))
end

-- The largest double that rounds to a finite float is taken; the next ones are refused.
assert(cbor.decode(bytes('fb47efffffefffffff')) == 3.4028234663852886e+38)
fails('CBOR float out of single-precision range at byte 1', bytes('fb47efffffffffffff'))
-- Tiny doubles round to zero as the interpreter's numerals do.
assert(cbor.decode(bytes('fb0000000000000001')) == 0.0)

-- Nesting: 1000 levels are read, one more is refused, in arrays, maps and tags alike.
local v = cbor.decode(nested('81', 1000, '00'))
for _ = 1, 1000 do v = v[1] end
assert(v == 0)
fails('CBOR nesting deeper than 1000 levels at byte 1001', nested('81', 1001, '00'))
fails('CBOR nesting deeper than 1000 levels at byte 1001', nested('9f', 1001, '00'))
fails('CBOR nesting deeper than 1000 levels at byte 2001', nested('a100', 1001, '00'))
fails('CBOR nesting deeper than 1000 levels at byte 1001', nested('c1', 1001, '00'))
-- a document of a million opening brackets fails at the limit, not on the stack
fails('CBOR nesting deeper than 1000 levels at byte 1001', nested('9f', 1000000, ''))

-- Not a text.
local ok, err = pcall(cbor.decode, nil)
assert(not ok and err:find('CBOR decode expects a string, got nil', 1, true), err)

-- Random documents and random changes to valid ones either decode or fail with the
-- decoder's own message: nothing else escapes (a fixed generator, so failures repeat).
decodes_or_fails(cbor.decode, 12345, {
  bytes('a26161016162820203'), bytes('9f018202039f0405ffff'),
  bytes('bf6346756ef563416d7421ff'), bytes('c249010000000000000000'),
  bytes('5f42010243030405ff'), bytes('fb3ff199999999999a'),
  cbor.encode({list = {1, -2, 'three', {true}}, n = 2147483647, f = 0.25}),
}, '^CBOR .* at byte %d+$')
