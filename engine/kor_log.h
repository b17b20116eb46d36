// The log sink, behind the platform log's names: on Android these are the system's own
// functions; elsewhere our small layer writes one line per message to standard error with
// the level shown, so that the sink can be swapped without touching the callers.
#pragma once

#include <cstdarg>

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
