// Log sink for platforms without the Android log: standard error, one line a message,
// "[E] ", "[W] ", "[I] ", "[D] " or "[V] " showing the level; messages under a tag other
// than the engine's own show the tag too.
#include "kor_log.h"

#include <cstdio>
#include <cstring>

#include "korvid.h"

static char level_letter(int prio) {
  switch (prio) {
  case ANDROID_LOG_ERROR:
    return 'E';
  case ANDROID_LOG_WARN:
    return 'W';
  case ANDROID_LOG_INFO:
    return 'I';
  case ANDROID_LOG_DEBUG:
    return 'D';
  default:
    return 'V';
  }
}

int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap) {
  // Formatted in one buffer and written with one call, so that lines never interleave.
  char line[4096];
  int head = (tag && std::strcmp(tag, KOR_LOG_TAG) != 0)
                 ? std::snprintf(line, sizeof line, "[%c] %s: ", level_letter(prio), tag)
                 : std::snprintf(line, sizeof line, "[%c] ", level_letter(prio));
  va_list copy;
  va_copy(copy, ap);
  int body = std::vsnprintf(line + head, sizeof line - head, fmt, copy);
  va_end(copy);
  if (body < 0) return body;
  if (static_cast<size_t>(head + body) < sizeof line) {
    size_t n = head + body;
    if (n == 0 || line[n - 1] != '\n') line[n++] = '\n';
    std::fwrite(line, 1, n, stderr);
    return static_cast<int>(n);
  }
  // Long messages (tracebacks, dumps): format again at full size.
  std::fwrite(line, 1, head, stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  return head + body + 1;
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}
