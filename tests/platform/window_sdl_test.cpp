// The window on a display server that is not there yet, or never: the engine waits a while for
// the display it was given before it goes on without a window.

#include "platform/window_sdl.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A display number no server holds now (no lock file), from the high ones tests do not take; a
// new one for each test of the process, as a display found unreachable is not tried again.
int FreeDisplayNumber() {
  static int s_next = 200 + getpid() % 400;
  for (int n = s_next; n < 1000; n++) {
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      s_next = n + 1;
      return n;
    }
  }
  return -1;
}

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    display_ = FreeDisplayNumber();
    ASSERT_GE(display_, 0);
    setenv("DISPLAY", (":" + std::to_string(display_)).c_str(), 1);
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }
  // Xvfb on the chosen display, started after the delay on a thread of its own.
  std::thread StartServerAfter(std::chrono::milliseconds delay) {
    return std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      const std::string name = ":" + std::to_string(display_);
      const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
      const pid_t pid = fork();
      if (pid == 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (devnull >= 0) close(devnull);
      server_ = pid;
    });
  }

  int display_ = -1;
  pid_t server_ = -1;
};

// The display comes up while the window waits for it (as a busy server refuses a connection for
// a moment): the window is made on it.
TEST_F(WindowDisplayTest, ADisplayThatComesUpSoonGetsTheWindow) {
  std::thread starter = StartServerAfter(std::chrono::milliseconds(300));
  void* window = Plat_WindowCreate("q7 wait", 0, 0, 64, 48);
  starter.join();
  ASSERT_NE(window, nullptr) << "no window on a display that came up 300 ms late";
  Plat_WindowDestroy(window);
}

// A display that never answers: no window, and standard error says why.
TEST_F(WindowDisplayTest, ADisplayThatNeverAnswersGivesNoWindowAndSaysSo) {
  testing::internal::CaptureStderr();
  void* window = Plat_WindowCreate("q7 none", 0, 0, 64, 48);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(window, nullptr);
  EXPECT_NE(said.find("Window: the display cannot be reached"), std::string::npos) << said;
}

}  // namespace
