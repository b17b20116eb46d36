// The entropy source: filling, the zero-length request, failure, and requests larger than
// one system call may serve. Failures are provoked in a child process whose getrandom calls
// a seccomp filter refuses.
#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "randombytes.h"

namespace {

#if defined(__x86_64__)
constexpr unsigned THIS_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned THIS_ARCH = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned THIS_ARCH = AUDIT_ARCH_I386;
#elif defined(__arm__)
constexpr unsigned THIS_ARCH = AUDIT_ARCH_ARM;
#else
constexpr unsigned THIS_ARCH = 0;
#endif

constexpr unsigned ARG1_LOW =
    offsetof(seccomp_data, args) + 8 + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);

// Refuses getrandom with EIO: every call, or only requests above max_count bytes.
bool refuse_getrandom(unsigned max_count) {
  sock_filter refuse_all[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCH, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_filter refuse_large[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCH, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARG1_LOW),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, max_count, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{};
  if (max_count == 0) {
    prog.len = sizeof refuse_all / sizeof refuse_all[0];
    prog.filter = refuse_all;
  } else {
    prog.len = sizeof refuse_large / sizeof refuse_large[0];
    prog.filter = refuse_large;
  }
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Runs body in a child process under the filter; the child's exit status is body's result
// (0 for success), or 99 when the filter could not be installed.
template <typename F>
int in_filtered_child(unsigned max_count, F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(refuse_getrandom(max_count) ? body() : 99);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool all_zero(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i] != 0) return false;
  return true;
}

TEST(Randombytes, FillsExactlyTheRequestedBytes) {
  unsigned char a[80] = {0}, b[80] = {0};
  ASSERT_EQ(randombytes(a, 64), 0);
  ASSERT_EQ(randombytes(b, 64), 0);
  EXPECT_FALSE(all_zero(a, 64));
  EXPECT_NE(std::memcmp(a, b, 64), 0);
  EXPECT_TRUE(all_zero(a + 64, 16)) << "wrote past the request";
}

TEST(Randombytes, ZeroBytesMakesNoSystemCallAndFailuresReturnMinusOne) {
  if (THIS_ARCH == 0) GTEST_SKIP() << "no seccomp architecture tag for this target";
  int rc = in_filtered_child(0, [] {
    unsigned char buf[16] = {0};
    if (randombytes(buf, 0) != 0) return 1; // would have failed had it called getrandom
    if (randombytes(nullptr, 0) != 0) return 2;
    errno = 0;
    if (randombytes(buf, sizeof buf) != -1) return 3;
    if (errno != EIO) return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(Randombytes, LargeRequestsAreSplitIntoChunks) {
  if (THIS_ARCH == 0) GTEST_SKIP() << "no seccomp architecture tag for this target";
  const size_t n = RANDOMBYTES_CHUNK + 4096;
  std::vector<unsigned char> buf(n, 0);
  int rc = in_filtered_child(RANDOMBYTES_CHUNK, [&] {
    if (randombytes(buf.data(), n) != 0) return 1;
    if (all_zero(buf.data() + n - 64, 64)) return 2; // the second chunk was not filled
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

} // namespace
