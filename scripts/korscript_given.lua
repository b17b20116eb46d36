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

-- Why an input may be missing: no documents at all, a text that held no document, or a
-- document without members.
local function unread()
  if not KOR.input_given then return "\n  the call was given no DATA and no KEYS document" end
  local res = ""
  for _, what in ipairs(KOR.unread_documents or {}) do
    res = res .. "\n  the " .. what .. " text holds no " .. CONF.input.format.name .. " document"
  end
  for _, what in ipairs(KOR.empty_documents or {}) do
    res = res .. "\n  the " .. what .. " document is empty"
  end
  return res
end

local function pick(what, conv)
  local name = _index_to_string(what)
  local raw = input_value(name)
  if not raw then error("Cannot find '" .. name .. "' anywhere (null value?)" .. unread(), 2) end
  if raw == "" then error("Found empty string in '" .. name, 2) end
  TMP = guess_conversion(raw, conv or name)
  if KIN[name] ~= nil then mark_secret(TMP) end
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
  KOR.assert(section, "No section specified")
  local name = _index_to_string(what)
  local raw = member(KIN, section, name)
  if not raw then raw = member(IN, section, name) end
  if not raw then
    error("Cannot find '" .. name .. "' inside '" .. tostring(section) .. "' (null value?)"
      .. unread(), 2)
  end
  if raw == "" then
    error("Found empty string '" .. name .. "' inside '" .. tostring(section) .. "'", 2)
  end
  TMP = guess_conversion(raw, conv or name)
  if member(KIN, section, name) ~= nil then mark_secret(TMP) end
  TMP.name = name
  TMP.root = section
  TMP.schema = conv
  if DEBUG > 1 then KOR:ftrace("pickin found " .. name .. " in " .. tostring(section)) end
  return true
end

-- How the picked input is read, for messages: its encoding or its schema.
local function reading()
  if TMP.kortype == "schema" then
    return "the schema '" .. tostring(TMP.schema or TMP.name) .. "'"
  end
  if TMP.kortype == "element" then return tostring(TMP.encoding) end
  return tostring(TMP.encoding) .. "_" .. tostring(TMP.kortype)
end

-- A leaf that a decoder answered with false (hex and mnemonic decoders do so instead of
-- raising), or nil when every leaf decoded.
local function undecoded_leaf(v)
  if v == false then return true end
  if ltype(v) ~= "table" or getmetatable(v) then return nil end
  for _, x in next, v do
    if undecoded_leaf(x) then return true end
  end
  return nil
end

-- Converts the picked input. A decoding error, and a text the decoder could not read, fail
-- the statement with the object's name and encoding.
local function convert()
  local ok, res = pcall(operate_conversion, TMP)
  if not ok then
    local what = "\n  reading the input '" .. tostring(TMP.name) .. "' as " .. reading()
    error(tostring(res) .. what, 0)
  end
  if TMP.kortype ~= "schema" and undecoded_leaf(res) then
    error("The input '" .. tostring(TMP.name) .. "' is not valid " .. reading(), 0)
  end
  return res
end

local function ack(what)
  local name = _index_to_string(what)
  KOR.assert(ACK[name] == nil, "Destination already exists, cannot overwrite: " .. name)
  ACK[name] = convert()
  if secret_value(TMP) then mark_secret(ACK[name]) end
  if TMP.schema and TMP.schema ~= TMP.encoding then KOR.CODEC[name].schema = TMP.schema end
end

local function ack_table(key, member_name)
  KOR.assert(ltype(key) == "string", "KOR:table_add arg #1 is not a string")
  KOR.assert(ltype(member_name) == "string", "KOR:table_add arg #2 is not a string")
  if ACK[key] == nil then ACK[key] = {} end
  if ltype(ACK[key]) ~= "table" then
    error("Destination is not a dictionary, cannot add to: " .. key, 2)
  end
  ACK[key][member_name] = convert()
  if secret_value(TMP) then mark_secret(ACK[key][member_name]) end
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
end

-- The actual name of a "named by" object: the text held by the input under n.
local function named_by(n) return _index_to_string(input_value(n)) end

Doc("Succeeds only when the call carries neither DATA nor KEYS.", "Given nothing")
Given("nothing", function()
  KOR.assert(not KOR.input_given, "Undesired data passed as input")
end)

Doc("Sets the contract's own name, which the \"my\" statements use.", "Given I am 'Alice'")
Given("am ''", function(name) Iam(name) end)

Doc("Sets the own name from the input member named second, read in the encoding named first.",
  "Given my name is in a 'string' named 'username'")
Given("my name is in a '' named ''", function(s, n)
  pick(n, s)
  local value = convert()
  Iam(OCTET.to_string(value))
end)

Doc("Imports the input member of that name (KEYS first, then DATA), reading it as the schema or "
  .. "encoding of the same name.",
  "Given I have a 'keyring'", "the name")
Given("a ''", function(n)
  pick(n)
  ack(n)
  done()
end)

Doc("Imports the member of the input section named second, reading it as the schema or encoding "
  .. "named like the member.",
  "Given I have a 'keyring' in 'Alice'", "the name")
Given("a '' in ''", function(n, t)
  pickin(t, n)
  ack(n)
  done()
end)

Doc("Imports the input member named second, reading it as the schema or encoding named first "
  .. "(followed by array or dictionary for tables).",
  "Given I have a 'base64' named 'message'", "the name")
Given("a '' named ''", function(s, n)
  pick(n, s)
  ack(n)
  done()
end)

Doc("Imports the input member whose name the input member named second holds, read as the "
  .. "encoding named first.",
  "Given I have a 'base64' named by 'which'", "the held name")
Given("a '' named by ''", function(s, n)
  local r = named_by(n)
  pick(r, s)
  ack(r)
  done()
end)

Doc("Imports the member named second of the input section named third, read as the encoding named "
  .. "first.",
  "Given I have a 'base64' named 'message' in 'Alice'", "the name")
Given("a '' named '' in ''", function(s, n, t)
  pickin(t, n, s)
  ack(n)
  done()
end)

Doc("Imports the member of the section whose name the input member named second holds.",
  "Given I have a 'base64' named by 'which' in 'Alice'", "the held name")
Given("a '' named by '' in ''", function(s, n, t)
  local r = named_by(n)
  pickin(t, r, s)
  ack(r)
  done()
end)

Doc("Imports the member named first of the section named second into a dictionary named after the "
  .. "member, keyed by the section.",
  "Given I have a 'public key' from 'Alice'", "the first argument")
Given("a '' from ''", function(s, t)
  pickin(t, s, s)
  ack_table(s, t)
  done()
end)

Doc("Imports the member \"<type>_public_key\" of the section into the dictionary "
  .. "public_key_session, keyed by the section.",
  "Given I have a 'ecdh' public key from 'Alice'", "public_key_session")
Given("a '' public key from ''", function(s, t)
  local name = s .. "_public_key"
  pickin(t, name, name)
  ack_table("public_key_session", t)
end)

Doc("Imports the member of the input section of the own name (Given I am), read as the schema or "
  .. "encoding of the same name.",
  "Given I have my 'keyring'", "the name")
Given("my ''", function(n)
  KOR.assert(WHO, "No identity specified, use: Given I am ...")
  pickin(WHO, n)
  ack(n)
  done()
end)

Doc("Imports the member named second of the own section, read as the encoding named first.",
  "Given I have my 'base64' named 'message'", "the name")
Given("my '' named ''", function(s, n)
  pickin(WHO, n, s)
  ack(n)
  done()
end)

Doc("Imports the member of the own section whose name the input member named second holds.",
  "Given I have my 'base64' named by 'which'", "the held name")
Given("my '' named by ''", function(s, n)
  local r = named_by(n)
  pickin(WHO, r, s)
  ack(r)
  done()
end)

Doc("Checks that the input member reads as the schema or encoding of its name, without storing "
  .. "it.",
  "Given the 'signature' is valid")
Given("a '' is valid", function(n)
  pick(n)
  done()
end)

Doc("Checks that the member of the own section reads as the schema or encoding of its name, "
  .. "without storing it.",
  "Given my 'signature' is valid")
Given("my '' is valid", function(n)
  pickin(WHO, n)
  done()
end)
