// The pool of one call's small interpreter blocks: size classes of 16 bytes carved from
// 64 KiB chunks, with one free list per class.
#include "kor_arena.h"

#include <cstdlib>
#include <cstring>

constexpr size_t CHUNK_BYTES = 64 * 1024;

struct kor_arena_chunk {
  kor_arena_chunk *older;
  alignas(16) char data[CHUNK_BYTES];
};

static bool is_small(size_t size) {
  return size <= KOR_ARENA_MAX_SMALL;
}

// The class of a small size > 0, and the size every block of that class has.
static size_t class_of(size_t size) {
  return (size - 1) / KOR_ARENA_GRAIN;
}
static size_t class_bytes(size_t cls) {
  return (cls + 1) * KOR_ARENA_GRAIN;
}

static void *carve(kor_arena *a, size_t bytes) {
  if (static_cast<size_t>(a->end - a->next) < bytes) {
    // The rest of the old chunk (less than one large block) is left unused.
    auto *c = static_cast<kor_arena_chunk *>(std::malloc(sizeof(kor_arena_chunk)));
    if (!c) return nullptr;
    c->older = a->chunks;
    a->chunks = c;
    a->next = c->data;
    a->end = c->data + CHUNK_BYTES;
  }
  void *p = a->next;
  a->next += bytes;
  return p;
}

void *kor_arena_alloc(kor_arena *a, size_t size) {
  if (!is_small(size)) return std::malloc(size);
  size_t cls = class_of(size);
  void *p = a->free_list[cls];
  if (p) {
    std::memcpy(&a->free_list[cls], p, sizeof(void *));
    return p;
  }
  return carve(a, class_bytes(cls));
}

void kor_arena_free(kor_arena *a, void *p, size_t size) {
  if (!p) return;
  if (!is_small(size)) {
    std::free(p);
    return;
  }
  if (a->discarding) return;
  size_t cls = class_of(size);
  std::memcpy(p, &a->free_list[cls], sizeof(void *));
  a->free_list[cls] = p;
}

void *kor_arena_realloc(kor_arena *a, void *p, size_t osize, size_t nsize) {
  if (!p) return kor_arena_alloc(a, nsize);
  if (!is_small(osize) && !is_small(nsize)) return std::realloc(p, nsize);
  if (is_small(osize) && is_small(nsize) && class_of(osize) == class_of(nsize)) return p;
  void *q = kor_arena_alloc(a, nsize);
  // Shrinking never fails: the block stays, larger than its new size. (A heap block kept
  // this way is later taken for a pool block and not freed: only after a refused malloc.)
  if (!q) return nsize <= osize ? p : nullptr;
  std::memcpy(q, p, osize < nsize ? osize : nsize);
  kor_arena_free(a, p, osize);
  return q;
}

void kor_arena_release(kor_arena *a) {
  for (kor_arena_chunk *c = a->chunks; c;) {
    kor_arena_chunk *older = c->older;
    std::free(c);
    c = older;
  }
  std::memset(a, 0, sizeof *a);
}
