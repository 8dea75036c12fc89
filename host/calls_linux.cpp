/*
 * Formats system errors and writes whole buffers for the Linux host code.
 */
#include "host/calls_linux.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

std::string osFailure(std::string_view step, std::string_view path, int err) {
  std::string text(step);
  text += ' ';
  text += path;
  text += ": ";
  text += std::generic_category().message(err);
  return text;
}

int writeAll(int fd, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd, at, left);
    // Interrupted before any byte was written, so the same range is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // A write may take only part of the bytes; the loop continues with the rest.
    at += put;
    left -= static_cast<std::size_t>(put);
  }
  return 0;
}
