#pragma once
// A display server of the test's own for engine windows: Xvfb on the first free display.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace q7test {

// Xvfb on the first free display (it picks one and names it on a pipe), white root, its
// screen image in a folder of the test's.
class XvfbServer {
 public:
  XvfbServer(int width, int height) {
    dir_ = std::filesystem::temp_directory_path() / ("q7xvfb_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    int fds[2];
    if (pipe(fds) != 0) return;
    // Made before the fork: the child of a process with other threads only makes system calls.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The display goes with its test, also when a timeout kills the test.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
      close(fds[0]);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
             dir_.c_str(), "-wr", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (devnull >= 0) close(devnull);
    close(fds[1]);
    char text[16] = {};
    ssize_t n = 0;
    for (ssize_t got; n < static_cast<ssize_t>(sizeof(text)) - 1 && (got = read(fds[0], text + n, 1)) == 1; n++) {
      if (text[n] == '\n') break;
    }
    close(fds[0]);
    if (n > 0) display_ = ":" + std::string(text, static_cast<size_t>(n));
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Display() const { return display_; }
  std::filesystem::path ScreenFile() const { return dir_ / "Xvfb_screen0"; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string display_;
};

// The window's settings by hash, as the engine writes its configuration: a framed window of
// width x height whose corner is at (x, y).
inline std::string WindowConfig(int width, int height, int x, int y) {
  const auto line = [](const char* hash, int value) {
    return std::string("seta ") + hash + " \"" + std::to_string(value) + "\"\n";
  };
  return line("0x72C6D8D9", 0) + line("0x6E536C59", width) + line("0xF5470D48", height) + line("0x717F82B3", x) +
         line("0xCB3E6EFA", y);
}

}  // namespace q7test
