// The HASH class as scripts see it, against the published vectors (NIST SHA-2 and SHA-3,
// Keccak-256, RFC 4231 HMAC, Wycheproof PBKDF2, BIP-39 seeds): each vector file becomes
// one plain script of checks, run through the library's entry point.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "script_checks.h"

namespace {

using nlohmann::json;

// The checks' prelude: bytes(h) is the OCTET of a hex text, the empty one included.
const char HASH_PRELUDE[] = "local O = require('octet')\n"
                            "local H = require('korvid_hash')\n"
                            "local function bytes(h) if h == '' then return O.new() end "
                            "return O.from_hex(h) end";

// Returns script text, not octets: the hex is quoted into a call of the prelude's function of the
// same name, which converts it only when the script runs.
std::string bytes(const std::string &hex) {
  return "bytes(" + quote(hex) + ")";
}

} // namespace

// Every SHA-2 and SHA-3 vector, whole and fed in two parts into a reused object.
TEST(HashVectors, Sha2AndSha3) {
  const json vectors = load_vectors("public/sha.json");
  check_script checks(HASH_PRELUDE);
  // One object per algorithm stays in this script table for the whole run, so anything a case
  // leaves behind in it would spoil the digest of the next case.
  checks.raw("local objects = {}");
  for (const json &c : vectors["cases"]) {
    std::string algo = c["algorithm"], digest = c["digest"];
    // An algorithm without a branch of its own falls through to sha3_512. A new one in the vector
    // file must be added here, or its digests are checked against the wrong hash.
    std::string name = algo == "SHA-256"    ? "sha256"
                       : algo == "SHA-384"  ? "sha384"
                       : algo == "SHA-512"  ? "sha512"
                       : algo == "SHA3-256" ? "sha3_256"
                                            : "sha3_512";
    std::string obj = "objects." + name;
    // The script's "or" keeps an object that exists already, so H.new runs just for the first case
    // of an algorithm and later cases reuse the result.
    checks.raw(obj + " = " + obj + " or H.new('" + name + "')");
    if (c.contains("message_repeat")) {
      // A long repetition, fed in thousand-byte pieces.
      std::string byte = c["message_repeat"]["byte_hex"];
      int count = c["message_repeat"]["count"];
      // A count under 1000 becomes one piece of that length. A larger one is split evenly: 1000000
      // gives 1000 feeds of 1000 bytes. The division drops a remainder, so larger counts must be
      // multiples of 1000 for the digest to match.
      int piece = count >= 1000 ? 1000 : count;
      checks.raw("do local piece = O.from_hex(string.rep('" + byte + "', " + std::to_string(piece) +
                 ")) for i = 1, " + std::to_string(count / piece) + " do " + obj +
                 ":feed(piece) end end");
      // The object goes on to the next case of its algorithm, whose digest must show no trace of
      // the bytes fed here.
      checks.add(obj + ":yeld():hex() == " + quote(digest), algo + " repeated " + byte);
      continue;
    }
    std::string msg = c["message_hex"];
    checks.add(obj + ":process(" + bytes(msg) + "):hex() == " + quote(digest),
               algo + " of " + msg.substr(0, 32));
    // The size counts hex digits, two to a byte, so the halving must land on an even offset or a
    // byte would be split. Ten digits (5 bytes) give 4: two bytes are fed first, then three. A
    // message of less than two bytes gives 0 and has no two-part check.
    size_t half = (msg.size() / 4) * 2;
    if (half > 0) {
      checks.raw(obj + ":feed(" + bytes(msg.substr(0, half)) + ")");
      checks.raw(obj + ":feed(" + bytes(msg.substr(half)) + ")");
      // The digest of the fed parts is read with octet here and with yeld in the repeated case, so
      // both ways of finishing are exercised.
      checks.add(obj + ":octet():hex() == " + quote(digest), algo + " fed in two parts");
    }
  }
  run_checks(checks);
}

// Keccak-256 and SHA3-256 share the permutation but pad the message differently, so equal input
// gives different digests. The last check of this test pins the SHA3 side, so that swapping the
// two algorithms cannot pass.
TEST(HashVectors, Keccak256) {
  const json vectors = load_vectors("public/keccak256.json");
  check_script checks(HASH_PRELUDE);
  checks.raw("local k = H.new('keccak256')");
  for (const json &c : vectors["cases"]) {
    std::string msg = c["message_hex"], digest = c["keccak256"];
    checks.add("k:process(" + bytes(msg) + "):hex() == " + quote(digest),
               "keccak256 of " + msg.substr(0, 32));
    // Hashing the same message twice fails if the first call leaves state in k.
    checks.add("k:process(" + bytes(msg) + "):hex() == " + quote(digest), "again, same object");
    // The split comes after the first byte, which is two hex digits. Four digits are needed so
    // that the second part is not empty.
    if (msg.size() >= 4) {
      checks.raw("k:feed(" + bytes(msg.substr(0, 2)) + ") k:feed(" + bytes(msg.substr(2)) + ")");
      checks.add("k:yeld():hex() == " + quote(digest), "keccak256 fed in two parts");
    }
  }
  const json &contrast = vectors["contrast_with_sha3_256"]["empty_message"];
  checks.add("H.new('sha3_256'):process(O.new()):hex() == " + quote(contrast["sha3_256"]),
             "sha3-256 of the empty message");
  run_checks(checks);
}

// RFC 4231: full-length tags of SHA-256 and SHA-512 (test case 5 publishes 128 bits).
TEST(HashVectors, Hmac) {
  const json vectors = load_vectors("public/hmac.json");
  check_script checks(HASH_PRELUDE);
  checks.raw("local s256, s512 = H.new('sha256'), H.new('sha512')");
  for (const json &c : vectors["cases"]) {
    std::string key = c["key"], data = c["data"];
    std::string args = bytes(key) + ", " + bytes(data);
    std::string tc = std::to_string(c["test_case"].get<int>());
    // The published tag is shorter than the computed one, so just the start of the hex is
    // compared. The size of the text is already in hex digits: 128 bits are 32 characters.
    if (c.contains("truncated_to_bytes")) {
      std::string t256 = c["hmac_sha256_truncated"], t512 = c["hmac_sha512_truncated"];
      checks.add("s256:hmac(" + args + "):hex():sub(1, " + std::to_string(t256.size()) +
                     ") == " + quote(t256),
                 "hmac-sha256 case " + tc);
      checks.add("s512:hmac(" + args + "):hex():sub(1, " + std::to_string(t512.size()) +
                     ") == " + quote(t512),
                 "hmac-sha512 case " + tc);
      continue;
    }
    checks.add("s256:hmac(" + args + "):hex() == " + quote(c["hmac_sha256"]),
               "hmac-sha256 case " + tc);
    // SHA-512 goes through the plain function with the object as first argument, SHA-256 through
    // the method. In Lua the colon passes the object the same way, so one set of vectors covers
    // both spellings.
    checks.add("H.hmac(s512, " + args + "):hex() == " + quote(c["hmac_sha512"]),
               "hmac-sha512 case " + tc);
  }
  run_checks(checks);
}

// Wycheproof PBKDF2, alternating the positional and the table forms.
TEST(HashVectors, Pbkdf2) {
  const json vectors = load_vectors("public/pbkdf2.json");
  check_script checks(HASH_PRELUDE);
  checks.raw("local s256, s512 = H.new('sha256'), H.new('sha512')");
  int n = 0;
  for (const json &c : vectors["cases"]) {
    std::string algo = c["algorithm"];
    // Any algorithm other than PBKDF2-HMAC-SHA256 is run with SHA-512.
    std::string obj = algo == "PBKDF2-HMAC-SHA256" ? "s256" : "s512";
    std::string pw = bytes(c["password"]), salt = bytes(c["salt"]);
    std::string iter = std::to_string(c["iterations"].get<int>());
    std::string len = std::to_string(c["dkLen"].get<int>());
    // The form depends on the position in the file: the first, third and fifth cases pass
    // positional arguments, those between them a table. Each case therefore tests one form, and n
    // must advance once per case.
    std::string call = (n++ % 2 == 0)
                           ? obj + ":pbkdf2(" + pw + ", " + salt + ", " + iter + ", " + len + ")"
                           : obj + ":pbkdf2(" + pw + ", {salt = " + salt +
                                 ", iterations = " + iter + ", length = " + len + "})";
    checks.add(call + ":hex() == " + quote(c["dk"]),
               algo + " tcId " + std::to_string(c["tcId"].get<int>()));
  }
  run_checks(checks);
}

TEST(HashVectors, Bip39Seeds) {
  const json vectors = load_vectors("public/bip39.json");
  check_script checks(HASH_PRELUDE);
  for (const json &c : vectors["cases"]) {
    std::string words = c["mnemonic"], pass = c["passphrase"], seed = c["seed"];
    // The mnemonic and the passphrase go in as quoted text, not through bytes, since BIP-39
    // derives the seed from the words themselves and not from the entropy they encode.
    checks.add("H.mnemonic_seed(" + quote(words) + ", " + quote(pass) + "):hex() == " + quote(seed),
               "seed of " + words);
  }
  run_checks(checks);
}
