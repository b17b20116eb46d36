// Fuzz target: the native text codecs called directly (hex, Base64, URL64, Base45, Base58,
// Bech32, SegWit addresses, BIP-39). The first byte picks the codec and whether the rest
// is bytes to encode (the text must decode back to them) or a text to decode (an accepted
// text must decode into the room its acceptance test promised and, where the encoding is
// canonical, encode back to itself).
#include <cctype>
#include <vector>

#include "fuzz_common.h"

#include "engine/bip39.h"
#include "engine/crypto/base58.h"
#include "engine/encoding.h"
#include "engine/segwit_addr.h"

namespace {

using bytes = std::vector<char>;

// Exactly n bytes, so that the address sanitizer sees any write past the room.
bytes room(size_t n) {
  return bytes(n);
}

bool same(const char *a, const char *b, size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void hex_codec(const std::string &in, bool encode) {
  int n = static_cast<int>(in.size());
  if (encode) {
    bytes text = room(2 * in.size() + 1);
    buf2hex(text.data(), in.data(), n);
    if (n > 0 && is_hex(text.data()) != 2 * n) fuzz::fault("is_hex refuses buf2hex", text.data());
    bytes back = room(in.size() + 1);
    if (hex2buf(back.data(), text.data()) != n || !same(back.data(), in.data(), in.size()))
      fuzz::fault("hex round trip", text.data());
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  int len = is_hex(t.c_str());
  if (len == 0) return;
  bytes out = room(t.size() / 2);
  int m = hex2buf(out.data(), t.c_str());
  if (m != len / 2) fuzz::fault("hex2buf length", t);
  bytes again = room(2 * m + 1);
  buf2hex(again.data(), out.data(), m);
  if (lower(t) != again.data()) fuzz::fault("hex text does not re-encode", t);
}

void base64_codec(const std::string &in, bool encode) {
  int n = static_cast<int>(in.size());
  if (encode) {
    bytes text = room(B64encoded_len(n));
    int tl = b64encode(text.data(), in.data(), n);
    if (tl + 1 != B64encoded_len(n)) fuzz::fault("b64encode length", text.data());
    if (n > 0 && is_base64(text.data()) != tl)
      fuzz::fault("is_base64 refuses b64encode", text.data());
    bytes back = room(B64decoded_len(tl));
    int m = b64decode(back.data(), static_cast<int>(back.size()), text.data());
    if (m != n || !same(back.data(), in.data(), in.size()))
      fuzz::fault("base64 round trip", text.data());
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  int len = static_cast<int>(t.size());
  int cap = B64decoded_len(len);
  if (is_base64(t.c_str()) == 0 || cap <= 0) {
    // A decoder given less room than the text needs must stop at the room.
    bytes small = room(3);
    b64decode(small.data(), 3, t.c_str());
    return;
  }
  bytes out = room(cap);
  int m = b64decode(out.data(), cap, t.c_str());
  if (m < 0 || m > cap) fuzz::fault("b64decode length", t);
}

void url64_codec(const std::string &in, bool encode) {
  int n = static_cast<int>(in.size());
  if (encode) {
    bytes text = room(B64encoded_len(n));
    U64encode(text.data(), in.data(), n);
    int tl = static_cast<int>(std::strlen(text.data()));
    if (n > 0 && is_url64(text.data()) != tl)
      fuzz::fault("is_url64 refuses U64encode", text.data());
    bytes back = room(B64decoded_len(tl) + 1);
    int m = U64decode(back.data(), text.data());
    if (m != n || !same(back.data(), in.data(), in.size()))
      fuzz::fault("url64 round trip", text.data());
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  if (is_url64(t.c_str()) == 0) return;
  bytes out = room(B64decoded_len(static_cast<int>(t.size())) + 1);
  U64decode(out.data(), t.c_str());
}

void base45_codec(const std::string &in, bool encode) {
  int n = static_cast<int>(in.size());
  if (encode) {
    int size = b45encode(nullptr, in.data(), n);
    bytes text = room(size);
    if (b45encode(text.data(), in.data(), n) != size) fuzz::fault("b45encode size", "");
    if (is_base45(text.data()) != n) fuzz::fault("is_base45 length", text.data());
    bytes back = room(static_cast<size_t>(size) / 3 * 2 + 1);
    int m = b45decode(back.data(), text.data());
    if (m != n || !same(back.data(), in.data(), in.size()))
      fuzz::fault("base45 round trip", text.data());
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  int len = is_base45(t.c_str());
  if (len < 0) return;
  bytes out = room(t.size() / 3 * 2 + 1);
  int m = b45decode(out.data(), t.c_str());
  if (m < 0) return; // a group beyond its range
  if (m != len) fuzz::fault("b45decode disagrees with is_base45", t);
  bytes again = room(b45encode(nullptr, out.data(), m));
  b45encode(again.data(), out.data(), m);
  if (t != again.data()) fuzz::fault("base45 text does not re-encode", t);
}

void base58_codec(const std::string &in, bool encode) {
  if (encode) {
    size_t size = in.size() * 138 / 100 + 2;
    bytes text = room(size);
    if (!b58enc_vartime(text.data(), &size, in.data(), in.size()))
      fuzz::fault("b58enc_vartime room", "");
    if (!in.empty() && is_base58(text.data()) != static_cast<int>(size - 1))
      fuzz::fault("is_base58 refuses b58enc_vartime", text.data());
    size_t n = in.size();
    bytes back = room(n);
    if (!b58tobin_vartime(back.data(), &n, text.data(), size - 1) || n != in.size() ||
        !same(back.data(), in.data(), n))
      fuzz::fault("base58 round trip", text.data());
    return;
  }
  // The length given explicitly: the text may hold zero bytes, which are refused.
  size_t n = in.size();
  bytes out = room(n);
  if (!b58tobin_vartime(out.data(), &n, in.data(), in.size())) return;
  if (in.empty()) return;
  if (n > in.size()) fuzz::fault("b58tobin_vartime beyond the text's length", in);
  const char *value = out.data() + (in.size() - n);
  size_t size = n * 138 / 100 + 2;
  bytes again = room(size);
  if (!b58enc_vartime(again.data(), &size, value, n)) fuzz::fault("b58enc_vartime room", in);
  if (in != again.data()) fuzz::fault("base58 text does not re-encode", in);
}

void bech32_codec(const std::string &in, bool encode) {
  if (encode) {
    // First byte: version 0-16; the rest: the witness program.
    if (in.empty()) return;
    int version = static_cast<unsigned char>(in[0]) % 17;
    const auto *program = reinterpret_cast<const uint8_t *>(in.data() + 1);
    size_t len = in.size() - 1;
    char addr[4 + 73];
    if (!segwit_addr_encode(addr, "bc", version, program, len)) return;
    int v = -1;
    uint8_t back[SEGWIT_MAX_PROGRAM];
    size_t blen = 0;
    if (!segwit_addr_decode(&v, back, &blen, "bc", addr) || v != version || blen != len ||
        std::memcmp(back, program, len) != 0)
      fuzz::fault("segwit round trip", addr);
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  char hrp[BECH32_MAX_HRP + 1];
  uint8_t values[BECH32_MAX_VALUES];
  size_t count = 0;
  int variant = bech32_decode(hrp, values, &count, t.c_str());
  if (!variant) return;
  char again[BECH32_MAX_TEXT + 1];
  if (!bech32_encode(again, hrp, values, count, variant)) fuzz::fault("bech32_encode refuses", t);
  if (lower(t) != again) fuzz::fault("bech32 text does not re-encode", t);
  int version = -1;
  uint8_t program[SEGWIT_MAX_PROGRAM];
  size_t len = 0;
  if (!segwit_addr_decode(&version, program, &len, hrp, t.c_str())) return;
  char addr[BECH32_MAX_HRP + 73];
  if (!segwit_addr_encode(addr, hrp, version, program, len))
    fuzz::fault("segwit_addr_encode refuses a decoded address", t);
  if (lower(t) != addr) fuzz::fault("segwit address does not re-encode", t);
}

void bip39_codec(const std::string &in, bool encode) {
  if (encode) {
    char words[BIP39_MAX_MNEMONIC];
    int len = static_cast<int>(in.size());
    if (!mnemonic_from_data(words, in.data(), len)) return;
    if (len == 20 || len == 28) return; // 15 and 21 words are written, not read
    int n = 0;
    char entropy[BIP39_MAX_ENTROPY];
    if (!mnemonic_check_and_bits(words, &n, entropy) || n != len ||
        std::memcmp(entropy, in.data(), len) != 0)
      fuzz::fault("mnemonic round trip", words);
    return;
  }
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  unsigned char bits[BIP39_BITS_BYTES];
  mnemonic_to_bits(t.c_str(), bits);
  int n = 0;
  char entropy[BIP39_MAX_ENTROPY];
  if (!mnemonic_check_and_bits(t.c_str(), &n, entropy)) return;
  char words[BIP39_MAX_MNEMONIC];
  if (!mnemonic_from_data(words, entropy, n) || t != words)
    fuzz::fault("checked mnemonic does not re-encode", t);
}

void other_tests(const std::string &in, bool) {
  std::string t = fuzz::text(reinterpret_cast<const uint8_t *>(in.data()), in.size());
  is_base58(t.c_str());
  is_bin(t.c_str());
}

using codec = void (*)(const std::string &, bool);
const codec codecs[] = {hex_codec,    base64_codec, url64_codec, base45_codec,
                        base58_codec, bech32_codec, bip39_codec, other_tests};
constexpr size_t CODECS = sizeof codecs / sizeof codecs[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  unsigned pick = data[0];
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  codecs[pick % CODECS](rest, (pick / CODECS) % 2 == 1);
  return 0;
}
