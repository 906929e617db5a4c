// The single-instance lock file, run against the real engine in a temporary folder: each case
// prepares "__q7Exe", starts the engine unattended, makes it quit through "quit" on its
// standard input, and checks the exit status, the prompt and the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_main.h"
#include "platform/process.h"
#include "platform/sys_main.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "__q7Exe";
constexpr const char* kSafeModeTitle = "Run In Safe Mode?";
constexpr const char* kWriteErrorText = "couldn't write a file";
// A generous bound for a start or a quit; reaching it fails the case instead of hanging.
constexpr int kPatienceMs = 60000;

std::string LeBytes(uint32_t id) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
  return s;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool ReadFile(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The id of a process that has exited and been reaped.
uint32_t ExitedProcessId() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<uint32_t>(child);
}

struct Engine {
  pid_t pid = -1;
  int stdinFd = -1;
  fs::path stderrPath;
};

// Starts the engine in the folder. With writeOwnPid the process writes its own id into the
// lock file before it becomes the engine (exec keeps the id).
// With runAsUid >= 0 the engine drops to that user once it is in the folder; with a display
// name it is given that display instead of none.
Engine StartEngine(const fs::path& dir, const std::vector<std::string>& args,
                   bool writeOwnPid = false, int runAsUid = -1, const char* display = nullptr) {
  static int s_runs = 0;
  Engine engine;
  engine.stderrPath = dir.parent_path() / ("stderr" + std::to_string(s_runs++) + ".txt");
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return engine;
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    int err = open(engine.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    // Headless, as on a machine without a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (display) setenv("DISPLAY", display, 1);
    if (writeOwnPid) {
      std::string id = LeBytes(static_cast<uint32_t>(getpid()));
      int fd = open(kLockName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || write(fd, id.data(), 4) != 4) _exit(121);
      close(fd);
    }
    if (runAsUid >= 0 && (setgid(static_cast<gid_t>(runAsUid)) != 0 ||
                          setuid(static_cast<uid_t>(runAsUid)) != 0)) {
      _exit(123);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Q7MP_EXE));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Q7MP_EXE, argv.data());
    _exit(122);
  }
  close(pipeFds[0]);
  engine.pid = child;
  engine.stdinFd = pipeFds[1];
  return engine;
}

void SendQuit(Engine* engine) {
  if (engine->stdinFd < 0) return;
  const char quit[] = "quit\n";
  // The engine may have gone already: a broken pipe is not an error here.
  signal(SIGPIPE, SIG_IGN);
  (void)!write(engine->stdinFd, quit, sizeof(quit) - 1);
  close(engine->stdinFd);
  engine->stdinFd = -1;
}

// The exit status, or -1 when the engine did not end within the patience bound (then killed).
int WaitForExit(Engine* engine) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  int status = 0;
  while (waitpid(engine->pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(engine->pid, SIGKILL);
      waitpid(engine->pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (engine->stdinFd >= 0) close(engine->stdinFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasExited(const Engine& engine) {
  siginfo_t info{};
  return waitid(P_PID, engine.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits until the lock file holds the engine's id (the engine has passed its check).
bool WaitForLockOwner(const fs::path& dir, const Engine& engine) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  std::string want = LeBytes(static_cast<uint32_t>(engine.pid));
  while (std::chrono::steady_clock::now() < until) {
    std::string bytes;
    if (ReadFile(dir / kLockName, &bytes) && bytes == want) return true;
    siginfo_t info{};
    if (waitid(P_PID, engine.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadText(const fs::path& path) {
  std::string text;
  ReadFile(path, &text);
  return text;
}

class SysMainLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/q7_lock_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "game";
    fs::create_directories(dir_ / "main");
    // The file system refuses to start without its check file.
    std::ofstream(dir_ / "main" / "fileSysCheck.cfg") << "// check\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  fs::path dir_;
};

// What is in the folder before the engine starts.
enum class Prepare {
  kNone,
  kExitedProcess,
  kOwnProcess,
  kOtherProgram,
  kShortFile,
  kEmptyFile,
  kLongFileExitedProcess,
  kIdZero,
  kIdAllOnes,
};

struct StaleCase {
  const char* name;
  Prepare prepare;
  bool expectPrompt;
};

}  // namespace

// A start that passes the check runs, holds its own id in the file while it runs, quits with 0
// on "quit" and deletes the file. A stale entry asks the safe-mode question first (No when
// unattended); a file that is not a 4-byte entry is treated as absent.
TEST_F(SysMainLockTest, StartsRewritesTheLockAndDeletesItAtQuit) {
  const StaleCase cases[] = {
      {"no lock file", Prepare::kNone, false},
      {"exited process", Prepare::kExitedProcess, true},
      {"this process's own id", Prepare::kOwnProcess, true},
      {"reused id of another program", Prepare::kOtherProgram, true},
      {"2-byte file", Prepare::kShortFile, false},
      {"empty file", Prepare::kEmptyFile, false},
      {"8-byte file led by an exited id", Prepare::kLongFileExitedProcess, true},
      {"id 0 (a process group for kill)", Prepare::kIdZero, true},
      {"id 0xFFFFFFFF (every process for kill)", Prepare::kIdAllOnes, true},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kLockName);
    pid_t other = -1;
    switch (c.prepare) {
      case Prepare::kNone:
      case Prepare::kOwnProcess:
        break;
      case Prepare::kExitedProcess:
        WriteFile(dir_ / kLockName, LeBytes(ExitedProcessId()));
        break;
      case Prepare::kOtherProgram:
        other = fork();
        if (other == 0) {
          execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
          _exit(1);
        }
        WriteFile(dir_ / kLockName, LeBytes(static_cast<uint32_t>(other)));
        break;
      case Prepare::kShortFile:
        WriteFile(dir_ / kLockName, std::string("\x01\x02", 2));
        break;
      case Prepare::kEmptyFile:
        WriteFile(dir_ / kLockName, "");
        break;
      case Prepare::kLongFileExitedProcess:
        WriteFile(dir_ / kLockName, LeBytes(ExitedProcessId()) + std::string("\x7f\0\0\0", 4));
        break;
      case Prepare::kIdZero:
        WriteFile(dir_ / kLockName, LeBytes(0));
        break;
      case Prepare::kIdAllOnes:
        WriteFile(dir_ / kLockName, LeBytes(0xFFFFFFFFu));
        break;
    }
    Engine engine = StartEngine(dir_, {"+unattended"}, c.prepare == Prepare::kOwnProcess);
    ASSERT_GT(engine.pid, 0);
    EXPECT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
    SendQuit(&engine);
    EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
    EXPECT_FALSE(fs::exists(dir_ / kLockName));
    bool prompted = ReadText(engine.stderrPath).find(kSafeModeTitle) != std::string::npos;
    EXPECT_EQ(prompted, c.expectPrompt);
    if (other > 0) {
      kill(other, SIGKILL);
      waitpid(other, nullptr, 0);
    }
  }
}

struct SecondStartCase {
  const char* name;
  std::vector<std::string> args;
  bool skipsLock;  // runs beside the first; otherwise exits at once
};

// With a first engine running, a second start exits 0 silently unless its command line begins
// with the word allowdupe; either way the first engine's entry stays.
TEST_F(SysMainLockTest, SecondStartWhileTheFirstRuns) {
  Engine first = StartEngine(dir_, {"+unattended"});
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(WaitForLockOwner(dir_, first)) << ReadText(first.stderrPath);
  const std::string firstEntry = LeBytes(static_cast<uint32_t>(first.pid));

  const SecondStartCase cases[] = {
      {"plain second start", {"+unattended"}, false},
      {"allowdupe", {"allowdupe", "+unattended"}, true},
      {"AllowDupe in another case", {"AllowDupe", "+unattended"}, true},
      {"allowdupe alone", {"allowdupe"}, true},
      {"allowdupes is another word", {"allowdupes", "+unattended"}, false},
      {"allowdupe not first", {"+unattended", "allowdupe"}, false},
  };
  for (const SecondStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Engine second = StartEngine(dir_, c.args);
    ASSERT_GT(second.pid, 0);
    if (!c.skipsLock) {
      EXPECT_EQ(WaitForExit(&second), 0);
      EXPECT_EQ(ReadText(second.stderrPath).find(kSafeModeTitle), std::string::npos);
    } else {
      SendQuit(&second);
      EXPECT_EQ(WaitForExit(&second), 0) << ReadText(second.stderrPath);
    }
    std::string entry;
    EXPECT_TRUE(ReadFile(dir_ / kLockName, &entry));
    EXPECT_EQ(entry, firstEntry);
  }
  EXPECT_FALSE(HasExited(first));
  SendQuit(&first);
  EXPECT_EQ(WaitForExit(&first), 0);
  EXPECT_FALSE(fs::exists(dir_ / kLockName));
}

// A lock that cannot be written ends the start with the file-write box and -1.
TEST_F(SysMainLockTest, UnwritableLockIsAClearError) {
  const struct {
    const char* name;
    bool readOnlyFolder;  // else a folder named like the lock file
  } cases[] = {{"folder in the lock file's place", false}, {"read-only current folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder permissions do not bind root.
    if (c.readOnlyFolder && geteuid() == 0) continue;
    if (c.readOnlyFolder) {
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      fs::create_directory(dir_ / kLockName);
    }
    Engine engine = StartEngine(dir_, {"+unattended"});
    EXPECT_EQ(WaitForExit(&engine), 255);
    EXPECT_NE(ReadText(engine.stderrPath).find(kWriteErrorText), std::string::npos)
        << ReadText(engine.stderrPath);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove(dir_ / kLockName);
  }
}

// The current folder's permission bits: without read the engine still runs (it opens files
// by name); without write or search the lock cannot be made, which is the file-write box and
// -1. Folder permissions do not bind root, so as root the engine runs as the user "nobody".
TEST_F(SysMainLockTest, UnreadableCurrentFolder) {
  constexpr int kNobody = 65534;
  const int runAs = geteuid() == 0 ? kNobody : -1;
  if (runAs >= 0) {
    // The engine must stay reachable for that user.
    pid_t probe = fork();
    if (probe == 0) {
      _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && access(Q7MP_EXE, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      GTEST_SKIP() << "engine not reachable";
    }
  }
  const struct {
    const char* name;
    fs::perms perms;
    bool runs;
  } cases[] = {
      {"write and search, no read", fs::perms::owner_write | fs::perms::owner_exec, true},
      {"search only", fs::perms::owner_exec, false},
      {"no access at all", fs::perms::none, false},
  };
  if (runAs >= 0) {
    // The file system opens files by the folder's full path: the folders above must be
    // searchable for that user.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, c.perms);
    Engine engine = StartEngine(dir_, {"+unattended"}, false, runAs);
    ASSERT_GT(engine.pid, 0);
    if (c.runs) {
      EXPECT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
      SendQuit(&engine);
      EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
    } else {
      EXPECT_EQ(WaitForExit(&engine), 255);
      EXPECT_NE(ReadText(engine.stderrPath).find(kWriteErrorText), std::string::npos)
          << ReadText(engine.stderrPath);
    }
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(dir_ / kLockName));
    fs::remove(dir_ / kLockName);
  }
}

// With a display that cannot be opened (the other cases here run with none) the engine runs
// without a window and still takes its commands from standard input.
// A display that cannot be reached is waited for once, and the engine then runs as one without a
// display: the monitors of the driver SDL fell back to are none, so the renderer starts at the
// offscreen desktop's size and the player's settings it saves are those of a headless run, none
// lowered for a device that could not be made.
TEST_F(SysMainLockTest, RunsWithoutADisplay) {
  const struct {
    const char* name;
    const char* display;
    size_t unreachableReports;
  } cases[] = {{"an empty display name", "", 0}, {"a display that does not exist", ":97.0", 1}};
  std::vector<std::string> settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = StartEngine(dir_, {"+unattended"}, false, -1, c.display);
    ASSERT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
    SendQuit(&engine);
    EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
    EXPECT_FALSE(fs::exists(dir_ / kLockName));
    const std::string err = ReadText(engine.stderrPath);
    size_t reports = 0;
    for (size_t at = err.find("the display cannot be"); at != std::string::npos;
         at = err.find("the display cannot be", at + 1)) {
      reports++;
    }
    EXPECT_EQ(reports, c.unreachableReports) << err;
    settings.push_back(ReadText(dir_ / "players2" / "config_mp.cfg"));
    fs::remove_all(dir_ / "players2");
  }
  EXPECT_FALSE(settings[0].empty());
  EXPECT_EQ(settings[1], settings[0]);
}

// What scripts/run promises: the engine started without arguments in (a copy of) the staged
// game folder runs its frames until "quit" on standard input, then exits 0 and deletes its
// lock file.
TEST_F(SysMainLockTest, StagedGameFolderRunsUntilQuit) {
  fs::remove_all(dir_);
  fs::copy(Q7_GAME_DIR, dir_, fs::copy_options::recursive);
  fs::remove(dir_ / kLockName);
  Engine engine = StartEngine(dir_, {});
  ASSERT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
  EXPECT_FALSE(HasExited(engine));
  SendQuit(&engine);
  EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
  EXPECT_FALSE(fs::exists(dir_ / kLockName));
}

// Ctrl+C and SIGTERM end the engine the way "quit" does: exit code 0 and the lock file gone,
// so that the next start does not ask the safe-mode question. Unattended and merely headless
// starts alike (the game controllers' library is up in both).
TEST_F(SysMainLockTest, InterruptAndTerminateQuitLikeQuit) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int signal;
  } cases[] = {
      {"unattended, SIGINT", {"+unattended"}, SIGINT},
      {"unattended, SIGTERM", {"+unattended"}, SIGTERM},
      {"no display, SIGINT", {}, SIGINT},
      {"no display, SIGTERM", {}, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kLockName);
    Engine engine = StartEngine(dir_, c.args);
    ASSERT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
    // A few frames in, past the start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(engine.pid, c.signal), 0);
    EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
    EXPECT_FALSE(fs::exists(dir_ / kLockName));
  }
}

// A current folder whose path is longer than the 255 characters the engine keeps still runs:
// the files are found relative to it.
TEST_F(SysMainLockTest, CurrentFolderBeyond255Characters) {
  const fs::path deep = root_ / std::string(120, 'a') / std::string(120, 'b') / "game";
  fs::create_directories(deep / "main");
  std::ofstream(deep / "main" / "fileSysCheck.cfg") << "// check\n";
  Engine engine = StartEngine(deep, {"+unattended"});
  ASSERT_TRUE(WaitForLockOwner(deep, engine)) << ReadText(engine.stderrPath);
  SendQuit(&engine);
  EXPECT_EQ(WaitForExit(&engine), 0) << ReadText(engine.stderrPath);
  EXPECT_FALSE(fs::exists(deep / kLockName));
}

// A command line beyond the 1024-byte copy is cut, reported, and the engine still runs.
TEST_F(SysMainLockTest, OverlongCommandLineRuns) {
  Engine engine = StartEngine(dir_, {"+unattended", "+set", std::string(3000, 'x')});
  ASSERT_TRUE(WaitForLockOwner(dir_, engine)) << ReadText(engine.stderrPath);
  SendQuit(&engine);
  EXPECT_EQ(WaitForExit(&engine), 0);
  EXPECT_NE(ReadText(engine.stderrPath).find("longer than 1023 bytes"), std::string::npos);
}

struct JoinCase {
  std::vector<std::string> args;
  int size;
  const char* expected;
  bool complete;
};

// Arguments are joined with single blanks and never quoted; what does not fit is cut.
TEST(SysMainCommandLine, JoinsArgumentsIntoTheFixedLine) {
  const JoinCase cases[] = {
      {{}, 16, "", true},
      {{"+set", "name", "two words"}, 64, "+set name two words", true},
      {{"allowdupe"}, 10, "allowdupe", true},
      {{"allowdupe"}, 9, "allowdup", false},
      {{"ab", "cd"}, 3, "ab", false},
      {{"ab", "cd"}, 4, "ab ", false},
      {{"ab", "cd"}, 6, "ab cd", true},
  };
  for (const JoinCase& c : cases) {
    std::vector<std::string> storage = {"q7mp"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    char out[64];
    bool complete = Sys_JoinCommandLine(static_cast<int>(argv.size()), argv.data(), out, c.size);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(complete, c.complete);
  }
}

struct AllowDupeCase {
  const char* commandLine;
  bool skips;
};

// The word must lead the line, in any case, and end at a blank, a control byte or the end.
TEST(SysMainCommandLine, AllowDupeIsAWholeLeadingWord) {
  const AllowDupeCase cases[] = {
      {"allowdupe", true},           {"ALLOWDUPE +set a b", true}, {"AllowDupe\t+x", true},
      {"allowdupe\n", true},         {"allowdupes", false},        {"allowdup", false},
      {" allowdupe", false},         {"+allowdupe", false},        {"allowdupe\xc3\xa9", false},
      {"", false},
  };
  for (const AllowDupeCase& c : cases) {
    EXPECT_EQ(Sys_IsAllowDupeCommandLine(c.commandLine), c.skips) << c.commandLine;
  }
}

// Resource texts: a backslash-n becomes a line break, an unknown id a fixed text.
TEST(SysMainResources, ResourceStringsByIdWithLineBreaks) {
  EXPECT_STREQ(Sys_GetResourceString(21), "Run In Safe Mode?");
  EXPECT_STREQ(Sys_GetResourceString(22), "Fatal Error");
  EXPECT_STREQ(Sys_GetResourceString(3), "<string not found>");
  EXPECT_STREQ(Sys_GetResourceString(28),
               "DirectX encountered an unrecoverable error.\r\n\r\nCheck the readme for possible "
               "solutions.");
  std::string safeMode = Sys_GetResourceString(20);
  EXPECT_EQ(safeMode.find("\\n"), std::string::npos);
  EXPECT_NE(safeMode.find("last time it ran.\r\nDo you want"), std::string::npos);
}

// The engine's copy of the command line is split at every '+' and line feed into at most 32
// lines; only lines with a kept prefix survive, the others stay as blank lines.
TEST(SysMainCommandLine, SplitKeepsOnlyKnownLines) {
  char line[1024] = "+connect_lobby 123+name x+coreMode 1";
  Com_ParseCommandLine(line);
  ASSERT_EQ(Com_GetCommandLineCount(), 4);
  EXPECT_STREQ(Com_GetCommandLineLine(0), "");
  EXPECT_STREQ(Com_GetCommandLineLine(1), "connect_lobby 123");
  EXPECT_STREQ(Com_GetCommandLineLine(2), "");
  EXPECT_STREQ(Com_GetCommandLineLine(3), "coreMode 1");

  std::string many = "retaildev";
  for (int i = 0; i < 40; i++) many += "+retaildev";
  std::vector<char> text(many.begin(), many.end());
  text.push_back(0);
  Com_ParseCommandLine(text.data());
  ASSERT_EQ(Com_GetCommandLineCount(), 32);
  std::string rest = "retaildev";
  for (int i = 0; i < 9; i++) rest += "+retaildev";
  EXPECT_EQ(std::string(Com_GetCommandLineLine(31)), rest);

  char mixed[64] = "RETAILDEV x\nCOREMODE 1+coremode";
  Com_ParseCommandLine(mixed);
  ASSERT_EQ(Com_GetCommandLineCount(), 3);
  EXPECT_STREQ(Com_GetCommandLineLine(0), "RETAILDEV x");
  EXPECT_STREQ(Com_GetCommandLineLine(1), "COREMODE 1");
  EXPECT_STREQ(Com_GetCommandLineLine(2), "");
}

// "retaildev" names the online service environment, or clears it without an argument. The
// setting refuses console changes (its flag 0x2000): the command writes it as code does.
TEST(SysMainServices, RetailDevSetsTheServiceEnvironment) {
  Sys_InitMainThread();
  Dvar_Init();
  Dvar* environment = Dvar_RegisterString(LIVE_DVAR_SERVICE_ENVIRONMENT, "", "", DVAR_INIT);
  static CmdFunction retaildev;
  Cmd_AddCommand("retaildev", Sys_RetailDev_f, &retaildev);
  Cmd_ExecuteString(0, 0, "retaildev cert_2");
  EXPECT_STREQ(Dvar_GetCurrentText(environment), "cert_2");
  Cmd_ExecuteString(0, 0, "set 0x3C9B10DB other");
  EXPECT_STREQ(Dvar_GetCurrentText(environment), "cert_2");
  Cmd_ExecuteString(0, 0, "retaildev");
  EXPECT_STREQ(Dvar_GetCurrentText(environment), "");
  Cmd_RemoveCommand("retaildev");
  Dvar_Shutdown();
}

// The user's locale is the first of LC_ALL, LC_MESSAGES and LANG that is set; "C" and "POSIX"
// are none.
TEST(SysMainServices, UserLocaleFromTheEnvironment) {
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; i++) {
    const char* value = getenv(names[i]);
    had[i] = value != nullptr;
    if (value) saved[i] = value;
  }
  const struct {
    const char* values[3];  // null: unset
    bool has;
  } cases[] = {
      {{nullptr, nullptr, nullptr}, false},     {{nullptr, nullptr, "de_DE.UTF-8"}, true},
      {{nullptr, nullptr, "C"}, false},         {{nullptr, nullptr, "POSIX"}, false},
      {{"C", nullptr, "en_US.UTF-8"}, false},   {{"", "fr_FR", "C"}, true},
      {{"pt_BR", nullptr, "C"}, true},          {{"", "", "C.UTF-8"}, true},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; i++) {
      if (c.values[i]) setenv(names[i], c.values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(Sys_HasUserLocale(), c.has) << (c.values[2] ? c.values[2] : "-");
  }
  for (int i = 0; i < 3; i++) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

// Without a window there is no clipboard to read.
TEST(SysMainServices, NoClipboardWithoutAWindow) { EXPECT_EQ(Sys_GetClipboardData(), nullptr); }
