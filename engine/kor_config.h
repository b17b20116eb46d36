// The configuration string of a call: verbosity, printf family and random seed.
#pragma once

#include "korvid.h"

enum kor_printf_family { KOR_PRINTF_STB = 0, KOR_PRINTF_MUTT = 1, KOR_PRINTF_SYS = 2 };

// Results of the last parse; reset to the defaults ("sys", no seed) by every call.
extern int zconf_printf;
extern char zconf_rngseed[129];

// Parses text into ctx (debuglevel) and the two globals above. Returns 1 when the text is
// accepted, 0 when it is rejected (after logging why) or missing.
int kor_conf_parse(kor_context *ctx, const char *text);
// Back to the defaults: the state every call starts from.
void kor_conf_reset();
