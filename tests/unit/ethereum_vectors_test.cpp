// The Ethereum module as scripts see it, against the published vectors: RLP encodings and
// the encodings a strict decoder refuses, the EIP-155 signed transaction, Solidity ABI
// call data and ERC-20 selectors, call data and return values. Each vector file becomes
// one plain script of checks, run through the library's entry point.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "script_checks.h"

namespace {

using nlohmann::json;

const char ETH_PRELUDE[] = "local ETH = require('crypto_ethereum')\n"
                           "local function bytes(h) if h == '' then return O.new() end "
                           "return O.from_hex(h) end\n"
                           "local function raises(text, f, ...) local ok, err = pcall(f, ...) "
                           "return not ok and string.find(tostring(err), text, 1, true) ~= nil end";

std::string bytes(const std::string &hex) {
  return "bytes(" + quote(hex) + ")";
}

// The Lua value of an RLP input tree: byte strings as OCTETs, integers as BIGs, lists as
// tables.
std::string rlp_value(const json &v) {
  if (v.contains("bytes")) return bytes(v["bytes"]);
  if (v.contains("int")) return "BIG.from_decimal(" + quote(v["int"].get<std::string>()) + ")";
  std::string out = "{";
  for (const json &item : v["list"]) out += rlp_value(item) + ",";
  return out + "}";
}

// An argument of the "call" texts of erc20_abi.json as a Lua value.
std::string abi_argument(const std::string &arg) {
  static const std::map<std::string, std::string> powers = {
      {"10**18", "BIG.from_decimal('1000000000000000000')"},
      {"2**256 - 1", "BIG.new(O.from_hex(string.rep('ff', 32)))"}};
  if (auto p = powers.find(arg); p != powers.end()) return p->second;
  if (arg == "true" || arg == "false") return arg;
  if (arg.rfind("0x", 0) == 0) return bytes(arg.substr(2));
  return "BIG.from_decimal(" + quote(arg) + ")";
}

// "f(a, b)" -> the Lua argument list "A, B".
std::string abi_arguments(const std::string &call) {
  std::string inner = call.substr(call.find('(') + 1);
  inner.pop_back();
  std::string out;
  size_t start = 0;
  while (start < inner.size()) {
    size_t comma = inner.find(", ", start);
    std::string arg = inner.substr(start, comma == std::string::npos ? comma : comma - start);
    out += (out.empty() ? "" : ", ") + abi_argument(arg);
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return out;
}

std::string function_name(const std::string &signature) {
  return signature.substr(0, signature.find('('));
}

// "f(a,b)" -> the Lua table "{'a','b'}".
std::string type_list(const std::string &signature) {
  std::string inner = signature.substr(signature.find('(') + 1);
  inner.pop_back();
  std::string out = "{";
  size_t start = 0;
  while (start < inner.size()) {
    size_t comma = inner.find(',', start);
    out += quote(inner.substr(start, comma == std::string::npos ? comma : comma - start)) + ",";
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out + "}";
}

} // namespace

// Every valid encoding is produced from its value and decodes to a value that encodes back
// to it; every invalid one is refused.
TEST(EthereumVectors, Rlp) {
  const json vectors = load_vectors("public/rlp.json");
  check_script checks(ETH_PRELUDE);
  for (const json &c : vectors["cases"]) {
    std::string name = c["name"], rlp = c["rlp"];
    if (c["valid"]) {
      checks.add("ETH.encodeRLP(" + rlp_value(c["input"]) + "):hex() == " + quote(rlp),
                 "encode " + name);
      checks.add("ETH.encodeRLP(ETH.decodeRLP(" + bytes(rlp) + ")):hex() == " + quote(rlp),
                 "decode " + name);
    } else {
      checks.add("raises('Invalid RLP: ', ETH.decodeRLP, " + bytes(rlp) + ")", "refuse " + name);
    }
  }
  run_checks(checks);
}

// The example transaction: its signing data, hash and sender; the published signed form
// decodes, verifies and re-encodes; a signature of ours verifies with v 37 or 38.
TEST(EthereumVectors, Eip155) {
  const json vectors = load_vectors("public/eip155.json");
  check_script checks(ETH_PRELUDE);
  for (const json &c : vectors["cases"]) {
    const json &t = c["transaction"];
    checks.raw("local function tx() return { nonce = BTC.to_big(" +
               std::to_string(int(t["nonce"])) + "), gas_price = BTC.to_big(" +
               quote(t["gas_price_wei"]) + "), gas_limit = BTC.to_big(" +
               std::to_string(int(t["gas_limit"])) + "), to = " + bytes(t["to"]) +
               ", value = BTC.to_big(" + quote(t["value_wei"]) + "), data = " + bytes(t["data"]) +
               ", v = BTC.to_big(" + std::to_string(int(t["chain_id"])) +
               "), r = O.new(), s = O.new() } end");
    checks.raw("local sk = " + bytes(c["private_key"]));
    checks.raw("local pk = " + bytes(c["public_key_uncompressed"]));
    checks.add("ETH.encodeTransaction(tx()):hex() == " + quote(c["signing_data_rlp"]),
               "signing data");
    checks.add("HASH.new('keccak256'):process(ETH.encodeTransaction(tx())):hex() == " +
                   quote(c["signing_hash_keccak256"]),
               "signing hash");
    checks.add("ECDH.pubgen(sk) == pk", "public key");
    checks.add("ETH.address_from_public_key(pk):hex() == " + quote(c["sender_address"]),
               "address of the 65-byte key");
    checks.add("ETH.address_from_public_key(ECDH.compress_public_key(pk)):hex() == " +
                   quote(c["sender_address"]),
               "address of the compressed key");
    checks.raw("local published = ETH.decodeTransaction(" + bytes(c["signed_tx_rlp"]) + ")");
    checks.add("published.v:decimal() == '" + std::to_string(int(c["v"])) + "'", "published v");
    checks.add("published.r:hex() == " + quote(c["r"]) +
                   " and published.s:hex() == " + quote(c["s"]),
               "published r and s");
    checks.add("ETH.verifySignatureTransaction(pk, published)", "published signature verifies");
    checks.add("ETH.encodeTransaction(published):hex() == " + quote(c["signed_tx_rlp"]),
               "published form re-encodes");
    checks.raw("local ours = tx() local raw = ETH.encodeSignedTransaction(sk, ours)");
    checks.add("ours.v:decimal() == '37' or ours.v:decimal() == '38'", "our v");
    checks.add("ETH.verifySignatureTransaction(pk, ETH.decodeTransaction(raw))",
               "our signature verifies");
    checks.add("ETH.encodeTransaction(ours) == raw", "the record holds the signed fields");
  }
  run_checks(checks);
}

// Call data of the static ABI examples and of every ERC-20 function; selectors; return
// values; dynamic types are refused.
TEST(EthereumVectors, Abi) {
  const json vectors = load_vectors("public/erc20_abi.json");
  check_script checks(ETH_PRELUDE);
  for (const json &c : vectors["cases"]) {
    std::string kind = c["kind"], sig = c["signature"], name = function_name(sig);
    std::string builder = "ETH.data_contract_builder(" + quote(name) + ", " + type_list(sig) + ")";
    if (kind == "erc20_selector") {
      checks.add("ETH.erc20." + name + " ~= nil and ETH.erc20return." + name + " ~= nil",
                 "ERC-20 " + name + " is ready-made");
      checks.add("HASH.new('keccak256'):process(O.from_string(" + quote(sig) +
                     ")):sub(1, 4):hex() == " + quote(c["selector"]),
                 "selector of " + sig);
    } else if (kind == "erc20_calldata") {
      std::string args = abi_arguments(c["call"]);
      checks.add("ETH.erc20." + name + "(" + args + "):hex() == " + quote(c["calldata"]),
                 "ERC-20 call data " + sig);
      checks.add(builder + "(" + args + "):hex() == " + quote(c["calldata"]),
                 "built call data " + sig);
    } else if (kind == "erc20_return") {
      std::string value = c["value"], type = c["return_type"];
      std::string got = "ETH.erc20return." + name + "(" + quote(c["return_data"]) + ")[1]";
      std::string want = type == "string" ? got + " == " + quote(value)
                         : type == "bool" ? "tostring(" + got + ") == " + quote(value)
                                          : got + ":decimal() == " + quote(value);
      checks.add(want, "ERC-20 return of " + sig);
      checks.add("ETH.erc20return." + name + "(bytes(" + quote(c["return_data"]) + "))[1] ~= nil",
                 "return of " + sig + " from bytes");
    } else if (kind == "solidity_abi_spec_example" && c.contains("calldata")) {
      if (sig == "baz(uint32,bool)") {
        checks.add(builder + "(" + abi_arguments(c["call"]) + "):hex() == " + quote(c["calldata"]),
                   "call data " + sig);
      } else {
        checks.add("raises('Unknown data type', function() return " + builder + " end)",
                   "dynamic types refused: " + sig);
      }
    } else if (kind == "solidity_abi_spec_example") {
      checks.add("ETH.contract_return_builder({'bool'})('0x' .. " + quote(c["return_data"]) +
                     ")[1] == false",
                 "bool return false");
    }
  }
  run_checks(checks);
}
