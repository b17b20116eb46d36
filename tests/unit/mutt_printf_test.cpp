// The "mutt" printf family against the C library's snprintf: a table of directives, each
// checked at every buffer size from 0 to one past its length, plus the cases where the
// result is fixed by the C standard itself (errors, %n, rounding modes).
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mutt_printf.h"

namespace {

using snprintf_fn = int (*)(char *, size_t, const char *, ...);

// Calls go through pointers the compiler cannot see through, so that it checks no format
// and unusual directives reach both implementations unchanged.
snprintf_fn opaque(snprintf_fn f) {
  volatile snprintf_fn v = f;
  return v;
}
const snprintf_fn libc = opaque(std::snprintf);
const snprintf_fn mutt = opaque(mutt_snprintf);

// Runs one formatting call through the C library and through ours, with a buffer of every
// size from 0 (and a null buffer) to the full length plus one: same return value, same
// bytes written, nothing written past the given size.
template <typename Call>
void check_same(const char *where, Call call) {
  SCOPED_TRACE(where);
  int want = call(libc, nullptr, 0);
  int got = call(mutt, nullptr, 0);
  ASSERT_EQ(got, want) << "length with a null buffer";
  ASSERT_GE(want, 0);

  size_t full = static_cast<size_t>(want) + 1;
  std::vector<char> a(full + 8), b(full + 8);
  std::vector<size_t> sizes;
  // Every size for short texts; for long ones the edges and a spread in between.
  for (size_t n = 0; n <= full; n++)
    if (full < 64 || n < 4 || n + 4 > full || n % (full / 6) == 0) sizes.push_back(n);
  for (size_t n : sizes) {
    std::memset(a.data(), '#', a.size());
    std::memset(b.data(), '#', b.size());
    int ra = call(libc, a.data(), n);
    int rb = call(mutt, b.data(), n);
    ASSERT_EQ(rb, ra) << "return value, n = " << n;
    ASSERT_EQ(std::string(b.data(), b.size()), std::string(a.data(), a.size()))
        << "buffer, n = " << n << "\n expected text: " << std::string(a.data());
  }
}

#define SAME(fmt, ...)                                                                             \
  check_same(#fmt " " #__VA_ARGS__,                                                                \
             [&](snprintf_fn f, char *buf, size_t n) { return f(buf, n, fmt, __VA_ARGS__); })
#define SAME0(fmt)                                                                                 \
  check_same(#fmt, [&](snprintf_fn f, char *buf, size_t n) { return f(buf, n, fmt); })

TEST(MuttPrintf, PlainTextAndPercent) {
  SAME0("");
  SAME0("plain text");
  SAME0("100%% sure, %5%, %-5%.");
  SAME("%s%s%s", "", "a", "");
}

TEST(MuttPrintf, SignedIntegers) {
  SAME("[%d][%i][%d][%d]", 0, -1, INT_MAX, INT_MIN);
  SAME("[%5d][%-5d][%05d][%+d][% d][%+ d][% +d]", 42, 42, -42, 42, 42, 42, -42);
  SAME("[%.0d][%.0i][%5.0d][%.3d][%8.3d][%-8.3d][%08.3d][%+.3d]", 0, 1, 0, -7, 7, 7, -7, 7);
  SAME("[%-08d][%0-8d][%+08d][% 08d][%0*d][%-*d]", -5, 5, 5, 5, 6, -3, 4, 9);
  SAME("[%*d][%*d][%.*d][%.*d]", -6, 1, 6, 1, -2, 5, 4, 5);
  SAME("[%hhd][%hhd][%hd][%hd]", 200, -129, 40000, -32769);
  SAME("[%ld][%lld][%lld][%jd][%zd][%td]", LONG_MIN, LLONG_MAX, LLONG_MIN, INTMAX_MIN,
       static_cast<ssize_t>(-3), static_cast<ptrdiff_t>(-123456789));
  SAME("[%Ld][%qd]", -7LL, 8LL);
}

TEST(MuttPrintf, UnsignedIntegers) {
  SAME("[%u][%o][%x][%X][%u]", 0u, 0u, 0u, 0u, UINT_MAX);
  SAME("[%#o][%#o][%#.0o][%#.3o][%#5o][%#x][%#X][%#x][%#.0x][%#08x][%#-8x]", 0u, 8u, 0u, 8u, 8u,
       255u, 255u, 0u, 0u, 255u, 255u);
  SAME("[%+u][% u][%+x][% o]", 5u, 5u, 5u, 5u);
  SAME("[%.10o][%012.5x][%-12.5X][%.0u]", 0777u, 0xabcu, 0xabcu, 0u);
  SAME("[%hhu][%hhx][%hu][%hx]", 300u, 511u, 70000u, 0x12345u);
  SAME("[%lu][%llx][%llo][%jx][%zu][%tx]", ULONG_MAX, ULLONG_MAX, ULLONG_MAX, UINTMAX_MAX, SIZE_MAX,
       static_cast<ptrdiff_t>(-1));
  SAME("[%Lu][%#llX]", 1ULL << 63, 0xdeadbeefcafeULL);
}

TEST(MuttPrintf, TextCharactersAndPointers) {
  const char *null_text = nullptr;
  SAME("[%s][%10s][%-10s][%.2s][%10.2s][%.0s][%.10s]", "hello", "hello", "hello", "hello", "hello",
       "hello", "hello");
  SAME("[%05s][%-05s][%+s][%#s]", "ab", "ab", "ab", "ab");
  SAME("[%s][%.6s][%.5s][%8s][%-8.1s]", null_text, null_text, null_text, null_text, null_text);
  SAME("[%c][%5c][%-5c][%05c][%c]", 'a', 'b', 'c', 'd', 256 + 'A');
  SAME("[%c][%c]", 0, 'z'); // a NUL character is part of the text
  // Only the bytes up to the precision are read.
  const char unterminated[3] = {'x', 'y', 'z'};
  SAME("[%.3s][%.2s]", unterminated, unterminated);

  int local = 0;
  void *p = &local;
  void *null_ptr = nullptr;
  SAME("[%p][%20p][%-20p][%020p][%+p][% p][%.20p][%#p]", p, p, p, p, p, p, p, p);
  SAME("[%p][%10p][%-10p][%.2p][%010p]", null_ptr, null_ptr, null_ptr, null_ptr, null_ptr);
}

TEST(MuttPrintf, WideCharactersInTheCLocale) {
  const wchar_t *null_wide = nullptr;
  SAME("[%lc][%5lc][%ls][%.2ls][%-6ls][%ls][%.3ls]", L'a', L'b', L"wide", L"wide", L"wide",
       null_wide, null_wide);
  SAME("[%C][%S]", L'x', L"yz");
  // Not representable in the C locale: both fail.
  char buf[32];
  EXPECT_EQ(mutt(buf, sizeof buf, "%lc", static_cast<wint_t>(0xe9)), -1);
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(libc(buf, sizeof buf, "%lc", static_cast<wint_t>(0xe9)), -1);
}

TEST(MuttPrintf, FixedNotation) {
  SAME("[%f][%.0f][%.1f][%.2f][%.10f]", 3.14159265358979, 2.5, 0.05, 1.005, 1.0 / 3);
  // Exact ties go to the even digit; the others to the nearest.
  SAME("[%.0f][%.0f][%.0f][%.0f][%.1f][%.1f][%.2f][%.3f]", 0.5, 1.5, 2.5, 3.5, 0.25, 0.35, 0.125,
       1.0005);
  SAME("[%10.3f][%-10.3f|][%010.3f][%+.3f][% .3f][%#.0f][%#.0f]", -3.14159, 3.14159, -3.14159,
       3.14159, 3.14159, 1.0, 0.0);
  SAME("[%f][%f][%.0f][%.3f]", -0.0, 0.0, -0.4, -0.0004);
  SAME("[%f][%.0f][%.20f]", 1e22, 1e23, 0.1);
  SAME("[%F][%.2F]", 1.5, -2.25);
  SAME("[%f][%.0f]", DBL_MAX, -DBL_MAX);
  SAME("[%.1074f]", DBL_TRUE_MIN); // every digit of the smallest subnormal
  SAME("[%.30f][%.3f][%.1f]", DBL_MIN, 999.9995, 9.95);
}

TEST(MuttPrintf, ExponentialNotation) {
  SAME("[%e][%.0e][%.1e][%.3e][%.20e]", 3.14159265358979, 2.5, 0.05, 12345.6789, 0.1);
  SAME("[%E][%.2E][%e][%e][%e]", 1e-10, 9.995, 0.0, -0.0, 1e100);
  SAME("[%12.3e][%-12.3e|][%012.3e][%+.3e][% .3e][%#.0e][%.0e]", -1234.5, 1234.5, -1234.5, 1234.5,
       1234.5, 1.0, 9.5);
  SAME("[%e][%e][%.16e][%.16e]", DBL_MAX, DBL_TRUE_MIN, DBL_MIN, 5e-324);
  SAME("[%.0e][%.2e][%.2e]", 9.999, 9.995, 99.95);
  SAME("[%.751e]", DBL_TRUE_MIN);
}

TEST(MuttPrintf, GeneralNotation) {
  SAME("[%g][%g][%g][%g][%g][%g]", 100000.0, 1000000.0, 1e-4, 1e-5, 123456789.0, 0.0);
  SAME("[%.0g][%.1g][%.2g][%.3g][%.10g][%.17g]", 123.456, 123.456, 123.456, 0.0001234, 1.0 / 3,
       0.1);
  SAME("[%#g][%#.3g][%#.0g][%#g][%#g]", 1.0, 100.0, 5.0, 0.0, 123456.0);
  SAME("[%G][%G][%10.4g][%-10.4g|][%010.4g][%+g][% g]", 1e-10, 1e20, 3.14159, 3.14159, -3.14159,
       2.0, 2.0);
  SAME("[%g][%g][%.3g][%.3g][%.7g][%.7g]", 999999.5, 9999995.0, 999.5, 99.95, 3.4028234e38,
       1.17549435e-38);
  SAME("[%g][%g][%.20g]", DBL_MAX, DBL_TRUE_MIN, DBL_MIN);
}

// With # and a rounding that carries into a new digit (999999.5 becomes 1e+06), the C
// standard keeps the trailing zeros of the %e form; the C library drops them, so these
// are checked against the standard's text.
TEST(MuttPrintf, AlternateGeneralKeepsZerosAfterCarry) {
  char buf[64];
  EXPECT_EQ(mutt_snprintf(buf, sizeof buf, "%#g", 999999.5), 11);
  EXPECT_STREQ(buf, "1.00000e+06");
  EXPECT_EQ(mutt_snprintf(buf, sizeof buf, "%#.3g", 999.5), 8);
  EXPECT_STREQ(buf, "1.00e+03");
  EXPECT_EQ(mutt_snprintf(buf, sizeof buf, "%#.1g", 9.5), 6);
  EXPECT_STREQ(buf, "1.e+01");
}

TEST(MuttPrintf, HexadecimalFloats) {
  SAME("[%a][%A][%a][%a][%a][%a]", 1.0, -1.0, 0.1, 0.0, -0.0, 3.0);
  SAME("[%a][%a][%a][%a]", DBL_MAX, DBL_MIN, DBL_TRUE_MIN, DBL_MIN / 2);
  SAME("[%.0a][%.0a][%.0a][%.1a][%.1a][%.1a][%.3a][%.20a]", 1.5, 2.5, 3.5, 0x1.28p0, 0x1.38p0,
       0x1.2800001p0, 1.0, 0.1);
  SAME("[%.0a][%.0a][%.1a]", DBL_MIN * 0.99, DBL_MIN * 0.4, 0x1.ffp0);
  SAME("[%#.0a][%#a][%012a][%-+12a|][% a][%+.2A]", 1.0, 1.0, 1.0, 1.0, 2.0, -0x1.abcp-5);
}

TEST(MuttPrintf, InfinityAndNan) {
  double inf = INFINITY, nan = NAN;
  SAME("[%f][%F][%e][%E][%g][%G][%a][%A]", inf, inf, -inf, -inf, inf, -inf, inf, -inf);
  SAME("[%f][%F][%e][%E][%g][%G][%a][%A]", nan, nan, -nan, -nan, nan, -nan, nan, -nan);
  SAME("[%10f][%-10f|][%010f][%+f][% f][%+.3e][%#g]", inf, -inf, inf, inf, nan, nan, -inf);
}

TEST(MuttPrintf, LongDouble) {
  SAME("[%Lf][%.0Lf][%.25Lf][%Le][%.30Le][%Lg][%.21Lg]", 3.14159265358979323846L, 2.5L, 0.1L,
       1e-4000L, 1e-4000L, 1e4000L, 1.0L / 3);
  SAME("[%Le][%Le][%Le][%.20Lg][%.25Lg]", LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN, LDBL_MIN,
       LDBL_TRUE_MIN);
  SAME("[%La][%La][%La][%La][%La][%La][%LA]", 1.0L, 3.0L, 0.1L, LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN,
       -0.0L);
  SAME("[%.0La][%.0La][%.1La][%.2La][%.3La][%#.0La][%015La]", 15.5L, 1.9375L, 1.96875L,
       LDBL_TRUE_MIN, LDBL_MIN * 0.75L, 1.0L, 1.0L);
  SAME("[%Lf][%Le][%Lg][%La]", static_cast<long double>(INFINITY),
       static_cast<long double>(-INFINITY), static_cast<long double>(NAN),
       -static_cast<long double>(NAN));
  SAME("[%+015.4Lf][%-15.4Le|][%#.0Lg]", -2.71828L, 2.71828L, 7.0L);
  // The longest texts there are: every integer digit of the largest value, every fraction
  // digit of the smallest.
  SAME("[%Lf]", LDBL_MAX);
  SAME("[%.16500Lf]", LDBL_TRUE_MIN);
}

// Decimal and hexadecimal rounding follow the current rounding mode, as the C library's.
TEST(MuttPrintf, RoundingModes) {
  const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST};
  for (int mode : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    SCOPED_TRACE(mode);
    SAME("[%.0f][%.0f][%.1f][%.1f][%.2e][%.2e][%.3g][%.3g]", 0.1, -0.1, 2.25, -2.25, 1.005, -1.005,
         2.0 / 3, -2.0 / 3);
    SAME("[%.0f][%.0f][%.1a][%.0a][%.2Le][%.0La]", 0.0, 0.5, 1.03125, -1.03125, 1.0L / 3, -15.5L);
  }
  std::fesetround(FE_TONEAREST);
}

TEST(MuttPrintf, UnknownConversionsAreCopied) {
  SAME0("[%y][%5y][%-3.2ly][%hhk]");
}

TEST(MuttPrintf, CountStoredByPercentN) {
  char buf[8];
  int n_int = -1;
  signed char n_char = -1;
  short n_short = -1;
  long n_long = -1;
  long long n_ll = -1;
  size_t n_size = 0;
  intmax_t n_max = -1;
  ptrdiff_t n_diff = -1;
  // The counts are those of the full text, whatever the buffer holds.
  auto f = mutt;
  int r = f(buf, sizeof buf, "%nabc%hhn%5d%hn%ln%s%lln%zn%jn%tn", &n_int, &n_char, 1, &n_short,
            &n_long, "xyz", &n_ll, &n_size, &n_max, &n_diff);
  EXPECT_EQ(r, 11);
  EXPECT_STREQ(buf, "abc    ");
  EXPECT_EQ(n_int, 0);
  EXPECT_EQ(n_char, 3);
  EXPECT_EQ(n_short, 8);
  EXPECT_EQ(n_long, 8);
  EXPECT_EQ(n_ll, 11);
  EXPECT_EQ(n_size, 11u);
  EXPECT_EQ(n_max, 11);
  EXPECT_EQ(n_diff, 11);
}

TEST(MuttPrintf, ErrnoText) {
  char buf[256];
  errno = ENOENT;
  int r = mutt_snprintf(buf, sizeof buf, "[%m]");
  std::string want = std::string("[") + std::strerror(ENOENT) + "]";
  EXPECT_EQ(r, static_cast<int>(want.size()));
  EXPECT_EQ(buf, want);
}

TEST(MuttPrintf, ReturnValueAndTruncation) {
  char buf[16];
  EXPECT_EQ(mutt_snprintf(nullptr, 0, "%d-%s", 12345, "abcdef"), 12);
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(mutt_snprintf(buf, 1, "%d", 12345), 5);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], '#');
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(mutt_snprintf(buf, 4, "%.3f", 3.14159), 5);
  EXPECT_STREQ(buf, "3.1");
  EXPECT_EQ(buf[4], '#');
  // Zero size: the buffer is never touched, even when it is there.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(mutt_snprintf(buf, 0, "%s", "text"), 4);
  EXPECT_EQ(buf[0], '#');
}

TEST(MuttPrintf, InvalidDirectivesAndOverflow) {
  char buf[16];
  EXPECT_EQ(mutt_snprintf(buf, sizeof buf, "%s", "ok"), 2);
  const char *cut[] = {"abc%", "abc%-", "%5", "%.3l"};
  for (const char *fmt : cut) {
    SCOPED_TRACE(fmt);
    EXPECT_EQ(mutt(buf, sizeof buf, fmt), -1);
    EXPECT_EQ(libc(buf, sizeof buf, fmt), -1);
  }
  auto f = mutt;
  errno = 0;
  EXPECT_EQ(f(buf, sizeof buf, "%2147483648d", 1), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  errno = 0;
  EXPECT_EQ(f(buf, sizeof buf, "%.2147483648f", 1.0), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  errno = 0;
  EXPECT_EQ(f(nullptr, 0, "%*d%*d", INT_MAX, 1, INT_MAX, 1), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  // Right at the limit the length is still reported.
  EXPECT_EQ(f(nullptr, 0, "%*d", INT_MAX, 1), INT_MAX);
}

TEST(MuttPrintf, VaListEntryPoint) {
  auto through_va = [](char *buf, size_t n, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = mutt_vsnprintf(buf, n, fmt, ap);
    va_end(ap);
    return r;
  };
  char buf[32];
  EXPECT_EQ(through_va(buf, sizeof buf, "%s=%05.1f|%lld", "x", 2.25, -9LL), 10);
  EXPECT_STREQ(buf, "x=002.2|-9");
}

} // namespace
