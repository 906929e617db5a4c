#include "platform/stdin_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

constexpr int STDIN_CONSOLE_BUFFER = 4096;

// Polled under the console's lock: by the main thread's event loop, and by whichever thread runs
// a long script step, looking for a quit.
static struct {
  int fd = 0;
  bool closed = false;
  bool discarding = false;  // the rest of an over-long line is dropped
  int used = 0;
  char buffer[STDIN_CONSOLE_BUFFER];
} s_stdin;

void Plat_StdinConsoleSetFd(int fd) {
  s_stdin.fd = fd;
  s_stdin.closed = false;
  s_stdin.discarding = false;
  s_stdin.used = 0;
}

// 1: a line was copied; 0: none is complete; -1: the tail of an over-long line was dropped.
static int Plat_StdinTakeLine(char* line, int size) {
  char* end = static_cast<char*>(memchr(s_stdin.buffer, '\n', s_stdin.used));
  int length;
  int consumed;
  if (end) {
    length = static_cast<int>(end - s_stdin.buffer);
    consumed = length + 1;
  } else if (s_stdin.used == STDIN_CONSOLE_BUFFER || (s_stdin.closed && s_stdin.used > 0)) {
    length = s_stdin.used;
    consumed = s_stdin.used;
  } else {
    return 0;
  }
  bool tail = s_stdin.discarding;
  // A full buffer without a line end: hand over its part and drop the rest of that line.
  s_stdin.discarding = !end && !s_stdin.closed;
  if (!tail) {
    if (length > 0 && s_stdin.buffer[length - 1] == '\r') length--;
    int copied = length < size - 1 ? length : size - 1;
    memcpy(line, s_stdin.buffer, copied);
    line[copied] = 0;
  }
  memmove(s_stdin.buffer, s_stdin.buffer + consumed, s_stdin.used - consumed);
  s_stdin.used -= consumed;
  return tail ? -1 : 1;
}

// True when something arrived or the input ended.
static bool Plat_StdinRead() {
  // A background job that read its terminal would be stopped by the system: wait instead.
  if (isatty(s_stdin.fd) && tcgetpgrp(s_stdin.fd) != getpgrp()) return false;
  pollfd p = {s_stdin.fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLNVAL) {
    s_stdin.closed = true;
    return true;
  }
  if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
  ssize_t got = read(s_stdin.fd, s_stdin.buffer + s_stdin.used, STDIN_CONSOLE_BUFFER - s_stdin.used);
  if (got > 0) {
    s_stdin.used += static_cast<int>(got);
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    s_stdin.closed = true;
  }
  return true;
}

bool Plat_StdinConsolePoll(char* line, int size) {
  if (size <= 0) return false;
  for (;;) {
    bool progress = !s_stdin.closed && s_stdin.used < STDIN_CONSOLE_BUFFER && Plat_StdinRead();
    int taken = Plat_StdinTakeLine(line, size);
    if (taken == 1) return true;
    if (taken == 0 && !progress) return false;
  }
}

bool Plat_StdinConsoleHoldsLine(const char* text) {
  while (!s_stdin.closed && s_stdin.used < STDIN_CONSOLE_BUFFER && Plat_StdinRead()) {
  }
  const size_t wanted = strlen(text);
  for (int start = 0; start < s_stdin.used;) {
    const char* line = s_stdin.buffer + start;
    const char* end = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(s_stdin.used - start)));
    if (!end) break;
    size_t length = static_cast<size_t>(end - line);
    if (length > 0 && line[length - 1] == '\r') length--;
    // The first line may be the dropped tail of an over-long one.
    const bool whole = start > 0 || !s_stdin.discarding;
    if (whole && length == wanted && memcmp(line, text, wanted) == 0) return true;
    start += static_cast<int>(end - line) + 1;
  }
  return false;
}
