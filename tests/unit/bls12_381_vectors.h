// Shared helpers of the BLS12-381 tests: hex, the reference vector files, and the vector
// forms of points and FP12 values ("infinity" where the reference has no octet).
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crypto/bls12_381/fp12.h"
#include "crypto/bls12_381/g1.h"
#include "crypto/bls12_381/g2.h"

namespace bls_test {

using bytes = std::vector<uint8_t>;
using json = nlohmann::json;

// Reads two digits per byte and drops an odd last digit, so "2a9" gives the single byte 0x2a.
// Writing the bound as i + 1 keeps an empty string from wrapping the unsigned size. A pair that
// starts with a non-hex character makes std::stoi throw.
inline bytes from_hex(const std::string &hex) {
  bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Digits come out in lower case, high nibble first, so the vector strings must be lower case to
// compare equal.
inline std::string to_hex(const uint8_t *b, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

inline std::string to_hex(const bytes &b) {
  return to_hex(b.data(), b.size());
}

// Each file is loaded on first use. Map nodes do not move, so references returned earlier survive
// the loading of further files.
inline const json &vectors(const std::string &name) {
  static std::map<std::string, json> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    std::ifstream in(std::string(KORVID_TEST_VECTORS) + "/amcl/" + name + ".json");
    // This records the failure but does not stop; for an unreadable file the parse below then
    // throws, and nothing is cached.
    EXPECT_TRUE(in.good()) << name;
    it = cache.emplace(name, json::parse(in)).first;
  }
  return it->second;
}

// Compressed octet of a G1 point, or "infinity".
inline std::string g1_hex(const g1_t &p, bool compressed = true) {
  // The buffer has the size of the longer form, and the returned length says how much of it to
  // print.
  uint8_t out[G1_UNCOMPRESSED_BYTES];
  size_t n = g1_to_octet(out, &p, compressed);
  return n ? to_hex(out, n) : "infinity";
}

// The length goes to the decoder along with the data, so compressed and uncompressed octets are
// both accepted.
inline g1_t g1_parse(const std::string &hex) {
  g1_t p;
  if (hex == "infinity") {
    g1_set_infinity(&p);
    return p;
  }
  bytes b = from_hex(hex);
  EXPECT_TRUE(g1_from_octet_vartime(&p, b.data(), b.size())) << hex;
  return p;
}

inline std::string g2_hex(const g2_t &q) {
  uint8_t out[G2_BYTES];
  return g2_to_octet(out, &q) ? to_hex(out, G2_BYTES) : "infinity";
}

inline g2_t g2_parse(const std::string &hex) {
  g2_t q;
  if (hex == "infinity") {
    g2_set_infinity(&q);
    return q;
  }
  bytes b = from_hex(hex);
  // The decoder gets no length, so the size is checked here.
  EXPECT_EQ(b.size(), G2_BYTES);
  EXPECT_TRUE(g2_from_octet_vartime(&q, b.data())) << hex;
  return q;
}

inline std::string fp12_hex(const fp12_t &f) {
  uint8_t out[FP12_BYTES];
  fp12_to_bytes(out, &f);
  return to_hex(out, FP12_BYTES);
}

inline fp12_t fp12_parse(const std::string &hex) {
  bytes b = from_hex(hex);
  EXPECT_EQ(b.size(), FP12_BYTES);
  fp12_t f;
  fp12_from_bytes(&f, b.data());
  return f;
}

} // namespace bls_test
