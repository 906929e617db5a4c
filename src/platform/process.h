#pragma once
// Processes: this process's id and executable, whether a recorded id still names a running
// instance of this program, starting another executable, and file attributes by path.

#include <cstdint>

uint32_t Plat_GetProcessId();
// The absolute path of this process's executable ("" when the system does not tell).
const char* Plat_GetExecutablePath();
// True only when the process exists, is not a zombie, and runs the same executable file as
// this process: an id that the system gave to another program since is not an instance.
// Ids 0 and above the signed range are never instances.
bool Plat_IsInstanceProcess(uint32_t processId);
// Starts the executable with the blank-separated argument text (no quoting) and does not wait.
// False with the system's error code and text when it could not be started.
bool Plat_StartProcess(const char* path, const char* arguments, int* errorCode,
                       char* errorText, int errorTextSize);
// True when the path exists (any kind), and when it is a regular file.
bool Plat_PathExists(const char* path);
bool Plat_IsRegularFile(const char* path);
// True when a loaded module (shared object) of this process has that base name, ignoring case.
bool Plat_IsModuleLoaded(const char* baseName);

// Before any thread starts: when the environment names no session bus, it is given one that
// cannot be reached. SDL connects to the session bus as it starts its subsystems, and the bus
// library would otherwise start a bus of its own through dbus-launch: a forked child that
// hangs when forked from a process of many threads (the engine then waits for it for ever),
// and otherwise a bus daemon that outlives the engine.
void Plat_PrepareSessionBus();

// SIGINT and SIGTERM ask for the quit that closing the window asks for: the handler only notes
// the request, which the main loop takes. Installed before any library can put its own there.
void Plat_InstallQuitSignals();
// True once for each noted request.
bool Plat_TakeQuitSignal();
// Whether a request is noted and not taken yet (any thread).
bool Plat_HasQuitSignal();

// True when the user has a locale of their own: the first of LC_ALL, LC_MESSAGES and LANG that
// is set names one other than "C" and "POSIX".
bool Plat_HasUserLocale();
// The locale that decides the user's address conventions: the first of LC_ALL, LC_ADDRESS and
// LANG that is set and not empty; null when none is.
const char* Plat_GetAddressLocale();
