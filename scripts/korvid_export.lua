-- Export of native values for the encoders: a copy of a value in which every native crypto
-- value is replaced by its encoding. The JSON encoder uses it without loading the inspector.

local luatype = luatype or type
local type = type
local getmetatable = debug.getmetatable
local setmetatable = setmetatable
local next = next
local error = error

local EXPORT = {}

local function iskor_value(v)
  return luatype(v) == 'userdata' and iskor(type(v))
end

-- A failed check fails as the contract's own checks do (korvid_contract).
local contract = require_once('korvid_contract')

local function export_arr(obj, fun)
  contract.assert(iskor_value(obj), 'export_arr called on a ' .. type(obj))
  contract.assert(luatype(fun) == 'function', 'export_arr conversion function not configured')
  return fun(obj)
end

-- The exporter named by format: a function as it is, a name through the data model's
-- output encodings (reading the configuration loads the contract engine that knows them),
-- otherwise the debug encoding.
local function export_function(format_)
  if luatype(format_) == 'function' then return format_ end
  if luatype(format_) == 'string' then
    if luatype(CONF) ~= 'table' then return nil end
    return contract.encoder(format_)
  end
  if luatype(CONF) ~= 'table' or luatype(CONF.output) ~= 'table' or CONF.output.encoding == nil then
    error('CONF.output.encoding is not configured', 3)
  end
  local dbg = luatype(CONF.debug) == 'table' and CONF.debug.encoding
  return luatype(dbg) == 'table' and dbg.fun or nil
end

-- Copies v with every native value replaced by its export; a table met twice is copied once.
local function process_copy(v, st)
  local t = luatype(v)
  if t == 'table' then
    local c = st.copies[v]
    if c then return c end
    c = {}
    st.copies[v] = c
    for k, val in next, v do
      local pk = process_copy(k, st)
      if pk ~= nil then c[pk] = process_copy(val, st) end
    end
    local mt = getmetatable(v)
    if mt ~= nil then
      local pmt = process_copy(mt, st)
      if luatype(pmt) == 'table' then setmetatable(c, pmt) end
    end
    return c
  end
  if t == 'userdata' and iskor(type(v)) then
    if not st.resolved then
      st.fun = export_function(st.format)
      st.resolved = true
    end
    return export_arr(v, st.fun)
  end
  return v
end

function EXPORT.process(v, format_)
  return process_copy(v, {copies = {}, format = format_})
end

return EXPORT
