-- Given statements: find a value in the input documents (KEYS first, then DATA), convert it
-- through the data model and store it in ACK under its name.

local ltype = luatype or type

-- Turns a value into a heap name: texts as they are, native values by their bytes.
local function _index_to_string(what)
  local t = type(what)
  if t == "string" then return what end
  if iskor(t) then return what:octet():string() end
  error("Invalid type to index variable in heap: " .. t, 3)
end

-- The top-level input value under a name, KEYS first.
local function input_value(name)
  local raw = KIN[name]
  if not raw then raw = IN[name] end
  return raw
end

local function pick(what, conv)
  local name = _index_to_string(what)
  local raw = input_value(name)
  if not raw then error("Cannot find '" .. name .. "' anywhere (null value?)", 2) end
  if raw == "" then error("Found empty string in '" .. name, 2) end
  TMP = guess_conversion(raw, conv or name)
  TMP.name = name
  TMP.schema = conv
  if DEBUG > 1 then KOR:ftrace("pick found " .. name .. "(" .. TMP.kortype .. ")") end
  return true
end

-- Only tables are looked into: a text or number under the section name holds no members.
local function member(doc, section, name)
  local sec = doc[section]
  if ltype(sec) ~= "table" then return nil end
  return sec[name]
end

local function pickin(section, what, conv)
  if not KOR.assert(section, "No section specified") then return false end
  local name = _index_to_string(what)
  local raw = member(KIN, section, name)
  if not raw then raw = member(IN, section, name) end
  if not raw then
    error("Cannot find '" .. name .. "' inside '" .. tostring(section) .. "' (null value?)", 2)
  end
  if raw == "" then
    error("Found empty string '" .. name .. "' inside '" .. tostring(section) .. "'", 2)
  end
  TMP = guess_conversion(raw, conv or name)
  TMP.name = name
  TMP.root = section
  TMP.schema = conv
  if DEBUG > 1 then KOR:ftrace("pickin found " .. name .. " in " .. tostring(section)) end
  return true
end

local function ack(what)
  local name = _index_to_string(what)
  if not KOR.assert(ACK[name] == nil, "Destination already exists, cannot overwrite: " .. name) then
    return
  end
  ACK[name] = operate_conversion(TMP)
  if TMP.schema and TMP.schema ~= TMP.encoding then KOR.CODEC[name].schema = TMP.schema end
end

local function ack_table(key, member_name)
  if not KOR.assert(ltype(key) == "string", "KOR:table_add arg #1 is not a string") then return end
  if not KOR.assert(ltype(member_name) == "string", "KOR:table_add arg #2 is not a string") then
    return
  end
  if ACK[key] == nil then ACK[key] = {} end
  if ltype(ACK[key]) ~= "table" then
    error("Destination is not a dictionary, cannot add to: " .. key, 2)
  end
  ACK[key][member_name] = operate_conversion(TMP)
  local rec = {
    name = TMP.name,
    luatype = "table",
    kortype = "dictionary",
    encoding = TMP.encoding,
    root = TMP.root,
  }
  if TMP.schema and TMP.schema ~= TMP.encoding then rec.schema = TMP.schema end
  KOR.CODEC[key] = rec
end

local function done()
  TMP = {}
  collectgarbage("collect")
end

-- The actual name of a "named by" object: the text held by the input under n.
local function named_by(n) return _index_to_string(input_value(n)) end

Given("nothing", function()
  KOR.assert(not KOR.input_given, "Undesired data passed as input")
end)

Given("am ''", function(name) Iam(name) end)

Given("my name is in a '' named ''", function(s, n)
  pick(n, s)
  local value = operate_conversion(TMP)
  Iam(OCTET.to_string(value))
end)

Given("a ''", function(n)
  pick(n)
  ack(n)
  done()
end)

Given("a '' in ''", function(n, t)
  pickin(t, n)
  ack(n)
  done()
end)

Given("a '' named ''", function(s, n)
  pick(n, s)
  ack(n)
  done()
end)

Given("a '' named by ''", function(s, n)
  local r = named_by(n)
  pick(r, s)
  ack(r)
  done()
end)

Given("a '' named '' in ''", function(s, n, t)
  pickin(t, n, s)
  ack(n)
  done()
end)

Given("a '' named by '' in ''", function(s, n, t)
  local r = named_by(n)
  pickin(t, r, s)
  ack(r)
  done()
end)

Given("a '' from ''", function(s, t)
  pickin(t, s, s)
  ack_table(s, t)
  done()
end)

Given("a '' public key from ''", function(s, t)
  local name = s .. "_public_key"
  pickin(t, name, name)
  ack_table("public_key_session", t)
end)

Given("my ''", function(n)
  if not KOR.assert(WHO, "No identity specified, use: Given I am ...") then return end
  pickin(WHO, n)
  ack(n)
  done()
end)

Given("my '' named ''", function(s, n)
  pickin(WHO, n, s)
  ack(n)
  done()
end)

Given("my '' named by ''", function(s, n)
  local r = named_by(n)
  pickin(WHO, r, s)
  ack(r)
  done()
end)

Given("a '' is valid", function(n)
  pick(n)
  done()
end)

Given("my '' is valid", function(n)
  pickin(WHO, n)
  done()
end)
