-- Random statements: random byte strings and arrays of them, random numbers, shuffles and
-- random picks; every draw comes from the context's generator, so a seed makes them repeat.

local ltype = luatype or type

-- Bounds of one statement, so that a typo in a count fails at once instead of filling the
-- memory: at most this many elements, and at most one OCTET's worth of random bytes.
local MAX_ELEMENTS = 65536
local MAX_BYTES = 4096000

local function count_of(q)
  local n = tonumber(q)
  KOR.assert(n, "Argument is not a number: " .. tostring(q))
  n = math.floor(n)
  if n < 0 or n > MAX_ELEMENTS then
    error("Invalid number of elements: " .. tostring(q) .. " (from 0 to " .. MAX_ELEMENTS .. ")", 3)
  end
  return n
end

local function bytes_of(b)
  local n = math.ceil(b)
  if n < 1 or n > MAX_BYTES then
    error("Invalid number of random bytes: " .. tostring(b) .. " (from 1 to " .. MAX_BYTES .. ")",
      3)
  end
  return n
end

local function bits_to_bytes(b)
  local bits = tonumber(b)
  KOR.assert(bits and bits > 0, "Invalid number of bits: " .. tostring(b))
  return bytes_of(bits / 8)
end

-- An array of q random byte strings of size bytes each.
local function random_array(q, size)
  if q * size > MAX_BYTES then
    error("Too many random bytes: " .. q .. " objects of " .. size .. " bytes (at most " ..
      MAX_BYTES .. " bytes)", 3)
  end
  local arr = {}
  for i = 1, q do arr[i] = O.random(size) end
  create("array", arr, { luatype = "table", kortype = "array" })
end

local function random_numbers(q, m)
  local arr = {}
  for i = 1, q do
    local r = random_int16()
    if m then r = math.floor(r % m) end
    arr[i] = r
  end
  create("array", arr, { encoding = "number", luatype = "table", kortype = "array" })
end

Doc("Creates 32 random bytes under the name.", "When I create the random 'nonce'", "the name")
When("create the random ''", function(n)
  KOR.assert(ACK[n] == nil, "Cannot overwrite existing value: " .. n)
  ACK[n] = O.random(32)
end)

Doc("Creates random bytes, as many bits as the number says (a multiple of 8).",
  "When I create the random object of '256' bits", "random_object")
When("create the random object of '' bits", function(b)
  empty("random_object")
  local size = bits_to_bytes(b)
  create("random_object", O.random(size), { kortype = "element" })
end)

Doc("Creates that many random bytes.",
  "When I create the random object of '16' bytes", "random_object")
When("create the random object of '' bytes", function(b)
  create("random_object", O.random(bytes_of(b)), { kortype = "element" })
end)

Doc("Creates an array of that many random byte strings of 64 bytes.",
  "When I create the array of '4' random objects", "array")
When("create the array of '' random objects", function(q)
  empty("array")
  local n = count_of(q)
  if n then random_array(n, 64) end
end)

Doc("Creates an array of random byte strings of the given number of bits each.",
  "When I create the array of '4' random objects of '256' bits", "array")
When("create the array of '' random objects of '' bits", function(q, b)
  empty("array")
  local n = count_of(q)
  local size = bits_to_bytes(b)
  if size then random_array(n, size) end
end)

Doc("Creates an array of random byte strings of the given number of bytes each.",
  "When I create the array of '4' random objects of '32' bytes", "array")
When("create the array of '' random objects of '' bytes", function(q, b)
  empty("array")
  local n = count_of(q)
  if n then random_array(n, bytes_of(b)) end
end)

Doc("Creates an array of that many random integers from 0 to 65535.",
  "When I create the array of '4' random numbers", "array")
When("create the array of '' random numbers", function(q)
  empty("array")
  local n = count_of(q)
  if n then random_numbers(n) end
end)

Doc("Creates an array of random integers below the modulus.",
  "When I create the array of '4' random numbers modulo '100'", "array")
When("create the array of '' random numbers modulo ''", function(q, m)
  empty("array")
  local n = count_of(q)
  local modulus = tonumber(m)
  KOR.assert(modulus, "Argument is not a number: " .. tostring(m))
  if modulus == 0 then error("Invalid modulus: 0", 2) end
  random_numbers(n, modulus)
end)

-- Shuffles an array into a new one: each step draws r = random_int16() % i + 1 and takes
-- the r-th of the i elements still left, in their order. A Fenwick tree over the positions
-- finds that element in logarithmic time instead of moving the rest down each time.
function shuffle_array_f(t)
  local count = ltype(t) == "table" and isarray(t) or 0
  if count == 0 or count ~= #t then error("Randomized object is not an array", 2) end
  local tree = {}
  for i = 1, count do tree[i] = 0 end
  for i = 1, count do
    local j = i
    while j <= count do
      tree[j] = tree[j] + 1
      j = j + (j & -j)
    end
  end
  local top = 1
  while top * 2 <= count do top = top * 2 end
  local res = {}
  for i = count, 2, -1 do
    local r = random_int16() % i + 1
    -- The smallest position whose prefix count reaches r.
    local pos, step, left = 0, top, r
    while step > 0 do
      local next_pos = pos + step
      if next_pos <= count and tree[next_pos] < left then
        pos = next_pos
        left = left - tree[next_pos]
      end
      step = step // 2
    end
    pos = pos + 1
    res[#res + 1] = t[pos]
    local j = pos
    while j <= count do
      tree[j] = tree[j] - 1
      j = j + (j & -j)
    end
  end
  -- The one element left.
  for pos = 1, count do
    local prefix, j = 0, pos
    while j > 0 do
      prefix = prefix + tree[j]
      j = j - (j & -j)
    end
    if prefix == 1 then
      res[#res + 1] = t[pos]
      break
    end
  end
  return res
end

Doc("Shuffles the elements of the array with the generator.",
  "When I randomize the 'ballots' array")
When("randomize the '' array", function(a)
  local t = ACK[a]
  KOR.assert(t, "Object not found: " .. a)
  ACK[a] = shuffle_array_f(t)
end)

Doc("Copies one member of the table, drawn with the generator.",
  "When I pick the random object in 'candidates'", "random_object")
When("pick the random object in ''", function(c)
  local cont = have(c)
  empty("random_object")
  KOR.assert(ltype(cont) == "table", "Object is not a table: " .. c)
  -- Members in key order, so that the same draw picks the same member in every run.
  local keys = KOR.sorted_keys(cont)
  if #keys == 0 then error("Cannot pick from an empty object: " .. c, 2) end
  local r = random_int16() % #keys + 1
  local key = keys[r]
  create("random_object", cont[key], { name = key })
end)

Doc("Takes the given number of members (a number or a number object) of the table in the "
  .. "interpreter's traversal order, which the seed fixes.",
  "When I create the random dictionary with '2' random objects from 'candidates'",
  "random_dictionary")
When("create the random dictionary with '' random objects from ''", function(n, c)
  local count = tonumber(n)
  if not count then
    local held = have(n)
    count = ltype(held) == "number" and held or nil
    KOR.assert(count, "Not a number and object not found" .. n)
  end
  local cont = have(c)
  KOR.assert(ltype(cont) == "table", "Object is not a table: " .. c)
  -- The members come in the interpreter's traversal order, which is what makes the
  -- choice random; it follows the string hash seed, which the generator sets.
  local res, taken = {}, 0
  for k, v in next, cont do
    if taken >= count then break end
    if ltype(k) == "number" then
      res[#res + 1] = v
    else
      res[k] = v
    end
    taken = taken + 1
  end
  store("random_dictionary", res)
end)

return true
