// The allocator of the interpreter and of the native types: the system heap, with the
// call's memory cap.
#include "kor_memory.h"

#include <cstdlib>

#include "kor_error.h"
#include "korvid.h"

// Every block of the interpreter (the storage of OCTETs and other native values included)
// is counted against the call's cap. Growing past it fails like an exhausted heap: the
// interpreter raises its memory error (after an emergency collection, when that can help).
// Shrinking never fails.
void *kor_memory_manager(void *ud, void *ptr, size_t osize, size_t nsize) {
  kor_context *ctx = static_cast<kor_context *>(ud);
  size_t old = ptr ? osize : 0; // without a block, osize tells the kind of object
  if (nsize == 0) {
    std::free(ptr);
    if (ctx) ctx->mem_used -= old;
    return nullptr;
  }
  if (ctx && ctx->mem_limit && nsize > old && ctx->mem_used - old + nsize > ctx->mem_limit) {
    // Logged once per call; the call fails at its end even if the script caught the error.
    if (!(ctx->limits_hit & KOR_LIMIT_MEMORY))
      error(nullptr, "Memory limit reached: %zu MiB (maxmem), %zu B more requested",
            ctx->mem_limit >> 20, nsize - old);
    ctx->limits_hit |= KOR_LIMIT_MEMORY;
    return nullptr;
  }
  void *block = ptr ? std::realloc(ptr, nsize) : std::malloc(nsize);
  if (!block) {
    if (!ptr) error(nullptr, "Malloc out of memory, requested %zu B", nsize);
    return nullptr;
  }
  if (ctx) ctx->mem_used = ctx->mem_used - old + nsize;
  return block;
}

void *kor_memory_alloc(size_t size) {
  return std::malloc(size);
}
void *kor_memory_realloc(void *ptr, size_t size) {
  return std::realloc(ptr, size);
}
void kor_memory_free(void *ptr) {
  std::free(ptr);
}

void *system_alloc(size_t size) {
  return std::malloc(size);
}
void *system_realloc(void *ptr, size_t size) {
  return std::realloc(ptr, size);
}
void system_free(void *ptr) {
  std::free(ptr);
}
