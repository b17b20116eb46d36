// AES-GCM against the GCM specification's and Wycheproof's vectors (long, short and
// counter-wrapping IVs, modified tags), and the little-endian counter mode against
// SP 800-38A's AES blocks and the reference keystream.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crypto/aes_modes.h"

#include "hex_bytes.h"
#include "vectors.h"

namespace {

using bytes = std::vector<unsigned char>;
using json = nlohmann::json;

std::string to_hex(const bytes &b) {
  return hex(b.data(), b.size());
}

TEST(AesGcm, Vectors) {
  json v = load_vectors("public/aes_gcm.json");
  int valid = 0, modified = 0;
  for (const json &c : v["cases"]) {
    SCOPED_TRACE(c["source_case"].get<std::string>());
    bytes key = unhex(c["key"]), iv = unhex(c["iv"]), aad = unhex(c["aad"]);
    bytes pt = unhex(c["plaintext"]), ct = unhex(c["ciphertext"]);
    bytes out(pt.size()), tag(16), tag2(16), back(ct.size());
    if (iv.empty()) { // no GCM with an empty IV
      EXPECT_EQ(aes_gcm_encrypt(key.data(), key.size(), iv.data(), 0, aad.data(), aad.size(),
                                pt.data(), pt.size(), out.data(), tag.data()),
                -1);
      continue;
    }
    ASSERT_EQ(aes_gcm_encrypt(key.data(), key.size(), iv.data(), iv.size(), aad.data(), aad.size(),
                              pt.data(), pt.size(), out.data(), tag.data()),
              0);
    ASSERT_EQ(aes_gcm_decrypt(key.data(), key.size(), iv.data(), iv.size(), aad.data(), aad.size(),
                              ct.data(), ct.size(), back.data(), tag2.data()),
              0);
    EXPECT_EQ(to_hex(back), c["plaintext"]);
    if (c["result"] == "valid") {
      EXPECT_EQ(to_hex(out), c["ciphertext"]);
      EXPECT_EQ(to_hex(tag), c["tag"]);
      EXPECT_EQ(to_hex(tag2), c["tag"]);
      valid++;
    } else {
      // A modified tag: the computed tag differs from the one received.
      EXPECT_NE(to_hex(tag2), c["tag"]);
      EXPECT_EQ(to_hex(tag2), to_hex(tag));
      modified++;
    }
  }
  EXPECT_GT(valid, 100);
  EXPECT_GT(modified, 0);
}

// The one-block IV with the same counter block as a long IV encrypts identically: the path
// that takes IVs above 128 bytes, checked on IVs OpenSSL handles itself.
TEST(AesGcm, EquivalentIvOfLongIvs) {
  json v = load_vectors("public/aes_gcm.json");
  int checked = 0;
  for (const json &c : v["cases"]) {
    bytes iv = unhex(c["iv"]);
    if (c["result"] != "valid" || iv.size() == 12 || iv.size() > 128) continue;
    bytes key = unhex(c["key"]), aad = unhex(c["aad"]), pt = unhex(c["plaintext"]);
    bytes folded(16), out(pt.size()), tag(16);
    ASSERT_EQ(aes_gcm_equivalent_iv(key.data(), key.size(), iv.data(), iv.size(), folded.data()),
              0);
    ASSERT_EQ(aes_gcm_encrypt(key.data(), key.size(), folded.data(), 16, aad.data(), aad.size(),
                              pt.data(), pt.size(), out.data(), tag.data()),
              0);
    EXPECT_EQ(to_hex(out), c["ciphertext"]) << c["source_case"];
    EXPECT_EQ(to_hex(tag), c["tag"]) << c["source_case"];
    checked++;
  }
  EXPECT_GT(checked, 10);
}

TEST(AesGcm, LongDataAndKeyLengths) {
  bytes key(32, 7), iv(12, 9), aad(100000, 3), pt(100003);
  for (size_t i = 0; i < pt.size(); i++) pt[i] = static_cast<unsigned char>(i * 31);
  bytes ct(pt.size()), back(pt.size()), tag(16), tag2(16);
  ASSERT_EQ(aes_gcm_encrypt(key.data(), 32, iv.data(), 12, aad.data(), aad.size(), pt.data(),
                            pt.size(), ct.data(), tag.data()),
            0);
  ASSERT_EQ(aes_gcm_decrypt(key.data(), 32, iv.data(), 12, aad.data(), aad.size(), ct.data(),
                            ct.size(), back.data(), tag2.data()),
            0);
  EXPECT_EQ(back, pt);
  EXPECT_EQ(tag, tag2);
  ct[70000] ^= 1;
  ASSERT_EQ(aes_gcm_decrypt(key.data(), 32, iv.data(), 12, aad.data(), aad.size(), ct.data(),
                            ct.size(), back.data(), tag2.data()),
            0);
  EXPECT_NE(tag, tag2);
  EXPECT_EQ(aes_gcm_encrypt(key.data(), 20, iv.data(), 12, nullptr, 0, pt.data(), 1, ct.data(),
                            tag.data()),
            -1);
}

TEST(AesCtr, LittleEndianCounterReference) {
  json v = load_vectors("amcl/secp256k1.json")["aes_ctr16"];
  bytes key = unhex(v["key"]), iv = unhex(v["iv"]), data = unhex(v["data"]);
  bytes out(data.size());
  ASSERT_EQ(aes_ctr_le(key.data(), key.size(), iv.data(), data.data(), data.size(), out.data()), 0);
  EXPECT_EQ(to_hex(out), v["output_48_zero_bytes"]);
  // The same keystream, block by block from the listed counters.
  const json &counters = v["counters_used"];
  for (size_t b = 0; b < counters.size(); b++) {
    bytes ctr = unhex(counters[b]), zero(16, 0), block(16);
    aes_ctr_le(key.data(), key.size(), ctr.data(), zero.data(), 16, block.data());
    EXPECT_EQ(to_hex(block), to_hex(out).substr(32 * b, 32));
  }
  // A partial block and applying twice.
  bytes five(data.begin(), data.begin() + 5), five_out(5);
  aes_ctr_le(key.data(), key.size(), iv.data(), five.data(), 5, five_out.data());
  EXPECT_EQ(to_hex(five_out), to_hex(out).substr(0, 10));
  aes_ctr_le(key.data(), key.size(), iv.data(), out.data(), out.size(), out.data());
  EXPECT_EQ(out, data);
}

// SP 800-38A counts big-endian; each of its blocks is still AES(key, counter block), which
// a single-block call reproduces for AES-128, -192 and -256.
TEST(AesCtr, BlockCipherMatchesSp80038a) {
  json v = load_vectors("public/aes_ctr.json");
  for (const json &c : v["cases"]) {
    bytes key = unhex(c["key"]);
    for (const json &b : c["blocks"]) {
      bytes ctr = unhex(b["input_block"]), pt = unhex(b["plaintext"]), out(16);
      ASSERT_EQ(aes_ctr_le(key.data(), key.size(), ctr.data(), pt.data(), 16, out.data()), 0);
      EXPECT_EQ(to_hex(out), b["ciphertext"]) << c["section"];
    }
  }
  bytes key(20), ctr(16), data(16), out(16);
  EXPECT_EQ(aes_ctr_le(key.data(), 20, ctr.data(), data.data(), 16, out.data()), -1);
}

TEST(AesCtr, LongStreamCrossesBatches) {
  bytes key(16, 1), ctr(16, 0xff), data(5000, 0), out(5000);
  ctr[0] = 0xf0; // wraps through all sixteen bytes after 16 blocks
  ASSERT_EQ(aes_ctr_le(key.data(), 16, ctr.data(), data.data(), data.size(), out.data()), 0);
  // Block 300 equals a fresh start from counter + 300.
  bytes c300 = ctr, zero(16, 0), block(16);
  for (int i = 0; i < 300; i++)
    for (auto &byte : c300)
      if (++byte != 0) break;
  aes_ctr_le(key.data(), 16, c300.data(), zero.data(), 16, block.data());
  EXPECT_EQ(bytes(out.begin() + 300 * 16, out.begin() + 301 * 16), block);
}

} // namespace
