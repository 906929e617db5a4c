#pragma once
// The console's writer on a pipe of the test's, for as long as the record lives: what the engine
// writes to its terminal, read back whole.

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

  TerminalCapture() {
    // The engine ignores SIGPIPE as its writer starts; this writer starts on a pipe.
    signal(SIGPIPE, SIG_IGN);
    if (pipe(fds_) != 0) return;
    Plat_TerminalStartOnFd(fds_[1]);
  }
  ~TerminalCapture() {
    if (fds_[0] >= 0) close(fds_[0]);
    Plat_TerminalStop();
    if (fds_[1] >= 0) close(fds_[1]);
  }
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;

  int ReadFd() const { return fds_[0]; }
  int WriteFd() const { return fds_[1]; }
  // The reading end closed: the writer's next write fails.
  void CloseReader() {
    close(fds_[0]);
    fds_[0] = -1;
  }

  // Everything that arrived since the last call, once the writer has written what it had.
  std::string Read() {
    drained_ = Plat_TerminalDrain(kPatienceMs);
    std::string out;
    char buffer[4096];
    pollfd p = {fds_[0], POLLIN, 0};
    while (fds_[0] >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(fds_[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // Whether the last Read found the writer caught up.
  bool Drained() const { return drained_; }

 private:
  int fds_[2] = {-1, -1};
  bool drained_ = false;
};

}  // namespace q7test
