// Test support: hex texts to bytes and back.
#pragma once

#include <string>
#include <vector>

inline std::vector<unsigned char> unhex(const std::string &h) {
  std::vector<unsigned char> out;
  // Whole pairs are needed, so a last odd digit is dropped: "abc" gives the single byte 0xab. A
  // pair that starts with no hex digit makes std::stoi throw.
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string hex(const unsigned char *b, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}
