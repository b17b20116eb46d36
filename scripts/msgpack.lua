-- MessagePack codec: integers in their smallest form, texts as str when valid UTF-8 and
-- bin otherwise, tables as arrays or maps with sorted keys; the decoder checks every length
-- against the input before reading, and both directions take their per-type functions
-- from tables that an extended codec may add to.
--
-- Numbers. The interpreter has 32-bit integers and single-precision floats. Integers, and
-- floats with an integral value that fits 32 bits, take the integer forms; other floats
-- are written as float 32, which holds every single-precision value exactly. When
-- decoding, an integer beyond 32 bits becomes the nearest float, a float 64 the nearest
-- single-precision float; a finite float 64 beyond that range is refused.
--
-- Extension types decode to `msgpack.ext(type, data)` values, which encode back as they
-- came. nil decodes to nil: inside an array it leaves a hole, as a map value it drops the
-- entry.

local luatype = luatype or type
local type = type
local next = next
local rawget = rawget
local getmetatable = getmetatable
local setmetatable = setmetatable
local tostring = tostring
local tonumber = tonumber
local error = error
local select = select
local mtype = math.type
local tointeger = math.tointeger
local huge = math.huge
local byte = string.byte
local char = string.char
local sub = string.sub
local find = string.find
local format = string.format
local pack = string.pack
local unpack = string.unpack
local concat = table.concat
local tsort = table.sort
local tunpack = table.unpack
local utf8len = utf8.len

local msgpack = {}

-- Deeper values are refused rather than recursed into, keeping the stack bounded.
local MAX_DEPTH = 1000
msgpack.MAX_DEPTH = MAX_DEPTH

local ext_mt = {
  __msgpack = 'ext',
  __tostring = function(e) return 'ext ' .. tostring(e.type) .. ': ' .. #e.data .. ' bytes' end,
}

-- An extension value: type from -128 to 127, data a text.
function msgpack.ext(ext_type, data)
  if mtype(ext_type) ~= 'integer' or ext_type < -128 or ext_type > 127 then
    error('msgpack extension type must be an integer from -128 to 127', 2)
  end
  if luatype(data) ~= 'string' then error('msgpack extension data must be a string', 2) end
  return setmetatable({type = ext_type, data = data}, ext_mt)
end

local function is_ext(v)
  local mt = getmetatable(v)
  return luatype(mt) == 'table' and rawget(mt, '__msgpack') == 'ext'
end

------------------------------------------------------------------------------------------
-- Encoder

local encode_item

local function encode_integer(i)
  if i >= 0 then
    if i < 0x80 then return char(i) end
    if i < 0x100 then return char(0xcc, i) end
    if i < 0x10000 then return char(0xcd) .. pack('>I2', i) end
    return char(0xce) .. pack('>I4', i)
  end
  if i >= -32 then return char(i & 0xff) end
  if i >= -0x80 then return char(0xd0) .. pack('>i1', i) end
  if i >= -0x8000 then return char(0xd1) .. pack('>i2', i) end
  return char(0xd2) .. pack('>i4', i)
end

local function encode_number(v)
  local i = tointeger(v)
  if i and not (i == 0 and 1 / v < 0) then return encode_integer(i) end
  local single = pack('>f', v)
  if v ~= v or unpack('>f', single) == v then return char(0xca) .. single end
  return char(0xcb) .. pack('>d', v)
end

local function with_length(n, small_base, small_max, m8, m16, m32)
  if n <= small_max then return char(small_base + n) end
  if m8 and n < 0x100 then return char(m8, n) end
  if n < 0x10000 then return char(m16) .. pack('>I2', n) end
  return char(m32) .. pack('>I4', n)
end

-- Lua's UTF-8 check lets surrogate code points through; MessagePack's str does not.
local function valid_utf8(s)
  return utf8len(s) ~= nil and not find(s, '\237[\160-\191]')
end

local function encode_string(s)
  local n = #s
  if valid_utf8(s) then return with_length(n, 0xa0, 31, 0xd9, 0xda, 0xdb) .. s end
  if n < 0x100 then return char(0xc4, n) .. s end
  if n < 0x10000 then return char(0xc5) .. pack('>I2', n) .. s end
  return char(0xc6) .. pack('>I4', n) .. s
end

local fixext = {[1] = 0xd4, [2] = 0xd5, [4] = 0xd6, [8] = 0xd7, [16] = 0xd8}

-- Extension markers that an extended codec reads in a form of its own (marker -> true):
-- an extension value is then written in the next larger form, which that codec still
-- reads as an extension.
msgpack.taken_markers = {}

local function encode_ext(e)
  local data, n = e.data, #e.data
  local t = pack('>i1', e.type)
  local taken = msgpack.taken_markers
  local fixed = fixext[n]
  if fixed and not taken[fixed] then return char(fixed) .. t .. data end
  if n < 0x100 and not taken[0xc7] then return char(0xc7, n) .. t .. data end
  if n < 0x10000 and not taken[0xc8] then return char(0xc8) .. pack('>I2', n) .. t .. data end
  return char(0xc9) .. pack('>I4', n) .. t .. data
end

-- Map entries sorted by their encoded keys, so the same table gives the same bytes; keys
-- that share an encoding (two tables alike) are sorted by their encoded values, else the
-- order would follow the traversal, which follows addresses.
local function entry_before(a, b)
  if a[1] ~= b[1] then return a[1] < b[1] end
  return a[2] < b[2]
end

local function encode_table(t, st, depth)
  if is_ext(t) then return encode_ext(t) end
  local open = st.open
  if open[t] then error('msgpack circular reference', 0) end
  open[t] = true
  local n = 0
  for _ in next, t do n = n + 1 end
  local array = true
  for i = 1, n do
    if rawget(t, i) == nil then
      array = false
      break
    end
  end
  local parts = {}
  if array then
    parts[1] = with_length(n, 0x90, 15, nil, 0xdc, 0xdd)
    for i = 1, n do parts[i + 1] = encode_item(rawget(t, i), st, depth + 1) end
  else
    local entries = {}
    for k, v in next, t do
      entries[#entries + 1] = {encode_item(k, st, depth + 1), encode_item(v, st, depth + 1)}
    end
    tsort(entries, entry_before)
    parts[1] = with_length(n, 0x80, 15, nil, 0xde, 0xdf)
    for i = 1, n do
      parts[2 * i] = entries[i][1]
      parts[2 * i + 1] = entries[i][2]
    end
  end
  open[t] = nil
  return concat(parts)
end

-- Encoders by type name (the `type` of the common helpers, so native values appear under
-- their class names). An encoder gets the value and returns the bytes of one item.
msgpack.encoder_functions = {
  ['nil'] = function() return '\192' end,
  boolean = function(v) return v and '\195' or '\194' end,
  number = encode_number,
  string = encode_string,
  table = encode_table,
}
local encoders = msgpack.encoder_functions

encode_item = function(v, st, depth)
  if depth > MAX_DEPTH then
    error('msgpack nesting deeper than ' .. MAX_DEPTH .. ' levels', 0)
  end
  local t = type(v)
  local fn = encoders[t]
  if not fn then error("msgpack can't encode a value of type " .. t, 0) end
  return fn(v, st, depth)
end

-- The encodings of all arguments, one after the other.
function msgpack.encode(...)
  local n = select('#', ...)
  local st = {open = {}}
  local parts = {}
  for i = 1, n do parts[i] = encode_item((select(i, ...)), st, 0) end
  return concat(parts)
end

------------------------------------------------------------------------------------------
-- Decoder

local function fail(what, pos)
  error(format('msgpack %s at byte %d', what, pos), 0)
end

-- Fails unless n bytes are left from pos.
local function need(s, pos, n)
  if n > #s - pos + 1 then fail('input too short', pos) end
end
msgpack.need = need

-- The nearest float to the big-endian integer of n bytes at from, read as unsigned or as
-- two's complement: its decimal text read by the interpreter rounds correctly once.
local function big_number(s, from, n, signed)
  local limbs, m = {}, 0
  for i = from, from + n - 1, 2 do
    local hi, lo = byte(s, i, i + 1)
    m = m + 1
    limbs[m] = hi << 8 | lo
  end
  local negative = signed and byte(s, from) >= 0x80
  if negative then
    -- magnitude of a two's complement value: invert, then add one
    local carry = 1
    for i = m, 1, -1 do
      local x = (limbs[i] ~ 0xffff) + carry
      limbs[i] = x & 0xffff
      carry = x >> 16
    end
  end
  local groups, g, top = {}, 0, 1
  while top <= m do
    local rem = 0
    for i = top, m do
      local cur = rem * 0x10000 + limbs[i]
      limbs[i] = cur // 10000
      rem = cur % 10000
    end
    g = g + 1
    groups[g] = rem
    while top <= m and limbs[top] == 0 do top = top + 1 end
  end
  local parts = {negative and '-' or '', format('%d', groups[g])}
  for i = g - 1, 1, -1 do parts[#parts + 1] = format('%04d', groups[i]) end
  return tonumber(concat(parts))
end

local decode_item

local function read_uint32(s, pos)
  need(s, pos, 4)
  local b1 = byte(s, pos)
  if b1 < 0x80 then return unpack('>i4', s, pos), pos + 4 end
  return big_number(s, pos, 4, false), pos + 4
end

local function read_int64(s, pos, signed)
  need(s, pos, 8)
  local b1, b2, b3, b4, b5 = byte(s, pos, pos + 4)
  local high = b1 | b2 | b3 | b4
  if (high == 0 and b5 < 0x80) or (signed and b1 & b2 & b3 & b4 == 0xff and b5 >= 0x80) then
    return unpack('>i4', s, pos + 4), pos + 8
  end
  return big_number(s, pos, 8, signed), pos + 8
end

local function read_double(s, pos, start)
  need(s, pos, 8)
  local b1, b2 = byte(s, pos, pos + 1)
  local e = (b1 & 0x7f) << 4 | b2 >> 4
  local finite = e ~= 0x7ff
  -- refused before the conversion, which has no defined result beyond the range
  if finite and e > 1023 + 127 then fail('float out of single-precision range', start) end
  local v = unpack('>d', s, pos)
  if finite and (v == huge or v == -huge) then
    fail('float out of single-precision range', start)
  end
  return v, pos + 8
end

-- A length of size bytes at pos, and the position after it; the caller checks that the
-- bytes it announces exist.
local function read_length(s, pos, size)
  need(s, pos, size)
  if size == 1 then return byte(s, pos), pos + 1 end
  if size == 2 then return unpack('>I2', s, pos), pos + 2 end
  if byte(s, pos) >= 0x80 then fail('input too short', pos) end
  return unpack('>I4', s, pos), pos + 4
end

local function read_bytes(s, pos, n)
  need(s, pos, n)
  return sub(s, pos, pos + n - 1), pos + n
end

local function read_array(s, pos, n, depth, start)
  if depth >= MAX_DEPTH then fail('nesting deeper than ' .. MAX_DEPTH .. ' levels', start) end
  -- every element takes at least one byte
  need(s, pos, n)
  local t = {}
  for i = 1, n do t[i], pos = decode_item(s, pos, depth + 1) end
  return t, pos
end

local function read_map(s, pos, n, depth, start)
  if depth >= MAX_DEPTH then fail('nesting deeper than ' .. MAX_DEPTH .. ' levels', start) end
  -- every entry takes at least two bytes
  if n > (#s - pos + 1) // 2 then fail('input too short', pos) end
  local t = {}
  for _ = 1, n do
    local kpos = pos
    local k, v
    k, pos = decode_item(s, pos, depth + 1)
    v, pos = decode_item(s, pos, depth + 1)
    if k == nil then fail('map key is nil', kpos) end
    if k ~= k then fail('map key is NaN', kpos) end
    t[k] = v
  end
  return t, pos
end

local function read_ext(s, pos, n)
  need(s, pos, n + 1)
  local t = unpack('>i1', s, pos)
  return setmetatable({type = t, data = sub(s, pos + 1, pos + n)}, ext_mt), pos + 1 + n
end

-- Readers of a length of size bytes followed by what it announces.
local function bytes_after(size)
  return function(s, pos)
    local n
    n, pos = read_length(s, pos, size)
    return read_bytes(s, pos, n)
  end
end

local function ext_after(size)
  return function(s, pos)
    local n
    n, pos = read_length(s, pos, size)
    return read_ext(s, pos, n)
  end
end

local function collection_after(size, read)
  return function(s, pos, depth, start)
    local n
    n, pos = read_length(s, pos, size)
    return read(s, pos, n, depth, start)
  end
end

local function fixed_ext(n)
  return function(s, pos) return read_ext(s, pos, n) end
end

-- Decoders by marker byte, for the markers 0xc0 to 0xdf; the fixed-size forms around them
-- are read directly. A decoder gets the input, the position after the marker, the depth
-- and the marker's position, and returns the value and the position after it.
msgpack.decoder_functions = {
  [0xc0] = function(_, pos) return nil, pos end,
  [0xc2] = function(_, pos) return false, pos end,
  [0xc3] = function(_, pos) return true, pos end,
  [0xc4] = bytes_after(1), [0xc5] = bytes_after(2), [0xc6] = bytes_after(4),
  [0xc7] = ext_after(1), [0xc8] = ext_after(2), [0xc9] = ext_after(4),
  [0xca] = function(s, pos) need(s, pos, 4) return (unpack('>f', s, pos)), pos + 4 end,
  [0xcb] = function(s, pos, _, start) return read_double(s, pos, start) end,
  [0xcc] = function(s, pos) need(s, pos, 1) return byte(s, pos), pos + 1 end,
  [0xcd] = function(s, pos) need(s, pos, 2) return unpack('>I2', s, pos), pos + 2 end,
  [0xce] = read_uint32,
  [0xcf] = function(s, pos) return read_int64(s, pos, false) end,
  [0xd0] = function(s, pos) need(s, pos, 1) return unpack('>i1', s, pos), pos + 1 end,
  [0xd1] = function(s, pos) need(s, pos, 2) return unpack('>i2', s, pos), pos + 2 end,
  [0xd2] = function(s, pos) need(s, pos, 4) return unpack('>i4', s, pos), pos + 4 end,
  [0xd3] = function(s, pos) return read_int64(s, pos, true) end,
  [0xd4] = fixed_ext(1), [0xd5] = fixed_ext(2), [0xd6] = fixed_ext(4), [0xd7] = fixed_ext(8),
  [0xd8] = fixed_ext(16),
  [0xd9] = bytes_after(1), [0xda] = bytes_after(2), [0xdb] = bytes_after(4),
  [0xdc] = collection_after(2, read_array), [0xdd] = collection_after(4, read_array),
  [0xde] = collection_after(2, read_map), [0xdf] = collection_after(4, read_map),
}
local decoders = msgpack.decoder_functions

decode_item = function(s, pos, depth)
  local b = byte(s, pos)
  if not b then fail('input too short', pos) end
  if b < 0x80 then return b, pos + 1 end
  if b >= 0xe0 then return b - 0x100, pos + 1 end
  if b < 0x90 then return read_map(s, pos + 1, b - 0x80, depth, pos) end
  if b < 0xa0 then return read_array(s, pos + 1, b - 0x90, depth, pos) end
  if b < 0xc0 then return read_bytes(s, pos + 1, b - 0xa0) end
  local fn = decoders[b]
  if not fn then fail(format('invalid marker 0x%02x', b), pos) end
  return fn(s, pos + 1, depth, pos)
end

-- Every value that s holds, one after the other.
function msgpack.decode(s)
  if luatype(s) ~= 'string' then
    error('msgpack decode expects a string, got ' .. type(s), 2)
  end
  local values, n, pos = {}, 0, 1
  repeat
    n = n + 1
    values[n], pos = decode_item(s, pos, 0)
  until pos > #s
  return tunpack(values, 1, n)
end

return msgpack
