#pragma once
// Starting the product's other executable (or this one again) as the process quits: the request
// becomes the platform's run address, app id and percent-encoded arguments, which the platform
// layer turns back into an executable and its argument list and starts without a shell.

#include <cstdint>

constexpr const char* PLATFORM_SP_EXECUTABLE = "q7sp";
constexpr const char* PLATFORM_MP_EXECUTABLE = "q7mp";
constexpr uint32_t PLATFORM_SP_APP_ID = 4100;
constexpr uint32_t PLATFORM_MP_APP_ID = 4101;
constexpr int PLATFORM_RUN_URL_SIZE = 1024;      // at most 1023 characters
constexpr int PLATFORM_RELAUNCH_ERROR_SIZE = 256;

// Every ASCII letter and digit as it is, every other byte as "%" and two lower-case hex digits;
// out holds what fits with its terminator (false when the text did not fit).
bool Platform_UrlEncode(const char* text, char* out, int size);
// The executable is known by its file name (the single-player one, the multiplayer one, or this
// process's own); false for any other, for a run address that would not fit, or when the start
// failed (the reason then from Platform_GetRelaunchError).
bool Platform_RelaunchExecutable(const char* executable, const char* arguments);
const char* Platform_GetRelaunchError(int* code);
// "steam://run/<id>//<encoded>" back to the app id and the argument text; false for anything
// else: another form, an id that is not decimal, a bad escape, a byte that is neither a letter,
// a digit nor escaped, or an escaped control character.
bool Platform_ParseRunUrl(const char* url, uint32_t* appId, char* arguments, int size);

// Tests: the start itself (path and argument text) instead of a new process; null restores it.
void Platform_SetStarterForTest(bool (*start)(const char* path, const char* arguments));
// Tests: the run address of the last relaunch.
const char* Platform_GetRunUrlForTest();
