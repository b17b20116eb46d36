// The platform entropy source: the kernel's getrandom system call, filled in chunks and
// retried when a signal interrupts it. In a WebAssembly build, the host's Web Crypto
// generator (crypto.getRandomValues, in browsers and in Node) instead.
#include "randombytes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// getRandomValues fills at most 65536 bytes a call and throws on larger views; a missing
// crypto object throws too, and both become -1.
EM_JS(int, host_random_values, (unsigned char *p, size_t n), {
  try {
    globalThis.crypto.getRandomValues(HEAPU8.subarray(p, p + n));
    return 0;
  } catch (e) {
    return -1;
  }
});

int randombytes(void *buf, size_t n) {
  unsigned char *p = static_cast<unsigned char *>(buf);
  while (n > 0) {
    size_t want = n < RANDOMBYTES_HOST_CHUNK ? n : RANDOMBYTES_HOST_CHUNK;
    if (host_random_values(p, want) != 0) return -1;
    p += want;
    n -= want;
  }
  return 0;
}

#else
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

int randombytes(void *buf, size_t n) {
  unsigned char *p = static_cast<unsigned char *>(buf);
  while (n > 0) {
    size_t want = n < RANDOMBYTES_CHUNK ? n : RANDOMBYTES_CHUNK;
    // Through syscall() rather than the libc wrapper: older Android libcs lack getrandom().
    long got = syscall(SYS_getrandom, p, want, 0);
    if (got == -1) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got < 0) return static_cast<int>(got);
    p += got;
    n -= static_cast<size_t>(got);
  }
  return 0;
}
#endif
