// The script modules compiled into the library: a constant table of name, length and
// source, ended by a record without name.
#pragma once

#include <cstddef>

struct kor_embedded_module {
  const char *name;
  size_t length;
  const char *source;
};

// Generated at build time from scripts/*.lua.
extern const kor_embedded_module korvid_embedded_modules[];

// The record whose name equals name without regard to case, or null.
const kor_embedded_module *kor_find_module(const char *name);
