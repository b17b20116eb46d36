// Test helper: captures what the library writes to standard error (the log) or standard
// output while it is in scope.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

class captured_stream {
public:
  explicit captured_stream(FILE *stream) : stream_(stream), fd_(fileno(stream)) {
    std::fflush(stream_);
    saved_ = dup(fd_);
    file_ = std::tmpfile();
    dup2(fileno(file_), fd_);
  }
  ~captured_stream() { restore(); }

  // Everything written so far; stops the capture.
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  FILE *stream_;
  int fd_;
  int saved_ = -1;
  FILE *file_ = nullptr;
};
