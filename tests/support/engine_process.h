#pragma once
// The engine executable run as a user runs it: in a folder of its own (the single-instance lock
// file is per folder) that links to the build's game folder, headless, with console lines
// written to its standard input and its standard error kept in a file. Every wait is bounded;
// a process still running when its record goes is killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace q7test {

// An engine executable and the game folder it runs in: by default this build's own.
struct EngineBuild {
  std::string exe = Q7MP_EXE;
  std::string gameDir = Q7_GAME_DIR;
};

class EngineProcess {
 public:
  // name: the folder's name under the test's temporary folder.
  EngineProcess(const std::string& name, const std::vector<std::string>& args, const EngineBuild& build = {}) {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("q7run_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(build.gameDir)) {
      fs::create_directory_symlink(entry.path(), dir_ / entry.path().filename());
    }
    stderrPath_ = dir_ / "stderr.txt";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      dup2(pipeFds[0], 0);
      close(pipeFds[0]);
      close(pipeFds[1]);
      const int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      const int out = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      // The test's own sockets (relays, probes) stay with the test.
      close_range(3, ~0u, 0);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv{const_cast<char*>(build.exe.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(build.exe.c_str(), argv.data());
      _exit(122);
    }
    close(pipeFds[0]);
    stdin_ = pipeFds[1];
    signal(SIGPIPE, SIG_IGN);
  }
  ~EngineProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) close(stdin_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // One console line; false when the engine no longer reads them.
  bool Send(const std::string& line) {
    if (stdin_ < 0) return false;
    const std::string text = line + "\n";
    return write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  bool Running() {
    if (pid_ <= 0 || exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return !exited_;
  }

  // The exit code once the engine ended within the bound; -1 when it had to be killed or
  // ended by a signal.
  int WaitForExit(int patienceMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (Running()) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Ends the engine at once, as a crash or a pulled cable would for its peers.
  void Kill() {
    if (!Running()) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }

  // "quit" on the console, then the exit code as above.
  int Quit(int patienceMs) {
    Send("quit");
    return WaitForExit(patienceMs);
  }

  std::string Stderr() const {
    std::ifstream in(stderrPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path stderrPath_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// Polls until the condition holds or the bound passes; the condition's last answer.
inline bool WaitUntil(const std::function<bool()>& condition, int patienceMs, int pollMs = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
}

}  // namespace q7test
