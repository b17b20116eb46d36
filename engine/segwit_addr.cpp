// Bech32/Bech32m: a BCH checksum over the expanded human-readable part and 5-bit values,
// and the SegWit address layout (witness version, then the program regrouped into 5 bits).
#include "segwit_addr.h"

#include <array>
#include <cstring>

// Turns bytes into checksummed text and back, in two layers. The lower one, bech32_encode and
// bech32_decode, handles 5-bit values and the checksum; the upper one, segwit_addr_encode and
// segwit_addr_decode, regroups program bytes with convert_bits and ties the checksum variant to
// the witness version. Both directions run the same polymod steps, and the decoder learns the
// variant from the constant the checksum ends in. Functions return 0 for refused input, and there
// is no mutable shared state.
static constexpr char charset[33] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

static constexpr std::array<int8_t, 128> make_charset_rev() {
  std::array<int8_t, 128> t{};
  // Characters outside the charset keep -1, which the decoder refuses. Letters are entered in both
  // cases, so data needs no lowering before lookup.
  for (auto &v : t) v = -1;
  for (int i = 0; i < 32; i++) {
    char c = charset[i];
    t[static_cast<unsigned char>(c)] = static_cast<int8_t>(i);
    if (c >= 'a' && c <= 'z') t[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<int8_t>(i);
  }
  return t;
}

static constexpr std::array<int8_t, 128> charset_rev = make_charset_rev();

static uint32_t final_constant(int variant) {
  // Any variant other than BECH32 gets the second constant, so bech32_encode checks the variant
  // beforehand.
  return variant == BECH32_VARIANT_BECH32 ? 1u : 0x2bc830a3u;
}

// One step of the checksum's polynomial over GF(32).
static uint32_t polymod_step(uint32_t pre) {
  // The state is 30 bits, six 5-bit symbols. The top symbol is shifted out, and each of its set
  // bits XORs in one constant: negating 1 gives an all-ones mask, negating 0 gives none. The
  // caller then XORs the next value into the result.
  uint32_t b = pre >> 25;
  return ((pre & 0x1ffffff) << 5) ^ (-((b >> 0) & 1) & 0x3b6a57b2u) ^
         (-((b >> 1) & 1) & 0x26508e6du) ^ (-((b >> 2) & 1) & 0x1ea119fau) ^
         (-((b >> 3) & 1) & 0x3d4233ddu) ^ (-((b >> 4) & 1) & 0x2a1462b3u);
}

// The checksum state after the expanded part: high bits of each character, a zero, the low
// bits. hrp must be lower case (its length is given).
static uint32_t polymod_hrp(const char *hrp, size_t len) {
  // For "bc" the values fed in are 3, 3, 0, 2, 3.
  uint32_t chk = 1;
  for (size_t i = 0; i < len; i++)
    chk = polymod_step(chk) ^ (static_cast<unsigned char>(hrp[i]) >> 5);
  chk = polymod_step(chk);
  for (size_t i = 0; i < len; i++)
    chk = polymod_step(chk) ^ (static_cast<unsigned char>(hrp[i]) & 31);
  return chk;
}

int bech32_encode(char *out, const char *hrp, const uint8_t *values, size_t count, int variant) {
  if (!out || !hrp || (!values && count)) return 0;
  if (variant != BECH32_VARIANT_BECH32 && variant != BECH32_VARIANT_BECH32M) return 0;
  size_t hrp_len = strnlen(hrp, BECH32_MAX_TEXT + 1);
  // The 7 covers the separator and six checksum characters. All checks come before the first
  // write, so a refused call leaves out unchanged.
  if (hrp_len == 0 || hrp_len + count + 7 > BECH32_MAX_TEXT) return 0;
  for (size_t i = 0; i < hrp_len; i++) {
    unsigned char c = hrp[i];
    if (c < 33 || c > 126 || (c >= 'A' && c <= 'Z')) return 0;
  }
  for (size_t i = 0; i < count; i++)
    if (values[i] >= 32) return 0;

  uint32_t chk = polymod_hrp(hrp, hrp_len);
  std::memcpy(out, hrp, hrp_len);
  char *p = out + hrp_len;
  *p++ = '1';
  for (size_t i = 0; i < count; i++) {
    chk = polymod_step(chk) ^ values[i];
    *p++ = charset[values[i]];
  }
  // Six zero steps make room for the checksum, which is then read from the state five bits at a
  // time, highest first.
  for (int i = 0; i < 6; i++) chk = polymod_step(chk);
  chk ^= final_constant(variant);
  for (int i = 0; i < 6; i++) *p++ = charset[(chk >> ((5 - i) * 5)) & 31];
  *p = '\0';
  return 1;
}

int bech32_decode(char *hrp, uint8_t *values, size_t *count, const char *text) {
  if (!hrp || !values || !count || !text) return 0;
  size_t len = strnlen(text, BECH32_MAX_TEXT + 1);
  // The shortest text has one prefix character, the separator and six checksum characters.
  if (len < 8 || len > BECH32_MAX_TEXT) return 0;
  bool lower = false, upper = false;
  size_t sep = len;
  for (size_t i = 0; i < len; i++) {
    unsigned char c = text[i];
    if (c < 33 || c > 126) return 0;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
    // Keeps the last '1': the prefix may contain that character, but the charset does not.
    if (c == '1') sep = i;
  }
  if (lower && upper) return 0;
  if (sep == len || sep == 0 || len - sep - 1 < 6) return 0;

  for (size_t i = 0; i < sep; i++) {
    char c = text[i];
    hrp[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  hrp[sep] = '\0';
  uint32_t chk = polymod_hrp(hrp, sep);
  size_t n = 0;
  for (size_t i = sep + 1; i < len; i++) {
    // The first loop limited characters to 33..126, so the index stays inside the 128 entries.
    int v = charset_rev[static_cast<unsigned char>(text[i])];
    if (v < 0) return 0;
    chk = polymod_step(chk) ^ static_cast<uint32_t>(v);
    // The last six values feed the checksum but are not stored. The outputs are filled before the
    // checksum is judged, so they mean nothing when 0 is returned.
    if (i + 6 < len) values[n++] = static_cast<uint8_t>(v);
  }
  *count = n;
  if (chk == final_constant(BECH32_VARIANT_BECH32)) return BECH32_VARIANT_BECH32;
  if (chk == final_constant(BECH32_VARIANT_BECH32M)) return BECH32_VARIANT_BECH32M;
  return 0;
}

// Regroups in_len values of in_bits into out_bits, most significant first. With pad the
// last group is filled with zero bits; without it at most in_bits - 1 bits may be left over
// and they must be zero. Returns false for a leftover that breaks the rule or when the
// output would exceed out_max values.
static bool convert_bits(uint8_t *out, size_t *out_len, size_t out_max, int out_bits,
                         const uint8_t *in, size_t in_len, int in_bits, bool pad) {
  uint32_t acc = 0;
  int bits = 0;
  size_t n = 0;
  const uint32_t mask = (1u << out_bits) - 1;
  for (size_t i = 0; i < in_len; i++) {
    acc = (acc << in_bits) | in[i];
    bits += in_bits;
    while (bits >= out_bits) {
      bits -= out_bits;
      if (n == out_max) return false;
      out[n++] = static_cast<uint8_t>((acc >> bits) & mask);
    }
    // Drops the bits already written, so acc holds just the leftover ones and the final test sees
    // only padding.
    acc &= (1u << bits) - 1;
  }
  if (pad) {
    // 32 bytes are 256 bits: 51 full groups and one bit, padded to a 52nd. Going back, 260 bits
    // give 32 bytes and 4 leftover bits, which must be zero.
    if (bits) {
      if (n == out_max) return false;
      out[n++] = static_cast<uint8_t>((acc << (out_bits - bits)) & mask);
    }
  } else if (bits >= in_bits || acc) {
    return false;
  }
  *out_len = n;
  return true;
}

static bool program_length_ok(int version, size_t len) {
  if (version == 0) return len == 20 || len == 32;
  return len >= 2 && len <= SEGWIT_MAX_PROGRAM;
}

int segwit_addr_encode(char *out, const char *hrp, int version, const uint8_t *program,
                       size_t len) {
  if (!out || !hrp || !program) return 0;
  if (version < 0 || version > 16 || !program_length_ok(version, len)) return 0;
  uint8_t data[1 + SEGWIT_MAX_PROGRAM * 8 / 5];
  // The version takes a 5-bit value of its own and is not regrouped with the program.
  data[0] = static_cast<uint8_t>(version);
  size_t n = 0;
  if (!convert_bits(data + 1, &n, sizeof data - 1, 5, program, len, 8, true)) return 0;
  return bech32_encode(out, hrp, data, n + 1,
                       version == 0 ? BECH32_VARIANT_BECH32 : BECH32_VARIANT_BECH32M);
}

int segwit_addr_decode(int *version, uint8_t *program, size_t *len, const char *hrp,
                       const char *addr) {
  if (!version || !program || !len || !hrp || !addr) return 0;
  char part[BECH32_MAX_HRP + 1];
  uint8_t data[BECH32_MAX_VALUES];
  size_t count = 0;
  int variant = bech32_decode(part, data, &count, addr);
  // The decoded prefix is in lower case, so hrp must be too, even for an address written in
  // capitals.
  if (!variant || std::strcmp(part, hrp) != 0) return 0;
  // The count is tested first, so data[0] is read only when a value was decoded.
  if (count < 1 || count > 65 || data[0] > 16) return 0;
  int v = data[0];
  if (variant != (v == 0 ? BECH32_VARIANT_BECH32 : BECH32_VARIANT_BECH32M)) return 0;
  // Regrouping goes into a local buffer, so the caller's version, program and len change only once
  // every check has passed.
  uint8_t prog[SEGWIT_MAX_PROGRAM];
  size_t n = 0;
  if (!convert_bits(prog, &n, sizeof prog, 8, data + 1, count - 1, 5, false)) return 0;
  if (!program_length_ok(v, n)) return 0;
  *version = v;
  std::memcpy(program, prog, n);
  *len = n;
  return 1;
}
