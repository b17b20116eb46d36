// The allocator of the interpreter (the call's pool) and of the native types (the system heap).
#pragma once

#include <cstddef>

struct kor_context;

// The interpreter's allocator (lua_Alloc): new size 0 frees; logs a failed malloc. With the
// context as ud, blocks come from the context's pool.
void *kor_memory_manager(void *ud, void *ptr, size_t osize, size_t nsize);
// Frees the context's pool, after its interpreter was closed.
void kor_memory_release_pool(kor_context *ctx);

void *kor_memory_alloc(size_t size);
void *kor_memory_realloc(void *ptr, size_t size);
void kor_memory_free(void *ptr);

void *system_alloc(size_t size);
void *system_realloc(void *ptr, size_t size);
void system_free(void *ptr);
