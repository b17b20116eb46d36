-- Bootstrap, the first script of every interpreter: loads the common helpers and arranges
-- for the codecs, the class extensions, the contract engine with its defaults, and the
-- constants to load when a script or the engine first reads one of their globals.
-- A module that is not built in only draws the loader's warning; its global stays nil.
-- The chunk receives ECP.mapit's twin that remembers the point of SALT from call to call.
local mapit_remembered = ...

-- The loader runs a script module anew on every require; these two load once per call.
REQUIRED = {}
function require_once(name)
  local value = REQUIRED[name]
  if value ~= nil then return value end
  local ok, res = pcall(require, name)
  if not ok then error(res, 0) end
  REQUIRED[name] = res
  return res
end

-- The contract engine records which module registers each statement, for its reference.
-- A scenario module loads once; a table it returns (the helpers it shares with the
-- scenarios built on it) is returned to every load.
SCENARIOS = {}
local scenario_exports = {}
function load_scenario(name)
  if SCENARIOS[name] then return scenario_exports[name] end
  local engine = luatype(KOR) == 'table' and KOR or nil
  local outer = engine and engine.loading
  if engine then engine.loading = name end
  local ok, res = pcall(require, name)
  if engine then engine.loading = outer end
  if not ok then error(res, 0) end
  SCENARIOS[name] = true
  if luatype(res) == 'table' then scenario_exports[name] = res end
  return scenario_exports[name]
end

-- The common helpers replace the global type, which every script sees: they load at once.
require_once('korvid_common')

-- Everything else loads when a script or the engine first reads one of its globals: a
-- plain script pays only for the classes it uses, and the contract language with its core
-- statements loads when a contract begins. Each group runs at most once per call, through
-- the bootstrap's own require_once, whatever a script has since put under that name.
local require_once = require_once
local groups = {}
local function provide(names, load)
  for _, name in ipairs(names) do groups[name] = load end
end

provide({'INSPECT', 'I'}, function()
  INSPECT = require_once('inspect')
  I = INSPECT
end)
provide({'CBOR'}, function() CBOR = require_once('korvid_cbor') end)
provide({'JSON'}, function() JSON = require_once('korvid_json') end)
provide({'MPACK'}, function() MPACK = require_once('msgpack') end)
provide({'OCTET', 'O', 'octet', 'hex', 'bin', 'base64', 'url64', 'base58', 'str'}, function()
  OCTET = require_once('korvid_octet')
  O = OCTET
end)
provide({'BIG', 'INT', 'big'}, function()
  BIG = require_once('korvid_big')
  INT = BIG
end)
provide({'ECDH', 'ecdh'}, function() ECDH = require_once('korvid_ecdh') end)
provide({'AES', 'aes'}, function() AES = require_once('aes') end)
provide({'ECP', 'ecp'}, function() ECP = require_once('korvid_ecp') end)
provide({'ECP2', 'PAIR', 'ecp2', 'fp12'}, function()
  ECP2 = require_once('korvid_ecp2')
  PAIR = ECP2
  PAIR.ate = ECP2.miller
end)
provide({'HASH', 'H', 'hash', 'sha256', 'sha512', 'KDF', 'SHA256', 'SHA512'}, function()
  HASH = require_once('korvid_hash')
  H = HASH
end)
provide({'BENCH'}, function() BENCH = require_once('korvid_bench') end)
provide({'MACHINE'}, function() MACHINE = require_once('statemachine') end)
provide({'TIME'}, function() TIME = require_once('timetable') end)
provide({'BTC'}, function() BTC = require_once('crypto_bitcoin') end)
provide({'V', 'KORVID_VERSION'}, function()
  V = require_once('semver')
  KORVID_VERSION = V(VERSION)
end)

-- The contract language: the engine, its data model and its configuration defaults.
provide({
  'KOR', 'Doc', 'Given', 'When', 'IfWhen', 'Then', 'Iam', 'have', 'empty', 'CONF', 'fatal',
  'check_codec', 'get_format', 'guess_conversion', 'guess_outcast', 'input_encoding',
  'new_codec', 'create', 'store', 'replace', 'operate_conversion', 'prune',
}, function()
  KOR = require_once('korscript')
  -- The core statements load as the contract's lines need them (all at once without the
  -- engine's index); the data model comes first. Later "Scenario" lines may add only When
  -- and IfWhen statements.
  if KOR.statements_on_demand then
    KOR.load_core_statement('korscript_data')
  else
    KOR.load_core_statements()
  end
  Given = nil
  Then = nil
  CONF = KOR.default_conf()
end)

-- The globals of core statement modules, which load with the module.
local function core_module(name) return function() KOR.load_core_statement(name) end end
provide({'shuffle_array_f'}, core_module('korscript_random'))
provide({'havekey', 'initkeys'}, core_module('korscript_keys'))
provide({'debug_codec', 'debug_heap_dump', 'debug_heap_schema', 'debug_traceback'},
  core_module('korscript_debug'))

-- Both notices enter SALT, and with it every credential and petition proof: parties that
-- verify each other's proofs need the same bytes, so these texts never change.
provide({'PROVENANCE', 'LICENSE', 'SALT', 'ZKP_challenge'}, function()
  PROVENANCE = 'Korvid, an embeddable crypto virtual machine'
  LICENSE = 'Korvid may be used, copied, modified and redistributed under the terms of the '
    .. 'licence it is distributed with. It is provided as is, without warranty of any kind.'
  if luatype(ECP) == 'table' and luatype(OCTET) == 'table' then
    -- ECP.hashtopoint, with the map done once per process
    SALT = mapit_remembered(sha512(OCTET.from_string(PROVENANCE .. LICENSE)))
  end

  -- Fiat-Shamir challenge of the zero-knowledge proofs: prover and verifier hash the fixed
  -- points and the same list in the same order, so the list order is part of the protocol.
  function ZKP_challenge(list)
    local challenge = ECP.generator():octet() .. ECP2.generator():octet() .. SALT:octet()
    local ser = serialize(list)
    local digest = sha256(challenge .. ser.octets .. OCTET.from_string(ser.strings))
    return INT.new(digest) % ECP.order()
  end
end)

-- A global that is not set yet runs its group once; a group that is running or has run
-- gives nothing more. The metatable is protected, so scripts can neither read the loader
-- nor replace it.
local started = {}
setmetatable(_G, {
  __index = function(_, name)
    local load = groups[name]
    if load == nil or started[load] then return nil end
    started[load] = true
    load()
    return rawget(_G, name)
  end,
  __metatable = false,
})

return true
