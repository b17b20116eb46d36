// The allocator of the interpreter and of the native types: the system heap.
#pragma once

#include <cstddef>

// The interpreter's allocator (lua_Alloc): new size 0 frees; logs a failed malloc.
void *kor_memory_manager(void *ud, void *ptr, size_t osize, size_t nsize);

void *kor_memory_alloc(size_t size);
void *kor_memory_realloc(void *ptr, size_t size);
void kor_memory_free(void *ptr);

void *system_alloc(size_t size);
void *system_realloc(void *ptr, size_t size);
void system_free(void *ptr);
