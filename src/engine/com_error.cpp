#include "core/platform/com_error.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "client/cl_error.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/memory/hunk.h"
#include "core/memory/mem_file.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_stream.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "fx/fx_system.h"
#include "net/net_loopback.h"
#include "net/net_signature.h"
#include "online/party/party.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/online_net.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_error.h"
#include "render/backend/r_init.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_scene_workers.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_image_stream.h"
#include "server/sv_main.h"
#include "server/sv_snapshot.h"
#include "sound/snd_error.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_memory.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_start.h"
#include "ui/menus/ui_main.h"

constexpr int COM_ERROR_TITLE_SIZE = 256;
constexpr int COM_OUT_OF_MEMORY_TEXT_SIZE = 1024;
constexpr const char* COM_RECURSIVE_ERROR_FORMAT = "too many recursive errors at error: %s";
constexpr const char* COM_OWN_LISTEN_SERVER_REASON = "EXE_DISCONNECTEDFROMOWNLISTENSERVER";
constexpr const char* COM_ERROR_MESSAGE_TABLE = "error message";
constexpr uint32_t COM_DVAR_RECOVERY_RESET_INT = 0x58E43615;
constexpr uint32_t COM_DVAR_DROP_CLEARED_STRING = 0x09B2B368;

static const char* const s_noticeKeys[] = {
    "EXE_SERVER_DISCONNECTED",
    "EXE_DISCONNECTED",
    "EXE_SERVERISFULL",
    "XBOXLIVE_SIGNEDOUTOFLIVE",
    "XBOXLIVE_CANTJOINSESSION",
    "XBOXLIVE_MPNOTALLOWED",
    "XBOXLIVE_MUSTLOGIN",
    "XBOXLIVE_LOGGEDOFF",
    "XBOXLIVE_SIGNEDOUT",
    "XBOXLIVE_VOICECHATRESTRICTED",
    "MENU_RESETCUSTOMCLASSES",
    "XBOXLIVE_NETCONNECTION",
    "MENU_CORRUPT_STATS_WARNING_OFFLINE",
    "MENU_CORRUPT_STATS_WARNING_ONLINE",
    "MENU_STATS_WRONG_VERSION_WARNING",
    "XBOXLIVE_SIGNINCHANGED",
    "MENU_REPORT_OFFENSIVE_SUBMIT",
    "MENU_REPORT_EXPLOITING_SUBMIT",
    "MENU_REPORT_CHEATING_SUBMIT",
    "MENU_REPORT_BOOSTING_SUBMIT",
    "",
};

// The text and level are guarded by critical section 2, the popup by 80; the flags are read
// by other threads without those locks.
static struct ComErrorGlobals {
  char text[COM_ERROR_TEXT_SIZE];
  std::atomic<int> nesting;
  int lastLevel;
  std::atomic<uint32_t> disconnectRequested;
  std::atomic<uint32_t> popupPending;
  std::atomic<bool> recoveryRunning;
  bool burstStarted;
  uint32_t lastErrorTime;
  int burstCount;
  int savedScreenUpdate;
  char popupMessage[COM_ERROR_TEXT_SIZE];
  char popupTitle[COM_ERROR_TITLE_SIZE];
  char popupTitleKey[COM_ERROR_TITLE_SIZE];
} s_comError;

// Laid over the thread's error-jump storage (per-thread value 3).
struct ComErrorJumpRecord {
  int depth;
};
static_assert(sizeof(ComErrorJumpRecord) <= THREAD_ERROR_JUMP_STORAGE_SIZE);

static ComErrorJumpRecord* Com_ThreadJumpRecord() {
  return reinterpret_cast<ComErrorJumpRecord*>(Sys_GetThreadValue(THREAD_VALUE_ERROR_JUMP));
}

void Com_EnterErrorJumpPoint() { Com_ThreadJumpRecord()->depth++; }
void Com_LeaveErrorJumpPoint() { Com_ThreadJumpRecord()->depth--; }
bool Com_HasErrorJumpPoint() { return Com_ThreadJumpRecord()->depth > 0; }

static void Com_CopyText(char* dest, int size, const char* text) {
  snprintf(dest, size, "%s", text ? text : "");
}

static const char* Com_LocalizeErrorText(const char* text) {
  const char* translated = Loc_LocalizeTextMessage(text, COM_ERROR_MESSAGE_TABLE, 0);
  return translated ? translated : text;
}

bool Com_IsNoticeText(const char* text) {
  for (int i = 0; s_noticeKeys[i][0]; i++) {
    if (!strcasecmp(text, s_noticeKeys[i])) return true;
  }
  return false;
}

void Com_SetErrorPopup(const char* text, const char* titleKey) {
  const char* title = titleKey ? Loc_LocalizeTextMessage(titleKey, COM_ERROR_MESSAGE_TABLE, 1) : nullptr;
  Com_CopyText(s_comError.popupTitle, sizeof(s_comError.popupTitle), title);
  Com_CopyText(s_comError.popupTitleKey, sizeof(s_comError.popupTitleKey), titleKey);
  Com_CopyText(s_comError.popupMessage, sizeof(s_comError.popupMessage), text);
  Dvar* message = Dvar_RegisterString(COM_ERROR_MESSAGE_DVAR, "", "", DVAR_INIT);
  Dvar* shownTitle = Dvar_RegisterString(COM_ERROR_TITLE_DVAR, "", "", DVAR_INIT);
  Dvar_RegisterBool(COM_ERROR_POPUP_FLAG_DVAR, "", true, DVAR_INIT);
  Dvar_SetString(shownTitle, s_comError.popupTitle);
  Dvar_SetString(message, s_comError.popupMessage);
  if (text != s_comError.text) Com_CopyText(s_comError.text, sizeof(s_comError.text), text);
}

static const char* Com_ErrorTitleKey(const char* text) {
  return s_comError.lastLevel == ERR_SERVERDISCONNECT || Com_IsNoticeText(text) ? "MENU_NOTICE" : "MENU_ERROR";
}

static void Com_ShowErrorMessageLocked(const char* text) {
  if (text[0] == '@') text++;
  const char* titleKey = Com_ErrorTitleKey(text);
  // The translation may live in a shared result buffer: copy before the popup takes it.
  char shown[COM_ERROR_TEXT_SIZE];
  Com_CopyText(shown, sizeof(shown), Com_LocalizeErrorText(text));
  Com_SetErrorPopup(shown, titleKey);
}

void Com_ShowErrorMessage(const char* text) {
  Sys_EnterCriticalSection(CRITSECT_ERROR_POPUP);
  Com_ShowErrorMessageLocked(text);
  Sys_LeaveCriticalSection(CRITSECT_ERROR_POPUP);
}

// An error that the engine survives reaches standard error as a fatal one does: the popup's
// title (its key while it has no translation) and text.
static void Com_LogErrorPopup() {
  Plat_LogMessageBox(s_comError.popupMessage,
                     s_comError.popupTitle[0] ? s_comError.popupTitle : s_comError.popupTitleKey);
}

void Com_ErrorCleanup() {
  bool mainThread = Sys_IsMainThread();
  if (mainThread) {
    // No collection starts while the error unwinds; the resume waits for a worker job that
    // still holds the UI lock.
    LUI_SuspendForError();
    R_FinishSceneWorkerCmds();
    R_FinishAllWorkerCmds();
    LUI_ResumeAfterError();
    R_PrepareBackendForError();
    s_comError.savedScreenUpdate = R_SuspendBackgroundScreenUpdate();
    R_SetErrorInProgress(true);
  }
  bool relock = R_YieldRenderer();
  Sys_EnterCriticalSection(CRITSECT_COM_ERROR);
  if (relock) R_AcquireRendererLock();
  if (mainThread) R_ResumeRenderThread();
}

void Com_ReleaseErrorLock() {
  Sys_LeaveCriticalSection(CRITSECT_COM_ERROR);
  if (Sys_IsMainThread()) R_ResumeBackgroundScreenUpdate(s_comError.savedScreenUpdate);
}

[[noreturn]] static void Com_Unwind() {
  // A throw that finds no catcher ends in the fatal path, not in a bare terminate.
  std::set_terminate([] { Com_FatalWithErrorText(); });
  throw ComErrorJump{-1};
}

void Com_Error(int level, const char* fmt, ...) {
  Com_ErrorCleanup();

  if (s_comError.nesting > 0) {
    Sys_EnterCriticalSection(CRITSECT_ERROR_POPUP);
    Com_ShowErrorMessageLocked(s_comError.text);
    Sys_LeaveCriticalSection(CRITSECT_ERROR_POPUP);
    Sys_Error(COM_RECURSIVE_ERROR_FORMAT, s_comError.popupMessage);
  }

  if (level == ERR_LOAD_ERROR && s_comError.text[0]) {
    Com_ReleaseErrorLock();
    return;
  }

  va_list ap;
  va_start(ap, fmt);
  vsnprintf(s_comError.text, sizeof(s_comError.text), fmt, ap);
  va_end(ap);

  // The database thread has no recovery: its error is fatal with its own text.
  if (Sys_IsDatabaseThread()) Sys_Error("%s", Com_LocalizeErrorText(s_comError.text));

  bool uiOnMain = CL_IsUIActiveOnMainThread();
  if (level == ERR_DISCONNECT || level == ERR_DISCONNECT_POPUP) {
    if (!s_comError.disconnectRequested) CL_DisconnectNotify();
    if (uiOnMain) {
      Com_ShowErrorMessage(s_comError.text);
      Com_LogErrorPopup();
      s_comError.popupPending = 1;
      Com_ReleaseErrorLock();
      return;
    }
    level = ERR_DROP;
  } else if (level == ERR_DISCONNECT_DROP) {
    CL_DisconnectNotify();
    level = ERR_DROP;
  } else if (level == ERR_LOAD_ERROR) {
    s_comError.disconnectRequested = 1;
    if (uiOnMain && Sys_IsMainThread()) {
      Com_ShowErrorMessage(s_comError.text);
      Com_LogErrorPopup();
      UI_SetActiveMenu(0, UIMENU_LOAD_ERROR);
      Com_ReleaseErrorLock();
      return;
    }
  }
  if (level >= ERR_FATAL && level <= ERR_DROP_NOPOPUP) s_comError.disconnectRequested = 0;

  if (Live_IsJoinInProgress()) Live_ClearPendingMessageFlags();
  s_comError.nesting++;
  s_comError.lastLevel = level;
  Com_ReleaseErrorLock();
  // An engine thread without a jump point has nowhere to go. Other threads (a library's, a
  // test's) unwind to whoever called in.
  if (!Com_HasErrorJumpPoint() && Sys_GetThreadValue(THREAD_VALUE_SLOT) != THREAD_SLOT_NONE) {
    Sys_Error("%s", s_comError.text);
  }
  Com_Unwind();
}

void Com_UnwindIfErrorPending() {
  if (!Com_ErrorIsPending()) return;
  Com_ErrorCleanup();
  Com_ReleaseErrorLock();
  Com_Unwind();
}

bool Com_ErrorIsPending() { return s_comError.nesting > 0; }

bool Com_WasDroppedByError() { return s_comError.recoveryRunning && s_comError.lastLevel == ERR_DROP; }

void Com_FatalWithErrorText() { Sys_Error("%s", s_comError.text); }

int Com_ErrorBurstLevel(int level, uint32_t nowMs) {
  if (s_comError.burstStarted &&
      static_cast<int32_t>(nowMs - s_comError.lastErrorTime) < static_cast<int32_t>(COM_ERROR_BURST_MSEC)) {
    if (++s_comError.burstCount > COM_ERROR_BURST_LIMIT) level = ERR_FATAL;
  } else {
    s_comError.burstCount = 0;
  }
  s_comError.burstStarted = true;
  s_comError.lastErrorTime = nowMs;
  return level;
}

static void Com_RecoverShutdown(int level, const char* reason) {
  bool uiOnMain = CL_IsUIActiveOnMainThread();
  CL_ClearScreenUpdateRunning();
  if (level == ERR_SERVERDISCONNECT) {
    Com_ShutdownLocalServer(COM_OWN_LISTEN_SERVER_REASON);
  } else {
    if (level == ERR_DROP) {
      if (uiOnMain && !s_comError.disconnectRequested) CL_DisconnectNotify();
      if (Dvar* pending = Dvar_FindByHash(COM_DVAR_DROP_CLEARED_STRING)) Dvar_SetString(pending, "");
    }
    Com_ShutdownLocalServer(reason);
    Party_OnErrorRecovery(level);
  }
  if (level != ERR_DROP_NOPOPUP && uiOnMain && level != ERR_DROP) {
    UI_SetActiveMenu(0, UI_GetLobbyMenuCommandOrNone());
  }
  if (level == ERR_DROP) NET_ResetClientLoopback(0);
}

void Com_ErrorRecovery() {
  int level = s_comError.lastLevel;

  // 1-2: stop the render and server threads where they cannot see half-torn state.
  s_comError.recoveryRunning = true;
  if (level == ERR_DROP) P2PAuth_Reset();
  s_comError.savedScreenUpdate = R_SuspendBackgroundScreenUpdate();
  R_SetErrorInProgress(true);
  R_PauseRenderThread();
  // A frame the error cut short keeps no frame slot.
  R_AbandonFrame();
  R_ResetBackEndOnError(false);
  if (SV_IsLocalServerRunning()) {
    SV_WaitForServerThread();
    SV_SetServerThreadState(false);
  }
  R_FinishAllWorkerCmds();

  // 3-6: drop temporary state and locks the unwind left behind.
  Scratch_Reset();
  R_StreamFlushAll();
  // A streaming job of the frame the error cut short is finished, and a map load's preload ends.
  DB_StreamEndFrame(false);
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  R_ResetWindowState();
  Cmd_ResetTokenizer();
  DB_AbortZoneLoadsAndWait();
  Hunk_ClearTempMemory();
  Hunk_ClearTempMemoryHigh();
  if (Dvar* reset = Dvar_FindByHash(COM_DVAR_RECOVERY_RESET_INT)) Dvar_SetInt(reset, 0);
  Dvar_ResetLocks();
  FX_ResetAfterError();
  Live_ClearPopupState();
  UI_ResetAfterError();
  LUI_CloseAllMenus(0);
  Com_ReleaseCompressionLockForError();

  // 7: the popup, or for level 3 only the text's translation.
  char kept[COM_ERROR_TEXT_SIZE];
  Com_CopyText(kept, sizeof(kept), s_comError.text);
  if (level != ERR_DROP_NOPOPUP) {
    Com_ShowErrorMessage(kept);
  } else if (kept[0]) {
    Com_CopyText(s_comError.text, sizeof(s_comError.text), Com_LocalizeErrorText(kept));
  }

  // 8-10.
  SND_ClearUpdateGuard();
  // Only the parsing threads have sessions; the recovery runs on the main thread.
  if (Sys_IsMainThread()) Com_ResetParseSessions();
  if (level == ERR_DROP) CmdBuf_Init();
  level = Com_ErrorBurstLevel(level, Sys_GetTimeMs());
  if (level < ERR_DROP || level > ERR_DROP_NOPOPUP) Sys_Error("%s", s_comError.text);
  if (level == ERR_DROP_NOPOPUP) {
    const char* key = Com_ErrorTitleKey(s_comError.text);
    const char* title = Loc_LocalizeTextMessage(key, COM_ERROR_MESSAGE_TABLE, 1);
    Plat_LogMessageBox(s_comError.text, title && title[0] ? title : key);
  } else {
    Com_LogErrorPopup();
  }

  // 11-15: shut down what the level asks for and return to the menus.
  Com_RecoverShutdown(level, kept);
  NET_FreeMigrationBuffer();
  // What the local client sent the server before the error is not for the server after it.
  NET_FlushServerLoopback();
  s_comError.disconnectRequested = 0;
  SV_ClearCurrentSnapshot();
  if (level == ERR_DROP && (DB_GetLoadedZoneFlags() & DB_ZONE_FLAG_FRONT_END)) {
    Live_SetOnlineGame(false);
    if (Live_IsSystemLink()) Party_Stop(Party_GetLobbyParty());
    Com_ReloadFrontEndZones();
  }

  s_comError.recoveryRunning = false;
  // Handled: the text no longer holds back a later level-7 error. The popup keeps its copy.
  s_comError.text[0] = 0;
  s_comError.nesting--;
}

void Com_SetDisconnectRequested() { s_comError.disconnectRequested = 1; }
void Com_ClearDisconnectRequested() { s_comError.disconnectRequested = 0; }
bool Com_IsDisconnectRequested() { return s_comError.disconnectRequested != 0; }
bool Com_TakeErrorPopupPending() { return s_comError.popupPending.exchange(0) != 0; }
const char* Com_GetErrorPopupMessage() { return s_comError.popupMessage; }
const char* Com_GetErrorPopupTitle() { return s_comError.popupTitle; }
const char* Com_GetErrorPopupTitleKey() { return s_comError.popupTitleKey; }

// Fatal path

static void Sys_FormatFatal(char* text, int size, const char* fmt, va_list ap) {
  vsnprintf(text, size, fmt, ap);
}

void Sys_Error(const char* fmt, ...) {
  Sys_EnterCriticalSection(CRITSECT_COM_ERROR);  // never left
  Sys_SuspendOtherThreads();
  char text[COM_ERROR_TEXT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  Sys_FormatFatal(text, sizeof(text), fmt, ap);
  va_end(ap);
  Sys_RestoreDisplayOnError();
  if (Sys_IsMainThread()) {
    Sys_ShowFatalConsole();
    Sys_ConsoleAppendText("\n\n");
    Sys_ConsoleAppendText(text);
    Sys_ConsoleAppendText("\n");
  }
  Sys_SetFatalErrorText(text);
  Plat_ExitProcessNow(-1);
}

[[noreturn]] static void Sys_FatalBox(const char* text, const char* title) {
  Sys_EnterCriticalSection(CRITSECT_FATAL_MESSAGE_BOX);  // never left
  Sys_MessageBox(text, title, PLAT_MB_ICONERROR, 0);
  Plat_ExitProcessNow(-1);
}

void Sys_OutOfMemoryError(int code) {
  char text[COM_OUT_OF_MEMORY_TEXT_SIZE];
  snprintf(text, sizeof(text), "%s (%d)", Sys_GetResourceString(SYS_STR_OUT_OF_MEMORY_TEXT), code);
  Sys_FatalBox(text, Sys_GetResourceString(SYS_STR_OUT_OF_MEMORY_TITLE));
}

void Sys_DirectXFatalError() {
  Sys_FatalBox(Sys_GetResourceString(SYS_STR_DIRECTX_TEXT), Sys_GetResourceString(SYS_STR_DIRECTX_TITLE));
}

void Sys_FileWriteError() {
  Sys_FatalBox(Sys_GetResourceString(SYS_STR_FILE_WRITE_TEXT),
               Sys_GetResourceString(SYS_STR_FILE_WRITE_TITLE));
}

// The display mode and gamma belong to the renderer's window, which the window layer closes
// with the process; there are no other game windows to hide.
void Sys_RestoreDisplayOnError() {}

const char* Com_GetErrorText() { return s_comError.text; }
int Com_GetErrorLevel() { return s_comError.lastLevel; }

void Com_ResetErrorState() {
  s_comError.nesting = 0;
  s_comError.recoveryRunning = false;
  s_comError.text[0] = 0;
}
