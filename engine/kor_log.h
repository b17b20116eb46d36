// The log sink, behind the platform log's names: on Android these are the system's own
// functions; elsewhere our small layer writes one line per message to standard error with
// the level shown, so that the sink can be swapped without touching the callers.
#pragma once

#include <cstdarg>
#include <cstddef>

enum kor_log_priority {
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
};

constexpr const char KOR_LOG_TAG[] = "KOR";
constexpr const char KOR_JAVA_LOG_TAG[] = "Korvid/stderr";

int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap);
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// While one lives, the log lines written on this thread go into the caller's buffer instead
// of the sink: in order, each ended by a line end, the text NUL-terminated after every
// line; a line that does not fit is cut at the end of the room (never inside a UTF-8
// sequence) and later lines are dropped. A null buffer captures nothing (the sink stays);
// a buffer of length 0 takes nothing and drops every line. Captures nest.
struct kor_log_capture {
  kor_log_capture(char *buffer, size_t length);
  ~kor_log_capture();
  kor_log_capture(const kor_log_capture &) = delete;
  kor_log_capture &operator=(const kor_log_capture &) = delete;

  char *buf;
  size_t len;
  size_t pos = 0;
  bool full = false;
  kor_log_capture *saved;
};
