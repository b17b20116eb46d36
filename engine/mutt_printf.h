// A portable snprintf with C99 semantics, the "mutt" printf family.
#pragma once

#include <cstdarg>
#include <cstddef>

int mutt_snprintf(char *buf, size_t n, const char *fmt, ...);
int mutt_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap);
