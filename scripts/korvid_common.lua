-- Common script helpers: a type function that knows the native classes, name transforms,
-- deterministic iteration, deep copy and map, array and dictionary tests, the heap guard.
-- Run for its globals by the bootstrap; it only defines functions, so loading it is cheap.

-- The interpreter's own type survives a second run of this module, which would otherwise
-- capture the replacement below.
luatype = luatype or type
lua_pairs = pairs
lua_ipairs = ipairs

local luatype = luatype
local getmetatable = debug.getmetatable
local setmetatable = setmetatable
local next = next
local find = string.find
local gsub = string.gsub
local tsort = table.sort
local tostring = tostring
local error = error

-- What the contract engine tells of the contract it runs; nothing for a plain script.
local contract = require_once('korvid_contract')

-- The type name of native values is the name of their class metatable ("korvid.octet"...).
function type(v)
  local t = luatype(v)
  if t ~= 'userdata' then return t end
  local mt = getmetatable(v)
  if luatype(mt) ~= 'table' then return 'unknown' end
  local name = mt.__name
  if luatype(name) ~= 'string' then return 'unknown' end
  return name
end
local type = type

function iskor(name)
  return luatype(name) == 'string' and find(name, 'korvid', 1, true) ~= nil
end
local iskor = iskor

function fif(condition, a, b)
  if condition then return a end
  return b
end

function uscore(s)
  local t = luatype(s)
  if t == 'number' then return s end
  if t ~= 'string' then
    error('Underscore transform not a string or number: ' .. type(s), 2)
  end
  return gsub(s, ' ', '_')
end

function space(s)
  local t = luatype(s)
  if t == 'number' then return s end
  if t ~= 'string' then
    error('Whitespace transform not a string or number: ' .. type(s), 2)
  end
  return gsub(s, '_', ' ')
end

-- Script-side debug line, written only at high verbosity.
function xxx(s, level)
  if (DEBUG or 0) >= (level or 3) then printerr('LUA ' .. tostring(s)) end
end

-- Keys in the order of the default comparison: numbers by value, texts byte by byte. Mixed
-- key kinds cannot be ordered and raise the interpreter's comparison error.
function sort_pairs(t)
  local keys, n = {}, 0
  for k in next, t do
    n = n + 1
    keys[n] = k
  end
  tsort(keys)
  local i = 0
  return function()
    i = i + 1
    local k = keys[i]
    if k == nil then return nil end
    return k, t[k]
  end
end
sort_ipairs = sort_pairs

-- Keys of a table in a stable order: numbers first by value, then texts byte by byte,
-- then anything else by its text, so that mixed keys never stop a walk.
local kind_rank = {number = 1, string = 2}
local function key_before(a, b)
  local ta, tb = luatype(a), luatype(b)
  if ta ~= tb then
    local ra, rb = kind_rank[ta] or 3, kind_rank[tb] or 3
    return ra < rb or (ra == rb and ta < tb)
  end
  if ta == 'number' or ta == 'string' then return a < b end
  return tostring(a) < tostring(b)
end

local function sorted_keys(t)
  local keys, n = {}, 0
  for k in next, t do
    n = n + 1
    keys[n] = k
  end
  tsort(keys, key_before)
  return keys
end

-- A copy met twice is made once, so shared and self-referencing tables copy as they are.
local function copy_value(v, copies)
  if luatype(v) ~= 'table' then return v end
  local c = copies[v]
  if c then return c end
  c = {}
  copies[v] = c
  for k, val in next, v do
    c[copy_value(k, copies)] = copy_value(val, copies)
  end
  local mt = getmetatable(v)
  if mt ~= nil then setmetatable(c, copy_value(mt, copies)) end
  return c
end

function deepcopy(v)
  return copy_value(v, {})
end

local function map_leaves(fun, t, ...)
  local res = {}
  for k, v in next, t do
    if luatype(v) == 'table' then
      res[k] = map_leaves(fun, v, ...)
    else
      res[k] = fun(v, k, ...)
    end
  end
  return setmetatable(res, getmetatable(t))
end

function deepmap(fun, t, ...)
  if luatype(fun) ~= 'function' then
    error('Internal error: deepmap 1st argument is not a function', 3)
  end
  if luatype(t) ~= 'table' then
    error('Internal error: deepmap 2nd argument is not a table', 3)
  end
  return map_leaves(fun, t, ...)
end

-- Counts the keys when all of them are of the kind wanted, false otherwise.
local function count_keys(t, kind)
  local n = 0
  for k in next, t do
    if luatype(k) ~= kind then return false end
    n = n + 1
  end
  return n
end

function isarray(obj)
  if not obj then
    warn('Argument of isarray() is nil')
    return false
  end
  local t = luatype(obj)
  if t == 'string' then return contract.kortype(obj) == 'array' end
  if t ~= 'table' then return false end
  return count_keys(obj, 'number')
end

function isdictionary(obj)
  if not obj then
    warn('Argument of isdictionary() is nil')
    return false
  end
  local t = luatype(obj)
  if t == 'string' then
    local kind = contract.kortype(obj)
    return kind == 'dictionary' or kind == 'schema'
  end
  if t ~= 'table' then return false end
  return count_keys(obj, 'string')
end

function array_contains(arr, obj)
  if luatype(arr) ~= 'table' then
    error('Internal error: array_contains argument is not a table', 2)
  end
  for k, v in next, arr do
    if luatype(k) ~= 'number' then
      error('Internal error: array_contains argument is not an array', 2)
    end
    if v == obj then return true end
  end
  return false
end

function help(module)
  if module == nil then
    print('usage: help(module)')
    print('example > help(octet)')
    print('example > help(ecdh)')
    print('example > help(ecp)')
    return
  end
  if luatype(module) ~= 'table' then return end
  local names = {}
  for k, v in next, module do
    if luatype(k) == 'string' and luatype(v) ~= 'table' and k:sub(1, 1) ~= '_' then
      names[#names + 1] = k
    end
  end
  tsort(names)
  for _, name in lua_ipairs(names) do print('class method: ' .. name) end
end

function strtok(src, pat)
  if src == nil then return {} end
  contract.assert(luatype(src) == 'string', 'strtok error: argument is not a string')
  local res, n = {}, 0
  for tok in src:gmatch(pat or '%S+') do
    n = n + 1
    res[n] = tok
  end
  return res
end

-- Key material never reaches the log in the clear. A copy of t for a dump: every value of
-- the KEYS document (KIN), every value read from it (whatever the name it was read under),
-- and every value under a member named as key material (the key ring "keys", or a private
-- key) becomes a marker with its length in bytes.
local secret_names = {keys = true, keyring = true, private_key = true, secret_key = true}

-- Values that came from the KEYS document: its text, what it decoded to, and what the Given
-- statements made of it. Texts are kept by value, tables and native values weakly.
local secret_values = setmetatable({}, {__mode = 'k'})
function mark_secret(v)
  local t = luatype(v)
  if t == 'string' or t == 'userdata' then
    secret_values[v] = true
  elseif t == 'table' and not secret_values[v] then
    secret_values[v] = true
    for _, x in next, v do mark_secret(x) end
  end
  return v
end

function secret_value(v)
  return v ~= nil and secret_values[v] == true
end
local function secret_marker(v)
  local t = luatype(v)
  local n
  if t == 'string' then
    n = #v
  elseif t == 'userdata' then
    local ok, o = pcall(function() return v:octet() end)
    n = ok and luatype(o) == 'userdata' and #o or 0
  else
    n = #tostring(v)
  end
  return '[secret: ' .. n .. ' bytes]'
end

-- The KEYS document is secret as a whole (keys is the contract's, nil for a plain script).
local function redact(v, secret, keys, copies)
  if v ~= nil and secret_values[v] then secret = true end
  if luatype(v) ~= 'table' then
    if secret then return secret_marker(v) end
    return v
  end
  if copies[v] then return copies[v] end
  local copy = {}
  copies[v] = copy
  for k, x in next, v do
    copy[k] = redact(x, secret or secret_names[k] or x == keys, keys, copies)
  end
  return copy
end

function redact_secrets(t)
  local _, keys = contract.heap()
  return redact(t, t ~= nil and t == keys, keys, {})
end

-- The heap as the dumps show it, secrets redacted.
function heap_for_log()
  local given, keys, ack, out = contract.heap()
  return redact_secrets({a_GIVEN_in = given, b_GIVEN_in = keys, c_WHEN_ack = ack, d_THEN_out = out})
end

-- The heap dump, as the debug statements write it.
local function heap_dump()
  if luatype(I) == 'table' then I.warn(heap_for_log()) end
end

function korguard(val)
  local t = luatype(val)
  if t == 'number' or t == 'boolean' then return end
  local name = type(val)
  if iskor(name) then return end
  if (DEBUG or 0) > 2 then
    local _, _, ack = contract.heap()
    if luatype(I) == 'table' then I.warn(redact_secrets(ack)) end
    heap_dump()
  end
  error('Korguard detected an invalid value in HEAP: type ' .. name, 2)
end

-- Depth-first in key order: strings collects keys and plain values, octets the bytes of
-- native values. A table inside itself would never end, so it is refused.
local function serialize_into(tab, acc, open)
  if open[tab] then error('Cannot serialize: circular reference', 3) end
  open[tab] = true
  for k, v in sort_pairs(tab) do
    if luatype(v) == 'table' then
      serialize_into(v, acc, open)
    else
      acc.n = acc.n + 1
      acc.strings[acc.n] = tostring(k)
      if iskor(type(v)) then
        acc.octets = acc.octets .. v:octet()
      else
        acc.n = acc.n + 1
        acc.strings[acc.n] = tostring(v)
      end
    end
  end
  open[tab] = nil
end

function serialize(tab)
  if luatype(tab) ~= 'table' then error('Cannot serialize: not a table', 2) end
  local acc = {octets = OCTET.zero(1), strings = {'K'}, n = 1}
  serialize_into(tab, acc, {})
  return {octets = acc.octets, strings = table.concat(acc.strings)}
end

-- For the modules that load after this one (require_once returns it).
return {sorted_keys = sorted_keys}
