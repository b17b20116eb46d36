// The Bitcoin module (BTC) against published vectors: the BIP-143 signature hash and the
// raw forms of its example, strict DER signatures, and SegWit addresses through the address
// schemas of both networks.
#include <string>

#include <gtest/gtest.h>

#include "script_checks.h"

namespace {

using json = nlohmann::json;

std::string hexlit(const std::string &hex) {
  return "O.from_hex('" + hex + "')";
}

TEST(BitcoinVectors, Bip143NativeP2wpkh) {
  json c = load_vectors("public/bip143.json")["cases"][0];
  const json &in = c["inputs"][1];
  check_script checks;
  // Both inputs are read with the key hash of the P2WPKH input: only that one is hashed.
  checks.raw("local amounts = { BTC.value_btc_to_satoshi('" +
             c["inputs"][0]["value_btc"].get<std::string>() + "'), BTC.value_btc_to_satoshi('" +
             in["value_btc"].get<std::string>() + "') }");
  checks.raw("local sender = " + hexlit(in["pubkey_hash160"]));
  checks.raw("local unsigned = " + hexlit(c["unsigned_tx"]));
  checks.raw("local signed = " + hexlit(c["signed_tx"]));
  checks.raw("local tx = BTC.decode_raw_transaction(unsigned, sender, amounts)");
  checks.add("BTC.sighash(tx, 2):hex() == '" + c["sighash"].get<std::string>() + "'", "sighash");
  checks.add("tx.version == 1 and tx.nLockTime == 17", "version and lock time read");
  checks.add("tx.txIn[1].sequence:hex() == 'ffffffee'", "sequence held big-endian");
  checks.add("BTC.build_raw_transaction(tx) == unsigned", "unsigned form written back");
  checks.add("BTC.build_raw_transaction(BTC.decode_raw_transaction(signed, sender, amounts)) "
             "== signed",
             "signed form written back");
  checks.raw("local stx = BTC.decode_raw_transaction(signed, sender, amounts)");
  checks.add("stx.witness[1]:hex() == '00' and #stx.witness[2] == 2", "witness stacks read");
  checks.add("stx.witness[2][1]:hex() == '" + c["signature_der_with_hashtype"].get<std::string>() +
                 "'",
             "signature read");
  checks.raw("local sig = BTC.decode_der_signature(stx.witness[2][1])");
  checks.add("sig.r:hex() == '" + c["signature_r"].get<std::string>() + "' and sig.s:hex() == '" +
                 c["signature_s"].get<std::string>() + "'",
             "DER decoded");
  checks.add("BTC.encode_der_signature(sig) .. O.from_hex('01') == stx.witness[2][1]",
             "DER encoded again");
  checks.add("ECDH.verify_hashed(ECDH.uncompress_public_key(stx.witness[2][2]), "
             "BTC.sighash(stx, 2), sig, 32)",
             "signature verifies over the sighash");
  run_checks(checks);
}

TEST(BitcoinVectors, StrictDerSignatures) {
  json v = load_vectors("public/ecdsa_secp256k1_sha256.json");
  check_script checks;
  int der_cases = 0;
  for (const json &t : v["cases"]) {
    if (!t.contains("sig_der")) continue;
    der_cases++;
    std::string what =
        "tcId " + std::to_string(t["tcId"].get<int>()) + " " + t["comment"].get<std::string>();
    std::string sig = "BTC.decode_der_signature(" + hexlit(t["sig_der"]) + ")";
    if (t.contains("r")) {
      checks.add("(function(s) return s.r:hex() == '" + t["r"].get<std::string>() +
                     "' and s.s:hex() == '" + t["s"].get<std::string>() + "' end)(" + sig + ")",
                 what);
      checks.add("BTC.encode_der_signature(" + sig + "):hex() == '" +
                     t["sig_der"].get<std::string>() + "'",
                 what + " (encoded again)");
    } else {
      checks.add(sig + " == nil", what + " (not strict DER)");
    }
  }
  EXPECT_GE(der_cases, 10);
  run_checks(checks);
}

TEST(BitcoinVectors, SegwitAddressesThroughTheSchemas) {
  json v = load_vectors("public/bech32.json");
  check_script checks;
  checks.raw("local function schema(hrp) return KOR.schemas[hrp == 'bc' and 'bitcoin_address' "
             "or 'testnet_address'] end");
  for (const json &t : v["cases"]) {
    if (t["kind"] != "segwit_address" || !t.value("valid", false)) continue;
    std::string addr = t["address"];
    std::string hrp = t["hrp"];
    std::string other = hrp == "bc" ? "tb" : "bc";
    // Program and version kept, printed back in lower case.
    checks.add("(function(a) return a.raw:hex() == '" + t["program"].get<std::string>() +
                   "' and a.version == " + std::to_string(t["witness_version"].get<int>()) +
                   " end)(schema('" + hrp + "').import('" + addr + "'))",
               addr + " imported");
    checks.add("schema('" + hrp + "').export(schema('" + hrp + "').import('" + addr +
                   "')) == string.lower('" + addr + "')",
               addr + " printed back");
    checks.add("not pcall(schema('" + other + "').import, '" + addr + "')",
               addr + " refused for the other network");
  }
  run_checks(checks);
}

} // namespace
