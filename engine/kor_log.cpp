// Log sink for platforms without the Android log: standard error, or the caller's buffer
// of a call that gave one; one line a message, "[E] ", "[W] ", "[I] ", "[D] " or "[V] "
// showing the level; messages under a tag other than the engine's own show the tag too.
#include "kor_log.h"

#include <cstdio>
#include <cstring>
#include <string>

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

// The capture in force on this thread, innermost first.
static thread_local kor_log_capture *current_capture = nullptr;

kor_log_capture::kor_log_capture(char *buffer, size_t length)
    : buf(buffer), len(length), saved(current_capture) {
  if (!buf) return;
  if (len) buf[0] = 0;
  full = len == 0;
  current_capture = this;
}

kor_log_capture::~kor_log_capture() {
  if (buf) current_capture = saved;
}

// The whole line: level (and foreign tag), the message, a line end; empty when the
// message cannot be formatted.
static std::string format_line(int prio, const char *tag, const char *fmt, va_list ap) {
  char head[64];
  int head_len = (tag && std::strcmp(tag, KOR_LOG_TAG) != 0)
                     ? std::snprintf(head, sizeof head, "[%c] %.50s: ", level_letter(prio), tag)
                     : std::snprintf(head, sizeof head, "[%c] ", level_letter(prio));
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int body = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (body < 0) return std::string();
  std::string line(head, head_len);
  if (static_cast<size_t>(body) < sizeof small) {
    line.append(small, body);
  } else {
    // Long messages (tracebacks, dumps): formatted again at full size.
    line.resize(head_len + body + 1);
    va_copy(copy, ap);
    std::vsnprintf(line.data() + head_len, body + 1, fmt, copy);
    va_end(copy);
    line.resize(head_len + body);
  }
  if (line.back() != '\n') line.push_back('\n');
  return line;
}

// Appends a line to the capture, NUL-terminated. A line that does not fit is cut where the
// room ends (never inside a UTF-8 sequence) and the capture takes no more lines.
static void capture_line(kor_log_capture *c, const std::string &line) {
  if (c->full) return;
  size_t room = c->len - c->pos; // including the NUL
  size_t n = line.size();
  if (n >= room) {
    n = room - 1;
    while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) n--;
    c->full = true;
  }
  std::memcpy(c->buf + c->pos, line.data(), n);
  c->pos += n;
  c->buf[c->pos] = 0;
}

int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap) {
  std::string line = format_line(prio, tag, fmt, ap);
  if (line.empty()) return -1;
  if (current_capture)
    capture_line(current_capture, line);
  else
    std::fwrite(line.data(), 1, line.size(), stderr); // one write: lines never interleave
  return static_cast<int>(line.size());
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}
