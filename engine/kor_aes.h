// The AES class: AES-GCM and little-endian counter mode for scripts.
#pragma once

#include "korvid.h"

int luaopen_aes(lua_State *L);
