#pragma once
// The console's writer on a pipe of the test's (and standard error's on another), for as long as
// the record lives: what the engine writes to its terminal, read back whole.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/terminal.h"

namespace q7test {

class TerminalCapture {
 public:
  static constexpr int kPatienceMs = 10000;

  // With `errors`, standard error's texts go to a pipe of their own too.
  explicit TerminalCapture(bool errors = false) {
    // The engine ignores SIGPIPE as its writer starts; this writer starts on a pipe.
    signal(SIGPIPE, SIG_IGN);
    if (pipe(fds_) != 0) return;
    if (errors && pipe(errorFds_) != 0) return;
    Plat_TerminalStartOnFd(fds_[1], errorFds_[1]);
  }
  ~TerminalCapture() {
    for (int fd : {fds_[0], errorFds_[0]}) {
      if (fd >= 0) close(fd);
    }
    Plat_TerminalStop();
    for (int fd : {fds_[1], errorFds_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;

  int ReadFd() const { return fds_[0]; }
  int WriteFd() const { return fds_[1]; }
  int ErrorReadFd() const { return errorFds_[0]; }
  // The reading end closed: the writer's next write fails.
  void CloseReader() {
    close(fds_[0]);
    fds_[0] = -1;
  }

  // Everything that arrived since the last call, once the writer has written what it had.
  std::string Read() { return ReadPipe(fds_[0]); }
  std::string ReadErrors() { return ReadPipe(errorFds_[0]); }
  // Whether the last Read found the writer caught up.
  bool Drained() const { return drained_; }

 private:
  std::string ReadPipe(int fd) {
    drained_ = Plat_TerminalDrain(kPatienceMs);
    std::string out;
    char buffer[4096];
    pollfd p = {fd, POLLIN, 0};
    while (fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  int fds_[2] = {-1, -1};
  int errorFds_[2] = {-1, -1};
  bool drained_ = false;
};

}  // namespace q7test
