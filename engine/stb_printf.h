// The stb printf family under the engine's names, with size_t buffer sizes.
#pragma once

#include <cstdarg>
#include <cstddef>

int z_sprintf(char *buf, const char *fmt, ...);
int z_snprintf(char *buf, size_t n, const char *fmt, ...);
int z_vsprintf(char *buf, const char *fmt, va_list ap);
int z_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap);
