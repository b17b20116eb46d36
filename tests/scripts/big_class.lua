-- The BIG type: registration, constructors, byte, hex, decimal and integer forms.
local BIG = require('korvid_big')
local O = require('korvid_octet')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Registration: the module returns the native class table; objects carry "korvid.big".
assert(BIG == big and BIG == require('big'))
local mt = getmetatable(BIG.new(1))
assert(mt.__name == 'korvid.big' and mt.__index == mt)
for _, name in ipairs({'new', 'to_octet', 'from_decimal', 'eq', 'add', 'sub', 'mul', 'mod', 'div',
    'sqr', 'bits', 'bytes', 'modmul', 'moddiv', 'modsqr', 'modneg', 'modsub', 'modrand', 'random',
    'modinv', 'jacobi', 'monty', 'parity', 'info', 'max', 'sqrt'}) do
  assert(type(BIG[name]) == 'function', 'class function ' .. name)
end
for _, name in ipairs({'octet', 'hex', 'decimal', '__add', '__sub', '__mul', '__mod', '__div',
    '__eq', '__lt', '__lte', '__concat', 'bits', 'bytes', 'int', 'integer', '__len', 'sqr',
    'modmul', 'moddiv', 'modsqr', 'modneg', 'modsub', 'modinv', 'modpower', 'jacobi', 'monty',
    'parity', '__gc', '__tostring', 'fixed'}) do
  assert(type(mt[name]) == 'function', 'method ' .. name)
end
-- Some names live on one table only.
for _, name in ipairs({'add', 'sub', 'mul', 'mod', 'div', 'eq', 'random', 'modrand',
    'from_decimal', 'info', 'max'}) do
  assert(mt[name] == nil, name .. ' is a class function only')
end
for _, name in ipairs({'hex', 'decimal', 'int', 'integer', 'modpower', 'fixed'}) do
  assert(BIG[name] == nil, name .. ' is a method only')
end
assert(mt.__le == nil)

-- Zero from nothing and from the empty string; its forms.
for _, z in ipairs({BIG.new(), BIG.new(''), BIG.new(nil), BIG.new(0), BIG.new(-5)}) do
  assert(z:octet():hex() == '00' and z:hex() == '00' and z:decimal() == '0')
  assert(tostring(z) == '00' and #z == 0 and z:bits() == 0)
end

-- Integers, integral floats and integer texts are numbers; other texts are bytes.
assert(BIG.new(42):decimal() == '42' and BIG.new(42.0):decimal() == '42')
assert(BIG.new('42'):decimal() == '42')
assert(BIG.new('4x'):hex() == '3478')
assert(BIG.new(1.5):hex() == '312e35') -- the text "1.5"
-- Above 2^24 the value has passed through a single-precision float.
assert(BIG.new(16777217):decimal() == '16777216')
assert(BIG.new(65535):hex() == 'ffff')

-- OCTETs: minimal forms never keep leading zeros; 48 bytes at most.
local b = BIG.new(O.from_hex('0001'))
assert(b:hex() == '01' and tostring(b) == '01')
assert(b:fixed(4):hex() == '00000001')
assert(b:fixed(4, false):hex() == '01000000')
assert(b:fixed(4, true):hex() == '00000001')
assert(b:fixed(4, nil):hex() == '01000000')
assert(BIG.new(O.from_hex('0102030405')):fixed(2):hex() == '0102030405') -- never truncated
assert(BIG.new(O.from_hex('0102')):fixed(-3):hex() == '0102')
raises('O.from_number input is not a number', b.fixed, b, 'x')
local f48 = string.rep('ff', 48)
assert(BIG.new(O.from_hex(f48)):hex() == f48)
assert(BIG.new(O.from_hex('ff' .. f48)) == nil) -- 49 bytes: nil, logged, no error
assert(BIG.new(O.from_hex(f48)) == BIG.max())

-- Copies go through the minimal form; a double-size value above 48 bytes gives nil.
local x = BIG.new(O.from_hex('1a2b3c4d5e6f'))
local copy = BIG.new(x)
assert(copy == x and copy:hex() == '1a2b3c4d5e6f')
assert(BIG.new(x:sqr()):hex() == x:sqr():hex())
assert(BIG.new(BIG.max():sqr()) == nil)

-- Conversion to OCTET wherever bytes are wanted.
assert(O.to_hex(BIG.new(258)) == '0102')
assert(BIG.to_octet(BIG.new(258)):hex() == '0102')
local cat = BIG.new(1) .. BIG.new(O.from_hex('0203'))
assert(type(cat) == 'korvid.octet' or getmetatable(cat).__name == 'korvid.octet')
assert(cat:hex() == '010203')
raises('big class expected', function() return BIG.new(1) .. O.from_hex('ff') end)
raises('big class expected', function() return BIG.new(1) .. 'x' end)

-- Decimal texts.
local r = '52435875175126190479447740508185965837690552500527637822603658699938581184513'
assert(BIG.from_decimal(r):hex() == '73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001')
assert(BIG.from_decimal(r):decimal() == r)
assert(BIG.from_decimal(''):decimal() == '0')
assert(BIG.from_decimal(1234):decimal() == '1234')
assert(BIG.from_decimal('000123'):decimal() == '123')
raises('operation aborted', BIG.from_decimal, '12a')
raises('operation aborted', BIG.from_decimal, '-1')
raises('operation aborted', BIG.from_decimal, '1.5')
local max384 = '39402006196394479212279040100143613805079739270465446667948293404245721771497210611414266254884915640806627990306815'
assert(BIG.from_decimal(max384) == BIG.max())
raises('over 384 bits', BIG.from_decimal, max384:sub(1, -2) .. '6')
raises('string expected', BIG.from_decimal, {})
raises('decimal not supported on double big numbers', function() return BIG.max():sqr():decimal() end)

-- Sizes.
assert(#BIG.new(256) == 2 and BIG.new(256):bits() == 9 and BIG.new(256):bytes() == 2)
assert(BIG.bits(BIG.new(255)) == 8 and BIG.bytes(BIG.new(255)) == 1)
assert(BIG.max():bits() == 384 and BIG.max():sqr():bits() == 768 and #BIG.max():sqr() == 96)
local info = BIG.info()
assert(info.biglen == 14 and info.dbiglen == 28 and info.modbytes == 48)
assert(info.sizeof_BIG == 56 and info.sizeof_DBIG == 112)

-- Script integers: the first four bytes of the minimal form, as a signed 32-bit value.
assert(BIG.new(O.from_hex('12345678')):int() == 305419896)
assert(BIG.new(O.from_hex('12')):integer() == 18)
assert(BIG.new(O.from_hex('1234')):int() == 0x1234)
assert(BIG.new(O.from_hex('123456')):int() == 0x123456)
assert(BIG.new(O.from_hex('123456789a')):int() == 305419896) -- truncated, with a warning
assert(BIG.new(O.from_hex('80000000')):int() < 0)
assert(BIG.new(O.from_hex('ffffffff')):int() == -1)
assert(BIG.new(0):int() == 0)
raises('BIG too big for conversion to integer', function() return BIG.new(2):sqr():int() end)

-- Parity.
assert(BIG.parity(BIG.new(7)) == true and BIG.new(8):parity() == false)
raises('parity not supported on double', function() return BIG.new(3):sqr():parity() end)

-- Not a BIG where one is required.
raises('big class expected', BIG.bits, 'x')
raises('big class expected', BIG.eq, BIG.new(1), O.from_hex('01'))
raises('big class expected', function() return BIG.new(1) + 1 end)
