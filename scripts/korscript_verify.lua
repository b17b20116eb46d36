-- Verify statements, also usable as If conditions: equality of objects, numeric comparisons
-- and e-mail address checks. A false condition fails the run, or inside If skips the block.

local ltype = luatype or type

-- Equality of two values; values of kinds that cannot be compared are an error.
local function equal(a, b)
  local ta, tb = type(a), type(b)
  if ta == "number" and tb == "number" then return a == b end
  if ta == "table" and tb == "table" then
    if #a ~= #b then return false end
    return KOR.serialize(a) == KOR.serialize(b)
  end
  if iskor(ta) and iskor(tb) then return a:octet() == b:octet() end
  error("Comparison between incompatible types: " .. ta .. " and " .. tb, 3)
end

Doc("Succeeds when the two objects are equal (tables member by member).",
  "When I verify 'hash' is equal to 'expected'")
IfWhen("verify '' is equal to ''", function(a, b)
  local va, vb = have(a), have(b)
  KOR.assert(equal(va, vb), "Verification fail: elements are not equal: " .. a .. " == " .. b)
end)

Doc("Succeeds when the two objects differ.", "When I verify 'hash' is not equal to 'expected'")
IfWhen("verify '' is not equal to ''", function(a, b)
  local va, vb = have(a), have(b)
  KOR.assert(not equal(va, vb), "Verification fail: elements are equal: " .. a .. " == " .. b)
end)

local function value_in(k, c)
  local cont = have(c)
  if ltype(cont) ~= "table" then error("Object is not a table: " .. c, 3) end
  local v = cont[k]
  if v == nil then
    local i = math.tointeger(tonumber(k))
    if i then v = cont[i] end
  end
  return v
end

Doc("Succeeds when the object equals the member (second argument) of the table (third).",
  "When I verify 'hash' is equal to 'digest' in 'record'")
IfWhen("verify '' is equal to '' in ''", function(a, k, c)
  local va = have(a)
  KOR.assert(equal(va, value_in(k, c)),
    "Verification fail: elements are not equal: " .. a .. " == " .. c .. "." .. k)
end)

Doc("Succeeds when the object differs from the member (second argument) of the table (third).",
  "When I verify 'hash' is not equal to 'digest' in 'record'")
IfWhen("verify '' is not equal to '' in ''", function(a, k, c)
  local va = have(a)
  KOR.assert(not equal(va, value_in(k, c)),
    "Verification fail: elements are equal: " .. a .. " == " .. c .. "." .. k)
end)

-- Numeric comparison ----------------------------------------------------------------------

-- A comparison operand: a script number or a BIG; byte strings are read as big-endian
-- integers, other native values stay byte forms, which have no order.
local function operand(v, nth)
  if v == nil then error(nth .. " argument of numerical comparison is nil", 3) end
  local t = type(v)
  if t == "number" or t == "korvid.big" then return v end
  if not iskor(t) then error(nth .. " argument invalid numeric type: " .. t, 3) end
  if t ~= "korvid.octet" then return v:octet() end
  local b = BIG.new(v)
  if not b then
    error(nth .. " argument of numerical comparison too large: more than 48 bytes", 3)
  end
  return b
end

local function operands(a, b) return operand(ACK[a], "1st"), operand(ACK[b], "2nd") end

Doc("Succeeds when the first number (or big integer) is below the second.",
  "If number 'age' is less than 'limit'")
IfWhen("number '' is less than ''", function(a, b)
  local x, y = operands(a, b)
  KOR.assert(x < y, "Comparison fail: " .. a .. " is not less than " .. b)
end)

Doc("Succeeds when the first number (or big integer) is at most the second.",
  "If number 'age' is less or equal than 'limit'")
IfWhen("number '' is less or equal than ''", function(a, b)
  local x, y = operands(a, b)
  KOR.assert(x <= y, "Comparison fail: " .. a .. " is not less or equal than " .. b)
end)

Doc("Succeeds when the first number (or big integer) is above the second.",
  "If number 'age' is more than 'limit'")
IfWhen("number '' is more than ''", function(a, b)
  local x, y = operands(a, b)
  KOR.assert(y < x, "Comparison fail: " .. a .. " is not more than " .. b)
end)

Doc("Succeeds when the first number (or big integer) is at least the second.",
  "If number 'age' is more or equal than 'limit'")
IfWhen("number '' is more or equal than ''", function(a, b)
  local x, y = operands(a, b)
  KOR.assert(y <= x, "Comparison fail: " .. a .. " is not more or equal than " .. b)
end)

-- E-mail addresses ----------------------------------------------------------------------------

-- The reason an address is refused, or nil when it passes. The domain is the text after
-- the last at sign and the local part the text before it; without one, both are the text.
local function email_fault(s)
  if s == "" then return "Email address is empty" end
  local at = s:match(".*()@")
  local localpart, domain = s, s
  if at then
    localpart, domain = s:sub(1, at - 1), s:sub(at + 1)
  end
  if #localpart > 64 then return "Local name must be less than 64 characters" end
  if #domain > 253 then return "Domain must be less than 253 characters" end
  if at and at + 1 >= 65 then return "Invalid @ symbol usage" end
  if domain == "" then return "No domain found after @ symbol" end
  if domain:sub(1, 1) == "." then return "first character in domainPart is a dot" end
  if localpart:find('"', 2, true) then return "Invalid usage of quotes" end
  if localpart:find("@", 1, true) and not localpart:find('"', 1, true) then
    return "Invalid @ symbol usage in local part"
  end
  if not domain:find(".", 1, true) then return "No TLD found in domain" end
  if domain:find("..", 1, true) then return "Too many periods in domain" end
  if localpart:find("..", 1, true) then return "Too many periods in local part" end
  if not s:find("[%w]*[%p]*%@+[%w]*[%.]?[%w]*") then return "Email pattern test failed" end
  return nil
end

local function email_text(v)
  local t = type(v)
  if t == "string" then return v end
  if t == "number" then return tostring(v) end
  if iskor(t) then return v:octet():string() end
  error("Invalid type for an email address: " .. t, 3)
end

Doc("Succeeds when the object is an e-mail address (local part of at most 64 characters, a domain "
  .. "with a dot).",
  "When I verify 'contact' is a email")
IfWhen("verify '' is a email", function(e)
  local v = ACK[e]
  KOR.assert(v ~= nil, "Object not found: " .. e)
  local fault = email_fault(email_text(v))
  KOR.assert(fault == nil, fault)
end)

Doc("Succeeds when every member of the table is an e-mail address.",
  "When I verify 'contacts' contains a list of emails")
IfWhen("verify '' contains a list of emails", function(l)
  local list = ACK[l]
  KOR.assert(list ~= nil, "Object not found: " .. l)
  KOR.assert(ltype(list) == "table", "Object is not a container: " .. l)
  -- Inside an If block a failed address only records its message, and the rest are checked.
  for _, k in ipairs(KOR.sorted_keys(list)) do
    local addr = email_text(list[k])
    local fault = email_fault(addr)
    KOR.check(fault == nil, tostring(fault) .. " on email: " .. addr)
  end
end)

return true
