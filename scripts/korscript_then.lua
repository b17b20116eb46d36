-- Then statements: copy objects of ACK into OUT, encoded into text on the way, by default in
-- the encoding each object came with; OUT is printed as JSON when the contract ends.

local ltype = luatype or type

local function refuse(object, enc, why)
  error("Cannot print '" .. tostring(object) .. "' as '" .. tostring(enc) .. "': " .. why, 0)
end

-- Every text of a printed value must be UTF-8, or the output would not be JSON.
local function check_texts(printed, object, enc)
  if ltype(printed) == "table" then
    for _, v in next, printed do check_texts(v, object, enc) end
  elseif ltype(printed) == "string" and not KOR.valid_utf8(printed) then
    refuse(object, enc, "its bytes are not UTF-8 text; print it as 'hex' or 'base64'")
  end
end

-- An encoder that refuses what it cannot write instead of printing false or leaving the
-- object out (a text as a number, bytes that are no mnemonic). No bytes are the empty text
-- in every text encoding (the encoders answer them with nothing).
local function strict(fun, object, enc)
  return function(v)
    local r = fun(v)
    if r == nil and type(v) == "korvid.octet" and #v == 0 and enc ~= "number"
      and enc ~= "mnemonic" then
      return ""
    end
    if r == nil or (r == false and v ~= false) then
      refuse(object, enc, "its value cannot be written as " .. tostring(enc))
    end
    return r
  end
end

-- Encodes a value with the named output encoding. An object imported through a complex
-- schema under another name still reaches that schema's export through its CODEC record.
local function then_outcast(value, name, object)
  if not value then error("Then outcast called on empty variable", 2) end
  object = object or name
  local codec = KOR.CODEC[name]
  local complex = codec and codec.kortype == "schema" and codec.encoding == "complex"
  local fun = guess_outcast(complex and codec.schema or name)
  local printed
  if complex and ltype(value) == "table" then
    -- A schema that holds an array (the unspent lists) says so with its field "list".
    local schema = KOR.schemas[codec.schema or name]
    if not (ltype(schema) == "table" and schema.list) then
      for k in next, value do
        if ltype(k) ~= "string" then
          error("Complex schema value is not a dictionary: " .. name, 2)
        end
      end
    end
    printed = fun(value)
  elseif ltype(value) == "table" then
    local each = strict(fun, object, name)
    printed = deepmap(function(v) return each(v) end, value)
  else
    printed = strict(fun, object, name)(value)
  end
  check_texts(printed, object, name)
  return printed
end

-- The encoding a statement names after "as": an output encoding or a schema. The short
-- names of the input encodings mean the same encodings here.
local short_names = {
  u64 = "url64", b64 = "base64", b58 = "base58", str = "string", num = "number",
}

local function named_encoding(enc, object)
  enc = short_names[enc] or enc
  if is_output_encoding(enc) or KOR.schemas[(uscore(enc))] then return enc end
  refuse(object, enc, "that is neither an encoding nor a schema"
    .. "\n  the encodings are " .. table.concat(output_encoding_names(), ", "))
end

-- Prints an object in the encoding the statement names.
local function outcast_as(value, enc, object)
  return then_outcast(value, named_encoding(enc, object), object)
end

local function is_array(t)
  for k in next, t do
    if ltype(k) ~= "number" then return false end
  end
  return true
end

-- Puts a value into OUT[d]: replaces it when ACK has no object d, otherwise appends to an
-- array, sets key k of a dictionary, or turns a single value into an array.
local function then_insert(d, value, k)
  if ACK[d] == nil then
    OUT[d] = value
    return
  end
  local cur = OUT[d]
  if ltype(cur) == "table" then
    if is_array(cur) then
      cur[#cur + 1] = value
    else
      KOR.assert(k, "Then statement targets dictionary with empty key: " .. d)
      cur[k] = value
    end
  elseif cur == nil then
    OUT[d] = { value }
  else
    OUT[d] = { cur, value }
  end
end

local function my_out()
  Iam()
  if OUT[WHO] == nil then OUT[WHO] = {} end
  return OUT[WHO]
end

-- Single objects -------------------------------------------------------------------------

Doc("Prints the object in the encoding it came with (or the output encoding).",
  "Then print the 'signature'")
Then("print ''", function(k) OUT[k] = then_outcast(have(k), check_codec(k), k) end)

Doc("Prints the object in the named encoding (hex, base64, url64, base58, string, number, ...).",
  "Then print the 'hash' as 'hex'")
Then("print '' as ''", function(k, s) OUT[k] = outcast_as(have(k), s, k) end)

Doc("Prints the member of the table, under the member's name, in the table's encoding.",
  "Then print the 'owner' from 'record'")
Then("print '' from ''", function(k, f)
  OUT[k] = then_outcast(have({ f, k }), check_codec(f), k)
end)

Doc("Prints the member of the table in the named encoding.",
  "Then print the 'owner' from 'record' as 'string'")
Then("print '' from '' as ''", function(k, f, s) OUT[k] = outcast_as(have({ f, k }), s, k) end)

Doc("Prints the object in the named encoding inside the output member named last.",
  "Then print the 'hash' as 'hex' in 'result'")
Then("print '' as '' in ''", function(k, s, d) then_insert(d, outcast_as(have(k), s, k), k) end)

Doc("Prints the member of the table in the named encoding inside the output member named last.",
  "Then print the 'owner' from 'record' as 'string' in 'result'")
Then("print '' from '' as '' in ''", function(k, f, s, d)
  then_insert(d, outcast_as(have({ f, k }), s, k), k)
end)

Doc("Prints the object whose name the first object holds.", "Then print object named by 'which'")
Then("print object named by ''", function(k)
  local held = have(k)
  local t = type(held)
  local m
  if t == "string" then
    m = held
  elseif iskor(t) then
    m = held:octet():string()
  else
    error("Invalid type to name an object: " .. t, 2)
  end
  OUT[m] = then_outcast(have(m), check_codec(m), m)
end)

Doc("Appends the text as written to the output array \"output\".", "Then print string 'done'")
Then("print string ''", function(t)
  if OUT.output == nil then OUT.output = {} end
  if ltype(OUT.output) ~= "table" then error("Output member 'output' is not an array", 2) end
  table.insert(OUT.output, t)
end)

-- My objects -----------------------------------------------------------------------------

Doc("Prints the object inside the output member of the own name (Given I am).",
  "Then print my 'signature'")
Then("print my ''", function(k)
  local out = my_out()
  if out then out[k] = then_outcast(have(k), check_codec(k), k) end
end)

Doc("Prints the object in the named encoding inside the output member of the own name.",
  "Then print my 'hash' as 'hex'")
Then("print my '' as ''", function(k, s)
  local out = my_out()
  if out then out[k] = outcast_as(have(k), s, k) end
end)

Doc("Prints the member of the table inside the output member of the own name.",
  "Then print my 'owner' from 'record'")
Then("print my '' from ''", function(k, f)
  local out = my_out()
  if out then out[k] = then_outcast(have({ f, k }), check_codec(f), k) end
end)

Doc("Prints the member of the table in the named encoding inside the output member of the own "
  .. "name.",
  "Then print my 'owner' from 'record' as 'string'")
Then("print my '' from '' as ''", function(k, f, s)
  local out = my_out()
  if out then out[k] = outcast_as(have({ f, k }), s, k) end
end)

-- Whole memory ---------------------------------------------------------------------------

-- Encodes every member of a table into dest; enc is the encoding name, or nil to use
-- the CODEC of each member's own name, or of the container when one is given.
local function print_all(dest, src, enc, container)
  if ltype(src) ~= "table" then error("Cannot print data from an object that is not a table", 3) end
  for _, k in ipairs(KOR.sorted_keys(src)) do
    if enc then
      dest[k] = outcast_as(src[k], enc, k)
    else
      dest[k] = then_outcast(src[k], check_codec(container or k), k)
    end
  end
end

Doc("Prints every heap object in its own encoding.", "Then print data")
Then("print data", function() print_all(OUT, ACK) end)

Doc("Prints every heap object in the named encoding.", "Then print data as 'hex'")
Then("print data as ''", function(e) print_all(OUT, ACK, e) end)

Doc("Prints every member of the table at the top of the output.", "Then print data from 'record'")
Then("print data from ''", function(f) print_all(OUT, have(f), nil, f) end)

Doc("Prints every member of the table in the named encoding.",
  "Then print data from 'record' as 'hex'")
Then("print data from '' as ''", function(f, e) print_all(OUT, have(f), e) end)

Doc("Prints every heap object inside the output member of the own name.", "Then print my data")
Then("print my data", function()
  Iam()
  OUT[WHO] = {}
  print_all(OUT[WHO], ACK)
end)

Doc("Prints every heap object in the named encoding inside the output member of the own name.",
  "Then print my data as 'hex'")
Then("print my data as ''", function(e)
  Iam()
  OUT[WHO] = {}
  print_all(OUT[WHO], ACK, e)
end)

Doc("Prints every member of the table inside the output member of the own name.",
  "Then print my data from 'record'")
Then("print my data from ''", function(f)
  Iam()
  local src = have(f)
  OUT[WHO] = {}
  print_all(OUT[WHO], src)
end)

Doc("Prints every member of the table in the named encoding inside the output member of the own "
  .. "name.",
  "Then print my data from 'record' as 'hex'")
Then("print my data from '' as ''", function(f, e)
  Iam()
  local src = have(f)
  OUT[WHO] = {}
  print_all(OUT[WHO], src, e)
end)

-- Key ring -------------------------------------------------------------------------------

local function exported_keys() return KOR.schemas.keys.export(ACK.keys) end

Doc("Prints the whole key ring under \"keys\".", "Then print the keys")
Then("print keys", function() OUT.keys = exported_keys() end)

Doc("Prints the key of one type (ecdh, credential, bitcoin, ...) from the key ring under \"keys\".",
  "Then print the keys for 'ecdh'")
Then("print keys for ''", function(k)
  local keys = exported_keys()
  if OUT.keys == nil then OUT.keys = {} end
  OUT.keys[k] = keys[k]
end)

Doc("Prints the key ring inside the output member of the own name.", "Then print my keys")
Then("print my keys", function()
  Iam()
  OUT[WHO] = { keys = exported_keys() }
end)

Doc("Prints the key of one type inside the output member of the own name.",
  "Then print my keys for 'ecdh'")
Then("print my keys for ''", function(k)
  local out = my_out()
  local keys = exported_keys()
  if out.keys == nil then out.keys = {} end
  out.keys[k] = keys[k]
end)

Doc("Prints nothing.", "Then nothing")
Then("nothing", function() end)
