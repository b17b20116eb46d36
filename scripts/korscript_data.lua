-- The contract data model: input encodings and schemas for import, output encoders for
-- export, and the CODEC records that remember how every heap object is encoded.

local ltype = luatype or type

-- Input encodings: accepted name -> canonical name; canonical name -> OCTET decoder and
-- validator, looked up when used so that the class table is read at call time.
local input_names = {
  u64 = "url64",
  url64 = "url64",
  b64 = "base64",
  base64 = "base64",
  b58 = "base58",
  base58 = "base58",
  hex = "hex",
  bin = "binary",
  binary = "binary",
  str = "string",
  string = "string",
  mnemonic = "mnemonic",
  num = "number",
  number = "number",
}

-- OCTET functions are named here and taken from the class when a record is made, so a
-- decoder's argument errors carry the class function's own name.
local input_codecs = {
  url64 = { "from_url64", "is_url64" },
  base64 = { "from_base64", "is_base64" },
  base58 = { "from_base58", "is_base58" },
  hex = { "from_hex", "is_hex" },
  binary = { "from_bin", "is_bin" },
  string = { "from_string" },
  mnemonic = { "from_mnemonic" },
}

-- Whether a script number holds n as it was written: numerals beyond the 32-bit integers
-- read as floats that are no longer that number, and -2^31 as a float is where those below
-- it land, so only the integer is that number for sure.
local function fits_script_number(n)
  return n <= math.maxinteger and n >= math.mininteger
    and not (n == math.mininteger and math.type(n) == "float")
end

local function check_number(v)
  local n = tonumber(v)
  if not n then error("Invalid encoding, not a number: " .. type(v), 2) end
  if not fits_script_number(n) then error("Overflow of number object over 32bit signed size", 2) end
end

-- The bit decoder drops the digits left over after the last whole byte; an input is refused
-- instead, so that no digit it holds is lost.
local function check_binary(v)
  OCTET.is_bin(v)
  if ltype(v) ~= "string" or v:find("[^01%s]") then return end -- the decoder refuses those
  local digits = #v:gsub("%s", "")
  if digits % 8 ~= 0 then
    error("Invalid encoding, binary digits are not whole bytes: " .. digits .. " digits", 2)
  end
end

local function codec_functions(canonical)
  if canonical == "number" then return tonumber, check_number end
  if canonical == "binary" then return OCTET.from_bin, check_binary end
  local names = input_codecs[canonical]
  return OCTET[names[1]], names[2] and OCTET[names[2]]
end

function input_encoding(what)
  if ltype(what) ~= "string" then
    error("Call to input_encoding argument is not a string: " .. type(what), 2)
  end
  local canonical = input_names[what]
  if not canonical then error("Input encoding not found: " .. what, 2) end
  local decoder, check = codec_functions(canonical)
  return {
    fun = function(data)
      local t = ltype(data)
      if t == "number" or t == "boolean" then return data end
      return decoder(data)
    end,
    encoding = canonical,
    check = check,
  }
end

-- The collection test: "w_array" or "w_dictionary" give w and the kind.
local function collection(definition)
  local words = {}
  for w in definition:gmatch("[^_]+") do words[#words + 1] = w end
  local kind = words[#words]
  if kind ~= "array" and kind ~= "dictionary" then return nil end
  if #words < 2 then error("Cannot take object: collection without element type: " .. definition, 3) end
  table.remove(words)
  return table.concat(words, "_"), kind
end

function guess_conversion(obj, definition)
  local objtype = type(obj)
  if not definition then error("Cannot take undefined object, found a " .. objtype, 2) end
  if ltype(definition) ~= "string" then
    error("Cannot take object: definition is not a text but a " .. type(definition), 2)
  end
  local schema = KOR.schemas[definition]
  if schema then
    return {
      fun = schema,
      kortype = "schema",
      luatype = objtype,
      raw = obj,
      encoding = ltype(schema) == "table" and "complex" or CONF.output.encoding.name,
    }
  end
  local function not_a_table()
    error("Cannot take object: expected '" .. definition .. "' but found '" .. objtype ..
      "' (not a table)", 3)
  end
  if objtype == "string" then
    if collection(definition) then not_a_table() end
    local res = input_encoding(definition)
    res.luatype = "string"
    res.kortype = "element"
    res.raw = obj
    return res
  elseif objtype == "table" then
    local w, kind = collection(definition)
    if not w then
      error("Cannot take object: expected '" .. definition .. "' but found '" .. objtype ..
        "' (not a dictionary or array)", 2)
    end
    if KOR.schemas[w] then
      return {
        fun = KOR.schemas[w],
        kortype = "schema",
        schema = w,
        luatype = "table",
        raw = obj,
        encoding = kind,
      }
    end
    local res = input_encoding(w)
    res.luatype = "table"
    res.kortype = kind
    res.raw = obj
    return res
  elseif objtype == "number" then
    if collection(definition) then not_a_table() end
    if definition ~= "number" then
      error("Cannot take object: expected '" .. definition .. "' but found '" .. objtype .. "'", 2)
    end
    if not fits_script_number(obj) then
      error("Overflow of number object over 32bit signed size", 2)
    end
    local res = input_encoding("number")
    res.luatype = "number"
    res.kortype = "element"
    res.raw = obj
    return res
  end
  error("Cannot take object: invalid conversion for type " .. objtype .. ": " .. definition, 2)
end

-- Calls f on every leaf of a nested table, ignoring the results.
local function each_leaf(f, t)
  for _, v in next, t do
    if ltype(v) == "table" then each_leaf(f, v) else f(v) end
  end
end

function operate_conversion(guessed)
  if not guessed.fun then error("No conversion operation guessed", 2) end
  KOR.CODEC[guessed.name] = {
    name = guessed.name,
    encoding = guessed.encoding,
    kortype = guessed.kortype,
    luatype = guessed.luatype,
    root = guessed.root,
  }
  local fun, raw = guessed.fun, guessed.raw
  if guessed.kortype == "schema" then
    local enc = guessed.encoding
    if enc == "array" or enc == "dictionary" then
      if ltype(fun) ~= "function" then
        error("Schema of a collection is not a function: " .. tostring(guessed.schema), 2)
      end
      if ltype(raw) ~= "table" then error("Collection is not a table: " .. tostring(guessed.name), 2) end
      local res = {}
      if enc == "array" then
        for _, k in ipairs(KOR.sorted_keys(raw)) do res[#res + 1] = fun(raw[k]) end
      else
        -- Each entry holds its value under the schema's name; a Given statement may have
        -- replaced the record's schema by the whole declared type.
        local sname = tostring(guessed.schema):gsub("_dictionary$", "")
        for _, k in ipairs(KOR.sorted_keys(raw)) do
          local entry = raw[k]
          if ltype(entry) ~= "table" then
            error("Dictionary entry is not a table: " .. tostring(k), 2)
          end
          res[k] = fun(entry[sname])
        end
      end
      return res
    elseif enc == "complex" then
      if ltype(fun.import) ~= "function" then
        error("Schema import is not a function: " .. tostring(guessed.name), 2)
      end
      return fun.import(raw)
    end
    return fun(raw)
  end
  if ltype(raw) == "table" then
    if guessed.check then each_leaf(guessed.check, raw) end
    return deepmap(function(v) return fun(v) end, raw)
  end
  if guessed.check then guessed.check(raw) end
  return fun(raw)
end

-- Output encoders: name -> OCTET encoder.
local outcast_names = {
  string = "to_string",
  hex = "to_hex",
  base64 = "to_base64",
  url64 = "to_url64",
  base58 = "to_base58",
  binary = "to_bin",
  bin = "to_bin",
  mnemonic = "to_mnemonic",
}

-- A number, or the number a byte string's text writes; nil for anything else.
local function number_of(v)
  local n
  if type(v) == "korvid.octet" then
    local text = v:string() -- nothing for no bytes
    n = text and tonumber(text)
  else
    n = tonumber(v)
  end
  if n and fits_script_number(n) then return n end
end

local function wrap_encoder(enc)
  return function(v)
    local lt = ltype(v)
    if lt == "number" or lt == "boolean" then return v end
    local t = type(v)
    if t ~= "korvid.octet" and iskor(t) then v = v:octet() end
    return enc(v)
  end
end

-- The names "print ... as" takes besides schema names.
local other_outcasts = { number = true, boolean = true }

function is_output_encoding(name)
  return outcast_names[name] ~= nil or other_outcasts[name] ~= nil
end

function output_encoding_names()
  return { "string", "hex", "base64", "url64", "base58", "binary", "mnemonic", "number", "boolean" }
end

function guess_outcast(cast)
  if cast == nil then error("guess_outcast called with nil argument", 2) end
  if ltype(cast) ~= "string" then
    error("guess_outcast called with wrong argument: " .. type(cast), 2)
  end
  local octet_name = outcast_names[cast]
  if octet_name then
    return wrap_encoder(function(v) return OCTET[octet_name](v) end)
  end
  if cast == "number" then return wrap_encoder(number_of) end
  if cast == "boolean" then return function(v) return v end end
  local schema = KOR.schemas[(uscore(cast))]
  if ltype(schema) == "table" then
    KOR.assert(ltype(schema.export) == "function", "Guess outcast cannot find schema export")
    return schema.export
  end
  return CONF.output.encoding.fun
end

function get_format(what)
  if what == "json" or what == "JSON" then return { fun = JSON.auto, name = "json" } end
  if what == "cbor" or what == "CBOR" then
    local fun = ltype(CBOR) == "table" and CBOR.auto or function() error("CBOR codec not loaded", 2) end
    return { fun = fun, name = "cbor" }
  end
  error("Conversion format not supported: " .. tostring(what), 2)
end

function check_codec(name)
  if not KOR.CODEC then return CONF.output.encoding.name end
  local rec = KOR.CODEC[name]
  if not rec then
    xxx("Object has no CODEC registration: " .. tostring(name))
    return CONF.output.encoding.name
  end
  if rec.kortype == "schema" and rec.encoding == "complex" then
    local s = rec.schema or rec.name
    local schema = KOR.schemas[s]
    KOR.assert(schema, "Complex export for schema not found: " .. tostring(name))
    KOR.assert(ltype(schema) == "table" and ltype(schema.export) == "function",
      "Complex export for schema is not a function: " .. tostring(name))
    return name
  end
  if rec.kortype == "schema" then return CONF.output.encoding.name end
  return rec.encoding or CONF.output.encoding.name
end

-- The data model as the runtime's encoders see it (korvid_contract): the kind of a heap
-- object's codec, the encoder of a heap object and that of an encoding name.
local contract = require_once("korvid_contract")

local function codec_record(name)
  local codecs = ltype(KOR) == "table" and KOR.CODEC
  local rec = ltype(codecs) == "table" and codecs[name]
  return ltype(rec) == "table" and rec or nil
end

function contract.kortype(name)
  if ltype(ACK) ~= "table" or ltype(ACK[name]) ~= "table" then return nil end
  local rec = codec_record(name)
  return rec and rec.kortype
end

function contract.encoder(name)
  if ltype(guess_outcast) ~= "function" then return nil end
  return guess_outcast(name)
end

-- A complex schema's export takes the whole value, every other encoder each leaf.
function contract.outcast(name)
  if ltype(check_codec) ~= "function" then return nil, false end
  local fun = contract.encoder(check_codec(name))
  local rec = codec_record(name)
  return fun, rec ~= nil and rec.kortype == "schema" and rec.encoding == "complex"
end

local function kortype_of_table(t, name)
  local strings, numbers = true, true
  for k in next, t do
    if ltype(k) ~= "string" then strings = false end
    if ltype(k) ~= "number" then numbers = false end
  end
  if strings then return "dictionary" end
  if numbers then return "array" end
  error("Unknown kortype for lua table: " .. tostring(name), 3)
end

function new_codec(cname, parameters, clone)
  if cname == nil then error("Missing name in new codec", 2) end
  local name = cname
  if ltype(cname) == "string" then name = uscore(cname) end
  if ACK[name] == nil then
    error("Cannot create codec, object not found: " .. tostring(name), 2)
  end
  if KOR.CODEC[name] then error("Cannot overwrite KOR.CODEC." .. tostring(name), 2) end
  local rec
  if clone ~= nil then
    local source = KOR.CODEC[clone]
    if not source then error("Clone not found in KOR.CODEC." .. tostring(clone), 2) end
    rec = deepcopy(source)
    rec.name = name
  else
    rec = { name = name }
  end
  if ltype(parameters) == "table" then
    for k, v in next, parameters do rec[k] = v end
  end
  local value = ACK[name]
  if not rec.luatype then rec.luatype = ltype(value) end
  if not rec.kortype then
    if ltype(value) == "table" then
      rec.kortype = kortype_of_table(value, name)
    else
      rec.kortype = "element"
    end
  end
  KOR.CODEC[name] = rec
  return rec
end

-- The codec of an object a statement makes: false for none, and a like that has no record
-- of its own (a table that was never typed) leaves the record to parameters and the value.
local function codec_for(name, parameters, like)
  if parameters == false then return nil end
  if like ~= nil and not KOR.CODEC[like] then like = nil end
  return new_codec(name, parameters, like)
end

local function heap_name(name)
  return ltype(name) == "string" and uscore(name) or name
end

-- How a statement makes an object: the name must be free ("Cannot overwrite existing
-- object: NAME"); the value goes under the underscored name and gets its codec as
-- new_codec makes it, from the record of like when that object has one. Parameters false
-- give it none: it prints in the configured output encoding. Returns the record.
function create(name, value, parameters, like)
  empty(name)
  return store(name, value, parameters, like)
end

-- create without the check, for results a statement keeps under a fixed name: the value
-- replaces an object without a codec record, and new_codec refuses one that has one
-- ("Cannot overwrite KOR.CODEC.NAME").
function store(name, value, parameters, like)
  local key = heap_name(name)
  ACK[key] = value
  return codec_for(key, parameters, like)
end

-- A value that takes the place of any object of the name, and of its codec record: the old
-- record would print the new value in its encoding, which is not the value's.
function replace(name, value)
  local key = heap_name(name)
  ACK[key] = value
  KOR.CODEC[key] = nil
end

function KOR.get(obj, key, conversion, encoding)
  if ltype(key) ~= "string" then error("KOR.get key is not a string", 2) end
  if conversion ~= nil and ltype(conversion) ~= "function" then
    error("KOR.get invalid conversion function", 2)
  end
  if encoding ~= nil and ltype(encoding) ~= "function" then
    error("KOR.get invalid encoding function", 2)
  end
  local decode = encoding or CONF.input.encoding.fun
  local val
  if obj == nil then
    val = KIN[key]
    if val == nil then val = IN[key] end
  elseif key == "." then
    val = obj
  elseif ltype(obj) == "table" then
    val = obj[key]
  end
  if val == nil then error("Key not found in object conversion: " .. key, 2) end
  local t = type(val)
  local res
  if iskor(t) then
    if conversion then res = conversion(val) else res = val end
  elseif t == "string" then
    res = decode(val)
    if conversion then res = conversion(res) end
  elseif t == "number" then
    res = val
  elseif t == "table" then
    res = deepmap(function(v) return decode(v) end, val)
    if conversion then res = deepmap(function(v) return conversion(v) end, res) end
  end
  KOR.assert(KOR.OK and res, "KOR.get on invalid key: " .. key .. " (" .. t .. ")")
  return res
end

-- Leaves of length 0 go first, at every depth; then empty tables, walking down only into
-- the tables that are left.
local function prune_leaves(t)
  local res = {}
  for k, v in next, t do
    if ltype(v) == "table" then
      res[k] = prune_leaves(v)
    elseif #v > 0 then
      res[k] = v
    end
  end
  return setmetatable(res, getmetatable(t))
end

local function prune_tables(t)
  for _, k in ipairs(KOR.sorted_keys(t)) do
    local v = t[k]
    if ltype(v) == "table" then
      if next(v) == nil then t[k] = nil else prune_tables(v) end
    end
  end
  return t
end

function prune(tab)
  KOR.assert(ltype(tab) == "table", "Cannot prune: not a table")
  return prune_tables(prune_leaves(tab))
end

-- The configuration of a run before the contract's rule lines change it.
function KOR.default_conf()
  local conf = {
    input = {
      encoding = input_encoding("base64"),
      format = { fun = JSON.auto, name = "json" },
      tagged = false,
    },
    output = {
      encoding = { fun = guess_outcast("base64"), name = "base64" },
      format = { fun = JSON.auto, name = "json" },
      versioning = false,
    },
    debug = { encoding = { fun = guess_outcast("hex"), name = "hex" } },
    parser = { strict_match = true },
    heap = { check_collision = true },
    hash = "sha256",
  }
  -- MAKETARGET is "android-arm" in every build, so only the verbosity sets the guard; the
  -- test of the debug target is kept as it was written.
  conf.heapguard = (DEBUG or 0) > 1 or MAKETARGET == "linux-debug"
  return conf
end
