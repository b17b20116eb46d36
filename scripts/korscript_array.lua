-- Array statements: remove and insert elements, copy one out, lengths, membership tests,
-- aggregation of numbers, big integers and curve points, and integer statistics.

local ltype = luatype or type
local stats = require_once("stats")

-- Fields of a codec record, which an element's codec stored inside it must not replace.
local codec_fields = {
  name = true,
  encoding = true,
  kortype = true,
  luatype = true,
  root = true,
  schema = true,
}

-- The kind of a container by its codec: "array", "dictionary" (also for schema objects that
-- are dictionaries in memory), or the recorded kortype; a table without a codec by its keys.
local function container_kind(name)
  local rec = KOR.CODEC[name]
  if rec and rec.kortype then
    if rec.kortype == "schema" then return rec.encoding == "array" and "array" or "dictionary" end
    return rec.kortype
  end
  local v = ACK[name]
  if ltype(v) ~= "table" then return nil end
  if next(v) ~= nil and isarray(v) then return "array" end
  if isdictionary(v) then return "dictionary" end
  return nil
end

local function integer_keys_only(t)
  for k in next, t do
    if math.type(k) ~= "integer" then return false end
  end
  return true
end

-- Changing containers ----------------------------------------------------------------------

Doc("Removes an element equal to the first object from the array, or the member of that name from "
  .. "the dictionary.",
  "When I remove the 'apple' from 'fruits'")
When("remove the '' from ''", function(e, c)
  local rec = KOR.CODEC[c]
  KOR.assert(rec, "No codec registration for target: " .. c)
  local kind = container_kind(c)
  local cont = have(c)
  if kind == "dictionary" then
    local key = e
    if cont[key] == nil then
      -- A picked member remembers the key it had in its codec's name.
      local erec = KOR.CODEC[e]
      if erec and erec.name ~= nil and erec.name ~= e and cont[erec.name] ~= nil then
        key = erec.name
      end
    end
    KOR.assert(cont[key] ~= nil, "Object not found in dictionary: " .. e .. " in " .. c)
    cont[key] = nil
  elseif kind == "array" then
    local elem = have(e)
    local res, found = {}, false
    for _, k in ipairs(KOR.sorted_keys(cont)) do
      local v = cont[k]
      if v == elem then
        found = true
      else
        res[#res + 1] = v
      end
    end
    KOR.assert(found, "Element to be removed not found in array")
    ACK[c] = res
  else
    I.warn(rec)
    KOR.assert(false, "Invalid codec registration for target: " .. c)
  end
end)

Doc("Appends the text of the first argument to the array.",
  "When I insert string 'pear' in 'fruits'")
When("insert string '' in ''", function(t, a)
  local arr = have(a)
  KOR.assert(ltype(arr) == "table", "Invalid destination, not a table: " .. a)
  local kind = container_kind(a)
  KOR.assert(kind == "array" or (next(arr) == nil and not KOR.CODEC[a]),
    "Invalid destination, not an array: " .. a)
  arr[#arr + 1] = O.from_string(t)
end)

Doc("Moves the first object into the second: appended to an array, or added to a dictionary under "
  .. "its own name.",
  "When I insert 'apple' in 'fruits'")
When("insert '' in ''", function(e, c)
  if e == c then error("Cannot insert an object into itself: " .. c, 2) end
  local cont = have(c)
  local elem = have(e)
  KOR.assert(ltype(cont) == "table", "Invalid destination, not a table: " .. c)
  local kind = container_kind(c)
  KOR.assert(kind, "Invalid destination, not a container: " .. c)
  if kind == "array" then
    cont[#cont + 1] = elem
  elseif kind == "dictionary" then
    cont[e] = elem
  else
    KOR.assert(false, "Invalid destination type: " .. tostring(kind))
  end
  local rec = KOR.CODEC[c]
  if rec and not codec_fields[e] then rec[e] = KOR.CODEC[e] end
  ACK[e] = nil
  KOR.CODEC[e] = nil
end)

-- Creating values --------------------------------------------------------------------------

Doc("Creates an empty array.", "When I create the new array", "new_array")
When("create the new array", function()
  store("new_array", {}, { luatype = "table", kortype = "array" })
end)

local function length_of(o)
  local v = have(o)
  local t = type(v)
  if t == "table" or t == "korvid.octet" or t == "korvid.big" then return #v end
  if iskor(t) then return #v:octet() end
  error("Cannot take the length of a " .. type(v) .. ": " .. o, 3)
end

Doc("Counts the elements of a table, or the bytes of a byte string, big integer or point.",
  "When I create the length of 'fruits'", "length")
When("create the length of ''", function(o)
  store("length", length_of(o), { luatype = "number", kortype = "element" })
end)

Doc("Counts the elements of a table, or the bytes of a byte string, big integer or point.",
  "When I create the size of 'fruits'", "size")
When("create the size of ''", function(o)
  store("size", length_of(o), { luatype = "number", kortype = "element" })
end)

Doc("Copies the element at the position (from 1) of the array.",
  "When I create the copy of element '2' in array 'fruits'", "copy")
When("create the copy of element '' in array ''", function(p, a)
  empty("copy")
  local arr = ACK[a]
  KOR.assert(arr ~= nil, "No array found in: " .. a)
  KOR.assert(ltype(arr) == "table" and integer_keys_only(arr), "Not an array: " .. a)
  local pos = math.tointeger(tonumber(p))
  KOR.assert(pos, "Argument is not a position number: " .. p)
  local v = arr[pos]
  KOR.assert(v ~= nil, "No element found in: " .. a .. "[" .. p .. "]")
  create("copy", v, { kortype = "element", luatype = ltype(v) }, a)
end)

-- The sum of the elements of an array: numbers, big integers or curve points.
local function aggregate(a)
  local arr = have(a)
  local rec = KOR.CODEC[a]
  local valid = rec and
    (rec.kortype == "array" or (rec.kortype == "schema" and rec.encoding == "array"))
  KOR.assert(valid, "Object is not a valid array: " .. a)
  local count = ltype(arr) == "table" and isarray(arr) or 0
  KOR.assert(count > 0, "Array is empty or invalid: " .. a)
  local keys = KOR.sorted_keys(arr)
  local first = arr[keys[1]]
  local t = type(first)
  local sum
  if t == "number" then
    sum = 0
    for _, k in ipairs(keys) do
      local n = tonumber(arr[k])
      if n == nil then error("Array element is not a number: " .. a .. "[" .. k .. "]", 3) end
      sum = sum + n
    end
  elseif t == "korvid.big" then
    sum = BIG.new(0)
    for _, k in ipairs(keys) do sum = sum + arr[k] end
  elseif t == "korvid.ecp" or t == "korvid.ecp2" then
    sum = first
    for i = 2, #keys do sum = sum + arr[keys[i]] end
  else
    error("Unknown aggregation for type: " .. t, 3)
  end
  return sum
end

-- The codec of a sum: a script number prints as one, a native value in the output encoding.
local function sum_codec(sum)
  if ltype(sum) == "number" then
    return { encoding = "number", luatype = "number", kortype = "element" }
  end
  return { luatype = "userdata", kortype = "element" }
end

Doc("Sums the elements of an array of numbers, big integers or curve points.",
  "When I create the aggregation of array 'amounts'", "aggregation")
When("create the aggregation of array ''", function(a)
  empty("aggregation")
  local sum = aggregate(a)
  create("aggregation", sum, sum_codec(sum))
end)

Doc("Sums the elements of an array of numbers, big integers or curve points.",
  "When I create the sum value of elements in array 'amounts'", "sum_value")
When("create the sum value of elements in array ''", function(a)
  empty("sum_value")
  local sum = aggregate(a)
  create("sum_value", sum, sum_codec(sum))
end)

local function statistic(name, fun, a)
  local value = O.from_string(fun(have(a)):decimal())
  create(name, value, { encoding = "string", luatype = "userdata", kortype = "element" })
end

Doc("Computes the integer average of an array of numbers.",
  "When I create the average of elements in array 'scores'", "average")
When("create the average of elements in array ''", function(a)
  statistic("average", stats.average, a)
end)

Doc("Computes the integer variance of an array of numbers.",
  "When I create the variance of elements in array 'scores'", "variance")
When("create the variance of elements in array ''", function(a)
  statistic("variance", stats.variance, a)
end)

Doc("Computes the integer standard deviation of an array of numbers.",
  "When I create the standard deviation of elements in array 'scores'", "standard_deviation")
When("create the standard deviation of elements in array ''", function(a)
  statistic("standard_deviation", stats.standardDeviation, a)
end)

-- Conditions -----------------------------------------------------------------------------

-- Calls found(match) for every element of an array equal to the value, or every key of a
-- dictionary whose bytes equal it; a container of another kind fails the check.
local function each_match(_e, c, elem, cont, found)
  local kind = container_kind(c)
  if kind == "array" then
    for _, k in ipairs(KOR.sorted_keys(cont)) do
      if cont[k] == elem then found() end
    end
  elseif kind == "dictionary" then
    for _, k in ipairs(KOR.sorted_keys(cont)) do
      if ltype(k) == "string" and O.from_string(k) == elem then found() end
    end
  else
    KOR.assert(false, "Invalid container type: " .. c .. " is " .. tostring(kind))
  end
end

-- The element and the container of a membership test, which must both be there.
local function members_of(e, c)
  local elem = ACK[e]
  KOR.assert(elem ~= nil, "Element not found: " .. e)
  local cont = ACK[c]
  KOR.assert(ltype(cont) == "table", "Array not found: " .. c)
  return elem, cont
end

Doc("Succeeds when no element of the array, nor key of the dictionary, equals the object.",
  "If the 'apple' is not found in 'fruits'")
IfWhen("the '' is not found in ''", function(e, c)
  local elem, cont = members_of(e, c)
  -- Inside an If block each match records its message and the test goes on.
  each_match(e, c, elem, cont, function()
    KOR.check(false, "Element '" .. e .. "' is contained inside: " .. c)
  end)
end)

Doc("Succeeds when an element of the array, or a key of the dictionary, equals the object.",
  "If the 'apple' is found in 'fruits'")
IfWhen("the '' is found in ''", function(e, c)
  local elem, cont = members_of(e, c)
  local found = false
  each_match(e, c, elem, cont, function() found = true end)
  KOR.assert(found, "The content of element '" .. e .. "' is not found inside: " .. c)
end)

Doc("Succeeds when the array holds the object at least as many times as the number object says.",
  "If the 'vote' is found in 'ballots' at least 'quorum' times")
IfWhen("the '' is found in '' at least '' times", function(e, a, n)
  local elem = have(e)
  local times = have(n)
  local arr = have(a)
  KOR.assert(ltype(elem) ~= "table", "Invalid use of table in object comparison: " .. e)
  KOR.assert(ltype(times) == "number", "Not a number: " .. n)
  KOR.assert(ltype(arr) == "table", "Not a table: " .. a)
  KOR.assert(integer_keys_only(arr), "Not an array: " .. a)
  local count = 0
  for _, v in next, arr do
    if v == elem then count = count + 1 end
  end
  KOR.assert(count >= times, "Object " .. e .. " found only " .. count .. " times instead of " ..
    tostring(times) .. " in array " .. a)
end)

return true
