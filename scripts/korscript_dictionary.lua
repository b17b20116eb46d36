-- Dictionary statements: new dictionaries, fields collected, pruned, searched and reduced
-- across the members of a collection, copies of members, moves and field filters.

local ltype = luatype or type

-- A heap object that must be a table.
local function table_object(c)
  local v = have(c)
  KOR.assert(ltype(v) == "table", "Object is not a table: " .. c)
  return v
end

-- The members of a collection that are tables, in key order: the order decides which
-- value a reduction starts from and in which order arrays are filled.
local function each_member(coll)
  local keys = KOR.sorted_keys(coll)
  local i = 0
  return function()
    while true do
      i = i + 1
      local k = keys[i]
      if k == nil then return nil end
      local m = coll[k]
      if ltype(m) == "table" then return k, m end
    end
  end
end

local function is_array(t)
  if ltype(t) ~= "table" or next(t) == nil then return false end
  for k in next, t do
    if math.type(k) ~= "integer" then return false end
  end
  return true
end

local function is_dictionary(t)
  if ltype(t) ~= "table" then return false end
  for k in next, t do
    if ltype(k) ~= "string" then return false end
  end
  return true
end

local function as_octet(v)
  local t = type(v)
  if t == "korvid.octet" then return v end
  if iskor(t) then return v:octet() end
  return O.from_string(tostring(v))
end

-- The text of a value used as a key or a field name.
local function text_of(v)
  local t = type(v)
  if t == "string" then return v end
  if t == "number" then return tostring(v) end
  if iskor(t) then return v:octet():string() end
  error("Invalid type for a key: " .. t, 3)
end

-- Creating and extracting -------------------------------------------------------------------

Doc("Creates an empty dictionary.", "When I create the new dictionary", "new_dictionary")
When("create the new dictionary", function()
  create("new_dictionary", {}, { kortype = "dictionary", luatype = "table" })
end)

Doc("Creates an empty dictionary under the name.",
  "When I create the new dictionary named 'ledger'", "the name")
When("create the new dictionary named ''", function(n)
  create(n, {}, { kortype = "dictionary", luatype = "table" })
end)

Doc("Collects the members of that name of the dictionaries of the collection into an array.",
  "When I create the array of elements named 'amount' for dictionaries in 'payments'", "array")
When("create the array of elements named '' for dictionaries in ''", function(f, c)
  empty("array")
  local coll = table_object(c)
  local res = {}
  for _, k in ipairs(KOR.sorted_keys(coll)) do
    local m = coll[k]
    if k == f then res[#res + 1] = m end
    if ltype(m) ~= "table" then
      error("Member is not a dictionary: " .. tostring(k) .. " in " .. c, 2)
    end
    if m[f] ~= nil then res[#res + 1] = m[f] end
  end
  create("array", res, { luatype = "table", kortype = "array" }, c)
end)

Doc("Copies the dictionary without its empty texts, empty byte strings and empty tables.",
  "When I create the pruned dictionary of 'record'", "pruned_dictionary")
When("create the pruned dictionary of ''", function(d)
  empty("pruned_dictionary")
  local dict = table_object(d)
  create("pruned_dictionary", prune(dict), nil, d)
end)

-- One step into a container: a key that reads as a number is a position in an array,
-- any other a key of a dictionary; where names the container in the messages.
local function step_into(t, key, where)
  local pos = math.tointeger(tonumber(key))
  local v
  if pos then
    local msg = "Invalid index " .. key .. " as object is not an array: " .. where
    KOR.assert(is_array(t), msg)
    v = t[pos]
  else
    local msg = "Invalid key " .. key .. " as object is not a dictionary:" .. where
    KOR.assert(is_dictionary(t), msg)
    v = t[key]
  end
  KOR.assert(v ~= nil, "Member not found: " .. key .. " in " .. where)
  return v
end

local function kortype_of(v)
  if ltype(v) ~= "table" then return "element" end
  if is_dictionary(v) then return "dictionary" end
  if is_array(v) then return "array" end
  return nil
end

local function copy_member(c, k1, k2)
  local cont = have(c)
  empty("copy")
  KOR.assert(ltype(cont) == "table", "Object is not a table:" .. c)
  local v = step_into(cont, k1, c)
  local last = k1
  if k2 ~= nil then
    v = step_into(v, k2, k1 .. " in " .. c)
    last = k2
  end
  local kind = kortype_of(v)
  if not kind then error("Unknown kortype for lua table element: " .. c .. "." .. last, 2) end
  create("copy", v, { luatype = ltype(v), kortype = kind }, c)
end

Doc("Copies the member of the dictionary.",
  "When I create the copy of 'owner' from dictionary 'record'", "copy")
When("create the copy of '' from dictionary ''", function(k, c) copy_member(c, k) end)

Doc("Copies the member of the table.", "When I create the copy of 'owner' from 'record'", "copy")
When("create the copy of '' from ''", function(k, c) copy_member(c, k) end)

Doc("Copies the member of the table.", "When I create the copy of 'owner' in 'record'", "copy")
When("create the copy of '' in ''", function(k, c) copy_member(c, k) end)

Doc("Copies the member (first argument) of the member (second) of the table (third).",
  "When I create the copy of 'name' in 'owner' in 'record'", "copy")
When("create the copy of '' in '' in ''", function(k2, k1, c) copy_member(c, k1, k2) end)

Doc("Copies the member of the dictionary whose name the first object holds.",
  "When I create the copy of object named by 'field' from dictionary 'record'", "copy")
When("create the copy of object named by '' from dictionary ''", function(o, c)
  copy_member(c, (uscore(text_of(have(o)))))
end)

-- Reductions over a collection ------------------------------------------------------------

Doc("Finds the largest value of the member of that name among the dictionaries of the collection.",
  "When I find the max value 'amount' for dictionaries in 'payments'", "max_value")
When("find the max value '' for dictionaries in ''", function(f, c)
  local coll = table_object(c)
  -- Numbers start from 0; native values have no order with 0 and start from the first.
  local max, taken = 0, false
  for _, m in each_member(coll) do
    local v = m[f]
    if v ~= nil then
      if not taken and ltype(v) ~= "number" then
        max = v
      elseif v > max then
        max = v
      end
      taken = true
    end
  end
  create("max_value", max, { kortype = "element", luatype = ltype(max) }, c)
end)

Doc("Finds the smallest value of the member of that name among the dictionaries of the "
  .. "collection.",
  "When I find the min value 'amount' for dictionaries in 'payments'", "min_value")
When("find the min value '' for dictionaries in ''", function(f, c)
  local coll = table_object(c)
  empty("min_value")
  local min, first = nil, true
  for _, m in each_member(coll) do
    local v = m[f]
    if first then
      min = v
      first = false
    elseif v ~= nil and v < min then
      min = v
    end
  end
  KOR.assert(min ~= nil, "No min value " .. f .. " found across dictionaries in " .. c)
  create("min_value", min, { kortype = "element", luatype = ltype(min) }, c)
end)

Doc("Sums the member of that name over the dictionaries of the collection.",
  "When I create the sum value 'amount' for dictionaries in 'payments'", "sum_value")
When("create the sum value '' for dictionaries in ''", function(f, c)
  local coll = table_object(c)
  empty("sum_value")
  local sum
  for _, m in each_member(coll) do
    local v = m[f]
    if v ~= nil then
      if sum == nil then sum = v else sum = sum + v end
    end
  end
  local msg = "No sum of value " .. f .. " found across dictionaries in " .. c
  KOR.assert(sum ~= nil, msg)
  create("sum_value", sum, { kortype = type(sum) })
end)

Doc("Sums the member of that name over the dictionaries whose third-named member exceeds the "
  .. "object named last.",
  "When I create the sum value 'amount' for dictionaries in 'payments' where 'timestamp' > 'since'",
  "sum_value")
When("create the sum value '' for dictionaries in '' where '' > ''", function(f, c, g, o)
  local coll = table_object(c)
  local limit = have(o)
  local sum = 0
  for _, m in each_member(coll) do
    local gv = m[g]
    if gv ~= nil and gv > limit and m[f] ~= nil then sum = sum + m[f] end
  end
  create("sum_value", sum, { kortype = "element", luatype = ltype(sum) }, c)
end)

Doc("Finds the member of that name in the dictionaries whose third-named member equals the object "
  .. "named last; one match is stored as it is, several as an array.",
  "When I find the 'amount' for dictionaries in 'payments' where 'payer' = 'alice'",
  "the first argument")
When("find the '' for dictionaries in '' where '' = ''", function(f, c, g, o)
  local coll = table_object(c)
  local wanted = have(o)
  local found = {}
  for _, m in each_member(coll) do
    local gv = m[g]
    if gv ~= nil and gv == wanted and m[f] ~= nil then found[#found + 1] = m[f] end
  end
  if #found == 1 then
    create(f, found[1], { kortype = "element", luatype = ltype(found[1]) }, c)
  else
    create(f, found, { kortype = "array", luatype = "table" }, c)
  end
end)

-- Changing dictionaries in place ------------------------------------------------------------

Doc("In every dictionary of the collection, appends the member named second to the member named "
  .. "third.",
  "When for each dictionary in 'payments' append 'suffix' to 'reference'")
When("for each dictionary in '' append '' to ''", function(c, r, l)
  local coll = table_object(c)
  for _, k in ipairs(KOR.sorted_keys(coll)) do
    local m = coll[k]
    local left = ltype(m) == "table" and m[l] or nil
    KOR.assert(left ~= nil, "Object not found: " .. tostring(k) .. "." .. l)
    local right = m[r]
    KOR.assert(right ~= nil, "Object not found: " .. tostring(k) .. "." .. r)
    if ltype(left) == "table" or ltype(right) == "table" then
      error("Cannot append a table: " .. tostring(k), 2)
    end
    if ltype(left) == "userdata" or ltype(right) == "userdata" then
      m[l] = as_octet(left) .. as_octet(right)
    else
      -- Texts and numbers join as text, kept as the bytes of that text.
      m[l] = O.from_string(tostring(left) .. tostring(right))
    end
  end
end)

local function is_dictionary_codec(name)
  local rec = KOR.CODEC[name]
  return rec ~= nil and (rec.kortype == "dictionary" or rec.kortype == "schema")
end

Doc("Moves the object into the dictionary (or schema object) under its own name.",
  "When I move 'owner' in 'record'")
When("move '' in ''", function(s, d)
  if s == d then error("Cannot move an object into itself: " .. s, 2) end
  local obj = have(s)
  local dict = have(d)
  KOR.assert(ltype(dict) == "table", "Object is not a table: " .. d)
  KOR.assert(is_dictionary_codec(d), "Object is not a schema or dictionary: " .. d)
  dict[s] = obj
  ACK[s] = nil
end)

-- Keeps only the named fields of a dictionary.
local function keep_fields(dict, names)
  for k in pairs(dict) do
    if not names[k] then dict[k] = nil end
  end
end

Doc("Keeps only the members whose names the array lists, in the dictionary or in every dictionary "
  .. "of an array.",
  "When I filter 'wanted' fields from 'record'")
When("filter '' fields from ''", function(a, t)
  local target = have(t)
  -- An array of dictionaries is filtered member by member.
  local members = ltype(target) == "table" and is_array(target)
  if members then
    for _, m in next, target do
      if ltype(m) ~= "table" then members = false end
    end
  end
  local rec = KOR.CODEC[t]
  local valid = ltype(target) == "table" and
    (is_dictionary_codec(t) or (members and rec ~= nil and rec.kortype == "array"))
  KOR.assert(valid, "Object is not a dictionary: " .. t)
  local list = have(a)
  local arec = KOR.CODEC[a]
  KOR.assert(ltype(list) == "table" and arec ~= nil and arec.kortype == "array",
    "Object is not an array: " .. a)
  local names = {}
  for _, v in next, list do names[uscore(text_of(v))] = true end
  if members then
    for _, m in next, target do keep_fields(m, names) end
  else
    keep_fields(target, names)
  end
end)

return true
