// UTF-16 and UTF-8, each way, replacing what is not well formed by U+FFFD.
#include "utf16.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void append_utf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_utf16(std::u16string &out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// The character of the well-formed sequence at s[i] (advancing i past it), or REPLACEMENT
// for its first byte alone.
char32_t next_utf8(const unsigned char *s, size_t n, size_t &i) {
  unsigned char b = s[i];
  size_t len;
  char32_t c, min;
  if (b < 0x80) {
    i++;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    i++;
    return REPLACEMENT;
  }
  if (n - i < len) {
    i++;
    return REPLACEMENT;
  }
  for (size_t k = 1; k < len; k++) {
    if ((s[i + k] & 0xC0) != 0x80) {
      i++;
      return REPLACEMENT;
    }
    c = (c << 6) | (s[i + k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || is_high_surrogate(c) || is_low_surrogate(c)) {
    i++;
    return REPLACEMENT;
  }
  i += len;
  return c;
}

} // namespace

std::string utf8_of_utf16(const char16_t *units, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    char32_t c = units[i];
    if (is_high_surrogate(c) && i + 1 < n && is_low_surrogate(units[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      i++;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      c = REPLACEMENT;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf16_of_utf8(const char *bytes, size_t n) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) append_utf16(out, next_utf8(s, n, i));
  return out;
}
