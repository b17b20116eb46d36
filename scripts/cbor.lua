-- CBOR (RFC 7049) codec: encodes plain values with the shortest heads and sorted map keys,
-- decodes every well-formed item, indefinite lengths included, and refuses bad input early.
--
-- Numbers. The interpreter has 32-bit integers and single-precision floats. Integers, and
-- floats with an integral value that fits 32 bits, are written as major type 0 or 1; every
-- other float as a 64-bit float (exact, since a single-precision value is a double too).
-- When decoding, an integer that does not fit 32 bits becomes the nearest float (as a JSON
-- numeral would), a half, single or double float the nearest single-precision float; a
-- finite double beyond the single-precision range is refused rather than made infinite.
--
-- Other values. Script texts are written as byte strings; a function as the byte string of
-- its address. Byte and text strings decode to script texts, null and undefined to the
-- markers `cbor.null` and `cbor.undefined` (never nil, so arrays keep their length), a
-- tagged item to `cbor.tagged(tag, value)` (unless `cbor.tag_decoders` holds a decoder for
-- its tag) and an unassigned simple value to `cbor.simple(n)`; the encoder writes these
-- four back as they came.

local luatype = luatype or type
local type = type
local next = next
local rawget = rawget
local getmetatable = getmetatable
local setmetatable = setmetatable
local tostring = tostring
local tonumber = tonumber
local error = error
local mtype = math.type
local tointeger = math.tointeger
local huge = math.huge
local byte = string.byte
local char = string.char
local sub = string.sub
local match = string.match
local format = string.format
local pack = string.pack
local unpack = string.unpack
local concat = table.concat
local tsort = table.sort

local cbor = {}

-- Deeper items are refused rather than recursed into: the limit keeps the interpreter's
-- stack bounded whatever the input claims.
local MAX_DEPTH = 1000
cbor.MAX_DEPTH = MAX_DEPTH

------------------------------------------------------------------------------------------
-- Marker values

-- A marker is known by the field __cbor of its metatable, so that copies made by the deep
-- copy helpers (which copy metatables too) are still recognised.
local function kind_of(v)
  local mt = getmetatable(v)
  return luatype(mt) == 'table' and rawget(mt, '__cbor') or nil
end

cbor.null = setmetatable({}, {__cbor = 'null', __tostring = function() return 'null' end})
cbor.undefined = setmetatable({}, {
  __cbor = 'undefined', __tostring = function() return 'undefined' end,
})

local tagged_mt = {
  __cbor = 'tagged',
  __tostring = function(t) return 'tag ' .. tostring(t.tag) .. ': ' .. tostring(t.value) end,
}
local simple_mt = {
  __cbor = 'simple', __tostring = function(t) return 'simple(' .. tostring(t.value) .. ')' end,
}

-- A tagged item: tag is an integer from 0 to 2147483647.
function cbor.tagged(tag, value)
  if mtype(tag) ~= 'integer' or tag < 0 then
    error('CBOR tag must be a non-negative integer', 2)
  end
  return setmetatable({tag = tag, value = value}, tagged_mt)
end

function cbor.simple(n)
  if mtype(n) ~= 'integer' or n < 0 or n > 255 then
    error('CBOR simple value must be an integer from 0 to 255', 2)
  end
  return setmetatable({value = n}, simple_mt)
end

-- The marker kind of a value: "null", "undefined", "tagged", "simple", or nil.
cbor.kind = kind_of

------------------------------------------------------------------------------------------
-- Encoder

local function head(major, n)
  local ib = major << 5
  if n < 24 then return char(ib | n) end
  if n < 0x100 then return char(ib | 24, n) end
  if n < 0x10000 then return char(ib | 25, n >> 8, n & 0xff) end
  return char(ib | 26, n >> 24, n >> 16 & 0xff, n >> 8 & 0xff, n & 0xff)
end

local item

local function encode_number(v)
  local i = tointeger(v)
  -- -0.0 has an integral value too, but keeps its sign as a float
  if i and not (i == 0 and 1 / v < 0) then
    if i >= 0 then return head(0, i) end
    return head(1, -1 - i)
  end
  return '\251' .. pack('>d', v)
end

local function encode_string(s)
  return head(2, #s) .. s
end

-- Map entries in the canonical order of RFC 7049: shorter encoded keys first, then byte
-- order, so the same table always gives the same bytes. Distinct keys can share an
-- encoding (two tables alike): their encoded values decide, else the order would follow
-- the traversal, which follows addresses.
local function entry_before(a, b)
  local ka, kb = a[1], b[1]
  if #ka ~= #kb then return #ka < #kb end
  if ka ~= kb then return ka < kb end
  return a[2] < b[2]
end

local function encode_marker(v, kind, st, depth)
  if kind == 'null' then return '\246' end
  if kind == 'undefined' then return '\247' end
  if kind == 'simple' then
    local n = v.value
    if mtype(n) ~= 'integer' or n < 0 or n > 255 then
      error('CBOR simple value must be an integer from 0 to 255', 0)
    end
    if n < 24 then return char(0xe0 | n) end
    return char(0xf8, n)
  end
  if kind == 'tagged' then
    local tag = v.tag
    if mtype(tag) ~= 'integer' or tag < 0 then
      error('CBOR tag must be a non-negative integer', 0)
    end
    return head(6, tag) .. item(v.value, st, depth + 1)
  end
  return nil
end

local function encode_table(t, st, depth)
  local kind = kind_of(t)
  if kind then
    local bytes = encode_marker(t, kind, st, depth)
    if bytes then return bytes end
  end
  local open = st.open
  if open[t] then error('CBOR circular reference', 0) end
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
    parts[1] = head(4, n)
    for i = 1, n do parts[i + 1] = item(rawget(t, i), st, depth + 1) end
  else
    local entries = {}
    for k, v in next, t do
      entries[#entries + 1] = {item(k, st, depth + 1), item(v, st, depth + 1)}
    end
    tsort(entries, entry_before)
    parts[1] = head(5, n)
    for i = 1, n do
      parts[2 * i] = entries[i][1]
      parts[2 * i + 1] = entries[i][2]
    end
  end
  open[t] = nil
  return concat(parts)
end

local function encode_function(f)
  local addr = match(tostring(f), '^%S+%s+(%S+)') or tostring(f)
  return encode_string(addr)
end

-- Encoders by type name (the `type` of the common helpers, so native values appear under
-- their class names). An encoder gets the value and returns the bytes of one item.
cbor.type_encoders = {
  ['nil'] = function() return '\246' end,
  boolean = function(v) return v and '\245' or '\244' end,
  number = encode_number,
  string = encode_string,
  table = encode_table,
  ['function'] = encode_function,
}
local encoders = cbor.type_encoders

item = function(v, st, depth)
  if depth > MAX_DEPTH then error('CBOR nesting deeper than ' .. MAX_DEPTH .. ' levels', 0) end
  local t = type(v)
  local fn = encoders[t]
  if fn then return fn(v, st, depth) end
  if luatype(v) == 'userdata' then
    -- a class may convert its values itself, into anything this encoder writes
    local mt = getmetatable(v)
    local hook = luatype(mt) == 'table' and rawget(mt, '__tocbor')
    if luatype(hook) == 'function' then return item(hook(v), st, depth + 1) end
    error("CBOR can't encode userdata (" .. t .. ')', 0)
  end
  error("CBOR can't encode " .. t, 0)
end

function cbor.encode(v)
  return item(v, {open = {}}, 0)
end

------------------------------------------------------------------------------------------
-- Decoder

-- Returned by the head 0xff; only indefinite-length items may meet it.
local BREAK = {}

local function fail(what, pos)
  error(format('CBOR %s at byte %d', what, pos), 0)
end

-- The argument of a head with additional information ai, read at pos: the value when it
-- fits a 32-bit integer, false when it is larger; and the position after it.
local function argument(s, pos, ai, start)
  if ai < 24 then return ai, pos end
  if ai == 24 then
    local b = byte(s, pos)
    if not b then fail('input too short', pos) end
    return b, pos + 1
  elseif ai == 25 then
    local b1, b2 = byte(s, pos, pos + 1)
    if not b2 then fail('input too short', pos) end
    return b1 << 8 | b2, pos + 2
  elseif ai == 26 then
    local b1, b2, b3, b4 = byte(s, pos, pos + 3)
    if not b4 then fail('input too short', pos) end
    if b1 < 0x80 then return b1 << 24 | b2 << 16 | b3 << 8 | b4, pos + 4 end
    return false, pos + 4
  elseif ai == 27 then
    local b1, b2, b3, b4, b5, b6, b7, b8 = byte(s, pos, pos + 7)
    if not b8 then fail('input too short', pos) end
    if b1 | b2 | b3 | b4 == 0 and b5 < 0x80 then
      return b5 << 24 | b6 << 16 | b7 << 8 | b8, pos + 8
    end
    return false, pos + 8
  end
  fail(format('reserved additional information %d', ai), start)
end

-- The nearest float to the unsigned big-endian integer of n bytes at from (plus one when
-- negative, then negated): its decimal text read by the interpreter rounds correctly once.
local function big_number(s, from, n, negative)
  local limbs, m = {}, 0
  for i = from, from + n - 1, 2 do
    local hi, lo = byte(s, i, i + 1)
    m = m + 1
    limbs[m] = hi << 8 | lo
  end
  if negative then
    local i = m
    while i > 0 do
      local x = limbs[i] + 1
      if x < 0x10000 then
        limbs[i] = x
        break
      end
      limbs[i] = 0
      i = i - 1
    end
    if i == 0 then
      table.insert(limbs, 1, 1)
      m = m + 1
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

local function half_float(b1, b2)
  local e = b1 >> 2 & 0x1f
  local m = (b1 & 3) << 8 | b2
  local v
  if e == 0 then
    v = m * 2.0 ^ -24
  elseif e == 31 then
    v = m == 0 and huge or 0.0 / 0.0
  else
    v = (m + 1024) * 2.0 ^ (e - 25)
  end
  if b1 >= 0x80 then v = -v end
  return v
end

local function read_double(s, pos, start)
  if #s - pos + 1 < 8 then fail('input too short', pos) end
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

local function read_simple(s, pos, ai, start)
  if ai < 20 then return cbor.simple(ai), pos end
  if ai == 20 then return false, pos end
  if ai == 21 then return true, pos end
  if ai == 22 then return cbor.null, pos end
  if ai == 23 then return cbor.undefined, pos end
  if ai == 24 then
    local b = byte(s, pos)
    if not b then fail('input too short', pos) end
    if b < 24 then fail(format('simple value %d in the two-byte form', b), start) end
    return cbor.simple(b), pos + 1
  elseif ai == 25 then
    local b1, b2 = byte(s, pos, pos + 1)
    if not b2 then fail('input too short', pos) end
    return half_float(b1, b2), pos + 2
  elseif ai == 26 then
    if #s - pos + 1 < 4 then fail('input too short', pos) end
    return (unpack('>f', s, pos)), pos + 4
  elseif ai == 27 then
    return read_double(s, pos, start)
  elseif ai == 31 then
    return BREAK, pos
  end
  fail(format('reserved additional information %d', ai), start)
end

-- Decoders of tagged items by tag number, each given the decoded content and the tag; none
-- is registered here, so every tagged item decodes to a tagged value.
cbor.tag_decoders = {}
local tag_decoders = cbor.tag_decoders

local read_item

local function read_value(s, pos, depth)
  local v, npos = read_item(s, pos, depth)
  if v == BREAK then fail('unexpected break', pos) end
  return v, npos
end

-- Chunks of an indefinite-length string: definite strings of the same major type.
local function read_chunks(s, pos, major)
  local parts, n = {}, 0
  while true do
    local ib = byte(s, pos)
    if not ib then fail('input too short', pos) end
    if ib == 0xff then return concat(parts), pos + 1 end
    if ib >> 5 ~= major or ib & 31 == 31 then
      fail('invalid chunk in an indefinite-length string', pos)
    end
    local len
    len, pos = argument(s, pos + 1, ib & 31, pos)
    if not len or len > #s - pos + 1 then fail('input too short', pos) end
    n = n + 1
    parts[n] = sub(s, pos, pos + len - 1)
    pos = pos + len
  end
end

local function read_array(s, pos, n, depth, start)
  if depth >= MAX_DEPTH then fail('nesting deeper than ' .. MAX_DEPTH .. ' levels', start) end
  local t = {}
  if n then
    -- every element takes at least one byte
    if n > #s - pos + 1 then fail('input too short', pos) end
    for i = 1, n do t[i], pos = read_value(s, pos, depth + 1) end
    return t, pos
  end
  local i = 0
  while true do
    local v
    v, pos = read_item(s, pos, depth + 1)
    if v == BREAK then return t, pos end
    i = i + 1
    t[i] = v
  end
end

local function put(t, k, v, pos)
  if k ~= k then fail('map key is NaN', pos) end
  t[k] = v
end

local function read_map(s, pos, n, depth, start)
  if depth >= MAX_DEPTH then fail('nesting deeper than ' .. MAX_DEPTH .. ' levels', start) end
  local t = {}
  local k, v
  if n then
    -- every entry takes at least two bytes
    if n > (#s - pos + 1) // 2 then fail('input too short', pos) end
    for _ = 1, n do
      local kpos = pos
      k, pos = read_value(s, pos, depth + 1)
      v, pos = read_value(s, pos, depth + 1)
      put(t, k, v, kpos)
    end
    return t, pos
  end
  while true do
    local kpos = pos
    k, pos = read_item(s, pos, depth + 1)
    if k == BREAK then return t, pos end
    v, pos = read_value(s, pos, depth + 1)
    put(t, k, v, kpos)
  end
end

read_item = function(s, pos, depth)
  local ib = byte(s, pos)
  if not ib then fail('input too short', pos) end
  local start = pos
  local major, ai = ib >> 5, ib & 31
  pos = pos + 1
  if major == 7 then return read_simple(s, pos, ai, start) end
  if ai == 31 then
    if major == 2 or major == 3 then return read_chunks(s, pos, major) end
    if major == 4 then return read_array(s, pos, nil, depth, start) end
    if major == 5 then return read_map(s, pos, nil, depth, start) end
    fail(format('indefinite length for major type %d', major), start)
  end
  local n
  n, pos = argument(s, pos, ai, start)
  if major == 0 or major == 1 then
    local negative = major == 1
    if n then return negative and -1 - n or n, pos end
    local size = ai == 26 and 4 or 8
    return big_number(s, pos - size, size, negative), pos
  end
  if major == 2 or major == 3 then
    if not n or n > #s - pos + 1 then fail('input too short', pos) end
    return sub(s, pos, pos + n - 1), pos + n
  end
  if major == 4 or major == 5 then
    -- a count beyond 32 bits cannot be met by any text this interpreter holds
    if not n then fail('input too short', pos) end
    if major == 4 then return read_array(s, pos, n, depth, start) end
    return read_map(s, pos, n, depth, start)
  end
  -- major type 6
  if not n then fail('tag number beyond 32 bits', start) end
  if depth >= MAX_DEPTH then fail('nesting deeper than ' .. MAX_DEPTH .. ' levels', start) end
  local v
  v, pos = read_value(s, pos, depth + 1)
  local decoder = tag_decoders[n]
  if decoder then return decoder(v, n), pos end
  return setmetatable({tag = n, value = v}, tagged_mt), pos
end

-- Decodes the one item that s holds; bytes after it are an error.
function cbor.decode(s)
  if luatype(s) ~= 'string' then
    error('CBOR decode expects a string, got ' .. type(s), 2)
  end
  local v, pos = read_value(s, 1, 0)
  if pos <= #s then fail('data after the end of the item', pos) end
  return v
end

return cbor
