// The "mutt" printf family: directive parsing, integer, text and pointer conversions, and
// exact decimal and hexadecimal float conversions for double and long double.
#include "mutt_printf.h"

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------------------
// Output

// Counts every character of the text and stores those that fit before the final NUL.
struct sink {
  char *buf;
  size_t room; // characters that may be stored: n - 1, or 0
  size_t len;  // characters produced so far

  void put(char c) {
    if (len < room) buf[len] = c;
    len++;
  }
  void put(const char *s, size_t k) {
    if (len < room) std::memcpy(buf + len, s, k < room - len ? k : room - len);
    len += k;
  }
  void fill(char c, size_t k) {
    if (len < room) std::memset(buf + len, c, k < room - len ? k : room - len);
    len += k;
  }
};

enum length_mod { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_J, LEN_Z, LEN_T, LEN_BIG_L };

struct directive {
  bool minus = false, plus = false, space = false, alt = false, zero = false;
  size_t width = 0;
  int prec = -1; // -1: none given
  length_mod len = LEN_NONE;
  char conv = 0;
};

// Writes a field: left padding, prefix (sign, 0x), zeros, then the body through emit,
// then right padding. body_len is the length emit will produce.
template <typename Emit>
void field(sink &out, const directive &d, const char *prefix, size_t prefix_len, size_t zeros,
           size_t body_len, Emit emit) {
  size_t used = prefix_len + zeros + body_len;
  size_t pad = d.width > used ? d.width - used : 0;
  if (!d.minus) out.fill(' ', pad);
  out.put(prefix, prefix_len);
  out.fill('0', zeros);
  emit();
  if (d.minus) out.fill(' ', pad);
}

void text_field(sink &out, const directive &d, const char *s, size_t k) {
  field(out, d, "", 0, 0, k, [&] { out.put(s, k); });
}

// ---------------------------------------------------------------------------------------
// Integers

void format_integer(sink &out, const directive &d, uintmax_t v, bool negative, bool is_signed,
                    int base, bool upper, bool pointer = false) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[sizeof(uintmax_t) * 3 + 2];
  size_t nd = 0;
  for (uintmax_t x = v; x != 0; x /= base) tmp[sizeof tmp - ++nd] = digits[x % base];
  if (v == 0 && d.prec != 0) tmp[sizeof tmp - ++nd] = '0';

  size_t prec = d.prec < 0 ? 0 : static_cast<size_t>(d.prec);
  // "#o" makes the first digit a zero, by raising the precision when it is not one already.
  if (base == 8 && d.alt && (nd == 0 || tmp[sizeof tmp - nd] != '0') && prec <= nd) prec = nd + 1;

  char prefix[3];
  size_t pl = 0;
  if (negative)
    prefix[pl++] = '-';
  else if (is_signed && d.plus)
    prefix[pl++] = '+';
  else if (is_signed && d.space)
    prefix[pl++] = ' ';
  if (base == 16 && (pointer || (d.alt && v != 0))) {
    prefix[pl++] = '0';
    prefix[pl++] = upper ? 'X' : 'x';
  }

  size_t zeros = prec > nd ? prec - nd : 0;
  if (d.zero && !d.minus && d.prec < 0 && d.width > pl + zeros + nd) zeros = d.width - pl - nd;
  field(out, d, prefix, pl, zeros, nd, [&] { out.put(tmp + sizeof tmp - nd, nd); });
}

// ---------------------------------------------------------------------------------------
// Floating point: the value as an integer N times 2^e2

enum value_kind { VAL_ZERO, VAL_FINITE, VAL_INF, VAL_NAN };

// N has at most 128 bits (113 for IEEE quad long double).
struct u128 {
  uint64_t hi = 0, lo = 0;
  bool bit(int i) const {
    if (i < 0 || i >= 128) return false;
    return i < 64 ? (lo >> i) & 1 : (hi >> (i - 64)) & 1;
  }
  void shift_right(int s) {
    if (s >= 128)
      hi = lo = 0;
    else if (s >= 64)
      lo = hi >> (s - 64), hi = 0;
    else if (s > 0)
      lo = (lo >> s) | (hi << (64 - s)), hi >>= s;
  }
};

struct fp_value {
  value_kind kind;
  bool negative;
  u128 n;
  int e2;        // value = n * 2^e2
  int frac_bits; // bits after the leading hex digit in %a: 52 for double
};

fp_value decompose(double x) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof x && std::numeric_limits<double>::is_iec559);
  std::memcpy(&bits, &x, sizeof bits);
  fp_value f{};
  f.negative = bits >> 63;
  f.frac_bits = 52;
  int exp = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  if (exp == 0x7ff) {
    f.kind = frac ? VAL_NAN : VAL_INF;
  } else if (exp == 0) {
    f.kind = frac ? VAL_FINITE : VAL_ZERO;
    f.n.lo = frac;
    f.e2 = -1074;
  } else {
    f.kind = VAL_FINITE;
    f.n.lo = frac | uint64_t{1} << 52;
    f.e2 = exp - 1075;
  }
  return f;
}

constexpr int LD_DIGITS = std::numeric_limits<long double>::digits;
constexpr int LD_MIN_E2 = LDBL_MIN_EXP - LD_DIGITS; // exponent of the smallest subnormal
static_assert(LD_DIGITS <= 128);

fp_value decompose(long double x) {
  if constexpr (LD_DIGITS == std::numeric_limits<double>::digits) {
    return decompose(static_cast<double>(x));
  } else {
    fp_value f{};
    f.negative = std::signbit(x);
    // The x87 format shows its explicit leading bit as the top of the first hex digit.
    f.frac_bits = LD_DIGITS == 64 ? 60 : LD_DIGITS - 1;
    if (std::isnan(x)) {
      f.kind = VAL_NAN;
      return f;
    }
    if (std::isinf(x)) {
      f.kind = VAL_INF;
      return f;
    }
    if (x == 0) {
      f.kind = VAL_ZERO;
      return f;
    }
    f.kind = VAL_FINITE;
    int e;
    long double m = std::frexp(std::fabs(x), &e); // [0.5, 1), exact
    if constexpr (LD_DIGITS > 64) {
      long double top = std::ldexp(m, LD_DIGITS - 64);
      f.n.hi = static_cast<uint64_t>(top);
      f.n.lo = static_cast<uint64_t>(std::ldexp(top - static_cast<long double>(f.n.hi), 64));
    } else {
      f.n.lo = static_cast<uint64_t>(std::ldexp(m, LD_DIGITS));
    }
    f.e2 = e - LD_DIGITS;
    // Subnormals are held with the fixed exponent of their encoding, as %a shows them.
    if (f.e2 < LD_MIN_E2) {
      f.n.shift_right(LD_MIN_E2 - f.e2);
      f.e2 = LD_MIN_E2;
    }
    return f;
  }
}

// ---------------------------------------------------------------------------------------
// Rounding, shared by the decimal and hexadecimal forms

enum round_mode { ROUND_NEAREST, ROUND_UP, ROUND_DOWN, ROUND_ZERO };

round_mode current_rounding() {
  switch (std::fegetround()) {
#ifdef FE_UPWARD
  case FE_UPWARD:
    return ROUND_UP;
#endif
#ifdef FE_DOWNWARD
  case FE_DOWNWARD:
    return ROUND_DOWN;
#endif
#ifdef FE_TOWARDZERO
  case FE_TOWARDZERO:
    return ROUND_ZERO;
#endif
  default:
    return ROUND_NEAREST;
  }
}

// Whether dropping digits rounds the kept part up by one unit. first: the first dropped
// digit; half: half the base; rest: any nonzero digit after it; odd: the last kept digit.
bool rounds_up(round_mode mode, bool negative, int first, int half, bool rest, bool odd) {
  switch (mode) {
  case ROUND_UP:
    return !negative && (first != 0 || rest);
  case ROUND_DOWN:
    return negative && (first != 0 || rest);
  case ROUND_ZERO:
    return false;
  default:
    return first > half || (first == half && (rest || odd));
  }
}

// ---------------------------------------------------------------------------------------
// Exact decimal expansion

constexpr uint32_t LIMB = 1000000000; // base of the expansion's limbs
constexpr int LIMB_DIGITS = 9;
// Largest digit count: the smallest subnormal has -LD_MIN_E2 fractional digits above its
// LD_DIGITS-bit integer, and LDBL_MAX fewer than LDBL_MAX_10_EXP + 1 integer digits.
constexpr int MAX_DIGITS = (LD_DIGITS * 30103 + -LD_MIN_E2 * 69898) / 100000 + 4;
static_assert(MAX_DIGITS > LDBL_MAX_10_EXP + 1);
constexpr int MAX_LIMBS = MAX_DIGITS / LIMB_DIGITS + 2;

// The value as a digit string: value = 0.d[0]d[1]...d[len-1] * 10^point, with implied
// zeros beyond len. Zero is the single digit 0 with point 1.
struct decimal {
  char d[MAX_DIGITS];
  int len;
  int point;
};

void mul_small(uint32_t *limbs, int &count, uint32_t m) {
  uint64_t carry = 0;
  for (int i = 0; i < count; i++) {
    uint64_t t = static_cast<uint64_t>(limbs[i]) * m + carry;
    limbs[i] = static_cast<uint32_t>(t % LIMB);
    carry = t / LIMB;
  }
  while (carry != 0) {
    limbs[count++] = static_cast<uint32_t>(carry % LIMB);
    carry /= LIMB;
  }
}

void expand(const fp_value &f, decimal &out) {
  if (f.kind == VAL_ZERO) {
    out.d[0] = '0';
    out.len = 1;
    out.point = 1;
    return;
  }
  u128 n = f.n;
  int e2 = f.e2;
  // An odd n times 5^k ends in a nonzero digit: no trailing zeros to carry along.
  while (e2 < 0 && !n.bit(0)) {
    n.shift_right(1);
    e2++;
  }

  uint32_t limbs[MAX_LIMBS];
  int count = 0;
  uint32_t words[4] = {static_cast<uint32_t>(n.hi >> 32), static_cast<uint32_t>(n.hi),
                       static_cast<uint32_t>(n.lo >> 32), static_cast<uint32_t>(n.lo)};
  for (bool any = true; any;) {
    uint64_t rem = 0;
    any = false;
    for (uint32_t &w : words) {
      uint64_t cur = rem << 32 | w;
      w = static_cast<uint32_t>(cur / LIMB);
      rem = cur % LIMB;
      any |= w != 0;
    }
    limbs[count++] = static_cast<uint32_t>(rem);
  }

  int frac_digits = 0;
  if (e2 > 0) {
    for (; e2 >= 29; e2 -= 29) mul_small(limbs, count, uint32_t{1} << 29);
    if (e2 > 0) mul_small(limbs, count, uint32_t{1} << e2);
  } else if (e2 < 0) {
    // n * 2^-k = n * 5^k / 10^k
    frac_digits = -e2;
    int k = frac_digits;
    for (; k >= 13; k -= 13) mul_small(limbs, count, 1220703125); // 5^13
    uint32_t p = 1;
    while (k-- > 0) p *= 5;
    if (p > 1) mul_small(limbs, count, p);
  }

  char *d = out.d;
  int len = 0;
  char top[LIMB_DIGITS + 1];
  int tl = 0;
  for (uint32_t x = limbs[count - 1]; x != 0; x /= 10) top[tl++] = static_cast<char>('0' + x % 10);
  while (tl > 0) d[len++] = top[--tl];
  for (int i = count - 2; i >= 0; i--) {
    uint32_t x = limbs[i];
    for (int j = LIMB_DIGITS - 1; j >= 0; j--) {
      d[len + j] = static_cast<char>('0' + x % 10);
      x /= 10;
    }
    len += LIMB_DIGITS;
  }
  out.len = len;
  out.point = len - frac_digits;
}

// Keeps the first keep digits (keep may be zero or negative: rounding left of the first
// digit), rounding the dropped ones away.
void round_decimal(decimal &v, long long keep, bool negative, round_mode mode) {
  if (keep >= v.len) return;
  int first = keep >= 0 ? v.d[keep] - '0' : 0;
  bool rest = false;
  for (long long i = keep < 0 ? 0 : keep + 1; i < v.len && !rest; i++) rest = v.d[i] != '0';
  bool odd = keep >= 1 && ((v.d[keep - 1] - '0') & 1);
  bool up = rounds_up(mode, negative, first, 5, rest, odd);
  if (keep <= 0) {
    // Everything dropped: the result is zero or one unit of the rounding position.
    if (up) {
      v.d[0] = '1';
      v.len = 1;
      v.point = static_cast<int>(v.point - keep + 1);
    } else {
      v.d[0] = '0';
      v.len = 1;
      v.point = 1;
    }
    return;
  }
  v.len = static_cast<int>(keep);
  if (!up) return;
  int i = v.len - 1;
  while (i >= 0 && v.d[i] == '9') v.d[i--] = '0';
  if (i >= 0) {
    v.d[i]++;
  } else {
    v.d[0] = '1'; // 99..9 + 1: the zeros that follow are implied
    v.point++;
  }
}

void strip_zeros(decimal &v) {
  while (v.len > 1 && v.d[v.len - 1] == '0') v.len--;
}

// Digits [from, to) of v, with the implied zeros on either side.
void put_digits(sink &out, const decimal &v, long long from, long long to) {
  if (from >= to) return;
  if (from < 0) {
    long long z = (to < 0 ? to : 0) - from;
    out.fill('0', static_cast<size_t>(z));
    from += z;
  }
  if (from < v.len && from < to) {
    long long end = to < v.len ? to : v.len;
    out.put(v.d + from, static_cast<size_t>(end - from));
    from = end;
  }
  if (from < to) out.fill('0', static_cast<size_t>(to - from));
}

struct float_prefix {
  char text[4];
  size_t len = 0;
  void sign(const directive &d, bool negative) {
    if (negative)
      text[len++] = '-';
    else if (d.plus)
      text[len++] = '+';
    else if (d.space)
      text[len++] = ' ';
  }
};

void put_fixed(sink &out, const directive &d, const decimal &v, float_prefix &pre, long long prec) {
  long long int_len = v.point > 0 ? v.point : 1;
  bool point = prec > 0 || d.alt;
  size_t body = static_cast<size_t>(int_len + point + prec);
  size_t zeros = 0;
  if (d.zero && !d.minus && d.width > pre.len + body) zeros = d.width - pre.len - body;
  field(out, d, pre.text, pre.len, zeros, body, [&] {
    if (v.point > 0)
      put_digits(out, v, 0, v.point);
    else
      out.put('0');
    if (point) out.put('.');
    put_digits(out, v, v.point, v.point + prec);
  });
}

void put_exponential(sink &out, const directive &d, const decimal &v, float_prefix &pre,
                     long long prec, bool upper) {
  int x = v.d[0] == '0' ? 0 : v.point - 1;
  char exp[8];
  int el = 0;
  unsigned ax = x < 0 ? -x : x;
  do {
    exp[el++] = static_cast<char>('0' + ax % 10);
    ax /= 10;
  } while (ax != 0 || el < 2);
  bool point = prec > 0 || d.alt;
  size_t body = static_cast<size_t>(1 + point + prec + 2 + el);
  size_t zeros = 0;
  if (d.zero && !d.minus && d.width > pre.len + body) zeros = d.width - pre.len - body;
  field(out, d, pre.text, pre.len, zeros, body, [&] {
    out.put(v.d[0]);
    if (point) out.put('.');
    put_digits(out, v, 1, 1 + prec);
    out.put(upper ? 'E' : 'e');
    out.put(x < 0 ? '-' : '+');
    while (el > 0) out.put(exp[--el]);
  });
}

void put_special(sink &out, const directive &d, const fp_value &f, bool upper) {
  float_prefix pre;
  pre.sign(d, f.negative);
  const char *word = f.kind == VAL_INF ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
  field(out, d, pre.text, pre.len, 0, 3, [&] { out.put(word, 3); });
}

// %f %e %g and their capitals. Width and precision are already bounded by INT_MAX.
void format_decimal_float(sink &out, const directive &d, const fp_value &f) {
  bool upper = d.conv == 'F' || d.conv == 'E' || d.conv == 'G';
  if (f.kind == VAL_INF || f.kind == VAL_NAN) return put_special(out, d, f, upper);

  decimal v;
  expand(f, v);
  round_mode mode = current_rounding();
  float_prefix pre;
  pre.sign(d, f.negative);
  char c = static_cast<char>(d.conv | 0x20);
  long long prec = d.prec < 0 ? 6 : d.prec;

  if (c == 'f') {
    round_decimal(v, v.point + prec, f.negative, mode);
    return put_fixed(out, d, v, pre, prec);
  }
  if (c == 'e') {
    round_decimal(v, prec + 1, f.negative, mode);
    return put_exponential(out, d, v, pre, prec, upper);
  }
  // %g: round to P significant digits, then pick the form by the rounded exponent.
  long long p = prec == 0 ? 1 : prec;
  round_decimal(v, p, f.negative, mode);
  long long x = v.d[0] == '0' ? 0 : v.point - 1;
  if (!d.alt) strip_zeros(v);
  if (p > x && x >= -4) {
    long long fp = p - 1 - x;
    if (!d.alt) {
      long long shown = v.len - v.point; // significant digits after the point
      if (fp > shown) fp = shown > 0 ? shown : 0;
    }
    return put_fixed(out, d, v, pre, fp);
  }
  long long ep = p - 1;
  if (!d.alt && ep > v.len - 1) ep = v.len - 1;
  put_exponential(out, d, v, pre, ep, upper);
}

// %a %A: a leading hex digit, the remaining bits in hex, and a binary exponent.
void format_hex_float(sink &out, const directive &d, const fp_value &f) {
  bool upper = d.conv == 'A';
  if (f.kind == VAL_INF || f.kind == VAL_NAN) return put_special(out, d, f, upper);
  const char *hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";

  int lead = 0;
  int e = 0;
  unsigned char nib[32];
  int nn = (f.frac_bits + 3) / 4;
  if (f.kind == VAL_ZERO) {
    for (int i = 0; i < nn; i++) nib[i] = 0;
  } else {
    for (int b = 0; b < 4; b++) lead |= f.n.bit(f.frac_bits + b) << b;
    // Nibble i holds fraction bits frac_bits-1-4i .. frac_bits-4-4i.
    for (int i = 0; i < nn; i++) {
      int top = f.frac_bits - 1 - 4 * i;
      nib[i] = static_cast<unsigned char>(f.n.bit(top) << 3 | f.n.bit(top - 1) << 2 |
                                          f.n.bit(top - 2) << 1 | f.n.bit(top - 3));
    }
    e = f.e2 + f.frac_bits;
  }

  long long shown; // hex digits after the point
  if (d.prec < 0) {
    shown = nn;
    while (shown > 0 && nib[shown - 1] == 0) shown--;
  } else {
    shown = d.prec;
    if (shown < nn) {
      int first = nib[shown];
      bool rest = false;
      for (int i = static_cast<int>(shown) + 1; i < nn; i++) rest |= nib[i] != 0;
      bool odd = (shown > 0 ? nib[shown - 1] : lead) & 1;
      if (rounds_up(current_rounding(), f.negative, first, 8, rest, odd)) {
        long long i = shown - 1;
        while (i >= 0 && nib[i] == 15) nib[i--] = 0;
        if (i >= 0)
          nib[i]++;
        else if (++lead == 16) {
          lead = 1; // a carry out of the x87 format's full leading digit
          e += 4;
        }
      }
    }
  }

  char exp[8];
  int el = 0;
  unsigned ae = e < 0 ? -e : e;
  do {
    exp[el++] = static_cast<char>('0' + ae % 10);
    ae /= 10;
  } while (ae != 0);

  float_prefix pre;
  pre.sign(d, f.negative);
  pre.text[pre.len++] = '0';
  pre.text[pre.len++] = upper ? 'X' : 'x';
  bool point = shown > 0 || d.alt;
  size_t body = static_cast<size_t>(1 + point + shown + 2 + el);
  size_t zeros = 0;
  if (d.zero && !d.minus && d.width > pre.len + body) zeros = d.width - pre.len - body;
  field(out, d, pre.text, pre.len, zeros, body, [&] {
    out.put(hex[lead]);
    if (point) out.put('.');
    long long have = shown < nn ? shown : nn;
    for (long long i = 0; i < have; i++) out.put(hex[nib[i]]);
    if (shown > have) out.fill('0', static_cast<size_t>(shown - have));
    out.put(upper ? 'P' : 'p');
    out.put(e < 0 ? '-' : '+');
    while (el > 0) out.put(exp[--el]);
  });
}

// ---------------------------------------------------------------------------------------
// Wide characters, encoded in the current locale

bool put_wide_char(sink &out, const directive &d, wint_t wc) {
  char mb[MB_LEN_MAX];
  std::mbstate_t st{};
  size_t k = std::wcrtomb(mb, static_cast<wchar_t>(wc), &st);
  if (k == static_cast<size_t>(-1)) return false;
  text_field(out, d, mb, k);
  return true;
}

bool put_wide_string(sink &out, const directive &d, const wchar_t *ws) {
  // First pass: the bytes that fit the precision, never a partial character.
  size_t limit = d.prec < 0 ? SIZE_MAX : static_cast<size_t>(d.prec);
  size_t total = 0;
  char mb[MB_LEN_MAX];
  std::mbstate_t st{};
  const wchar_t *p = ws;
  for (; *p != 0; p++) {
    size_t k = std::wcrtomb(mb, *p, &st);
    if (k == static_cast<size_t>(-1)) return false;
    if (total + k > limit) break;
    total += k;
  }
  const wchar_t *end = p;
  field(out, d, "", 0, 0, total, [&] {
    std::mbstate_t st2{};
    for (const wchar_t *q = ws; q != end; q++) out.put(mb, std::wcrtomb(mb, *q, &st2));
  });
  return true;
}

// ---------------------------------------------------------------------------------------
// Directive parsing

// Reads decimal digits into v; false when the number exceeds INT_MAX.
bool read_number(const char *&p, size_t &v) {
  v = 0;
  bool ok = true;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + static_cast<size_t>(*p - '0');
    if (v > INT_MAX) {
      ok = false;
      v = INT_MAX;
    }
  }
  return ok;
}

template <typename T>
void store_count(void *target, size_t count) {
  *static_cast<T *>(target) = static_cast<T>(count);
}

using signed_size = std::make_signed_t<size_t>;
using unsigned_ptrdiff = std::make_unsigned_t<ptrdiff_t>;

int fail(int err) {
  errno = err;
  return -1;
}

// The outcome of reading one directive.
enum class parsed { ok, cut_off, too_big };

// Reads the directive after a '%' at p (flags, width, precision, length modifier and the
// conversion character), taking '*' widths and precisions from args; leaves p after the
// conversion character. len_start and len_end delimit the length modifier, which a
// directive that is not a conversion does not copy.
parsed parse_directive(const char *&p, va_list *args, directive &d, const char *&len_start,
                       const char *&len_end) {
  for (;; p++) {
    if (*p == '-')
      d.minus = true;
    else if (*p == '+')
      d.plus = true;
    else if (*p == ' ')
      d.space = true;
    else if (*p == '#')
      d.alt = true;
    else if (*p == '0')
      d.zero = true;
    else if (*p != '\'')
      break; // grouping: none in the C locale
  }
  bool too_big = false;
  if (*p == '*') {
    int w = va_arg(*args, int);
    p++;
    if (w < 0) {
      d.minus = true;
      too_big |= w == INT_MIN;
      d.width = w == INT_MIN ? 0 : static_cast<size_t>(-w);
    } else {
      d.width = static_cast<size_t>(w);
    }
  } else {
    too_big |= !read_number(p, d.width);
  }
  if (*p == '.') {
    p++;
    if (*p == '*') {
      int pr = va_arg(*args, int);
      p++;
      d.prec = pr < 0 ? -1 : pr;
    } else {
      size_t pr;
      too_big |= !read_number(p, pr);
      d.prec = static_cast<int>(pr);
    }
  }
  len_start = p;
  switch (*p) {
  case 'h':
    d.len = p[1] == 'h' ? (p++, LEN_HH) : LEN_H;
    p++;
    break;
  case 'l':
    d.len = p[1] == 'l' ? (p++, LEN_LL) : LEN_L;
    p++;
    break;
  case 'q':
    d.len = LEN_LL;
    p++;
    break;
  case 'j':
    d.len = LEN_J;
    p++;
    break;
  case 'z':
  case 'Z':
    d.len = LEN_Z;
    p++;
    break;
  case 't':
    d.len = LEN_T;
    p++;
    break;
  case 'L':
    d.len = LEN_BIG_L;
    p++;
    break;
  default:
    break;
  }
  len_end = p;
  d.conv = *p;
  if (d.conv == 0) return parsed::cut_off;
  p++;
  if (too_big) return parsed::too_big;
  if (d.minus) d.zero = false;
  if (d.plus) d.space = false;
  return parsed::ok;
}

// ---------------------------------------------------------------------------------------
// One emitter per conversion: each takes its argument from args and writes the field.

// %d, %i
void emit_signed(sink &out, const directive &d, va_list *args) {
  intmax_t v;
  switch (d.len) {
  case LEN_HH:
    v = static_cast<signed char>(va_arg(*args, int));
    break;
  case LEN_H:
    v = static_cast<short>(va_arg(*args, int));
    break;
  case LEN_L:
    v = va_arg(*args, long);
    break;
  case LEN_LL:
  case LEN_BIG_L:
    v = va_arg(*args, long long);
    break;
  case LEN_J:
    v = va_arg(*args, intmax_t);
    break;
  case LEN_Z:
    v = va_arg(*args, signed_size);
    break;
  case LEN_T:
    v = va_arg(*args, ptrdiff_t);
    break;
  default:
    v = va_arg(*args, int);
    break;
  }
  uintmax_t mag = v < 0 ? uintmax_t{0} - static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v);
  format_integer(out, d, mag, v < 0, true, 10, false);
}

// %o, %u, %x, %X
void emit_unsigned(sink &out, const directive &d, va_list *args) {
  uintmax_t v;
  switch (d.len) {
  case LEN_HH:
    v = static_cast<unsigned char>(va_arg(*args, unsigned));
    break;
  case LEN_H:
    v = static_cast<unsigned short>(va_arg(*args, unsigned));
    break;
  case LEN_L:
    v = va_arg(*args, unsigned long);
    break;
  case LEN_LL:
  case LEN_BIG_L:
    v = va_arg(*args, unsigned long long);
    break;
  case LEN_J:
    v = va_arg(*args, uintmax_t);
    break;
  case LEN_Z:
    v = va_arg(*args, size_t);
    break;
  case LEN_T:
    v = va_arg(*args, unsigned_ptrdiff);
    break;
  default:
    v = va_arg(*args, unsigned);
    break;
  }
  int base = d.conv == 'o' ? 8 : d.conv == 'u' ? 10 : 16;
  format_integer(out, d, v, false, false, base, d.conv == 'X');
}

// %p
void emit_pointer(sink &out, const directive &d, va_list *args) {
  void *ptr = va_arg(*args, void *);
  if (ptr == nullptr)
    text_field(out, d, "(nil)", 5);
  else
    format_integer(out, d, reinterpret_cast<uintptr_t>(ptr), false, true, 16, false, true);
}

// %c, %C, %lc; false when a wide character has no multibyte form
bool emit_char(sink &out, const directive &d, va_list *args) {
  if (d.len == LEN_L || d.conv == 'C') return put_wide_char(out, d, va_arg(*args, wint_t));
  char c = static_cast<char>(static_cast<unsigned char>(va_arg(*args, int)));
  text_field(out, d, &c, 1);
  return true;
}

// %s, %S, %ls; a null string prints as "(null)" when the precision leaves room for it
bool emit_string(sink &out, const directive &d, va_list *args) {
  if (d.len == LEN_L || d.conv == 'S') {
    const wchar_t *ws = va_arg(*args, const wchar_t *);
    if (ws == nullptr) ws = d.prec < 0 || d.prec >= 6 ? L"(null)" : L"";
    return put_wide_string(out, d, ws);
  }
  const char *s = va_arg(*args, const char *);
  if (s == nullptr) s = d.prec < 0 || d.prec >= 6 ? "(null)" : "";
  size_t k;
  if (d.prec < 0) {
    k = std::strlen(s);
  } else {
    const void *nul = std::memchr(s, 0, static_cast<size_t>(d.prec));
    k = nul ? static_cast<size_t>(static_cast<const char *>(nul) - s) : static_cast<size_t>(d.prec);
  }
  text_field(out, d, s, k);
  return true;
}

// %m: the text of the errno saved at the start of the call
void emit_strerror(sink &out, const directive &d, int saved_errno) {
  const char *s = std::strerror(saved_errno);
  size_t k = std::strlen(s);
  if (d.prec >= 0 && static_cast<size_t>(d.prec) < k) k = static_cast<size_t>(d.prec);
  text_field(out, d, s, k);
}

// %n: the count so far, into the integer type of the length modifier
void emit_count(const sink &out, const directive &d, va_list *args) {
  void *target = va_arg(*args, void *);
  switch (d.len) {
  case LEN_HH:
    store_count<signed char>(target, out.len);
    break;
  case LEN_H:
    store_count<short>(target, out.len);
    break;
  case LEN_L:
    store_count<long>(target, out.len);
    break;
  case LEN_LL:
  case LEN_BIG_L:
    store_count<long long>(target, out.len);
    break;
  case LEN_J:
    store_count<intmax_t>(target, out.len);
    break;
  case LEN_Z:
    store_count<signed_size>(target, out.len);
    break;
  case LEN_T:
    store_count<ptrdiff_t>(target, out.len);
    break;
  default:
    store_count<int>(target, out.len);
    break;
  }
}

// %f, %F, %e, %E, %g, %G, %a, %A
void emit_float(sink &out, const directive &d, va_list *args) {
  fp_value f =
      d.len == LEN_BIG_L ? decompose(va_arg(*args, long double)) : decompose(va_arg(*args, double));
  if (d.conv == 'a' || d.conv == 'A')
    format_hex_float(out, d, f);
  else
    format_decimal_float(out, d, f);
}

// Writes the field of one parsed directive; false when the conversion fails (EILSEQ).
bool emit(sink &out, const directive &d, va_list *args, int saved_errno, const char *start,
          const char *len_start, const char *len_end, const char *end) {
  switch (d.conv) {
  case 'd':
  case 'i':
    emit_signed(out, d, args);
    return true;
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    emit_unsigned(out, d, args);
    return true;
  case 'p':
    emit_pointer(out, d, args);
    return true;
  case 'c':
  case 'C':
    return emit_char(out, d, args);
  case 's':
  case 'S':
    return emit_string(out, d, args);
  case 'm':
    emit_strerror(out, d, saved_errno);
    return true;
  case 'n':
    emit_count(out, d, args);
    return true;
  case '%':
    out.put('%');
    return true;
  case 'f':
  case 'F':
  case 'e':
  case 'E':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    emit_float(out, d, args);
    return true;
  default:
    // Not a conversion: the directive is copied as written, less its length modifier.
    out.put(start, static_cast<size_t>(len_start - start));
    out.put(len_end, static_cast<size_t>(end - len_end));
    return true;
  }
}

} // namespace

int mutt_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap) {
  sink out{n > 0 ? buf : nullptr, buf != nullptr && n > 0 ? n - 1 : 0, 0};
  const int saved_errno = errno; // for %m, before anything here can change it
  va_list args;
  va_copy(args, ap);
  int result = 0;

  const char *p = fmt;
  while (*p != 0) {
    if (*p != '%') {
      const char *q = p;
      while (*q != 0 && *q != '%') q++;
      out.put(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    const char *start = p++, *len_start, *len_end;
    directive d;
    parsed status = parse_directive(p, &args, d, len_start, len_end);
    if (status != parsed::ok) {
      // a directive cut off by the end of the format, or a width or precision above INT_MAX
      result = fail(status == parsed::cut_off ? EINVAL : EOVERFLOW);
      break;
    }
    if (!emit(out, d, &args, saved_errno, start, len_start, len_end, p)) {
      result = -1;
      break;
    }
    if (out.len > INT_MAX) {
      result = fail(EOVERFLOW);
      break;
    }
  }
  va_end(args);

  if (out.buf != nullptr && n > 0) buf[out.len < out.room ? out.len : out.room] = 0;
  if (result < 0) return -1;
  return static_cast<int>(out.len);
}

int mutt_snprintf(char *buf, size_t n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = mutt_vsnprintf(buf, n, fmt, ap);
  va_end(ap);
  return r;
}
