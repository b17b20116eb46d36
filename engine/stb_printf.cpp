// The stb printf family, one of the three selectable by the "print" configuration key.
#include "stb_printf.h"

#include <climits>

#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_sprintf.h>
#pragma GCC diagnostic pop

static int clamp_size(size_t n) {
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int z_vsprintf(char *buf, const char *fmt, va_list ap) {
  return stbsp_vsprintf(buf, fmt, ap);
}

int z_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap) {
  return stbsp_vsnprintf(buf, clamp_size(n), fmt, ap);
}

int z_sprintf(char *buf, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = stbsp_vsprintf(buf, fmt, ap);
  va_end(ap);
  return r;
}

int z_snprintf(char *buf, size_t n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = stbsp_vsnprintf(buf, clamp_size(n), fmt, ap);
  va_end(ap);
  return r;
}
