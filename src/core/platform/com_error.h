#pragma once
// Errors: Com_Error formats into the shared error text and unwinds to the calling thread's
// error jump point; the main frame then runs Com_ErrorRecovery. Sys_Error is the fatal path.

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
// Errors handled closer together than this count towards a burst; a burst count above
// COM_ERROR_BURST_LIMIT makes the recovery fatal.
constexpr uint32_t COM_ERROR_BURST_MSEC = 100;
constexpr int COM_ERROR_BURST_LIMIT = 3;

// Configuration variables that carry the error popup to the user interface.
constexpr uint32_t COM_ERROR_MESSAGE_DVAR = 0xEDCCC946;
constexpr uint32_t COM_ERROR_TITLE_DVAR = 0x75176C3D;
constexpr uint32_t COM_ERROR_POPUP_FLAG_DVAR = 0x70BD7016;

// The one exception type that stands for the unwind to an error jump point. It carries the
// value the jump point sees; the text and level are in the error state. Never let it cross
// the frames of a C library.
struct ComErrorJump {
  int value;
};

// An error jump point of the calling thread: a Com_Error on a thread of the engine that has
// none is fatal. Place one around each try block that catches ComErrorJump.
void Com_EnterErrorJumpPoint();
void Com_LeaveErrorJumpPoint();
bool Com_HasErrorJumpPoint();
struct ComErrorJumpPoint {
  ComErrorJumpPoint() { Com_EnterErrorJumpPoint(); }
  ~ComErrorJumpPoint() { Com_LeaveErrorJumpPoint(); }
  ComErrorJumpPoint(const ComErrorJumpPoint&) = delete;
  ComErrorJumpPoint& operator=(const ComErrorJumpPoint&) = delete;
};

// Returns only where level 4, 6 or 7 shows its popup in place (or level 7 is ignored).
void Com_Error(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Com_ErrorCleanup();
void Com_ReleaseErrorLock();
void Com_ErrorRecovery();
bool Com_ErrorIsPending();
bool Com_WasDroppedByError();
void Com_UnwindIfErrorPending();
[[noreturn]] void Com_FatalWithErrorText();
bool Com_IsNoticeText(const char* text);
void Com_ShowErrorMessage(const char* text);
void Com_SetErrorPopup(const char* text, const char* titleKey);

// The disconnect-requested flag (the client's disconnect notice sets it) and the popup that
// a level 4 or 6 error left for the local client's frame (taken once).
void Com_SetDisconnectRequested();
void Com_ClearDisconnectRequested();
bool Com_IsDisconnectRequested();
bool Com_TakeErrorPopupPending();
const char* Com_GetErrorPopupMessage();
const char* Com_GetErrorPopupTitle();
const char* Com_GetErrorPopupTitleKey();

// Burst rule of the recovery: the level to recover with for an error handled at nowMs (0
// makes the recovery fatal with the error's own text). Only an error raised while another is
// handled ends the process with "too many recursive errors at error: %s".
int Com_ErrorBurstLevel(int level, uint32_t nowMs);

[[noreturn]] void Sys_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Sys_OutOfMemoryError(int code);
[[noreturn]] void Sys_DirectXFatalError();
[[noreturn]] void Sys_FileWriteError();
void Sys_RestoreDisplayOnError();

// The text and level of the error being handled.
const char* Com_GetErrorText();
int Com_GetErrorLevel();
// Ends the handling of an error that its catcher dealt with itself (end of recovery).
void Com_ResetErrorState();
