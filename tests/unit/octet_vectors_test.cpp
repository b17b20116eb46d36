// The OCTET encodings as scripts see them, against the published vectors: each vector file
// becomes one plain script of checks, run through the library's entry point.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "script_checks.h"

namespace {

using nlohmann::json;

TEST(OctetVectors, Base64AndUrl64) {
  check_script checks("local O = require('octet')");
  const json vectors = load_vectors("public/base64.json");
  for (const json &c : vectors["cases"]) {
    std::string hex = c["hex"], b64 = c["base64"], u64 = c["base64url_nopad"];
    if (hex.empty()) continue; // no bytes: the encoders give nothing
    std::string o = "O.from_hex(" + quote(hex) + ")";
    checks.add(o + ":base64() == " + quote(b64), "base64 of " + hex);
    checks.add(o + ":url64() == " + quote(u64), "url64 of " + hex);
    checks.add("O.from_base64(" + quote(b64) + "):hex() == " + quote(hex), "from_base64 " + b64);
    checks.add("O.from_url64(" + quote(u64) + "):hex() == " + quote(hex), "from_url64 " + u64);
  }
  run_checks(checks);
}

TEST(OctetVectors, Base45) {
  check_script checks("local O = require('octet')");
  const json vectors = load_vectors("public/base45.json");
  for (const json &c : vectors["cases"]) {
    std::string b45 = c["base45"];
    if (c.contains("valid") && !c["valid"].get<bool>()) {
      checks.add("not pcall(O.from_base45, " + quote(b45) + ")", "refuses " + b45);
      continue;
    }
    std::string hex = c["hex"];
    checks.add("O.from_hex(" + quote(hex) + "):base45() == " + quote(b45), "base45 of " + hex);
    checks.add("O.from_base45(" + quote(b45) + "):hex() == " + quote(hex), "from_base45 " + b45);
  }
  run_checks(checks);
}

TEST(OctetVectors, Base58) {
  check_script checks("local O = require('octet')");
  const json vectors = load_vectors("public/base58.json");
  for (const json &c : vectors["cases"]) {
    std::string hex = c["hex"], b58 = c["base58"];
    if (hex.empty()) continue;
    checks.add("O.from_base58(" + quote(b58) + "):hex() == " + quote(hex), "from_base58 " + b58);
    // The encoder refuses fewer than three bytes.
    if (hex.size() >= 6)
      checks.add("O.from_hex(" + quote(hex) + "):base58() == " + quote(b58), "base58 of " + hex);
    else
      checks.add("not pcall(O.to_base58, O.from_hex(" + quote(hex) + "))", "refuses " + hex);
  }
  run_checks(checks);
}

TEST(OctetVectors, Bip39Mnemonics) {
  check_script checks("local O = require('octet')");
  const json vectors = load_vectors("public/bip39.json");
  for (const json &c : vectors["cases"]) {
    std::string entropy = c["entropy"], words = c["mnemonic"];
    checks.add("O.from_hex(" + quote(entropy) + "):mnemonic() == " + quote(words),
               "mnemonic of " + entropy);
    checks.add("O.from_mnemonic(" + quote(words) + "):hex() == " + quote(entropy),
               "entropy of " + words);
  }
  run_checks(checks);
}

TEST(OctetVectors, SegwitAddresses) {
  check_script checks("local O = require('octet')");
  const json vectors = load_vectors("public/bech32.json");
  for (const json &c : vectors["cases"]) {
    std::string kind = c["kind"];
    if (kind != "segwit_address" && kind != "segwit_example") continue;
    std::string address = c["address"];
    if (!c["valid"].get<bool>()) {
      checks.add("O.from_segwit(" + quote(address) + ") == false", "refuses " + address);
      continue;
    }
    std::string program = c["program"], hrp = c["hrp"];
    std::string version = std::to_string(c["witness_version"].get<int>());
    std::string lower = address;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    checks.add("O.from_hex(" + quote(program) + "):segwit(" + version + ", " + quote(hrp) +
                   ") == " + quote(lower),
               "address of " + program);
    checks.add("(function() local p, v = O.from_segwit(" + quote(address) +
                   ") return p:hex() == " + quote(program) + " and v == " + version + " end)()",
               "program of " + address);
  }
  run_checks(checks);
}

} // namespace
