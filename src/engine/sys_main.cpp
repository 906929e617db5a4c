/*
 * Starts the process, runs the main loop and ends the process. WinMain stores the command line,
 * takes the instance lock, brings the engine up and then loops over quit checks and frames. A quit
 * may be asked for on another thread, but only the main thread acts on it: Sys_CheckQuitRequest
 * may first wait for host migration, then queues one callback that leads through Com_Quit to
 * Sys_Quit. A relaunch stores its target and takes the same callback, and Sys_Quit starts the new
 * process. The shared state is in s_sysMain.
 */
#include "core/platform/sys_main.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "client/cl_input.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/input/input_sink.h"
#include "core/input/mouse.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_info.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/platform/sys_window.h"
#include "core/text/va.h"
#include "online/platform/live_main.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/platform_relaunch.h"
#include "online/platform/qz_steam.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window_sdl.h"
#include "script/scr_exec.h"

static constexpr int SYS_RESOURCE_BUFFER_SIZE = 512;
static constexpr int SYS_LANGUAGE_BUFFER_SIZE = 20;
// Both limits count characters, not bytes; the buffers allow four bytes for each, the longest
// UTF-8 sequence.
static constexpr int SYS_MSGBOX_TITLE_CHARS = 256;
static constexpr int SYS_MSGBOX_TEXT_CHARS = 2048;
static constexpr int SYS_MIN_LOGICAL_PROCESSORS = 4;

// A hex escape swallows every hex digit that follows it, so the character after each \xae must not
// be one; the colon and the space end them here.
#define SYS_GAME_NAME "Ironvale\xc2\xae: Greyreach\xc2\xae Restored"

// Ids have gaps and are not array positions, so texts are found by search.
struct SysResourceString {
  int id;
  const char* text;
};

// The English string table. Line breaks are stored as backslash-n, as in the resources.
static const SysResourceString s_resourceStrings[] = {
    {1, "Cinderwick"},
    {2, "english"},
    {10, "Recommended Settings Updated"},
    {11, "The recommended settings have been updated since the last time you ran " SYS_GAME_NAME
         ".\\nWould you like the game to configure itself optimally with these new settings?"
         "\\n\\nThis is recommended for most people.  It will change your system settings but "
         "not your controls."},
    {12, "It looks like you are low on virtual memory.\\nThis can cause the game to run slowly "
         "and it may stop completely.\\nIt is highly recommended that you close some programs "
         "before running " SYS_GAME_NAME ".\\n\\nDo you want to run " SYS_GAME_NAME " anyway?"},
    {13, "Low Memory"},
    {16, "Your computer appears to have changed since the last time you ran " SYS_GAME_NAME
         ".\\nWould you like the game to configure itself optimally for your new hardware?"
         "\\n\\nThis is recommended for most people.\\nIt will change your system settings but "
         "not your controls."},
    {18, SYS_GAME_NAME " couldn't write a file.  The hard drive is probably full."},
    {19, "File Write Error"},
    {20, "It appears that " SYS_GAME_NAME " did not quit properly the last time it ran.\\nDo "
         "you want to run the game in safe mode?\\n\\nThis is recommended for most people."
         "\\nIt will change your system settings but not your controls."},
    {21, "Run In Safe Mode?"},
    {22, "Fatal Error"},
    {24, "Out of memory error.  You are probably low on hard disk space."},
    {25, "Out of memory error"},
    {27, "DirectX Error"},
    {28, "DirectX encountered an unrecoverable error.\\n\\nCheck the readme for possible "
         "solutions."},
    {30, "Could not start process"},
    {31, "Your CPU does not meet the minimum specification for running " SYS_GAME_NAME
         ".\\n\\nDo you want to run anyway?"},
    {32, "Your system memory (RAM) does not meet the minimum specification for running "
         SYS_GAME_NAME ".\\n\\nThis can cause the game to run slowly and it may stop "
         "completely.\\n\\nDo you want to run anyway?"},
    {33, "Set Optimal Settings for Multiplayer?"},
};

// Static storage starts zeroed: until WinMain or a request fills them, the lock name and relaunch
// path are empty and no quit is pending.
static struct {
  char commandLine[SYS_COMMAND_LINE_SIZE];      // Com_GetCommandLine's copy
  char initCommandLine[SYS_COMMAND_LINE_SIZE];  // split in place by Com_Init
  char lockFileName[32];                        // empty: the check was skipped
  // Written on the window thread, read on the main thread: a quit seen one loop late is fine.
  std::atomic<uint32_t> quitRequested;
  std::atomic<uint32_t> firstQuitRequestTime;
  // Keeps hostmigration_start from being queued again on each pass of the wait.
  uint32_t hostMigrationStarted;
  // Set by a quit and by a relaunch; once set, Sys_CheckQuitRequest queues no further callback.
  bool quitCallbackQueued;
  // Empty means that Sys_Quit starts no new process.
  char relaunchPath[SYS_RELAUNCH_TEXT_SIZE];
  char relaunchArgs[SYS_RELAUNCH_TEXT_SIZE];
  std::atomic<uint32_t> unattended;
  // Set only by a Yes to the question asked after a stale lock.
  uint32_t safeModeChosen;
  CmdFunction bootRestartCmd;
  CmdFunction retailDevCmd;
} s_sysMain;

// Folds ASCII letters only and does not depend on the locale.
static int SysMain_Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// A text shorter than the prefix fails at its terminator, so nothing past its end is read. An
// empty prefix matches.
static bool SysMain_StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (SysMain_Lower(static_cast<unsigned char>(*text)) !=
        SysMain_Lower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

static bool SysMain_ContainsNoCase(const char* text, const char* word) {
  for (; *text; ++text) {
    if (SysMain_StartsWithNoCase(text, word)) return true;
  }
  return false;
}

// Null is stored as an empty line, and a line too long for the buffer is cut.
void Com_SetCommandLine(const char* commandLine) {
  snprintf(s_sysMain.commandLine, sizeof(s_sysMain.commandLine), "%s",
           commandLine ? commandLine : "");
}

const char* Com_GetCommandLine() { return s_sysMain.commandLine; }

// Gives null for an unknown id, where Sys_GetResourceString gives a visible placeholder.
static const char* SysMain_FindResource(int id) {
  for (const SysResourceString& entry : s_resourceStrings) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

bool Sys_LoadLanguageResource(int* languageIndex) {
  const char* text = SysMain_FindResource(SYS_STR_LANGUAGE);
  if (!text) return false;
  char language[SYS_LANGUAGE_BUFFER_SIZE];
  snprintf(language, sizeof(language), "%s", text);
  // Only the English table is built in; its language index is 0.
  if (languageIndex) *languageIndex = 0;
  return true;
}

// The result is text formatted by va, not the table entry, so the line-break rewrite leaves the
// table unchanged.
const char* Sys_GetResourceString(int id) {
  const char* text = SysMain_FindResource(id);
  if (!text) return "<string not found>";
  char loaded[SYS_RESOURCE_BUFFER_SIZE];
  snprintf(loaded, sizeof(loaded), "%s", text);
  char* out = va("%s", loaded);
  // Two characters replace two, so the length stays the same and the rewrite works in place.
  // Reading p[1] is valid because p[0] is not the terminator.
  for (char* p = out; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      p[0] = '\r';
      p[1] = '\n';
    }
  }
  return out;
}

// Cuts a UTF-8 text after at most maxChars characters, never inside a sequence.
static void SysMain_CopyUtf8Chars(char* out, int outSize, const char* text, int maxChars) {
  int chars = 0;
  int len = 0;
  for (const char* p = text; *p; ++p) {
    // A continuation byte has 10 as its top bits; any other byte starts a character and is
    // counted. The break comes before the copy, so the first character over the limit leaves no
    // byte behind.
    bool lead = (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    if (lead && ++chars > maxChars) break;
    // Keeps one byte for the terminator.
    if (len + 1 >= outSize) break;
    out[len++] = *p;
  }
  // Example: 256 four-byte characters need 1024 bytes, but a 1024-byte buffer takes 1023. The last
  // sequence has 3 of its 4 bytes, so it is dropped and 255 characters remain. A complete last
  // sequence ends the loop untouched.
  while (len > 0 && (static_cast<unsigned char>(out[len - 1]) & 0x80)) {
    // Drop a trailing sequence that the size limit cut short.
    int start = len - 1;
    while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
    unsigned char lead = static_cast<unsigned char>(out[start]);
    int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (len - start >= need) break;
    len = start;
  }
  out[len] = 0;
}

// Decided on first use from the command line and then kept, so the line must be stored before the
// first call that asks.
bool Sys_IsUnattended() {
  if (s_sysMain.unattended == SYS_UNATTENDED_UNDECIDED) {
    uint32_t decided = SysMain_ContainsNoCase(s_sysMain.commandLine, "+unattended") ? SYS_UNATTENDED_SKIP
                                                                                  : SYS_UNATTENDED_SHOW;
    uint32_t undecided = SYS_UNATTENDED_UNDECIDED;
    // The exchange succeeds only while the state is still undecided, so a skip set by
    // Sys_Unattended_f in the meantime is not overwritten.
    s_sysMain.unattended.compare_exchange_strong(undecided, decided);
  }
  return s_sysMain.unattended == SYS_UNATTENDED_SKIP;
}

// The window argument is not used. In an unattended run no box appears and defaultAnswer is
// returned as if the user had chosen it, so callers must pass an answer that suits a run with
// nobody present.
int Sys_MessageBoxOnWindow(void*, const char* text, const char* title, int style,
                           int defaultAnswer) {
  // Any thread may show a box: the cut copies live on the caller's stack.
  char cutTitle[SYS_MSGBOX_TITLE_CHARS * 4];
  char cutText[SYS_MSGBOX_TEXT_CHARS * 4];
  SysMain_CopyUtf8Chars(cutTitle, sizeof(cutTitle), title ? title : "", SYS_MSGBOX_TITLE_CHARS);
  SysMain_CopyUtf8Chars(cutText, sizeof(cutText), text ? text : "", SYS_MSGBOX_TEXT_CHARS);
  if (Sys_IsUnattended()) {
    // Skipped boxes still reach standard error, so an unattended run leaves a trace.
    Plat_LogMessageBox(cutText, cutTitle);
    return defaultAnswer;
  }
  return Plat_MessageBox(cutText, cutTitle, style | PLAT_MB_SYSTEMMODAL, defaultAnswer);
}

int Sys_MessageBox(const char* text, const char* title, int style, int defaultAnswer) {
  return Sys_MessageBoxOnWindow(Sys_GetMainWindow(), text, title, style, defaultAnswer);
}

// Overrides an earlier decision to show boxes; from then on they are skipped.
void Sys_Unattended_f() { s_sysMain.unattended = SYS_UNATTENDED_SKIP; }

uint32_t Sys_GetUnattendedState() { return s_sysMain.unattended; }

// The word must open the line and end there: "allowdupe +x" and "allowdupe" alone pass,
// "allowdupes" does not. The terminator also counts as an end, being below the space character.
bool Sys_IsAllowDupeCommandLine(const char* commandLine) {
  static const char s_word[] = "allowdupe";
  if (!SysMain_StartsWithNoCase(commandLine, s_word)) return false;
  return static_cast<unsigned char>(commandLine[sizeof(s_word) - 1]) <= ' ';
}

// Stale means that a complete lock file exists but names no other running instance.
enum SysLockRead { SYS_LOCK_ABSENT, SYS_LOCK_LIVE, SYS_LOCK_STALE };

// The file holds a process id, lowest byte first: 0x39 0x30 0 0 gives 0x3039, process 12345. A
// file too short for an id is treated as absent.
static SysLockRead SysMain_ReadInstanceLock() {
  FILE* file = fopen(s_sysMain.lockFileName, "rb");
  if (!file) return SYS_LOCK_ABSENT;
  uint8_t bytes[SYS_INSTANCE_LOCK_SIZE];
  size_t got = fread(bytes, 1, sizeof(bytes), file);
  fclose(file);
  if (got != sizeof(bytes)) return SYS_LOCK_ABSENT;
  // The top byte is cast before its shift so that a value of 0x80 or more does not move into the
  // sign bit of an int.
  uint32_t id = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  // The process's own id cannot stand for another instance, so it counts as stale.
  if (id != Plat_GetProcessId() && Plat_IsInstanceProcess(id)) return SYS_LOCK_LIVE;
  return SYS_LOCK_STALE;
}

static bool SysMain_WriteInstanceLock() {
  FILE* file = fopen(s_sysMain.lockFileName, "wb");
  if (!file) return false;
  uint32_t id = Plat_GetProcessId();
  uint8_t bytes[SYS_INSTANCE_LOCK_SIZE] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                           static_cast<uint8_t>(id >> 16),
                                           static_cast<uint8_t>(id >> 24)};
  bool written = fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
  // The close comes first in the condition so that it happens even after a short write. Its result
  // matters because buffered bytes may fail only at that point.
  return fclose(file) == 0 && written;
}

// Returns false when this process must not go on: another instance is alive, or the user
// cancelled.
bool Sys_CheckSingleInstance() {
  if (!s_sysMain.lockFileName[0]) return true;
  // Must be read before the write below, which replaces the id of the earlier run.
  SysLockRead found = SysMain_ReadInstanceLock();
  if (found == SYS_LOCK_LIVE) return false;
  if (!SysMain_WriteInstanceLock()) Sys_FileWriteError();
  // Sys_Quit deletes the lock, so one left behind points to a run that did not end that way. Yes
  // chooses safe mode, No starts normally and Cancel gives up the start; unattended runs get No.
  if (found != SYS_LOCK_STALE) return true;
  int answer = Sys_MessageBox(Sys_GetResourceString(SYS_STR_SAFE_MODE_TEXT),
                              Sys_GetResourceString(SYS_STR_SAFE_MODE_TITLE),
                              PLAT_MB_YESNOCANCEL | PLAT_MB_ICONWARNING, PLAT_IDNO);
  if (answer == PLAT_IDYES) s_sysMain.safeModeChosen = 1;
  return answer != PLAT_IDCANCEL;
}

// Does nothing when the check was skipped, so a duplicate started with allowdupe leaves the first
// instance's lock in place.
void Sys_DeleteInstanceLock() {
  if (s_sysMain.lockFileName[0]) remove(s_sysMain.lockFileName);
}

bool Sys_IsSafeModeChosen() { return s_sysMain.safeModeChosen != 0; }

// Either of the two library files in the Steam folder is enough; no install path means no overlay.
static bool SysMain_SteamOverlayPresent() {
  const char* installPath = QZSteam_GetInstallPath();
  if (!installPath || !installPath[0]) return false;
  static const char* const s_overlayFiles[] = {"gameoverlayrenderer.dll",
                                               "gameoverlayrenderer64.dll"};
  for (const char* name : s_overlayFiles) {
    char path[1024];
    snprintf(path, sizeof(path), "%s/%s", installPath, name);
    if (Plat_IsRegularFile(path)) return true;
  }
  return false;
}

// Ends the process only when both sides are present, the overlay files and at least one of the
// listed modules.
void Sys_CheckGraphicsToolConflict() {
  if (!SysMain_SteamOverlayPresent()) return;
  static const char* const s_toolModules[] = {"PIXHelper.DLL",
                                              "Nvda.Graphics.Interception.100.dll",
                                              "VsGraphicsHelper.dll"};
  bool toolLoaded = false;
  for (const char* name : s_toolModules) toolLoaded = toolLoaded || Plat_IsModuleLoaded(name);
  if (!toolLoaded) return;
  // Calls the platform box directly: WinMain comes here before it stores the command line, and
  // Sys_MessageBox would settle the unattended state from an empty one.
  Plat_MessageBox(
      "Cannot use some GPU analysis tools when the Steam Overlay DLL is loaded.\n\nWhen the "
      "Steam Overlay DLL is loaded, the analysis tool will crash when attempting to capture a "
      "frame.\n\nTo resolve, remove (or rename) GameOverlayRenderer.dll and "
      "GameOverlayRenderer64.dll from the Steam application folder.",
      "Steam Overlay DLL Error", PLAT_MB_ICONERROR, PLAT_IDOK);
  Plat_ExitProcessNow(-1);
}

void Sys_InitPlatformChecks() {
  // Linux timers have millisecond resolution already; there is no system setting to raise.
  s_sysMain.quitRequested = 0;
  s_sysMain.hostMigrationStarted = 0;
  Cmd_AddCommand("retaildev", Sys_RetailDev_f, &s_sysMain.retailDevCmd);
  Cmd_AddCommand("boot_restart", Sys_BootRestart_f, &s_sysMain.bootRestartCmd);
  // Too few processors is a question, not a refusal, and an unattended run gets Yes.
  if (Sys_GetCpuCount() < SYS_MIN_LOGICAL_PROCESSORS) {
    int answer = Sys_MessageBox(Sys_GetResourceString(SYS_STR_CPU_TOO_SLOW),
                                Sys_GetResourceString(SYS_STR_FATAL_ERROR),
                                PLAT_MB_YESNO | PLAT_MB_ICONWARNING, PLAT_IDYES);
    if (answer != PLAT_IDYES) {
      // This exit bypasses Sys_Quit, so the lock has to go here, or the next start would take it
      // for a crash and offer safe mode.
      Sys_DeleteInstanceLock();
      fflush(nullptr);
      Plat_ExitProcessNow(0);
    }
  }
  Sys_SetInputSink(CL_GetInputSink());
  Sys_InitInput();
}

// The window is a window-thread object over SDL: there is no class to register.
void Sys_RegisterWindowClass() {}

// The executable carries no bitmap resource on Linux, so the splash window is never made;
// a splash window that cannot be made is silently left out.
void Sys_CreateSplashWindow() {}
void Sys_ShowSplashWindow() {}
void Sys_HideSplashWindow() {}
void Sys_DestroySplashWindow() {}

// May be called on any thread. Off the main thread the check at the end returns at once, and the
// main loop picks the flag up on its next pass.
void Sys_RequestQuit() {
  // Only the first request's time counts for the host-migration wait; it is stored before
  // the flag so that the main thread never sees the flag without it.
  if (!s_sysMain.quitRequested) s_sysMain.firstQuitRequestTime = Sys_GetTimeMs();
  s_sysMain.quitRequested = 1;
  Sys_CheckQuitRequest();
}

bool Sys_IsQuitRequested() { return s_sysMain.quitRequested != 0; }

// Wider than Sys_IsQuitRequested: it also sees a signal not yet taken and a quit line still held
// by the console.
bool Sys_IsQuitPending() {
  return s_sysMain.quitRequested != 0 || Plat_HasQuitSignal() || Sys_ConsoleHoldsLine("quit");
}

void Sys_ClearQuitRequestForTest() {
  s_sysMain.quitRequested = 0;
  s_sysMain.quitCallbackQueued = false;
  s_sysMain.hostMigrationStarted = 0;
}

// Only the host of an online lobby waits, and only until the time limit has passed since the first
// request.
static bool SysMain_MustWaitForHostMigration() {
  if (!Live_IsOnlineGame() || Dvar_GetBoolByHash(SYS_DVAR_NO_HOST_MIGRATION) ||
      !Live_IsLobbyHosting())
    return false;
  // The unsigned difference survives a wrap of the timer: a request at 0xFFFFFF00 checked at 0x100
  // gives 0x200, or 512 ms. A limit of 0 means no wait.
  int32_t waited = static_cast<int32_t>(Sys_GetTimeMs() - s_sysMain.firstQuitRequestTime);
  return waited < Dvar_GetIntByHash(SYS_DVAR_QUIT_HOSTING_WAIT);
}

// Runs on every pass of the main loop, so waiting for host migration just means returning and
// looking again.
void Sys_CheckQuitRequest() {
  if (!Sys_IsMainThread()) return;
  // Ctrl+C and SIGTERM take the road of a closed window.
  if (Plat_TakeQuitSignal()) {
    // Sys_RequestQuit calls back into this function and does the remaining steps, hence the return
    // after it.
    Sys_RequestQuit();
    return;
  }
  if (!s_sysMain.quitRequested) return;
  if (SysMain_MustWaitForHostMigration()) {
    if (!s_sysMain.hostMigrationStarted) {
      s_sysMain.hostMigrationStarted = 1;
      CmdBuf_AddText(0, "hostmigration_start\n");
    }
    return;
  }
  if (s_sysMain.quitCallbackQueued) return;
  s_sysMain.quitCallbackQueued = true;
  // The quit waits for the server thread: a script step running to its bound ends at once.
  Scr_RequestStop();
  CmdBuf_AddCallback(0, Sys_QuitCallback);
}

void Sys_QuitCallback(int) { Com_Quit(); }

void Com_Quit() {
  Com_Shutdown();
  Sys_Quit();
}

// Ends the process and does not return. The steps depend on their order.
void Sys_Quit() {
  Sys_ShutdownInput();
  Sys_SetKeyboardHook(false);
  // Gives back the accessibility keys that WinMain saved and turned off.
  Sys_SetAccessibilityKeys(true);
  // Must precede the launch: the new process checks the lock at its start and would refuse to run
  // if it found this one still alive.
  Sys_DeleteInstanceLock();
  Sys_LaunchRequestedProcess();
  P2PAuth_Shutdown();
  QZSteam_Shutdown();
  Sys_DestroyConsoleWindow();
  Dvar_Shutdown();
  Cmd_ClearCommandLists();
  Sys_ClearEvents();
  // The exit below runs no exit handlers, so buffered output would be lost without this.
  fflush(nullptr);
  // Other engine threads may still run: no destructors or exit handlers.
  Plat_ExitProcessNow(0);
}

// The texts are copied because they are used only later, in Sys_Quit. Null becomes empty, and an
// empty path turns this into a plain quit. It does not wait for host migration.
void Sys_RequestRelaunch(const char* executable, const char* arguments) {
  snprintf(s_sysMain.relaunchPath, sizeof(s_sysMain.relaunchPath), "%s", executable ? executable : "");
  snprintf(s_sysMain.relaunchArgs, sizeof(s_sysMain.relaunchArgs), "%s", arguments ? arguments : "");
  s_sysMain.quitCallbackQueued = true;
  Scr_RequestStop();
  CmdBuf_AddCallback(0, Sys_QuitCallback);
}

void Sys_RestartProcess() {
  // Never left: the process is about to quit.
  Sys_EnterCriticalSection(CRITSECT_RELAUNCH);
  // The sibling launcher of the Windows build does not exist here: the engine restarts itself.
  Sys_RequestRelaunch(Plat_GetExecutablePath(), "");
}

void Sys_RequestRestart() { Sys_RequestRelaunch(Plat_GetExecutablePath(), ""); }

void Sys_BootRestart_f() { Sys_RestartProcess(); }

// Source 0: the setting refuses changes from the console itself.
void Sys_RetailDev_f() {
  // Without an argument the setting becomes empty.
  Dvar_SetStringByHash(LIVE_DVAR_SERVICE_ENVIRONMENT, "", Cmd_Argc() > 1 ? Cmd_GetArg(1) : "");
}

// A failed start is a fatal error that shows the path and the system's own text and code.
void Sys_LaunchRequestedProcess() {
  if (!s_sysMain.relaunchPath[0]) return;
  if (Platform_RelaunchExecutable(s_sysMain.relaunchPath, s_sysMain.relaunchArgs)) return;
  int code = 0;
  const char* systemText = Platform_GetRelaunchError(&code);
  Com_Error(ERR_FATAL, "%s '%s'\n%s(0x%08x)\n", Sys_GetResourceString(SYS_STR_PROCESS_START_FAILED),
            s_sysMain.relaunchPath, systemText, static_cast<unsigned>(code));
}

bool Sys_FileExists(const char* path) { return path && Plat_PathExists(path); }

char* Sys_GetClipboardData() { return Plat_ClipboardText(); }

bool Sys_HasUserLocale() { return Plat_HasUserLocale(); }

// Returns only when startup is refused; after that the process ends through Sys_Quit.
int WinMain(void*, void* previousInstance, const char* commandLine, int) {
  Sys_CheckGraphicsToolConflict();
  Sys_InitCriticalSections();
  Sys_InitMainThread();
  Com_SetCommandLine(commandLine);
  if (!Sys_LoadLanguageResource(nullptr)) {
    Sys_MessageBox("Unable to load localization resources.", SYS_GAME_NAME " - Fatal Error",
                   PLAT_MB_ICONERROR, 0);
    return 0;
  }
  // The lock name is filled only here, so with allowdupe it stays empty and both the check and the
  // later delete are skipped.
  if (!Sys_IsAllowDupeCommandLine(s_sysMain.commandLine)) {
    snprintf(s_sysMain.lockFileName, sizeof(s_sysMain.lockFileName), "%s", SYS_INSTANCE_LOCK_FILE);
    if (!Sys_CheckSingleInstance()) return 0;
  }
  if (previousInstance) return 0;

  Dvar_Init();
  Dvar_RegisterInt(SYS_DVAR_QUIT_HOSTING_WAIT, "", SYS_QUIT_HOSTING_WAIT_DEFAULT, 0, 0x7FFFFFFF, 0);
  Sys_InitTimers();
  Sys_DetectSystemInfo();
  // Saved before the next line changes them, so that Sys_Quit can restore them.
  Sys_SaveAccessibilityKeys();
  Sys_SetAccessibilityKeys(false);
  // Com_Init splits its line in place. The separate copy keeps the stored line whole for
  // Com_GetCommandLine.
  snprintf(s_sysMain.initCommandLine, sizeof(s_sysMain.initCommandLine), "%s", s_sysMain.commandLine);
  Sys_CreateSplashWindow();
  Sys_ShowSplashWindow();
  Sys_RegisterWindowClass();
  // The first read fixes the timer base.
  Sys_GetTimeMs();

  Com_Init(s_sysMain.initCommandLine);
  CmdBuf_AddText(0, "readStats\n");

  for (;;) {
    // Gives up some processor time while minimised, but not with an active lobby.
    if (Sys_IsWindowMinimized() && !Party_IsLobbyActive()) Sys_Sleep(5);
    Com_PaceUnseenFrame();
    Sys_CheckQuitRequest();
    Com_Frame();
  }
}
