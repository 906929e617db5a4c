/*
 * Looks up processes, files, loaded modules and locale settings through the system, starts
 * programs, and notes quit signals. The instance check compares another process's executable link
 * with this process's own cached path, both read by the same helper. A quit request travels
 * through one flag: the signal handler sets it and Plat_TakeQuitSignal clears it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

// Counts the arguments after the program's path; argv has two more places, for that path and the
// closing null.
static constexpr int PLAT_MAX_SPAWN_ARGS = 64;
static constexpr const char* PLAT_DELETED_SUFFIX = " (deleted)";

uint32_t Plat_GetProcessId() { return static_cast<uint32_t>(getpid()); }

// readlink of /proc/<pid>/exe; a binary replaced on disk since it started reads with the
// " (deleted)" suffix, which is cut so that a rebuilt engine still matches its old instance.
static bool Plat_ReadExeLink(const char* procPath, char* out, int size) {
  // readlink writes no terminator, so one byte is kept back for it.
  ssize_t n = readlink(procPath, out, size - 1);
  if (n <= 0) return false;
  out[n] = 0;
  size_t len = static_cast<size_t>(n);
  size_t suffix = strlen(PLAT_DELETED_SUFFIX);
  // "/opt/engine (deleted)" has 21 characters and the suffix 10, so the cut falls at 11 and leaves
  // "/opt/engine".
  if (len > suffix && strcmp(out + len - suffix, PLAT_DELETED_SUFFIX) == 0) out[len - suffix] = 0;
  return true;
}

// The path is read once and kept, so the pointer stays good for the whole run. After a failure it
// is empty and the next call tries again.
const char* Plat_GetExecutablePath() {
  static char s_path[PATH_MAX];
  if (!s_path[0] && !Plat_ReadExeLink("/proc/self/exe", s_path, sizeof(s_path))) s_path[0] = 0;
  return s_path;
}

bool Plat_IsInstanceProcess(uint32_t processId) {
  // kill(0, ...) and negative ids address process groups, not one process.
  if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX)) return false;
  pid_t pid = static_cast<pid_t>(processId);
  // Signal 0 delivers nothing and only tests the id. EPERM still means that the process exists,
  // under another user.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie, or a process whose executable we may not read, has no readable link: the lock's
  // owner cannot be shown to be alive, so it is stale.
  char procPath[64];
  snprintf(procPath, sizeof(procPath), "/proc/%d/exe", static_cast<int>(pid));
  char other[PATH_MAX];
  if (!Plat_ReadExeLink(procPath, other, sizeof(other))) return false;
  const char* self = Plat_GetExecutablePath();
  // Without a path of its own this process matches nothing.
  return self[0] && strcmp(self, other) == 0;
}

// Always returns false, so that a caller can fill the optional outputs and fail in one statement.
static bool Plat_StartFailed(int rc, int* errorCode, char* errorText, int errorTextSize) {
  if (errorCode) *errorCode = rc;
  if (errorText && errorTextSize > 0) snprintf(errorText, errorTextSize, "%s", strerror(rc));
  return false;
}

bool Plat_StartProcess(const char* path, const char* arguments, int* errorCode, char* errorText,
                       int errorTextSize) {
  char args[1024];
  // Arguments cut short or dropped would start the program with others than asked for.
  if (snprintf(args, sizeof(args), "%s", arguments ? arguments : "") >= static_cast<int>(sizeof(args)))
    return Plat_StartFailed(E2BIG, errorCode, errorText, errorTextSize);
  char* argv[PLAT_MAX_SPAWN_ARGS + 2];
  int argc = 0;
  argv[argc++] = const_cast<char*>(path);
  // Blanks become terminators and each word's start goes into argv, so "-a  b" gives "-a" and "b"
  // with no empty argument between them.
  for (char* p = args; *p;) {
    while (*p == ' ') *p++ = 0;
    if (!*p) break;
    // argc includes the path: after 64 arguments it is 65, and one more is refused, which leaves
    // argv[65] for the null.
    if (argc > PLAT_MAX_SPAWN_ARGS) return Plat_StartFailed(E2BIG, errorCode, errorText, errorTextSize);
    argv[argc++] = p;
    while (*p && *p != ' ') p++;
  }
  argv[argc] = nullptr;
  pid_t child;
  // posix_spawn returns its error code directly, so errno is not consulted. The path is used as
  // given, without a search of PATH.
  int rc = posix_spawn(&child, path, nullptr, nullptr, argv, environ);
  if (rc == 0) return true;
  return Plat_StartFailed(rc, errorCode, errorText, errorTextSize);
}

// stat follows symbolic links, so a link whose target is gone does not exist here, and below a
// link to a regular file counts as one.
bool Plat_PathExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool Plat_IsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

struct PlatModuleSearch {
  const char* baseName;
  bool found;
};

// Called by dl_iterate_phdr for each loaded object; a non-zero return ends the walk. Objects
// without a name, as the main program usually is, are passed over.
static int Plat_CheckModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<PlatModuleSearch*>(data);
  const char* name = info->dlpi_name;
  if (!name || !name[0]) return 0;
  const char* slash = strrchr(name, '/');
  if (strcasecmp(slash ? slash + 1 : name, search->baseName) == 0) {
    search->found = true;
    return 1;
  }
  return 0;
}

void Plat_PrepareSessionBus() {
  // A variable that is set but empty counts as present and is left alone.
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 1);
  }
}

// The type a signal handler may write safely. It is a flag and not a count, so several signals
// before a take make one request.
static volatile sig_atomic_t s_quitSignal;

static void Plat_NoteQuitSignal(int) { s_quitSignal = 1; }

void Plat_InstallQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = Plat_NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  // Lets the system resume many calls that the signal interrupts, which would otherwise fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Plat_HasQuitSignal() { return s_quitSignal != 0; }

bool Plat_TakeQuitSignal() {
  if (!s_quitSignal) return false;
  s_quitSignal = 0;
  return true;
}

// The first non-empty variable decides alone: LC_ALL=C gives false even when LANG is de_DE.UTF-8.
bool Plat_HasUserLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !value[0]) continue;
    return strcmp(value, "C") != 0 && strcmp(value, "POSIX") != 0;
  }
  return false;
}

// The result points into the environment, so it must be used or copied before that variable is
// changed.
const char* Plat_GetAddressLocale() {
  for (const char* name : {"LC_ALL", "LC_ADDRESS", "LANG"}) {
    const char* value = getenv(name);
    if (value && value[0]) return value;
  }
  return nullptr;
}

// The whole base name must match: "libfoo.so" does not find "libfoo.so.1".
bool Plat_IsModuleLoaded(const char* baseName) {
  PlatModuleSearch search{baseName, false};
  dl_iterate_phdr(Plat_CheckModule, &search);
  return search.found;
}
