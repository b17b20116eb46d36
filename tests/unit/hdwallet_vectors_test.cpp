// The HD wallet module against the BIP-32 vectors (every chain of vectors 1 to 4 derived,
// printed and parsed back; the refused keys of vector 5) and the BIP-39 master keys.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "script_checks.h"

namespace {

using nlohmann::json;

// In raises, pcall turns an error into a value, and a call that succeeds makes the check false.
// The final true asks string.find for a literal match anywhere in the error, so position details
// around the message do no harm and its punctuation is not read as a pattern.
const char HD_PRELUDE[] = "local HD = require('hdwallet')\n"
                          "local function raises(text, f, ...) local ok, err = pcall(f, ...) "
                          "return not ok and string.find(tostring(err), text, 1, true) ~= nil end\n"
                          "local function big(n) return BIG.from_decimal(n) end";

} // namespace

TEST(HdWalletVectors, Bip32Chains) {
  const json vectors = load_vectors("public/bip32.json");
  check_script checks(HD_PRELUDE);
  for (const json &v : vectors["cases"]) {
    // The same file also holds the entry with refused keys, which has no chains to derive.
    if (!v.contains("chains")) continue;
    std::string id = "vector " + std::to_string(int(v["vector"]));
    checks.raw("local m = HD.master_key_generation(O.from_hex(" + quote(v["seed"]) + "))");
    for (const json &chain : v["chains"]) {
      std::string what = id + " " + chain["path"].get<std::string>();
      // Derive the whole path from the master key, and its last step from the neutered
      // parent when that step is not hardened.
      checks.raw("local parent, key = nil, m");
      // Stays 0 when the path is empty, which looks like a normal index. The test for a public
      // derivation below therefore also asks whether the path has any steps.
      uint64_t last = 0;
      for (const json &index : chain["path_indexes"]) {
        last = index;
        // Lua evaluates the whole right side before assigning, so parent receives the key that
        // ckd_priv derives from. After the loop, parent is one step above key.
        checks.raw("parent, key = key, HD.ckd_priv(key, big('" + std::to_string(last) + "'))");
      }
      std::string prv = chain["ext_prv"], pub = chain["ext_pub"];
      checks.add("HD.format_extkey(key, HD.MAINSK) == " + quote(prv), what + " private");
      checks.add("HD.format_extkey(key, HD.MAINPK) == " + quote(pub), what + " public");
      // Indexes from 2147483648 (2^31) up are hardened, and BIP-32 derives those from the private
      // parent key alone. The master key itself has no parent, so it is left out too.
      if (!chain["path_indexes"].empty() && last < 0x80000000u) {
        std::string step = "HD.ckd_pub(HD.neutered(parent), big('" + std::to_string(last) + "'))";
        checks.add("HD.format_extkey(" + step + ", HD.MAINPK) == " + quote(pub),
                   what + " public from the public parent");
        // Given a parent that still holds its secret, ckd_pub must reach the same public key as
        // from the neutered one.
        checks.add("HD.format_extkey(HD.ckd_pub(parent, big('" + std::to_string(last) +
                       "')), HD.MAINPK) == " + quote(pub),
                   what + " public from the private parent");
      }
      const json &d = chain["decoded"];
      // From here on p is the key parsed from the private text and q the one from the public text.
      // Most checks compare p with the published value and q with p.
      checks.raw("local p, q = HD.parse_extkey(" + quote(prv) + "), HD.parse_extkey(" + quote(pub) +
                 ")");
      checks.add("p.level == " + std::to_string(int(d["depth"])) + " and q.level == p.level",
                 what + " depth");
      checks.add("p.fingerprint_parent:hex() == " + quote(d["parent_fingerprint"]) +
                     " and q.fingerprint_parent == p.fingerprint_parent",
                 what + " parent fingerprint");
      // Hardened child numbers do not fit a signed 32-bit int, hence uint64_t here where the depth
      // uses int. The comparison is between decimal texts.
      checks.add("BIG.new(p.child_number):decimal() == '" +
                     std::to_string(uint64_t(d["child_number"])) + "'",
                 what + " child number");
      checks.add("p.chain_code:hex() == " + quote(d["chain_code"]) +
                     " and q.chain_code == p.chain_code",
                 what + " chain code");
      // A key parsed from the public text must carry no secret at all, so the field is nil.
      checks.add("p.secret:hex() == " + quote(d["private_key"]) + " and q.secret == nil",
                 what + " secret");
      // The public key computed from the secret of p must equal the one stored in the public text.
      checks.add("q.public:hex() == " + quote(d["public_key"]) + " and HD.getPublic(p) == q.public",
                 what + " public key");
      checks.add("HD.format_extkey(p, HD.MAINSK) == " + quote(prv) +
                     " and HD.format_extkey(q, HD.MAINPK) == " + quote(pub),
                 what + " parsed keys print back");
    }
  }
  run_checks(checks);
}

// Vector 5: every key is refused, an unknown version as such, all others as a wrong key.
TEST(HdWalletVectors, Bip32InvalidKeys) {
  const json vectors = load_vectors("public/bip32.json");
  check_script checks(HD_PRELUDE);
  for (const json &v : vectors["cases"]) {
    if (!v.contains("invalid_keys")) continue;
    for (const json &k : v["invalid_keys"]) {
      std::string reason = k["reason"];
      // The expected message is chosen by the exact wording of the reason in the vector file, so a
      // change of that wording there would select the wrong message.
      std::string message =
          reason == "unknown extended key version" ? "Unknown version" : "Wrong input key";
      // The function and its argument are passed separately so that raises makes the call under
      // pcall. Calling parse_extkey in the argument list would raise before raises could catch it.
      checks.add("raises('" + message + "', HD.parse_extkey, " + quote(k["key"]) + ")",
                 "refused: " + reason);
    }
  }
  run_checks(checks);
}

TEST(HdWalletVectors, Bip39MasterKeys) {
  const json vectors = load_vectors("public/bip39.json");
  check_script checks(HD_PRELUDE);
  for (const json &c : vectors["cases"]) {
    // This goes from the words straight to the printed private master key, so the seed step and
    // the master key step are checked together.
    checks.add("HD.format_extkey(HD.mnemonic_master_key(" + quote(c["mnemonic"]) + ", " +
                   quote(c["passphrase"]) + "), HD.MAINSK) == " + quote(c["bip32_master_xprv"]),
               "master key of " + c["entropy"].get<std::string>());
  }
  run_checks(checks);
}
