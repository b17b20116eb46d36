-- luacheck configuration of the script modules (scripts/*.lua), checked by `make test`.
-- Each module declares the globals it sets (`globals`) and those of other modules or of the
-- engine it only reads (`read_globals`): a new cross-module dependency shows up here, in review.
std = "lua53"
include_files = {"scripts/*.lua"}
max_line_length = false
-- Methods on KOR are written with ":" for the statement tables' sake, not all use self.
self = false
-- Arguments named with a leading "_" are kept for the callers' sake. "not (x < y)" stays as
-- written: for BIG values it calls __lt, where "x >= y" would call __le.
ignore = {"212/_.*", "581"}

-- Registered by the engine (C++) before any module runs.
local engine = {
  "DEBUG", "KOR_traceback", "MAKETARGET", "VERSION", "act", "exitcode", "jsontok", "module_names",
  "parse_prefix", "printerr", "random_int16", "strcasecmp", "trim", "trimq", "warn", "write"
}

-- The runtime's modules (korvid_*, the codecs, the small libraries) serve plain scripts as well
-- as contracts: they read no global of the contract engine (KOR, the heap tables, the data
-- model's functions) and learn what they need of a contract from korvid_contract, which the
-- engine fills in. korvid_hints, korvid_reference and korvid_schemas are language helpers.
local function module(sets, reads)
  local r = {}
  for _, name in ipairs(engine) do r[#r + 1] = name end
  for _, name in ipairs(reads) do r[#r + 1] = name end
  return {globals = sets, read_globals = r}
end

files["scripts/cbor.lua"] = module({}, {"luatype"})
files["scripts/crypto_bitcoin.lua"] = module({}, {"BIG", "ECDH", "HASH", "O", "luatype"})
files["scripts/crypto_credential.lua"] = module({}, {
  "ECP", "ECP2", "INT", "SALT", "ZKP_challenge", "sha256"
})
files["scripts/crypto_elgamal.lua"] = module({}, {
  "ECP", "INT", "OCTET", "luatype", "require_once", "serialize", "sha256"
})
files["scripts/crypto_ethereum.lua"] = module({}, {"BIG", "ECDH", "HASH", "O", "luatype"})
files["scripts/crypto_lagrange_interpolation.lua"] = module({"P", "octP"}, {
  "BIG", "O", "luatype", "sort_pairs"
})
files["scripts/crypto_petition.lua"] = module({}, {
  "ECP", "INT", "O", "SALT", "ZKP_challenge", "luatype", "require_once"
})
files["scripts/crypto_schnorr_signature.lua"] = module({
  "G", "Sign", "Verify", "hash_tag", "key_gen", "keypair", "o", "p", "pk", "pkey_gen"
}, {"ECP", "INT", "OCTET", "luatype", "sha256"})
files["scripts/exact_number.lua"] = module({}, {})
files["scripts/hdwallet.lua"] = module({}, {
  "BIG", "BTC", "ECDH", "HASH", "O", "luatype"
})
files["scripts/init.lua"] = module({
  "AES", "BENCH", "BIG", "BTC", "CBOR", "CONF", "ECDH", "ECP", "ECP2", "Given", "H", "HASH", "I",
  "INSPECT", "INT", "JSON", "KOR", "KORVID_VERSION", "LICENSE", "MACHINE", "MPACK", "O", "OCTET",
  "PAIR", "PROVENANCE", "REQUIRED", "SALT", "SCENARIOS", "TIME", "Then", "V", "ZKP_challenge",
  "load_scenario", "require_once"
}, {"luatype", "serialize", "sha256", "sha512"})
files["scripts/inspect.lua"] = module({}, {"CONF", "iskor", "luatype", "require_once"})
files["scripts/json.lua"] = module({}, {"luatype"})
files["scripts/korscript.lua"] = module({
  "ACK", "AST", "CONF", "DATA", "Doc", "Given", "IN", "Iam", "IfWhen", "KEYS", "KIN", "OUT",
  "SchemaDoc", "TMP", "Then", "WHO", "When", "empty", "fatal", "have", "have_record"
}, {
  "I", "JSON", "KORVID_VERSION", "MACHINE", "OCTET", "SCENARIOS", "V", "debug_heap_dump",
  "debug_traceback", "get_format", "guess_outcast", "input_encoding", "iskor", "korguard",
  "load_scenario", "luatype", "mark_secret", "redact_secrets", "require_once", "serialize",
  "uscore", "xxx"
})
files["scripts/korscript_array.lua"] = module({"ACK", "KOR"}, {
  "BIG", "Doc", "I", "IfWhen", "O", "When", "create", "empty", "have", "isarray", "isdictionary",
  "iskor", "luatype", "require_once", "store"
})
files["scripts/korscript_bitcoin.lua"] = module({"ACK"}, {
  "BIG", "BTC", "Doc", "ECDH", "KOR", "O", "SchemaDoc", "When", "create", "empty", "have",
  "have_record", "havekey", "initkeys", "luatype", "uscore"
})
files["scripts/korscript_credential.lua"] = module({"ACK"}, {
  "Doc", "ECP", "ECP2", "INT", "IfWhen", "KOR", "SchemaDoc", "When", "create", "empty", "have",
  "have_record", "havekey", "initkeys", "luatype", "require_once", "uscore"
})
files["scripts/korscript_data.lua"] = module({
  "ACK", "KOR", "check_codec", "create", "get_format", "guess_conversion", "guess_outcast",
  "input_encoding", "is_output_encoding", "new_codec", "operate_conversion",
  "output_encoding_names", "prune", "replace", "store"
}, {
  "CBOR", "CONF", "IN", "JSON", "KIN", "OCTET", "deepcopy", "deepmap", "empty", "iskor",
  "luatype", "require_once", "uscore", "xxx"
})
files["scripts/korscript_debug.lua"] = module({
  "debug_codec", "debug_heap_dump", "debug_heap_schema", "debug_traceback"
}, {
  "CONF", "Doc", "Given", "I", "KOR", "Then", "When", "heap_for_log"
})
files["scripts/korscript_dictionary.lua"] = module({"ACK"}, {
  "Doc", "KOR", "O", "When", "create", "empty", "have", "iskor", "luatype", "prune", "uscore"
})
files["scripts/korscript_dp3t.lua"] = module({"ACK"}, {
  "AES", "Doc", "HASH", "KOR", "O", "When", "luatype"
})
files["scripts/korscript_ecdh.lua"] = module({"ACK"}, {
  "CONF", "Doc", "ECDH", "IfWhen", "KDF", "KOR", "O", "SchemaDoc", "When", "create", "empty",
  "have", "have_record", "havekey", "initkeys", "luatype", "new_codec", "uscore"
})
files["scripts/korscript_ethereum.lua"] = module({"ACK", "ETH", "gweimult", "weimult"}, {
  "BIG", "Doc", "ECDH", "KOR", "O", "SchemaDoc", "When", "create", "empty", "have", "have_record",
  "havekey", "initkeys", "new_codec", "require_once"
})
files["scripts/korscript_fields.lua"] = module({}, {
  "CONF", "ECP", "ECP2", "INT", "isarray", "luatype"
})
files["scripts/korscript_given.lua"] = module({"ACK", "KOR", "TMP"}, {
  "CONF", "Doc", "Given", "IN", "Iam", "KIN", "OCTET", "WHO", "guess_conversion", "iskor",
  "luatype", "mark_secret", "operate_conversion", "secret_value"
})
files["scripts/korscript_hash.lua"] = module({}, {
  "ACK", "CONF", "Doc", "HASH", "KOR", "When", "deepmap", "have", "isarray", "luatype", "sha256",
  "sha512", "store"
})
files["scripts/korscript_http.lua"] = module({"ACK", "KOR"}, {
  "Doc", "O", "When", "create", "empty", "have", "uscore"
})
files["scripts/korscript_inspect.lua"] = module({}, {"JSON", "KOR", "luatype"})
files["scripts/korscript_keys.lua"] = module({"ACK", "KOR", "havekey", "initkeys"}, {
  "BIG", "BTC", "CONF", "Doc", "O", "SchemaDoc", "When", "empty", "guess_outcast", "iskor",
  "luatype", "uscore"
})
files["scripts/korscript_petition.lua"] = module({}, {
  "ACK", "CONF", "Doc", "ECP", "IfWhen", "KOR", "O", "SchemaDoc", "When", "create", "empty",
  "have", "have_record", "havekey", "load_scenario", "require_once"
})
files["scripts/korscript_random.lua"] = module({"ACK", "shuffle_array_f"}, {
  "Doc", "KOR", "O", "When", "create", "empty", "have", "isarray", "luatype", "store"
})
files["scripts/korscript_reflow.lua"] = module({"ACK"}, {
  "Doc", "ECP", "ECP2", "INT", "IfWhen", "KOR", "SchemaDoc", "When", "create", "empty", "have",
  "have_record", "havekey", "initkeys", "isarray", "load_scenario", "luatype", "require_once",
  "uscore"
})
files["scripts/korscript_secshare.lua"] = module({"LAG"}, {
  "ACK", "BIG", "Doc", "KOR", "SchemaDoc", "When", "have", "luatype", "replace", "require_once",
  "sort_pairs"
})
files["scripts/korscript_then.lua"] = module({"OUT"}, {
  "ACK", "Doc", "Iam", "KOR", "Then", "WHO", "check_codec", "deepmap", "guess_outcast", "have",
  "is_output_encoding", "iskor", "luatype", "output_encoding_names", "uscore"
})
files["scripts/korscript_verify.lua"] = module({}, {
  "ACK", "BIG", "Doc", "IfWhen", "KOR", "have", "iskor", "luatype"
})
files["scripts/korscript_w3c.lua"] = module({}, {
  "ACK", "Doc", "ECDH", "IfWhen", "JSON", "KOR", "O", "SchemaDoc", "When", "create", "deepmap",
  "empty", "have", "have_record", "iskor", "luatype", "sort_pairs"
})
files["scripts/korscript_when.lua"] = module({"ACK", "KOR"}, {
  "BIG", "CBOR", "CONF", "Doc", "IfWhen", "JSON", "O", "When", "create", "deepcopy", "empty",
  "guess_conversion", "have", "input_encoding", "iskor", "luatype", "new_codec",
  "operate_conversion", "uscore"
})
files["scripts/korvid_bench.lua"] = module({}, {"luatype"})
files["scripts/korvid_big.lua"] = module({}, {})
files["scripts/korvid_cbor.lua"] = module({}, {"CONF", "luatype", "require_once"})
files["scripts/korvid_common.lua"] = module({
  "array_contains", "deepcopy", "deepmap", "fif", "heap_for_log", "help", "isarray", "isdictionary",
  "iskor", "korguard", "lua_ipairs", "lua_pairs", "luatype", "mark_secret", "redact_secrets",
  "secret_value", "serialize", "sort_ipairs", "sort_pairs", "space", "strtok", "type", "uscore",
  "xxx"
}, {"I", "OCTET", "require_once"})
files["scripts/korvid_contract.lua"] = module({}, {})
files["scripts/korvid_ecdh.lua"] = module({}, {})
files["scripts/korvid_ecp.lua"] = module({}, {"sha512"})
files["scripts/korvid_ecp2.lua"] = module({}, {"sha512"})
files["scripts/korvid_export.lua"] = module({}, {"CONF", "iskor", "luatype", "require_once"})
files["scripts/korvid_hash.lua"] = module({
  "KDF", "SHA256", "SHA512", "sha256", "sha512"
}, {})
files["scripts/korvid_hints.lua"] = module({"KOR", "SCENARIOS"}, {
  "ACK", "load_scenario", "luatype"
})
files["scripts/korvid_json.lua"] = module({}, {"CONF", "luatype", "require_once"})
files["scripts/korvid_msgpack.lua"] = module({}, {"BIG", "ECP", "ECP2", "OCTET"})
files["scripts/korvid_octet.lua"] = module({
  "base58", "base64", "bin", "hex", "str", "url64"
}, {"luatype"})
files["scripts/korvid_reference.lua"] = module({}, {"JSON", "KOR", "load_scenario", "luatype"})
files["scripts/korvid_schemas.lua"] = module({}, {"JSON", "KOR", "luatype"})
files["scripts/msgpack.lua"] = module({}, {"luatype"})
files["scripts/semver.lua"] = module({}, {})
files["scripts/statemachine.lua"] = module({}, {})
files["scripts/stats.lua"] = module({}, {"BIG", "iskor", "luatype", "require_once"})
files["scripts/timetable.lua"] = module({}, {"BIG", "luatype"})
