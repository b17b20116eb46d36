// Base58 (Bitcoin alphabet) by schoolbook base conversion. The number is held in 32-bit
// limbs and the digits are taken five at a time (58^5 < 2^32), which keeps the quadratic
// conversion about twenty times faster than digit-by-byte arithmetic.
#include "crypto/base58.h"

#include <cstring>
#include <vector>

const char b58_alphabet[59] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

static constexpr std::array<uint8_t, 128> make_digits() {
  constexpr const char *alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::array<uint8_t, 128> t{};
  for (auto &v : t) v = 255;
  for (int i = 0; i < 58; i++) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}

const std::array<uint8_t, 128> b58_digits = make_digits();

// Five Base58 digits per limb of the encoder; 58^5 = 656356768.
static constexpr uint32_t B58_POW5 = 656356768u;
static constexpr uint32_t b58_pow[6] = {1, 58, 3364, 195112, 11316496, 656356768u};

static int digit_value(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 128) return -1;
  uint8_t v = b58_digits[u];
  return v == 255 ? -1 : v;
}

bool b58tobin_vartime(void *bin, size_t *binsz, const char *b58, size_t b58sz) {
  if (!binsz || !b58 || (!bin && *binsz)) return false;
  if (b58sz == 0) b58sz = std::strlen(b58);
  size_t zeros = 0;
  while (zeros < b58sz && b58[zeros] == '1') zeros++;
  if (zeros > *binsz) return false;

  // Little-endian 32-bit limbs of the value; each character adds log2(58) < 6 bits.
  std::vector<uint32_t> limbs;
  limbs.reserve((b58sz - zeros) * 6 / 32 + 2);
  size_t i = zeros;
  while (i < b58sz) {
    uint32_t chunk = 0;
    int k = 0;
    for (; k < 5 && i < b58sz; k++, i++) {
      int v = digit_value(b58[i]);
      if (v < 0) return false;
      chunk = chunk * 58 + static_cast<uint32_t>(v);
    }
    uint64_t carry = chunk;
    for (auto &limb : limbs) {
      uint64_t t = static_cast<uint64_t>(limb) * b58_pow[k] + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }

  // Minimal big-endian bytes of the value (the top limb is never zero).
  size_t value_bytes = 0;
  if (!limbs.empty()) {
    value_bytes = (limbs.size() - 1) * 4;
    for (uint32_t top = limbs.back(); top; top >>= 8) value_bytes++;
  }
  size_t total = zeros + value_bytes;
  size_t binsz_given = *binsz;
  if (total > binsz_given) return false;

  *binsz = total;
  if (total == 0) return true;
  auto *out = static_cast<unsigned char *>(bin) + (binsz_given - total);
  std::memset(out, 0, zeros);
  for (size_t b = 0; b < value_bytes; b++) {
    size_t pos = value_bytes - 1 - b; // byte index from the least significant end
    out[zeros + b] = static_cast<unsigned char>(limbs[pos / 4] >> (pos % 4 * 8));
  }
  return true;
}

bool b58enc_vartime(char *b58, size_t *b58sz, const void *data, size_t binsz) {
  if (!b58sz || (!data && binsz)) return false;
  auto *bytes = static_cast<const unsigned char *>(data);
  size_t zeros = 0;
  while (zeros < binsz && bytes[zeros] == 0) zeros++;

  // Little-endian limbs in base 58^5, fed up to four bytes at a time.
  std::vector<uint32_t> limbs;
  limbs.reserve((binsz - zeros) * 8 / 29 + 2);
  size_t i = zeros;
  while (i < binsz) {
    uint32_t chunk = 0;
    int k = 0;
    for (; k < 4 && i < binsz; k++, i++) chunk = chunk << 8 | bytes[i];
    uint64_t shift = uint64_t(1) << (8 * k);
    uint64_t carry = chunk;
    for (auto &limb : limbs) {
      uint64_t t = limb * shift + carry;
      limb = static_cast<uint32_t>(t % B58_POW5);
      carry = t / B58_POW5;
    }
    while (carry) {
      limbs.push_back(static_cast<uint32_t>(carry % B58_POW5));
      carry /= B58_POW5;
    }
  }

  // Digits of the top limb without its leading zeros, five for every other limb.
  size_t digits = 0;
  if (!limbs.empty()) {
    digits = (limbs.size() - 1) * 5;
    for (uint32_t top = limbs.back(); top; top /= 58) digits++;
  }
  size_t needed = zeros + digits + 1;
  if (!b58 || *b58sz < needed) {
    *b58sz = needed;
    return false;
  }

  std::memset(b58, '1', zeros);
  char *end = b58 + zeros + digits;
  *end = '\0';
  char *p = end;
  for (size_t l = 0; l < limbs.size(); l++) {
    uint32_t limb = limbs[l];
    bool top = l + 1 == limbs.size();
    for (int d = 0; d < 5 && (!top || limb); d++) {
      *--p = b58_alphabet[limb % 58];
      limb /= 58;
    }
  }
  *b58sz = needed;
  return true;
}
