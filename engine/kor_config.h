// The configuration string of a call: verbosity, printf family and random seed.
#pragma once

#include "korvid.h"

enum kor_printf_family { KOR_PRINTF_STB = 0, KOR_PRINTF_MUTT = 1, KOR_PRINTF_SYS = 2 };

// Parses text into the context's debuglevel, conf_printf and conf_rngseed. Returns 1 when
// the text is accepted, 0 when it is rejected (after logging why) or missing. All state of
// the parse is the context's or the parse's own: calls on other threads do not meet.
int kor_conf_parse(kor_context *ctx, const char *text);
// The defaults every call starts from: libc's printf family, no seed.
void kor_conf_reset(kor_context *ctx);
