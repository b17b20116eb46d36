// The "mutt" printf family: a self-contained snprintf with C99 semantics, one of the
// three printf families a call may choose for its formatted output.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats fmt with its arguments into buf, C99 style.
// Returns the length of the full text (not counting the NUL), whatever fit; -1 on an
// invalid directive (a '%' at the end of fmt), on a wide character the locale cannot
// encode (errno EILSEQ), or when the length, a width or a precision exceeds INT_MAX
// (errno EOVERFLOW).
// Out: buf receives at most n - 1 characters and a terminating NUL when n > 0; buf may be
//      null when n == 0, and is then never touched.
// Directives: flags - + space # 0 (and ', accepted without grouping), width and precision
// (digits or *), length modifiers hh h l ll j z t L (q as ll), conversions d i o u x X c s
// p n % f F e E g G a A, and lc ls C S m. Decimal float conversions are exact (the binary
// value is expanded in full, then rounded in the current rounding mode, ties to even), for
// double and long double alike. Text matches glibc's, including its forms for null
// pointers ("(nil)", "(null)"), NaN signs ("-nan") and long double %La ("0x8p-3" for 1).
// Unknown conversions are copied to the output as written, without length modifiers.
int mutt_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap);

// The same with the arguments given directly.
int mutt_snprintf(char *buf, size_t n, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
