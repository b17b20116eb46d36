-- The schema imports of the records of the credential, petition and reflow scenarios, from
-- their shapes (KOR.record_shape, which also checks the records statements read): each
-- member of an input object is decoded with the run's input encoding and converted, and
-- every failure names the field by its path (schema.member.member).
-- Points must lie in the group of order r: a point outside it would make the pairing
-- checks of the proofs meaningless.

local F = {}

-- How the fields read here are written, for the descriptions of the schemas that use them.
F.ENCODINGS = " Points of G1 and G2 and scalars are texts in the input encoding (Base64 unless"
  .. " configured otherwise) of their octet forms; a point that does not decode, or lies outside"
  .. " its group, is refused naming the member."

local function fail(path, why)
  error('Invalid field ' .. path .. ': ' .. tostring(why), 0)
end

-- The member key of obj, which must be a table; nil stays nil for optional members.
local function member(obj, key, path)
  if luatype(obj) ~= 'table' then
    fail(path, 'the enclosing object is a ' .. type(obj) .. ', not a dictionary')
  end
  return obj[key]
end

-- The bytes of an encoded text.
local function decoded(v, path)
  if luatype(v) ~= 'string' then fail(path, 'expected an encoded text, found a ' .. type(v)) end
  local ok, res = pcall(CONF.input.encoding.fun, v)
  if not ok then fail(path, res) end
  if type(res) ~= 'korvid.octet' then
    fail(path, 'not a valid ' .. tostring(CONF.input.encoding.encoding) .. ' text')
  end
  return res
end

local function converted(ctor, bytes, path)
  local ok, res = pcall(ctor, bytes)
  if not ok then fail(path, res) end
  return res
end

-- Points: decoded, on the curve, and in the group of order r.
local function in_group(p, path)
  if not p:in_group() then fail(path, 'point is not in the group of order r') end
  return p
end

-- Points that must not be the point at infinity: a base or a key at infinity makes every
-- equation that multiplies it hold for any scalar.
local function finite(p, path)
  if p:isinf() then fail(path, 'point at infinity') end
  return p
end

local function point(ctor, v, path)
  return in_group(converted(ctor, decoded(v, path), path), path)
end
local function ecp_value(v, path) return point(ECP.new, v, path) end
local function ecp2_value(v, path) return point(ECP2.new, v, path) end
function F.finite_ecp_value(v, path) return finite(ecp_value(v, path), path) end
function F.finite_ecp2_value(v, path) return finite(ecp2_value(v, path), path) end

-- An array of points, in array order.
local function ecp_array_value(v, path)
  if luatype(v) ~= 'table' or not isarray(v) then
    fail(path, 'expected an array, found a ' .. type(v))
  end
  local res = {}
  for i, p in ipairs(v) do res[i] = ecp_value(p, path .. '[' .. i .. ']') end
  return res
end

-- Imports ----------------------------------------------------------------------------------

-- How each kind of member is read (the kinds of the record shapes, KOR.record_shape); a
-- nested shape is a dictionary member read under the member's path, a nested record (a
-- shape with a name) under the record's own name.
local function big_value(v, path) return converted(INT.new, decoded(v, path), path) end
local READERS = {
  ecp = ecp_value,
  ecp2 = ecp2_value,
  finite_ecp = F.finite_ecp_value,
  finite_ecp2 = F.finite_ecp2_value,
  big = big_value,
  octet = decoded,
  ecp_array = ecp_array_value,
}

local function read_shape(obj, shape, path)
  local res = {}
  for _, m in ipairs(shape) do
    local key, kind = m[1], m[2]
    local at = path .. '.' .. key
    local v = member(obj, key, at)
    if v ~= nil then
      if luatype(kind) == 'table' then
        if luatype(v) ~= 'table' then fail(at, 'expected a dictionary, found a ' .. type(v)) end
        res[key] = read_shape(v, kind, kind.name or at)
      else
        res[key] = READERS[kind](v, at)
      end
    elseif not m.optional then
      error('Key not found in object conversion: ' .. at, 0)
    end
  end
  return res
end

-- The schema import of a record: the object as statements hold it, its members read in the
-- shape's order (which decides the error a document with several faults reports), or an
-- error naming the first field that is absent or malformed.
function F.import(record)
  return function(obj) return read_shape(obj, record, record.name) end
end

return F
