#pragma once
// Errors: Com_Error formats into the shared error text and unwinds to the calling thread's
// error jump point; Sys_Error is the fatal path.

#include <cstdint>

// Error levels.
constexpr int ERR_FATAL = 0;
constexpr int ERR_DROP = 1;
constexpr int ERR_SERVERDISCONNECT = 2;
constexpr int ERR_DROP_NOPOPUP = 3;
constexpr int ERR_DISCONNECT = 4;
constexpr int ERR_DISCONNECT_DROP = 5;
constexpr int ERR_DISCONNECT_POPUP = 6;
constexpr int ERR_LOAD_ERROR = 7;

constexpr int COM_ERROR_TEXT_SIZE = 4096;

// The one exception type that stands for the unwind to an error jump point. It carries the
// value the jump point sees; the text and level are in the error state. Never let it cross
// the frames of a C library.
struct ComErrorJump {
  int value;
};

[[noreturn]] void Com_Error(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void Sys_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The text and level of the error being handled.
const char* Com_GetErrorText();
int Com_GetErrorLevel();
// Ends the handling of an error that its catcher dealt with itself (end of recovery).
void Com_ResetErrorState();
