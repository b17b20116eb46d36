-- The contract engine: statement registers, the line parser with its section state machine,
-- the runner over the heap tables IN, KIN, TMP, ACK, OUT, and the helpers every statement uses.
-- The chunk receives the index of the core statements (which module registers a pattern or
-- a schema), or nothing: then every core statement module loads with the engine.
local statement_module, schema_module = ...

local KOR = {
  given_steps = {},
  when_steps = {},
  if_steps = {},
  then_steps = {},
  endif_steps = { endif = function() end },
  schemas = {},
  branch = false,
  branch_valid = false,
  id = 0,
  AST = {},
  traceback = {},
  eval_cache = {},
  checks = { version = false },
  OK = true,
  CODEC = {},
  input_given = false,
  unread_documents = {}, -- the input documents whose text held no document
  empty_documents = {}, -- the input documents that hold no member ({} or [])
}

local ltype = luatype or type

local function text_trim(s)
  if trim then return trim(s) end
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Replaces the first plain occurrence of a text, at most once.
local function replace_first(s, from, to)
  local i, j = s:find(from, 1, true)
  if not i then return s end
  return s:sub(1, i - 1) .. to .. s:sub(j + 1)
end

-- Removes a plain prefix when the text starts with it.
local function cut_prefix(s, prefix)
  if s:sub(1, #prefix) == prefix then return s:sub(#prefix + 1) end
  return s
end

local function blank_to_underscore(s)
  if uscore then return (uscore(s)) end
  return (s:gsub(" ", "_"))
end

local sorted_keys = require_once("korvid_common").sorted_keys
KOR.sorted_keys = sorted_keys

local function write_traceback()
  for _, line in ipairs(KOR.traceback) do warn(line) end
end

-- Tracing ------------------------------------------------------------------------------

function KOR:trace(src)
  local s = text_trim(tostring(src))
  if s:sub(1, 1) ~= "[" then s = " .  " .. s end
  table.insert(KOR.traceback, s)
end

function KOR:ftrace(src) table.insert(KOR.traceback, " D  KOR:" .. text_trim(tostring(src))) end

function KOR:wtrace(src) table.insert(KOR.traceback, " W  KOR:" .. text_trim(tostring(src))) end

-- What a failed check raises inside an If block: the runner catches it and goes on with the
-- block made false. It is a table, so no message text can be mistaken for it.
local SKIP = setmetatable({}, { __tostring = function() return "check failed in an If block" end })
KOR.running = false -- whether a statement of the contract is running

-- The failure itself: inside an If block it is traced and makes the block false; elsewhere
-- it stops the contract with the message, placed at the caller of the check's caller.
local function check_failed(message, in_block)
  KOR.branch_valid = false
  if in_block then
    KOR:trace(message)
    if xxx then xxx(message) end
    return
  end
  KOR.OK = false
  exitcode(1)
  error(message, 4)
end

-- The one way a statement's check fails: it returns true when the condition holds and
-- otherwise never returns. In a statement of an If block the rest of the statement is
-- skipped and the block becomes false; anywhere else the contract fails with the message.
function KOR.assert(condition, message)
  if condition then return true end
  check_failed(message, KOR.branch and KOR.running)
  error(SKIP, 0)
end

-- A check that answers instead, for predicates (the crypto modules' verify functions) and
-- for statements that report every failed item: inside an If block it returns false after
-- tracing the message; anywhere else it fails as KOR.assert does.
function KOR.check(condition, message)
  if condition then return true end
  check_failed(message, KOR.branch)
  return false
end

-- What the runtime's helpers learn of the contract (korvid_contract): their failed checks
-- fail as the statements' own do, and the heap their dumps show is the contract's.
local contract = require_once("korvid_contract")
contract.assert = KOR.assert
contract.check = KOR.check
function contract.heap() return IN, KIN, ACK, OUT end

-- Registration ---------------------------------------------------------------------------

-- Every registered statement is described for the reference (`korvid --statements`): the
-- module that registered it, and what the Doc line written right before it says. Modules
-- without Doc lines still load; their statements are only undescribed.
KOR.docs = { given = {}, when = {}, ["if"] = {}, ["then"] = {} }
KOR.loading = nil -- the module load_scenario is running, if any
local pending_doc
local registered = 0

-- Describes the next registered statement: one line of meaning, one example line as a
-- contract would write it, and optionally the objects the statement writes.
function Doc(meaning, example, writes)
  pending_doc = { meaning = meaning, example = example, writes = writes }
end

local function describe(regname, pattern, doc)
  registered = registered + 1
  local entry = doc or {}
  entry.module = KOR.loading
  entry.order = registered
  KOR.docs[regname][pattern] = entry
end

local function take_doc()
  local doc = pending_doc
  pending_doc = nil
  return doc
end

local function register(regname, pattern, handler, message)
  local steps = KOR[regname .. "_steps"]
  if steps[pattern] then error(message .. pattern, 3) end
  steps[pattern] = handler
  describe(regname, pattern, take_doc())
end

function Given(pattern, handler)
  register("given", pattern, handler, "Conflicting GIVEN statement loaded by scenario: ")
end

function When(pattern, handler)
  register("when", pattern, handler, "Conflicting WHEN statement loaded by scenario: ")
end

function IfWhen(pattern, handler)
  if KOR.if_steps[pattern] or KOR.when_steps[pattern] then
    error("Conflicting IF-WHEN statement loaded by scenario: " .. pattern, 2)
  end
  KOR.if_steps[pattern] = handler
  KOR.when_steps[pattern] = handler
  describe("when", pattern, take_doc())
  KOR.docs["if"][pattern] = KOR.docs.when[pattern]
end

function Then(pattern, handler)
  register("then", pattern, handler, "Conflicting THEN statement loaded by scenario : ")
end

KOR.schema_modules = {} -- schema name to the module that added it

-- Every registered schema is described for the reference (`korvid --schemas`): the module
-- that registered it, and what the SchemaDoc line written before its registration says.
KOR.schema_docs = {}
local pending_schema_docs = {}

-- Describes the schema registered next under this name: what JSON it reads (members, their
-- encodings and units) and prints, and an example of what an input document holds under it.
function SchemaDoc(name, meaning, example)
  pending_schema_docs[name] = { meaning = meaning, example = example }
end

function KOR.add_schema(arr)
  if ltype(arr) ~= "table" then error("Add schema denied, argument is not a table", 2) end
  for _, name in ipairs(sorted_keys(arr)) do
    if rawget(KOR.schemas, name) then
      error("Add schema denied, already registered schema: " .. tostring(name), 2)
    end
    if name == "whoami" then error("Add schema denied, reserved name: " .. name, 2) end
    KOR.schemas[name] = arr[name]
    KOR.schema_modules[name] = KOR.loading
    KOR.schema_docs[name] = pending_schema_docs[name] or {}
    pending_schema_docs[name] = nil
  end
end

-- The names of SchemaDoc lines that no registration took, for the reference's check.
function KOR.orphan_schema_docs() return sorted_keys(pending_schema_docs) end

-- The core statements: every contract may use them without a Scenario line. With the index
-- a module loads when a line or a schema first needs it; Given and Then, which later
-- Scenario modules may not call, are there for the time of its loading.
KOR.core_statements = {
  "korscript_data", "korscript_given", "korscript_when", "korscript_hash", "korscript_array",
  "korscript_random", "korscript_dictionary", "korscript_verify", "korscript_then",
  "korscript_keys", "korscript_debug", "korscript_bitcoin",
}
KOR.statements_on_demand = statement_module ~= nil
local register_given, register_then = Given, Then

function KOR.load_core_statement(name)
  if SCENARIOS[name] then return end
  local given, then_ = rawget(_G, "Given"), rawget(_G, "Then")
  Given, Then = register_given, register_then
  local ok, err = pcall(load_scenario, name)
  Given, Then = given, then_
  if not ok then error(err, 0) end
end

function KOR.load_core_statements()
  for _, name in ipairs(KOR.core_statements) do KOR.load_core_statement(name) end
end

-- A schema not added yet may be one of a core module not loaded yet.
setmetatable(KOR.schemas, { __index = function(t, name)
  local module = schema_module and ltype(name) == "string" and schema_module(name)
  if not module or SCENARIOS[module] then return nil end
  KOR.load_core_statement(module)
  return rawget(t, name)
end })

-- Helpers for statement handlers ------------------------------------------------------

function have(obj)
  if ltype(obj) == "table" then
    local cur = ACK
    for _, part in ipairs(obj) do
      local name = ltype(part) == "string" and blank_to_underscore(part) or part
      if ltype(cur) ~= "table" then error("Cannot find object: " .. tostring(name), 2) end
      cur = cur[name]
      if not cur then error("Cannot find object: " .. tostring(name), 2) end
    end
    return cur
  end
  local name = ltype(obj) == "string" and blank_to_underscore(obj) or obj
  if name == nil then error("Cannot find object: nil", 2) end
  local res = ACK[name]
  if not res then
    local hint = require("korvid_hints").missing_object(name)
    error("Cannot find object: " .. tostring(name) .. hint, 2)
  end
  return res
end

-- Records: the tables statements make and schemas import, whose members statements then
-- read. A shape lists the members in order, each { key, kind } or { key, kind, optional =
-- true }; a kind names the type of the member ("table" for any table) or is a nested shape.
-- The schema imports read the same shapes (korscript_fields.lua), so one declaration says
-- what a document must hold and what a statement may rely on.
local RECORD_TYPES = {
  ecp = "korvid.ecp", finite_ecp = "korvid.ecp", ecp2 = "korvid.ecp2", finite_ecp2 = "korvid.ecp2",
  big = "korvid.big", octet = "korvid.octet", ecp_array = "korvid.ecp", table = "table"
}

-- A shape of that name: the record's name labels its refusals and names its members' paths.
function KOR.record_shape(name, members)
  local shape = { name = name }
  for i, m in ipairs(members) do shape[i] = m end
  return shape
end

local function has_kind(v, kind)
  if ltype(kind) == "table" then return KOR.has_shape(v, kind) end
  if kind == "ecp_array" then
    if ltype(v) ~= "table" then return false end
    for _, p in ipairs(v) do
      if type(p) ~= RECORD_TYPES.ecp then return false end
    end
    return true
  end
  return type(v) == RECORD_TYPES[kind]
end

-- Whether v is a table with every member of the shape (an optional one absent or present)
-- of its kind; only types: the values were checked when they were made or imported.
function KOR.has_shape(v, shape)
  if ltype(v) ~= "table" then return false end
  for _, m in ipairs(shape) do
    local x = v[m[1]]
    if x == nil then
      if not m.optional then return false end
    elseif not has_kind(x, m[2]) then
      return false
    end
  end
  return true
end

-- The value when it is a record of the shape; otherwise the statement fails (KOR.assert)
-- with "Not a <record> record: <name>", name being how the contract calls the value.
function KOR.check_record(v, shape, name)
  if KOR.has_shape(v, shape) then return v end
  local record = shape.name:gsub("_", " ")
  local article = record:find("^[aeiou]") and "an " or "a "
  return KOR.assert(false, "Not " .. article .. record .. " record: " .. tostring(name))
end

-- The object of that name as a record of the shape: an object of the name taken from the
-- input in another form is refused by name.
function have_record(name, shape)
  return KOR.check_record(have(name), shape, blank_to_underscore(name))
end

function empty(obj)
  local name = ltype(obj) == "string" and blank_to_underscore(obj) or obj
  if name ~= nil and ACK[name] ~= nil then
    error("Cannot overwrite existing object: " .. tostring(name), 2)
  end
end

-- Sets or checks the contract's own name, and returns it.
function Iam(name)
  if name ~= nil then
    KOR.assert(not WHO, "Identity already defined in WHO")
    KOR.assert(ltype(name) == "string", "Own name not a string")
    WHO = name
    return WHO
  end
  KOR.assert(WHO, "No identity specified in WHO")
  return WHO
end

function KOR.heap() return { IN = IN, KIN = KIN, TMP = TMP, ACK = ACK, OUT = OUT } end

function KOR.serialize(v)
  local t = type(v)
  if t == "table" then
    local s = serialize(v)
    return OCTET.from_string(s.strings) .. s.octets
  elseif t == "number" then
    return OCTET.from_string(tostring(v))
  elseif t == "string" then
    return OCTET.from_string(v)
  elseif iskor and iskor(t) then
    return v:octet()
  end
  error("Cannot convert value to octet: " .. t, 2)
end

-- The functions of korscript_debug, which the bootstrap loads after this module.
function KOR.debug()
  debug_traceback()
  debug_heap_dump()
end

function KOR.debug_json()
  write(JSON.encode({ TRACE = KOR.traceback, HEAP = { IN = IN, TMP = TMP, ACK = ACK, OUT = OUT } }))
end

-- Rules ----------------------------------------------------------------------------------

local function check_version(v)
  local wanted = V(v)
  local release = KORVID_VERSION or V(VERSION)
  if wanted == release then
    act("Korscript version match: " .. tostring(VERSION or release))
  elseif wanted < release then
    warn("Korscript written for an older version: " .. v)
  else
    warn("Korscript written for a newer version: " .. v)
  end
  KOR.checks.version = true
end

local function set_value(v)
  local n = tonumber(v)
  if n then return n end
  if v == "true" then return true end
  if v == "false" then return false end
  return v
end

-- Each rule: the words after "rule" and what they do. A word "*" takes any value.
local rules = {
  { { "check", "version", "*" }, function(w) check_version(w[3]) end },
  { { "input", "encoding", "*" }, function(w) CONF.input.encoding = input_encoding(w[3]) end },
  { { "input", "format", "*" }, function(w) CONF.input.format = get_format(w[3]) end },
  { { "input", "untagged" }, function() CONF.input.tagged = false end },
  {
    { "output", "encoding", "*" },
    function(w) CONF.output.encoding = { fun = guess_outcast(w[3]), name = w[3] } end,
  },
  { { "output", "format", "*" }, function(w) CONF.output.format = get_format(w[3]) end },
  { { "output", "versioning" }, function() CONF.output.versioning = true end },
  { { "output", "ast" }, function() CONF.output.AST = true end },
  { { "unknown", "ignore" }, function() CONF.parser.strict_match = false end },
  { { "collision", "ignore" }, function() CONF.heap.check_collision = false end },
  {
    { "caller", "gatehouse-mw" },
    function()
      CONF.parser.strict_match = false
      CONF.heap.check_collision = false
    end,
  },
  { { "set", "*", "*" }, function(w) CONF[w[2]] = set_value(w[3]) end },
}

local function find_rule(words)
  for _, rule in ipairs(rules) do
    local shape = rule[1]
    if #words == #shape then
      local fits = true
      for i, word in ipairs(shape) do
        if word ~= "*" and word ~= words[i] then
          fits = false
          break
        end
      end
      if fits then return rule[2] end
    end
  end
end

local function set_rule(_, _, _, _, msg)
  local line = msg.msg
  local words = {}
  for w in text_trim((line:gsub("%s+", " "))):lower():gmatch("%S+") do words[#words + 1] = w end
  table.remove(words, 1) -- "rule"
  local action = find_rule(words)
  if not action then error("Rule invalid: " .. line, 0) end
  action(words)
  act(line)
end

local function set_scenario(_, _, _, _, msg)
  local head = text_trim(msg.msg):lower():match("^([^:]*)")
  local words = {}
  for w in head:gmatch("%S+") do words[#words + 1] = w end
  if not words[2] then return end
  local name = trimq(words[2])
  local known, scenarios = require("korvid_hints").scenario(name)
  if not known then error("Scenario not found: " .. name .. scenarios, 0) end
  load_scenario("korscript_" .. name)
  KOR:trace("Scenario " .. name)
end

-- Statements -----------------------------------------------------------------------------

-- The second line of every error of a contract line: where it is and how it was written.
local function at_line(lineno, written)
  return "\n  at contract line " .. tostring(lineno) .. ": " .. tostring(written)
end

-- An error's text without the interpreter's positions, which point into the engine's modules
-- and say nothing to the contract's writer.
local function without_positions(err)
  return (tostring(err):gsub('%[string "[^"]*"%]:%d+: ', ""))
end

local registers = {
  given = "given",
  when = "when",
  ["if"] = "if",
  ["then"] = "then",
  endif = "endif",
  whenif = "when",
  thenif = "then",
}

-- Turns a statement line into the pattern form the registers are keyed by.
function KOR.normalise(line, state)
  local s = line:gsub("'(.-)'", "''")
  s = replace_first(s, " I ", " ")
  s = s:lower()
  if state == "then" or state == "thenif" then s = replace_first(s, " the ", " ") end
  if state == "given" then
    s = replace_first(s, " the ", " a ")
    s = replace_first(s, " have ", " ")
  end
  for _, prefix in ipairs({ "when ", "then ", "given ", "if ", "and " }) do
    s = cut_prefix(s, prefix)
  end
  if s:sub(1, 5) == "that " then s = " " .. s:sub(6) end
  s = replace_first(s, " valid ", " ")
  s = replace_first(s, " known as ", " ")
  s = replace_first(s, " all ", " ")
  s = replace_first(s, " inside ", " in ")
  if s:sub(1, 3) == "an " then s = "a " .. s:sub(4) end
  s = s:gsub("%s+", " ")
  return s
end

-- The registered pattern a normalised line matches in a register: the first, in sorted
-- order, that strcasecmp finds equal. The patterns are registered as the normaliser writes
-- lines, so the line itself is looked up first; only when that fails are all compared.
local function matching_key(steps, pattern)
  if steps[pattern] ~= nil then return pattern end
  for _, key in ipairs(sorted_keys(steps)) do
    if strcasecmp(pattern, key) then return key end
  end
end

-- As matching_key, loading first the core module that registers the pattern when it has
-- not loaded yet.
local function find_statement(regname, pattern)
  local key = matching_key(KOR[regname .. "_steps"], pattern)
  if key == nil and statement_module then
    local module = statement_module(regname, pattern)
    if module and not SCENARIOS[module] then
      KOR.load_core_statement(module)
      key = matching_key(KOR[regname .. "_steps"], pattern)
    end
  end
  return key
end

local function set_sentence(_, _, from, to, msg)
  local regname = registers[to]
  KOR.OK = false
  if (DEBUG or 0) >= 3 and xxx then xxx("Korscript parser from: " .. from .. " to: " .. to, 3) end
  local line = text_trim(msg.msg)
  local pattern = KOR.normalise(line, to)
  local key = find_statement(regname, pattern)
  local steps = KOR[regname .. "_steps"]
  if key ~= nil then
    local hook = steps[key]
    if ltype(hook) ~= "function" then error("Korscript function missing: " .. key, 2) end
    local args = {}
    for arg in line:gmatch("'(.-)'") do args[#args + 1] = blank_to_underscore(arg) end
    KOR.id = KOR.id + 1
    table.insert(KOR.AST, {
      id = KOR.id,
      args = args,
      source = line,
      section = to,
      from = from,
      to = to,
      hook = hook,
      pattern = key,
      line = msg.line,
      written = msg.written,
    })
    KOR.OK = true
    return
  end
  if CONF.parser.strict_match then
    write_traceback()
    exitcode(1)
    local hints = require("korvid_hints").unmatched(line, pattern, regname)
    error("Korscript pattern not found (" .. regname .. "): " .. line
      .. at_line(msg.line, msg.written) .. hints, 0)
  end
  warn("Korscript pattern ignored: " .. line)
end

-- Parser ----------------------------------------------------------------------------------

-- The parser's transitions: for each event, the state it may come from and the state it
-- leads to ("and" continues the section it follows). Written out, as the machine keeps them.
local TRANSITIONS = {
  enter_rule = { init = "rule", rule = "rule", scenario = "rule" },
  enter_scenario = { init = "scenario", rule = "scenario", scenario = "scenario" },
  enter_given = { init = "given", rule = "given", scenario = "given", given = "given" },
  enter_when = { given = "when", when = "when", ["then"] = "when", endif = "when" },
  enter_then = { given = "then", when = "then", ["then"] = "then", endif = "then" },
  enter_if = { given = "if", when = "if", ["then"] = "if", ["if"] = "if", endif = "if" },
  enter_whenif = { ["if"] = "whenif", whenif = "whenif", thenif = "whenif" },
  enter_thenif = { ["if"] = "thenif", whenif = "thenif", thenif = "thenif" },
  enter_endif = { whenif = "endif", thenif = "endif" },
  enter_and = {
    given = "given", when = "when", ["then"] = "then", ["if"] = "if", whenif = "whenif",
    thenif = "thenif",
  },
}
local CALLBACKS = {
  onrule = set_rule, onscenario = set_scenario, ongiven = set_sentence, onwhen = set_sentence,
  onthen = set_sentence, onif = set_sentence, onwhenif = set_sentence,
  onthenif = set_sentence, onendif = set_sentence,
}

function KOR:begin()
  KOR.id = 0
  KOR.AST = {}
  KOR.eval_cache = {}
  KOR.checks = { version = false }
  KOR.OK = true
  KOR.input_given = false
  KOR.unread_documents = {}
  KOR.empty_documents = {}
  KOR.traceback = {}
  KOR.branch = false
  KOR.branch_valid = false
  IN = {}
  KIN = {}
  TMP = {}
  ACK = {}
  OUT = {}
  AST = {}
  KOR.CODEC = {}
  WHO = nil
  local fsm = MACHINE or require_once("statemachine")
  KOR.machine = fsm.create({ initial = "init", transitions = TRANSITIONS, callbacks = CALLBACKS })
end

-- A byte-order mark some editors write at the start of a text.
local BOM = "\239\187\191"
function KOR.skip_bom(text)
  if ltype(text) == "string" and text:sub(1, 3) == BOM then return text:sub(4) end
  return text
end

-- Fires the event of a line; an error raised on the way gains the line's place.
local function fire(event, line, lineno, written)
  local ok, err = pcall(KOR.machine.fire, KOR.machine, event,
    { msg = line, Z = KOR, line = lineno, written = written })
  if not ok then
    if ltype(err) == "string" and not err:find("\n  at contract line ", 1, true) then
      local first, rest = err:match("^([^\n]*)(.*)$")
      err = first .. at_line(lineno, written) .. rest
    end
    error(err, 0)
  end
  return err
end

-- Where each kind of line may stand, for the message of a line out of order.
local section_order = {
  rule = "rule lines come first, before the Given lines (Scenario lines may go between them)",
  scenario = "Scenario lines come first, before the Given lines (rule lines may go between them)",
  given = "Given lines come after the rule and Scenario lines and before every When, Then and If "
    .. "line",
  when = "When lines come after the Given lines (write 'Given nothing' when there is no input)",
  ["then"] = "Then lines come after the Given lines (write 'Given nothing' when there is no input)",
  ["if"] = "If lines open a block after the Given lines; the block's When and Then lines follow "
    .. "them, and EndIf closes it before the next If",
  ["and"] = "an and line continues the section of the line before it: after EndIf begin the line "
    .. "with When, Then or If",
  whenif = "inside an If block, When and Then lines follow its If lines",
  thenif = "inside an If block, When and Then lines follow its If lines",
  endif = "EndIf closes an If block after at least one When or Then line of the block",
}

-- Parses one contract line; returns the branching state after it.
local function parse_line(raw, lineno, branching)
  local line = text_trim(raw)
  if line == "" or line:sub(1, 1) == "#" then return branching end
  local written = raw:gsub("\r$", "")
  local prefix = parse_prefix(line)
  if not prefix then
    error("Invalid Korscript line " .. lineno .. ": " .. line .. at_line(lineno, written), 0)
  end
  KOR.OK = true
  exitcode(0)
  if prefix == "if" then
    branching = true
  elseif prefix == "endif" then
    branching = false
  elseif branching and prefix == "when" then
    prefix = "whenif"
  elseif branching and prefix == "then" then
    prefix = "thenif"
  end
  local event = "enter_" .. prefix
  if not KOR.machine:has(event) then
    error("Invalid Korscript line " .. lineno .. ": '" .. line .. "'" .. at_line(lineno, written),
      0)
  end
  if not fire(event, line, lineno, written) then
    error("Invalid transition from: " .. KOR.machine.current .. at_line(lineno, written)
      .. "\n  " .. section_order[prefix], 0)
  end
  return branching
end

-- Parses the contract text into KOR.AST. The first error ends the parse, unless on_error is
-- given: then it receives each error (the line number and the message) and the parse goes
-- on with the next line, in the state the failing line left.
function KOR:parse(text, on_error)
  text = KOR.skip_bom(text)
  if ltype(text) ~= "string" or #text < 9 then
    warn("Korscript text too short to parse")
    return false
  end
  local src = text_trim(text)
  if src:sub(-1) ~= "\n" then src = src .. "\n" end
  local branching = false
  -- Blank lines trimmed off the start still count.
  local lineno = select(2, text:sub(1, (text:find("%S") or 1) - 1):gsub("\n", ""))
  for raw in src:gmatch("([^\n]*)\n") do
    lineno = lineno + 1
    if on_error then
      local ok, res = pcall(parse_line, raw, lineno, branching)
      if ok then
        branching = res
      else
        on_error(lineno, res)
      end
    else
      local ok, res = pcall(parse_line, raw, lineno, branching)
      if not ok then error(without_positions(res), 0) end
      branching = res
    end
  end
  return true
end

-- Runner ----------------------------------------------------------------------------------

-- Copies a decoded document with the blanks of every key turned into "_". A key that meets
-- another under the same name never replaces it: names already free of blanks are kept,
-- the others are placed in sorted order, so the outcome does not depend on table order.
local function underscore_keys(t)
  local res, blanks = {}, {}
  for k, v in next, t do
    if ltype(k) == "string" and k:find(" ", 1, true) then
      blanks[#blanks + 1] = k
    else
      res[k] = ltype(v) == "table" and underscore_keys(v) or v
    end
  end
  table.sort(blanks)
  for _, k in ipairs(blanks) do
    local nk = blank_to_underscore(k)
    if res[nk] == nil then
      local v = t[k]
      res[nk] = ltype(v) == "table" and underscore_keys(v) or v
    end
  end
  return setmetatable(res, getmetatable(t))
end

-- The first Given statement, which reads the input documents, for the place of their errors.
local function first_given()
  for _, entry in ipairs(KOR.AST) do
    if entry.section == "given" and entry.line then return entry end
  end
end

-- Decodes the DATA or KEYS document (what names it). A text that does not decode fails at
-- the first Given; one that holds no document at all is noted for the Given that misses it.
local function decode_input(doc, what)
  local format = CONF.input.format
  if format.name == "json" then doc = KOR.skip_bom(doc) end
  local ok, res = pcall(format.fun, doc)
  if not ok then
    local place = ""
    local given = first_given()
    if given then
      place = "\n  read by the Given at contract line " .. given.line .. ": " .. given.written
    end
    local why = "\n  the " .. what .. " document is not valid " .. format.name
    error(tostring(res) .. why .. place, 0)
  end
  if res == nil then return {} end
  if ltype(res) ~= "table" then error("Input document is not a dictionary or array", 2) end
  if next(res) == nil and ltype(doc) == "string" and doc:find("%S") then
    local list = doc:find("^%s*[%[{]") and KOR.empty_documents or KOR.unread_documents
    list[#list + 1] = what
  end
  return res
end

local function guard_heap(t)
  for _, v in next, t do
    if ltype(v) == "table" then guard_heap(v) else korguard(v) end
  end
end

-- The message of a failed statement: its cause first (without the interpreter's positions),
-- then the contract line.
local function failure_message(entry, err)
  local place = entry.line and at_line(entry.line, entry.written) or ""
  if err == nil then return entry.source .. place end
  local cause = text_trim(without_positions(err))
  local first, rest = cause:match("^([^\n]*)(.*)$")
  return first .. place .. rest
end

-- Decides whether an AST entry runs, keeping the state of the If block.
local function branch_runs(entry)
  if entry.section == "if" then
    if not KOR.branch then
      KOR.branch_valid = true
      if xxx then xxx("START conditional execution: " .. entry.source, 2) end
    end
    KOR.branch = true
    return true
  end
  if entry.section == "endif" then
    KOR.branch = false
    if xxx then xxx("END   conditional execution: " .. entry.source, 2) end
    return false
  end
  if not KOR.branch or KOR.branch_valid then return true end
  if xxx then xxx("skip execution in false conditional branch: " .. entry.source, 2) end
  return false
end

-- Whether a text is UTF-8 that a JSON reader takes: the interpreter's own check lets the
-- encoded halves of surrogate pairs (ED A0..BF) through.
function KOR.valid_utf8(text)
  return utf8.len(text) ~= nil and not text:find("\xED[\xA0-\xBF]")
end

-- The failure of an output that is not UTF-8, naming the first member that is not. The
-- print statements refuse such values already; this catches what statements wrote to OUT
-- themselves.
local function not_utf8_output()
  for _, k in ipairs(sorted_keys(OUT)) do
    if not KOR.valid_utf8(JSON.encode({ [k] = OUT[k] }, CONF.output.encoding.name)) then
      return "Cannot print '" .. tostring(k) .. "': its bytes are not UTF-8 text; print it as "
        .. "'hex' or 'base64'"
    end
  end
  return "The output is not UTF-8 text"
end

-- Failure handler of the runner: writes the diagnostics, then raises. The message itself is
-- logged once, by the driver that catches it, and without the interpreter's position: it
-- names the contract line.
function fatal(msg)
  local level = DEBUG or 0
  if level > 1 and ltype(KOR_traceback) == "string" and KOR_traceback ~= "" then
    warn(KOR_traceback)
  end
  if level > 2 then
    I.warn(redact_secrets({ HEAP = { IN = IN, TMP = TMP, ACK = ACK, OUT = OUT } }))
  end
  if ltype(KOR.traceback) == "table" then
    for _, line in ipairs(KOR.traceback) do warn(line) end
  end
  if level > 2 then debug_heap_dump() end
  error(msg or "fatal error", 0)
end

function KOR:run()
  if not KOR.checks.version then
    warn("Korscript is missing version check, please add: rule check version N.N.N")
  end
  KOR.input_given = DATA ~= nil or KEYS ~= nil
  KOR.unread_documents = {}
  KOR.empty_documents = {}
  if DATA then
    IN = decode_input(DATA, "DATA")
    DATA = nil
  end
  if KEYS then
    mark_secret(KEYS)
    KIN = mark_secret(decode_input(KEYS, "KEYS"))
    KEYS = nil
  end
  IN = underscore_keys(IN)
  KIN = underscore_keys(KIN)
  if CONF.heap.check_collision then
    for _, k in ipairs(sorted_keys(IN)) do
      if KIN[k] ~= nil then error("Object name collision in input: " .. tostring(k), 0) end
    end
  end
  for _, entry in ipairs(KOR.AST) do
    if branch_runs(entry) then
      if entry.from == "given" and entry.to ~= "given" then
        IN = {}
        KIN = {}
      end
      if CONF.heapguard then guard_heap(ACK) end
      KOR.OK = true
      exitcode(0)
      KOR.current = entry
      KOR.running = true
      local ok, err = pcall(entry.hook, table.unpack(entry.args))
      KOR.running = false
      if err == SKIP then ok = true end
      if not ok or not KOR.OK then fatal(failure_message(entry, not ok and err or nil)) end
    end
  end
  KOR:trace("--- Korscript execution completed")
  if ltype(OUT) == "table" then
    KOR:trace("<<< Encoding { OUT } to JSON")
    local text = JSON.encode(OUT, CONF.output.encoding.name)
    if not KOR.valid_utf8(text) then error(not_utf8_output(), 0) end
    print(text)
    KOR:trace(">>> Encoding successful")
  else
    KOR:trace("<<< Printing OUT (plain format, not a table)")
    print(OUT)
  end
end

return KOR
