-- Core When statements: create, write, convert, append, rename, copy, split and delete heap
-- objects, arithmetic on numbers and big integers, and the conditions "is found"/"not found".

local ltype = luatype or type
local EXACT = require('exact_number')

-- The largest and the lowest script integers: beyond them numbers only survive as
-- imprecise floats.
local INT_MAX = math.maxinteger -- 2^31 - 1: the interpreter's integers are 32 bits
local INT_MIN = math.mininteger

-- The codec of a script number.
local NUMBER = { encoding = "number", luatype = "number", kortype = "element" }

-- Moves a heap object and its codec record to a free name.
local function move_object(from, to)
  ACK[to] = ACK[from]
  ACK[from] = nil
  KOR.CODEC[to] = KOR.CODEC[from]
  KOR.CODEC[from] = nil
end

-- A member of a table by the text of its key; texts that read as numbers also reach arrays.
local function member(t, key)
  local v = t[key]
  if v == nil then
    local i = math.tointeger(tonumber(key))
    if i then v = t[i] end
  end
  return v
end

-- The name an object holds: its bytes read as text, blanks turned into underscores.
local function held_name(obj)
  local v = have(obj)
  local t = type(v)
  local name
  if t == "string" then
    name = v
  elseif t == "number" then
    name = tostring(v)
  elseif iskor(t) then
    name = v:octet():string()
  else
    error("Invalid type to name an object: " .. t, 3)
  end
  return (uscore(name))
end

-- The float -2^31 is refused too: it is what -2147483649 and its neighbours read as, and
-- only the integer -2147483648 is that number for sure.
local function check_overflow(n)
  if n > INT_MAX or n < INT_MIN or (n == INT_MIN and math.type(n) == "float") then
    error("Overflow of number object over 32bit signed size", 3)
  end
  return math.tointeger(n) or n
end

-- Control and conditions ----------------------------------------------------------------

Doc("Does nothing; a statement for a section that has nothing to do.", "When done")
When("done", function() end)

Doc("Succeeds when the heap holds the object; as a condition, the block runs only then.",
  "If 'signature' is found")
IfWhen("'' is found", function(name)
  -- Inside an If block a missing object only makes the condition false.
  if KOR.branch then
    local n = ltype(name) == "string" and uscore(name) or name
    KOR.assert(ACK[n] ~= nil, "Cannot find object: " .. tostring(n))
    return
  end
  have(name)
end)

Doc("Succeeds when the heap does not hold the object.", "If 'signature' is not found")
IfWhen("'' is not found", function(name)
  KOR.assert(ACK[name] == nil, "Object should not be found: " .. name)
end)

-- Creating and writing objects ----------------------------------------------------------

-- An empty table typed by a definition: a schema, or an encoding followed by the word
-- array or dictionary.
local function create_object(definition, name)
  local guess = guess_conversion({}, definition)
  local rec = { encoding = guess.encoding, kortype = guess.kortype, luatype = guess.luatype }
  if guess.kortype == "schema" then
    rec.schema = guess.schema or definition
    if rec.schema == name then rec.schema = nil end
  end
  create(name, {}, rec)
end

Doc("Creates an empty table named after its definition: a schema name, or an encoding followed by "
  .. "array or dictionary.",
  "When I create the 'string array'", "the definition")
When("create the ''", function(d) create_object(d, d) end)

Doc("Creates an empty table of the definition (first argument) under the name (second argument).",
  "When I create the 'base64 dictionary' named 'votes'", "the name")
When("create the '' named ''", function(d, n) create_object(d, n) end)

Doc("Stores the text of the first argument, as written, under the name of the second.",
  "When I write string 'hello world' in 'greeting'", "the name")
When("write string '' in ''", function(t, n)
  create(n, O.from_string(t), { encoding = "string", luatype = "string", kortype = "element" })
end)

Doc("Stores the number written as the first argument under the name of the second; 32-bit "
  .. "integers only.",
  "When I write number '42' in 'answer'", "the name")
When("write number '' in ''", function(t, n)
  empty(n)
  local v = tonumber(t)
  KOR.assert(v, "Cannot convert value to number: " .. t)
  create(n, check_overflow(v), NUMBER)
end)

-- The text of a value for reading a number from it.
local function number_text(v)
  local t = type(v)
  if t == "number" then return tostring(v) end
  if t == "korvid.big" then return v:decimal() end
  if t == "korvid.octet" then return v:string() end
  if iskor(t) then return v:octet():string() end
  return nil
end

Doc("Reads the object (a number, a big integer or a text of digits) as a number.",
  "When I create the number from 'amount'", "number")
When("create the number from ''", function(s)
  empty("number")
  local text = number_text(have(s))
  local v = text and tonumber(text)
  KOR.assert(v, "Cannot convert object to number: " .. s)
  create("number", check_overflow(v), NUMBER)
end)

Doc("Stores the text of the second argument, decoded with the encoding of the third, under the "
  .. "name of the first.",
  "When I set 'key' to 'aGVsbG8=' as 'base64'", "the name")
When("set '' to '' as ''", function(n, t, e)
  empty(n)
  local enc = input_encoding(e)
  local value = operate_conversion({
    fun = enc.fun,
    check = enc.check,
    encoding = enc.encoding,
    raw = t,
    name = n,
  })
  if enc.encoding == "number" then value = tonumber(value) end
  if value == nil or value == false then
    -- The decoder refused the text and said why; the name stays free.
    KOR.CODEC[n] = nil
    return
  end
  ACK[n] = value
end)

-- Reads an integer in a base, refusing what a 32-bit integer cannot hold (the interpreter's
-- own reading wraps around silently).
local function integer_in_base(text, base)
  local v = tonumber(text, base)
  if not v then return nil end
  local minus, digits = text:match("^%s*(%-?)(%w+)%s*$")
  -- Built with its sign, so that -2^31 fits as well as 2^31 - 1.
  local m = 0
  for ch in digits:gmatch(".") do
    local d = tonumber(ch, 36)
    local fits
    if minus == "" then
      fits = m <= (INT_MAX - d) // base
    else
      fits = m >= (INT_MIN + d + base - 1) // base -- m * base - d >= INT_MIN
    end
    if not fits then error("Overflow of number object over 32bit signed size", 3) end
    m = minus == "" and m * base + d or m * base - d
  end
  return v
end

Doc("Stores the integer written in the base (2 to 36) of the third argument under the name of the "
  .. "first.",
  "When I set 'mask' to 'ff' base '16'", "the name")
When("set '' to '' base ''", function(n, t, b)
  empty(n)
  local base = math.tointeger(tonumber(b))
  local valid = base and base >= 2 and base <= 36
  KOR.assert(valid, "Invalid numerical conversion for base: " .. b)
  local v = integer_in_base(t, base)
  KOR.assert(v, "Invalid numerical conversion for value: " .. t)
  create(n, v, NUMBER)
end)

Doc("Encodes the object as CBOR bytes.", "When I create the cbor of 'message'", "cbor")
When("create the cbor of ''", function(s)
  local v = have(s)
  if ltype(CBOR) ~= "table" or ltype(CBOR.encode) ~= "function" then
    error("CBOR codec not loaded", 2)
  end
  local bytes = CBOR.encode(v)
  create("cbor", O.from_rawlen(bytes, #bytes), false)
end)

Doc("Encodes the object as a JSON text.", "When I create the json of 'message'", "json")
When("create the json of ''", function(s)
  create("json", O.from_string(JSON.encode(have(s))), false)
end)

-- Appending --------------------------------------------------------------------------------

local function as_octet(v)
  local t = type(v)
  if t == "korvid.octet" then return v end
  if iskor(t) then return v:octet() end
  return O.from_string(tostring(v))
end

Doc("Appends the first object (bytes, text or number) to the second.",
  "When I append 'suffix' to 'message'", "the second argument")
When("append '' to ''", function(s, d)
  local src = have(s)
  local dst = have(d)
  if ltype(src) == "table" or ltype(dst) == "table" then
    local name = ltype(src) == "table" and s or d
    error("Cannot append a table, only numbers and byte strings: " .. name, 2)
  end
  if ltype(dst) == "number" then
    dst = tostring(dst)
    local rec = KOR.CODEC[d]
    if rec then
      rec.encoding = "string"
      rec.luatype = "string"
      rec.kortype = "element"
    end
  end
  -- Byte strings join as bytes; a text destination joins a number source as text.
  if ltype(dst) == "string" and ltype(src) ~= "userdata" then
    ACK[d] = O.from_string(dst .. tostring(src))
  else
    ACK[d] = as_octet(dst) .. as_octet(src)
  end
  if not KOR.CODEC[d] then new_codec(d, { encoding = "string", kortype = "element" }) end
end)

-- Deleting, renaming and copying ------------------------------------------------------------

local function delete(n)
  have(n)
  ACK[n] = nil
  KOR.CODEC[n] = nil
end

Doc("Removes the object from the heap.", "When I delete 'secret'")
When("delete ''", delete)

Doc("Removes the object from the heap.", "When I remove 'secret'")
When("remove ''", delete)

local function rename(o, n)
  have(o)
  empty(n)
  move_object(o, n)
end

Doc("Moves the object to a free name, with its encoding.",
  "When I rename the 'hash' to 'digest'", "the new name")
When("rename the '' to ''", rename)

Doc("Moves the object to a free name, with its encoding.",
  "When I rename 'hash' to 'digest'", "the new name")
When("rename '' to ''", rename)

Doc("Moves the object whose name the first object holds to the name of the second argument.",
  "When I rename the object named by 'which' to 'chosen'", "the new name")
When("rename the object named by '' to ''", function(o, n) rename(held_name(o), n) end)

Doc("Moves the object to the name the second object holds.",
  "When I rename 'hash' to named by 'which'", "the held name")
When("rename '' to named by ''", function(o, n)
  have(o)
  rename(o, held_name(n))
end)

Doc("Moves the object whose name the first object holds to the name the second object holds.",
  "When I rename the object named by 'from' to named by 'to'", "the held name")
When("rename the object named by '' to named by ''", function(o, n)
  local from = held_name(o)
  rename(from, held_name(n))
end)

-- A copy takes the record of its source, which must have one ("Clone not found"): create
-- would make a record of the value's own for a source without.
local function copy(o, n)
  local v = have(o)
  empty(n)
  ACK[n] = deepcopy(v)
  new_codec(n, nil, o)
end

Doc("Copies the object to a free name, with its encoding.",
  "When I copy the 'hash' to 'digest'", "the new name")
When("copy the '' to ''", copy)

Doc("Copies the object to a free name, with its encoding.",
  "When I copy 'hash' to 'digest'", "the new name")
When("copy '' to ''", copy)

local function table_object(name)
  local v = have(name)
  if ltype(v) ~= "table" then error("Object is not a table: " .. name, 3) end
  return v
end

Doc("Copies every member of the first table into the second, replacing members of the same key.",
  "When I copy contents of 'extra' in 'record'")
When("copy contents of '' in ''", function(s, d)
  local src = table_object(s)
  local dst = table_object(d)
  for k, v in next, src do dst[k] = v end
end)

Doc("Copies the member named by the second argument of the first table into the third table.",
  "When I copy contents of 'extra' named 'owner' in 'record'")
When("copy contents of '' named '' in ''", function(s, k, d)
  local src = table_object(s)
  local dst = table_object(d)
  local v = src[k]
  if v ~= nil then dst[k] = v end
end)

-- The kortype a table takes in a codec: text keys make a dictionary, number keys an array.
local function kortype_of(v)
  if ltype(v) ~= "table" then return "element" end
  local strings, numbers = true, true
  for k in next, v do
    if ltype(k) ~= "string" then strings = false end
    if ltype(k) ~= "number" then numbers = false end
  end
  if strings then return "dictionary" end
  if numbers then return "array" end
  return nil
end

Doc("Copies the member named by the first argument of the table of the second to a free name.",
  "When I copy the 'owner' in 'record' to 'owner copy'", "the new name")
When("copy the '' in '' to ''", function(k, c, n)
  local cont = table_object(c)
  local v = member(cont, k)
  KOR.assert(v ~= nil, "Object not found: " .. k .. " inside " .. c)
  local kind = kortype_of(v)
  if not kind then error("Unknown kortype for lua table element: " .. c .. "." .. k, 2) end
  create(n, deepcopy(v), { luatype = ltype(v), kortype = kind }, c)
end)

-- A copy without the script numbers equal to zero, at every depth. Arrays close up, so
-- that they stay arrays: holes would make them unprintable.
local function without_zeros(t)
  local res = {}
  local array = next(t) ~= nil
  for k in next, t do
    if math.type(k) ~= "integer" then array = false end
  end
  local keys = array and KOR.sorted_keys(t) or nil
  local function keep(v) return not (ltype(v) == "number" and v == 0) end
  if array then
    for _, k in ipairs(keys) do
      local v = t[k]
      if ltype(v) == "table" then
        res[#res + 1] = without_zeros(v)
      elseif keep(v) then
        res[#res + 1] = v
      end
    end
  else
    for k, v in next, t do
      if ltype(v) == "table" then
        res[k] = without_zeros(v)
      elseif keep(v) then
        res[k] = v
      end
    end
  end
  return setmetatable(res, getmetatable(t))
end

Doc("Removes the numbers equal to zero from the table, at every depth; arrays close up.",
  "When I remove zero values in 'scores'")
When("remove zero values in ''", function(n) ACK[n] = without_zeros(table_object(n)) end)

-- Splitting byte strings --------------------------------------------------------------------

local function split(count, s, side)
  local v = have(s)
  empty(side)
  local n = tonumber(count)
  KOR.assert(n, "Invalid number arg #1: " .. type(count))
  local t = type(v)
  if not iskor(t) then error("Cannot split an object that is not a byte string: " .. s, 2) end
  local bytes = t == "korvid.octet" and v or v:octet()
  local head, tail = O.chop(bytes, side == "leftmost" and n or #bytes - n)
  local kept, cut = tail, head
  if side == "rightmost" then kept, cut = head, tail end
  ACK[s] = kept
  create(side, cut, nil, s)
end

Doc("Cuts that many bytes off the end of the byte string.",
  "When I split the rightmost '4' bytes of 'message'", "rightmost")
When("split the rightmost '' bytes of ''", function(c, s) split(c, s, "rightmost") end)

Doc("Cuts that many bytes off the start of the byte string.",
  "When I split the leftmost '4' bytes of 'message'", "leftmost")
When("split the leftmost '' bytes of ''", function(c, s) split(c, s, "leftmost") end)

-- Arithmetic --------------------------------------------------------------------------------

-- The exact result of script numbers a op b; a result that no script number holds fails
-- rather than wrap around or round.
local function exact_or_overflow(op, a, b)
  local r = EXACT.apply(op, a, b)
  if r == nil then
    error("Overflow of number object over 32bit signed size\n  " .. tostring(a) .. " " .. op .. " "
      .. tostring(b) .. " has no exact script number; big integers hold it: give the operands as "
      .. "byte strings (for example 'hex' inputs) to compute with big integers", 0)
  end
  return r
end

-- An operand as a script number or a BIG (flag true); a table counts as the sum of its values.
local function numeric(v)
  local t = type(v)
  if t == "number" then return v, false end
  if t == "korvid.big" then return v, true end
  if iskor(t) then
    local bytes = t == "korvid.octet" and v or v:octet()
    local b = BIG.new(bytes)
    if not b then error("Numeric value too large: " .. #bytes .. " bytes, at most 48", 3) end
    return b, true
  end
  if t == "table" then
    local sum = 0
    for _, x in next, v do sum = exact_or_overflow("+", sum, (numeric(x))) end
    return sum, false
  end
  error("Invalid numeric type: " .. t, 3)
end

local big_operators = {
  ["+"] = function(a, b) return a + b end,
  ["-"] = function(a, b) return a - b end,
  ["*"] = function(a, b) return a * b end,
  ["/"] = function(a, b) return a / b end,
  ["%"] = function(a, b) return a % b end,
}

-- A big integer result prints in the output encoding the rules set by then.
local function big_result()
  return { encoding = CONF.output.encoding.name, luatype = "string", kortype = "big" }
end

local function arithmetic(op, a, b)
  empty("result")
  local x, xbig = numeric(a)
  local y, ybig = numeric(b)
  KOR.assert(xbig == ybig, "Incompatible numeric arguments")
  -- Script numbers would give an infinity or a not-a-number that JSON cannot print; big
  -- integers refuse a zero divisor themselves.
  if xbig then
    create("result", big_operators[op](x, y), big_result())
    return
  end
  if (op == "/" or op == "%") and y == 0 then error("Division by zero", 2) end
  create("result", exact_or_overflow(op, x, y), NUMBER)
end

-- The value under key k in the dictionary d.
local function value_in(k, d)
  local dict = have(d)
  if ltype(dict) ~= "table" then error("Object is not a table: " .. d, 3) end
  return member(dict, k)
end

Doc("Negates a number.", "When I create the result of 'balance' inverted sign", "result")
When("create the result of '' inverted sign", function(a)
  empty("result")
  local x, big = numeric(have(a))
  KOR.assert(not big, "Incompatible numeric arguments")
  create("result", exact_or_overflow("-", 0, x), NUMBER)
end)

-- The forms of each operator: plain names, or the first and/or second a key in a dictionary.
-- Each with what its operands are and an example line, for the reference.
local forms = {
  plain = {
    "create the result of '' %s ''",
    function(op, a, b) arithmetic(op, have(a), have(b)) end,
    "two objects",
    "When I create the result of 'a' %s 'b'",
  },
  first_in = {
    "create the result of '' in '' %s ''",
    function(op, k, d, b) arithmetic(op, value_in(k, d), have(b)) end,
    "a member of a dictionary and an object",
    "When I create the result of 'price' in 'order' %s 'b'",
  },
  second_in = {
    "create the result of '' %s '' in ''",
    function(op, a, k, d) arithmetic(op, have(a), value_in(k, d)) end,
    "an object and a member of a dictionary",
    "When I create the result of 'a' %s 'count' in 'order'",
  },
  both_in = {
    "create the result of '' in '' %s '' in ''",
    function(op, k1, d1, k2, d2) arithmetic(op, value_in(k1, d1), value_in(k2, d2)) end,
    "members of two dictionaries",
    "When I create the result of 'price' in 'order' %s 'count' in 'order'",
  },
}

local operation_names = {
  ["+"] = "The sum",
  ["-"] = "The difference",
  ["*"] = "The product",
  ["/"] = "The quotient",
  ["%"] = "The remainder",
}

local operator_forms = {
  { "+", { "plain", "first_in", "both_in" } },
  { "-", { "plain", "first_in", "both_in" } },
  { "*", { "plain", "first_in", "second_in", "both_in" } },
  { "/", { "plain", "first_in", "second_in", "both_in" } },
  { "%", { "plain", "first_in", "both_in" } },
}

for _, entry in ipairs(operator_forms) do
  local op = entry[1]
  for _, form in ipairs(entry[2]) do
    local pattern, run, operands, example = table.unpack(forms[form])
    local function fill(t) return (t:gsub("%%s", function() return op end)) end
    Doc(operation_names[op] .. " of " .. operands
      .. ": numbers, or big integers (both of one kind).",
      fill(example), "result")
    When(fill(pattern), function(...) run(op, ...) end)
  end
end

return true
