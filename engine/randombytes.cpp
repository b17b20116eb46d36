// The platform entropy source: the kernel's getrandom system call, filled in chunks and
// retried when a signal interrupts it.
#include "randombytes.h"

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
