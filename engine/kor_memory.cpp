// The allocator of the interpreter and of the native types: the system heap, with no
// accounting of its own (the interpreter keeps its own count).
#include "kor_memory.h"

#include <cstdlib>

#include "kor_error.h"

void *kor_memory_manager(void *, void *ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (!ptr) {
    void *block = std::malloc(nsize);
    if (!block) error(nullptr, "Malloc out of memory, requested %zu B", nsize);
    return block;
  }
  return std::realloc(ptr, nsize);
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
