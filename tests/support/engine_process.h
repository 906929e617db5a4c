#pragma once
// The engine executable run as a user runs it: in a folder of its own (the single-instance lock
// file is per folder) that links to the build's game folder (its main a folder of links, so what
// the engine writes there is the run's own), headless, with console lines
// written to its standard input and its standard error kept in a file. Its standard output
// goes to /dev/null, or to a file, or to a closed descriptor or pipe (EngineStdout). Every
// wait is bounded; a process still running when its record goes is killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/private_game_folder.h"
#include "support/window_config.h"

namespace q7test {

enum class EngineStdout {
  kNull,        // /dev/null
  kFile,        // a file that Stdout() reads
  kClosed,      // no descriptor 1 at all
  kBrokenPipe,  // a pipe whose reading end is closed: every write fails
  kFullPipe,    // a pipe filled up beforehand that nobody reads: every write would wait
};

// An engine executable and the game folder it runs in: by default this build's own.
struct EngineBuild {
  std::string exe = Q7MP_EXE;
  std::string gameDir = Q7_GAME_DIR;
  // Set in the engine's environment after the display variables are cleared (a test's own
  // display server, for one).
  std::vector<std::pair<std::string, std::string>> environment = {};
  // The picture is what the test looks at (its screenshots): the engine draws the offscreen
  // desktop's whole 1920 x 1080. Otherwise an engine without a display draws a 640 x 480
  // window's picture, a seventh of the pixels: on a loaded machine lavapipe gave a client at
  // full size 2-5 frames (and so commands) a second, at 640 x 480 about 10.
  bool fullPicture = false;
};

class EngineProcess {
 public:
  static constexpr const char* kPlayerConfigFile = q7test::kPlayerConfigFile;

  // name: the folder's name under the test's temporary folder. Extra zones (zone files the test
  // wrote) join the build's: the engine reads zones beside its executable, so the executable
  // is then linked into the folder and runs from there. Files (a path in the folder and its
  // text) are there before the engine starts, as a player's files from an earlier run.
  EngineProcess(const std::string& name, const std::vector<std::string>& args,
                EngineStdout out = EngineStdout::kNull, const std::vector<std::string>& extraZones = {},
                const EngineBuild& build = {}, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("q7run_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& [path, text] : files) {
      fs::create_directories((dir_ / path).parent_path());
      std::ofstream(dir_ / path, std::ios::binary) << text;
    }
    // The small picture comes from the player's settings, as the renderer starts before the
    // command line's settings are set; a test's own settings file stands as it is.
    const bool display = std::any_of(build.environment.begin(), build.environment.end(),
                                     [](const auto& entry) { return entry.first == "DISPLAY"; });
    if (!build.fullPicture && !display && !fs::exists(dir_ / kPlayerConfigFile)) {
      fs::create_directories((dir_ / kPlayerConfigFile).parent_path());
      std::ofstream(dir_ / kPlayerConfigFile, std::ios::binary) << WindowConfig(640, 480, 0, 0);
    }
    for (const auto& entry : fs::directory_iterator(build.gameDir)) {
      if (!extraZones.empty() && entry.path().filename() == "zone") continue;
      // A player's own files, written by a run of the engine in the build's folder, are not
      // the build's: every test starts without them.
      if (entry.path().filename() == "players2") continue;
      // What the engine writes into main is its own: the build's main is every test's.
      if (entry.path().filename() == "main" && !IsPrivateGameFolder(build.gameDir)) {
        LinkStagedMain(entry.path(), dir_ / "main");
        continue;
      }
      fs::create_directory_symlink(entry.path(), dir_ / entry.path().filename());
    }
    std::string exe = build.exe;
    if (!extraZones.empty()) {
      fs::create_directories(dir_ / "zone");
      // An extra zone of a build zone's file name takes its place.
      for (const auto& entry : fs::directory_iterator(fs::path(build.gameDir) / "zone")) {
        const bool replaced = std::any_of(extraZones.begin(), extraZones.end(), [&](const std::string& zone) {
          return fs::path(zone).filename() == entry.path().filename();
        });
        if (!replaced) fs::create_symlink(entry.path(), dir_ / "zone" / entry.path().filename());
      }
      for (const std::string& zone : extraZones) fs::create_symlink(zone, dir_ / "zone" / fs::path(zone).filename());
      exe = (dir_ / "q7mp").string();
      std::error_code linked;
      fs::create_hard_link(build.exe, exe, linked);
      if (linked) fs::copy_file(build.exe, exe);
    }
    stderrPath_ = dir_ / "stderr.txt";
    stdoutPath_ = dir_ / "stdout.txt";
    // Everything the child needs is made here: between fork and exec a child of a process with
    // other threads may only make system calls (another thread may have held the allocator's or
    // the environment's lock at the fork).
    std::vector<std::string> environment = EngineEnvironment(build.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A window's presents wait for no vertical blank (a player's default does): a test's own
    // setting on its command line comes later and holds.
    // No match HUD either: a test's pictures are of something else unless it turns the HUD on
    // ("+set ui_matchHud 1").
    static char set[] = "+set", swapInterval[] = "r_swapInterval", zero[] = "0", hud[] = "ui_matchHud";
    std::vector<char*> argv{exe.data(), set, swapInterval, zero, set, hud, zero};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // The game socket on a port the system picks: the engines of tests running side by side
    // would soon use up the default port and its few neighbours.
    char setText[] = "+set", portName[] = "net_port", anyPort[] = "0";
    for (char* a : {setText, portName, anyPort}) argv.push_back(a);
    argv.push_back(nullptr);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errFile = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int outFile =
        out == EngineStdout::kFile ? open(stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    int pipeFds[2];
    if (devNull < 0 || errFile < 0 || (out == EngineStdout::kFile && outFile < 0) || pipe(pipeFds) != 0) {
      for (int fd : {devNull, errFile, outFile}) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    int outPipe[2] = {-1, -1};
    if (out == EngineStdout::kBrokenPipe || out == EngineStdout::kFullPipe) {
      if (pipe(outPipe) != 0) return;
      if (out == EngineStdout::kFullPipe) FillPipe(outPipe[1]);
    }
    const char* folder = dir_.c_str();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // No engine outlives its test: one killed by a timeout takes its engines along.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(121);
      if (chdir(folder) != 0) _exit(120);
      dup2(pipeFds[0], 0);
      dup2(errFile, 2);
      switch (out) {
        case EngineStdout::kNull: dup2(devNull, 1); break;
        case EngineStdout::kFile: dup2(outFile, 1); break;
        case EngineStdout::kClosed: close(1); break;
        case EngineStdout::kBrokenPipe:
        case EngineStdout::kFullPipe: dup2(outPipe[1], 1); break;
      }
      // The test's own sockets (relays, probes) stay with the test.
      close_range(3, ~0u, 0);
      execve(argv[0], argv.data(), envp.data());
      _exit(122);
    }
    for (int fd : {devNull, errFile, outFile}) {
      if (fd >= 0) close(fd);
    }
    close(pipeFds[0]);
    if (pid_ < 0) {
      for (int fd : {pipeFds[1], outPipe[0], outPipe[1]}) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    stdin_ = pipeFds[1];
    signal(SIGPIPE, SIG_IGN);
    if (outPipe[1] >= 0) close(outPipe[1]);
    // The full pipe keeps its reader, who never reads; the broken one has none.
    if (out == EngineStdout::kFullPipe) {
      stdoutReader_ = outPipe[0];
    } else if (outPipe[0] >= 0) {
      close(outPipe[0]);
    }
  }
  ~EngineProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) close(stdin_);
    if (stdoutReader_ >= 0) close(stdoutReader_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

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
        DumpThreads(pid_, patienceMs);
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

  // SIGTERM, as a service manager ends it, then the exit code as above.
  int Terminate(int patienceMs) {
    if (Running()) kill(pid_, SIGTERM);
    return WaitForExit(patienceMs);
  }

  // The UDP ports the engine has bound so far on 127.0.0.1 or on every address (as the peer
  // stack's socket is), both of which hear loopback (its sockets matched by inode against the
  // system's table), for an engine told to bind port 0.
  std::vector<uint16_t> LoopbackUdpPorts() const {
    std::vector<uint16_t> ports = UdpPortsOn(0x0100007F);
    const std::vector<uint16_t> any = UdpPortsOn(0);
    ports.insert(ports.end(), any.begin(), any.end());
    return ports;
  }
  // The same on the address given as /proc/net/udp shows it (0 for every address).
  std::vector<uint16_t> UdpPortsOn(unsigned wantedAddress) const {
    std::vector<uint16_t> ports;
    if (pid_ <= 0) return ports;
    std::vector<unsigned long> inodes;
    std::error_code failed;
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    for (std::filesystem::directory_iterator it(fds, failed), end; !failed && it != end; it.increment(failed)) {
      std::error_code unreadable;
      const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
      if (!unreadable && target.rfind("socket:[", 0) == 0) inodes.push_back(std::stoul(target.substr(8)));
    }
    std::ifstream table("/proc/" + std::to_string(pid_) + "/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      unsigned address = 0, port = 0;
      unsigned long inode = 0;
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
      if (std::sscanf(line.c_str(), " %*u: %8X:%4X %*X:%*X %*X %*X:%*X %*X:%*X %*X %*u %*u %lu", &address, &port,
                      &inode) == 3 &&
          address == wantedAddress && std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) {
        ports.push_back(static_cast<uint16_t>(port));
      }
    }
    return ports;
  }

  std::string Stderr() const { return ReadFile(stderrPath_); }
  // A file the engine wrote in its folder ("" when there is none).
  std::string FolderFile(const std::string& path) const { return ReadFile(dir_ / path); }
  // What the engine wrote to its standard output (EngineStdout::kFile).
  std::string Stdout() const { return ReadFile(stdoutPath_); }

 private:
  // The test's environment as the engine gets it: no display of the machine's (a test names
  // its own), SDL's silent audio driver unless a test names another, then the build's own.
  static std::vector<std::string> EngineEnvironment(const std::vector<std::pair<std::string, std::string>>& own) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (char** e = environ; *e; e++) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = entry.substr(0, eq);
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") continue;
      entries.emplace_back(name, entry.substr(eq + 1));
    }
    const auto set = [&](const std::string& name, const std::string& value) {
      for (auto& [n, v] : entries) {
        if (n == name) {
          v = value;
          return;
        }
      }
      entries.emplace_back(name, value);
    };
    // No test's engine plays on the machine's speakers.
    set("SDL_AUDIODRIVER", "dummy");
    for (const auto& [name, value] : own) set(name, value);
    std::vector<std::string> out;
    for (const auto& [name, value] : entries) out.push_back(name + "=" + value);
    return out;
  }

  // An engine that outlived its bound shows where each of its threads stands in the engine's
  // own code before it is killed, so a hang met once under load can be read from the test's
  // output.
  static void DumpThreads(pid_t pid, int patienceMs) {
    std::fprintf(stderr, "engine %d still running after %d ms; its threads:\n", static_cast<int>(pid), patienceMs);
    const std::string command = "command -v gdb >/dev/null 2>&1 && timeout 60 gdb -batch -nx -p " +
                                std::to_string(pid) + " -ex 'set print frame-arguments none' -ex 'thread apply all bt 24' 2>&1 | grep -E '^Thread|^#.*src/'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char line[512];
    for (int lines = 0; lines < 800 && std::fgets(line, sizeof(line), pipe); lines++) std::fputs(line, stderr);
    pclose(pipe);
    std::fflush(stderr);
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Writes until the pipe holds no more, then makes the descriptor blocking again, so that the
  // engine's first write would wait for ever.
  static void FillPipe(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte(1, 'x');
    while (write(fd, byte.data(), 1) > 0) {
    }
    fcntl(fd, F_SETFL, flags);
  }

  std::filesystem::path dir_;
  std::filesystem::path stderrPath_;
  std::filesystem::path stdoutPath_;
  int stdoutReader_ = -1;
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// "quit" to every engine at once, then each one's exit code as Quit gives it: their quits,
// which wait for a frame in flight to end, run side by side rather than one after another.
inline std::vector<int> QuitTogether(const std::vector<EngineProcess*>& engines, int patienceMs) {
  for (EngineProcess* engine : engines) engine->Send("quit");
  std::vector<int> codes;
  for (EngineProcess* engine : engines) codes.push_back(engine->WaitForExit(patienceMs));
  return codes;
}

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
