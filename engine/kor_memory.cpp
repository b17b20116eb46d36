// The allocator of the interpreter and of the native types: the interpreter's blocks come
// from the call's pool (kor_arena) or the system heap, with the call's memory cap.
#include "kor_memory.h"

#include <cstdlib>

#include "kor_error.h"
#include "korvid.h"

// Under AddressSanitizer every block comes from the system heap, so that the sanitizer
// checks the interpreter's accesses block by block (the pool has its own unit test).
#if defined(__SANITIZE_ADDRESS__)
#define KOR_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_POOLED 0
#endif
#endif
#ifndef KOR_POOLED
#define KOR_POOLED 1
#endif

namespace {

kor_arena *pool_of(kor_context *ctx) {
  return KOR_POOLED && ctx ? &ctx->arena : nullptr;
}

void *take(kor_arena *pool, size_t size) {
  return pool ? kor_arena_alloc(pool, size) : std::malloc(size);
}

void *resize(kor_arena *pool, void *ptr, size_t old, size_t size) {
  return pool ? kor_arena_realloc(pool, ptr, old, size) : std::realloc(ptr, size);
}

void give_back(kor_arena *pool, void *ptr, size_t old) {
  if (pool)
    kor_arena_free(pool, ptr, old);
  else
    std::free(ptr);
}

} // namespace

// Every block of the interpreter (the storage of OCTETs and other native values included)
// is counted against the call's cap. Growing past it fails like an exhausted heap: the
// interpreter raises its memory error (after an emergency collection, when that can help).
// Shrinking never fails.
void *kor_memory_manager(void *ud, void *ptr, size_t osize, size_t nsize) {
  kor_context *ctx = static_cast<kor_context *>(ud);
  kor_arena *pool = pool_of(ctx);
  size_t old = ptr ? osize : 0; // without a block, osize tells the kind of object
  if (nsize == 0) {
    give_back(pool, ptr, old);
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
  void *block = ptr ? resize(pool, ptr, old, nsize) : take(pool, nsize);
  if (!block) {
    if (!ptr) error(nullptr, "Malloc out of memory, requested %zu B", nsize);
    return nullptr;
  }
  if (ctx) ctx->mem_used = ctx->mem_used - old + nsize;
  return block;
}

void kor_memory_release_pool(kor_context *ctx) {
  kor_arena_release(&ctx->arena);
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
