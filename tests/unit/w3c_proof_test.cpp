// Korvid's credential proof checked from outside: the jws of a credential signed by a
// contract holds the fixed header and an ECDSA signature that OpenSSL accepts over SHA-512
// of the credential's JSON text without its proof (sorted keys, leaves in Base64).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "contract_run.h"

namespace {

using nlohmann::json;

// The contract signs with this key and openssl_verifies checks against PUBLIC_KEY, so the two must
// stay a matching pair; changing one alone makes the test fail.
const char *PRIVATE_KEY = "K9xAlR7SMS1hD8Fyt1qxxJmHA2ocj0wXh32o4ltgnsS=";
const char *PUBLIC_KEY =
    "BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU=";

// With url set, the URL-safe alphabet is mapped back to the standard one and the dropped padding
// restored, since EVP_DecodeBlock takes only whole groups of four characters.
std::vector<unsigned char> base64_decode(std::string text, bool url) {
  if (url) {
    for (char &c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
  }
  std::vector<unsigned char> out(text.size());
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                          static_cast<int>(text.size()));
  EXPECT_GE(n, 0);
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here. A 64-byte signature
  // arrives as 86 characters, is padded to 88, decodes to 66 bytes and loses 2.
  size_t pad = text.size() - text.find_last_not_of('=') - 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string base64(const std::string &text) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes but does not count; the resize below drops it.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                          reinterpret_cast<const unsigned char *>(text.data()),
                          static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Every leaf as the Base64 of its text, as the signing contract prints OCTETs by default.
json leaves_in_base64(const json &v) {
  // Containers are copied and only their values replaced, so keys stay as plain text.
  if (v.is_object() || v.is_array()) {
    json out = v;
    for (auto &item : out.items()) item.value() = leaves_in_base64(item.value());
    return out;
  }
  // Strings are encoded without their JSON quotes, other leaves from their JSON text: the number 3
  // becomes "3", then "Mw==".
  return base64(v.is_string() ? v.get<std::string>() : v.dump());
}

// Takes r and s as 32 raw bytes each and reads 64 bytes without checking, so the caller must check
// the size first.
bool openssl_verifies(const std::string &message, const std::vector<unsigned char> &rs) {
  // The uncompressed key in a SubjectPublicKeyInfo for secp256k1.
  std::vector<unsigned char> spki = {0x30, 0x56, 0x30, 0x10, 0x06, 0x07, 0x2a, 0x86,
                                     0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x05, 0x2b,
                                     0x81, 0x04, 0x00, 0x0a, 0x03, 0x42, 0x00};
  std::vector<unsigned char> pk = base64_decode(PUBLIC_KEY, false);
  spki.insert(spki.end(), pk.begin(), pk.end());
  // d2i_PUBKEY advances the pointer it is given, hence a separate variable.
  const unsigned char *p = spki.data();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())), EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  // On success the signature object owns both numbers, so its deleter frees them too.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(rs.data(), 32, nullptr),
                 BN_bin2bn(rs.data() + 32, 32, nullptr));
  // A null pointer makes i2d_ECDSA_SIG allocate the DER form, which EVP_DigestVerify expects
  // instead of raw r and s; it is released with OPENSSL_free.
  unsigned char *der = nullptr;
  int der_len = i2d_ECDSA_SIG(sig.get(), &der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Only a return of 1 means success; 0 and negative values both count as a failed verification.
  bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha512(), nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(der_len),
                             reinterpret_cast<const unsigned char *>(message.data()),
                             message.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

TEST(W3cProof, OpenSslVerifiesTheSignedJsonText) {
  json credential = {{"@context", {"https://www.w3.org/2018/credentials/v1"}},
                     {"credentialSubject",
                      {{"id", "did:example:ebfeb1f712ebc6f1c276e12ec21"},
                       {"degree", {{"level", 3}, {"name", "Bachelor"}}}}},
                     {"issuer", "https://example.edu/issuers/565049"},
                     {"type", {"VerifiableCredential", "UniversityDegreeCredential"}}};
  json data = {{"vc", credential}};
  json keys = {{"keypair", {{"private_key", PRIVATE_KEY}, {"public_key", PUBLIC_KEY}}}};
  const char *contract = "rule check version 2.0.0\n"
                         "Scenario 'ecdh'\n"
                         "Scenario 'w3c'\n"
                         "Given I have a 'verifiable credential' named 'vc'\n"
                         "and I have a 'keypair'\n"
                         "When I sign the verifiable credential named 'vc'\n"
                         "Then print the 'vc' as 'string'\n";
  contract_run r = run_contract(contract, data, keys);
  ASSERT_EQ(r.rc, 0) << r.log;
  json signed_vc = r.out["vc"];
  const json &proof = signed_vc["proof"];
  EXPECT_EQ(proof["type"], "Korvid");
  EXPECT_EQ(proof["proofPurpose"], "authenticate");

  std::string jws = proof["jws"];
  // Nothing stands between the two dots: the payload is left out of the jws and must be rebuilt
  // below.
  size_t dots = jws.find("..");
  ASSERT_NE(dots, std::string::npos) << jws;
  std::vector<unsigned char> header = base64_decode(jws.substr(0, dots), true);
  EXPECT_EQ(std::string(header.begin(), header.end()),
            "{\"alg\":\"ES256K\",\"b64\":true,\"crit\":\"b64\"}");
  std::vector<unsigned char> rs = base64_decode(jws.substr(dots + 2), true);
  ASSERT_EQ(rs.size(), 64u);

  // Numbers are signed, and printed, as their decimal text.
  EXPECT_EQ(signed_vc["credentialSubject"]["degree"]["level"], "3");
  // Built from the unsigned input, so it has no proof to remove; dump() writes sorted keys and no
  // whitespace, and any other layout would change the hash.
  std::string message = leaves_in_base64(credential).dump();
  EXPECT_TRUE(openssl_verifies(message, rs)) << message;
  // One flipped bit must break the signature, which shows that the success above depends on the
  // message.
  message[message.size() / 2] ^= 1;
  EXPECT_FALSE(openssl_verifies(message, rs));
}

} // namespace
