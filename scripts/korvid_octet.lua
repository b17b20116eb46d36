-- The OCTET class as scripts see it, with six global conversion functions that guess the
-- encoding of a text or encode the bytes of any native value.
local O = require('octet')

-- The interpreter's own type (the common helpers may have replaced the global type).
local luatype = luatype or type

-- The type name of a value: a native value's class metatable name ("korvid.octet"...).
local function typename(v)
  if luatype(v) ~= 'userdata' then return luatype(v) end
  local mt = getmetatable(v)
  if luatype(mt) == 'table' and mt.__name then return mt.__name end
  return 'unknown'
end

-- Whether a value is one of the native crypto values.
local function isnative(v)
  return string.find(typename(v), 'korvid', 1, true) ~= nil
end

-- All bytes of a script string, zero bytes included, as an OCTET.
local function bytes_of(s)
  return O.from_rawlen(s, #s)
end

-- A conversion that decodes a text in its encoding, or else encodes the text's bytes in it;
-- numbers and tables pass unchanged, native values are encoded, anything else gives nothing.
local function converter(is_enc, from_enc, method, nil_check)
  return function(d)
    if nil_check and not d then error('Internal data conversion on nil', 2) end
    local t = luatype(d)
    if t == 'string' then
      if is_enc(d) then return from_enc(d) end
      if #d == 0 then return '' end
      local o = bytes_of(d)
      return o[method](o)
    elseif t == 'number' or t == 'table' then
      return d
    elseif isnative(d) then
      local o = d:octet()
      return o[method](o)
    end
  end
end

hex = converter(O.is_hex, O.from_hex, 'hex')
bin = converter(O.is_bin, O.from_bin, 'bin')
base64 = converter(O.is_base64, O.from_base64, 'base64', true)
url64 = converter(O.is_url64, O.from_url64, 'url64', true)

function base58(d)
  if luatype(d) == 'string' then
    if O.is_base58(d) then return O.from_base58(d) end
    return bytes_of(d):base58()
  elseif isnative(d) then
    return d:octet():base58()
  end
end

-- The tests in the order that decides, each with its decoder.
local guesses = {
  {O.is_url64, O.from_url64},
  {O.is_base64, O.from_base64},
  {O.is_base58, O.from_base58},
  {O.is_hex, O.from_hex},
  {O.is_bin, O.from_bin},
}

function str(d)
  if luatype(d) == 'string' and #d > 0 then
    for _, g in ipairs(guesses) do
      if g[1](d) then return g[2](d):str() end
    end
    return d
  elseif isnative(d) then
    return d:octet():str()
  end
  error('automatic str() conversion failed for type: ' .. typename(d), 2)
end

return O
