-- Records of the credential, petition and reflow scenarios, declared once as shapes: a shape
-- yields the schema import, which reads each member of an input object, decodes it with the
-- run's input encoding and converts it, naming every failure by the field's path
-- (schema.member.member), and the check that a record a statement reads has that shape.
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

local function ecp_value(v, path) return in_group(converted(ECP.new, decoded(v, path), path), path) end
local function ecp2_value(v, path) return in_group(converted(ECP2.new, decoded(v, path), path), path) end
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

-- Shapes -----------------------------------------------------------------------------------

-- A shape lists the members of a record in the order its import reads them (which decides
-- the error a document with several faults reports): { key, kind } or
-- { key, kind, optional = true } for a member that may be absent. A kind is one of the names
-- below or a nested shape, a dictionary member read under the member's path; a nested
-- record (F.record_shape) is read under the record's own name.
local function big_value(v, path) return converted(INT.new, decoded(v, path), path) end
local KINDS = {
  ecp = { read = ecp_value, type = 'korvid.ecp' },
  ecp2 = { read = ecp2_value, type = 'korvid.ecp2' },
  finite_ecp = { read = F.finite_ecp_value, type = 'korvid.ecp' },
  finite_ecp2 = { read = F.finite_ecp2_value, type = 'korvid.ecp2' },
  big = { read = big_value, type = 'korvid.big' },
  octet = { read = decoded, type = 'korvid.octet' },
  ecp_array = { read = ecp_array_value, type = 'korvid.ecp', array = true },
}

-- A record: a shape with the name of its schema, under which its members are named.
function F.record_shape(name, members)
  local shape = { name = name }
  for i, m in ipairs(members) do shape[i] = m end
  return shape
end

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
        res[key] = KINDS[kind].read(v, at)
      end
    elseif not m.optional then
      error('Key not found in object conversion: ' .. at, 0)
    end
  end
  return res
end

-- The schema import of a record: the object as statements hold it, or an error naming the
-- first field that is absent or malformed.
function F.import(record)
  return function(obj) return read_shape(obj, record, record.name) end
end

-- Whether v has the shape: every member present (or optional and absent) of its kind. Only
-- the types are checked: the import checked the values.
function F.has_shape(v, shape)
  if luatype(v) ~= 'table' then return false end
  for _, m in ipairs(shape) do
    local x, kind = v[m[1]], m[2]
    if x == nil then
      if not m.optional then return false end
    elseif luatype(kind) == 'table' then
      if not F.has_shape(x, kind) then return false end
    elseif KINDS[kind].array then
      if luatype(x) ~= 'table' then return false end
      for _, p in ipairs(x) do
        if type(p) ~= KINDS[kind].type then return false end
      end
    elseif type(x) ~= KINDS[kind].type then
      return false
    end
  end
  return true
end

-- The value when it has the shape; otherwise the statement fails with the message: an object
-- of the right name taken from the input in another form is not the record it needs.
function F.record(v, shape, message)
  if not F.has_shape(v, shape) then error(message, 0) end
  return v
end

return F
