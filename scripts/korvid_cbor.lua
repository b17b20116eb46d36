-- The engine's CBOR layer over the plain codec: encode first turns every top-level entry
-- into text with the encoding recorded for that object (native values become the byte
-- strings of their encoded text), decode reads one document, auto picks the direction.

local CBOR = require('cbor')

local luatype = luatype or type
local type = type
local next = next
local error = error
local setmetatable = setmetatable
local getmetatable = getmetatable

local raw_encode = CBOR.encode
local raw_decode = CBOR.decode
CBOR.raw_encode = raw_encode
CBOR.raw_decode = raw_decode

local contract = require_once('korvid_contract')

-- The encoder of a top-level entry, and whether it takes the whole value (the export of a
-- complex schema) rather than each leaf. Reading the configuration loads the contract
-- engine with its defaults, which answers for a plain script's values too.
local function outcast_of(key)
  if luatype(CONF) ~= 'table' then return nil, false end
  return contract.outcast(key)
end

-- A copy of v with fun applied to every leaf; the codec's markers are leaves that stay,
-- except that a tagged value has its content converted.
local function convert(v, fun, depth)
  if luatype(v) ~= 'table' then return fun(v) end
  if depth > CBOR.MAX_DEPTH then
    error('CBOR nesting deeper than ' .. CBOR.MAX_DEPTH .. ' levels', 0)
  end
  local kind = CBOR.kind(v)
  if kind == 'tagged' then
    return setmetatable({tag = v.tag, value = convert(v.value, fun, depth + 1)}, getmetatable(v))
  end
  if kind then return v end
  local c = {}
  for k, x in next, v do c[k] = convert(x, fun, depth + 1) end
  return c
end

function CBOR.encode(tab)
  if luatype(tab) ~= 'table' then error('CBOR encode argument needs to be a table', 2) end
  local converted = {}
  for k, v in next, tab do
    local fun, whole = outcast_of(k)
    if not fun then
      converted[k] = v
    elseif whole then
      converted[k] = fun(v)
    else
      converted[k] = convert(v, fun, 1)
    end
  end
  return raw_encode(converted)
end

-- One document, read by the plain decoder.
CBOR.decode = raw_decode

function CBOR.auto(obj)
  local t = luatype(obj)
  if t == 'table' then return CBOR.encode(obj) end
  if t == 'string' then return raw_decode(obj) end
  error('CBOR.auto unrecognised input type: ' .. type(obj), 2)
end

return CBOR
