/*
 * Brings the engine up and takes it down again. Com_Init runs the ordered start-up in
 * Com_InitBody, then the start-up commands, then a first menu and event pass. The command line is
 * split at the very beginning, but its lines run only once the body has finished. How an error is
 * met depends on the stage: fatal in the body, recovered from in the commands.
 */
#include "core/platform/com_init.h"

#include <cstdio>

#include "anim/dobj.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/config_files.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "database/db_registry.h"
#include "net/net_main.h"
#include "online/platform/live_main.h"
#include "online/platform/qz_steam.h"
#include "render/backend/r_init.h"
#include "render/frontend/r_workers.h"
#include "script/scr_memory.h"
#include "server/sv_main.h"
#include "ui/menus/ui_main.h"

static constexpr int COM_STARTUP_LINE_SIZE = 1024;
static constexpr uint32_t COM_DVAR_AFFINITY_MODE = 0x6CF16C3B;

static const char* const s_keptLinePrefixes[] = {"connect_lobby ", "coreMode ", "retaildev"};
static const char* const s_affinityModes[] = {"none", "minimal", "all", nullptr};

static struct {
  // Pointers into the caller's buffer, which must stay writable and alive until the start-up lines
  // have run.
  char* lines[COM_MAX_COMMAND_LINES];
  int lineCount;
  bool engineInitialized;
  bool soundRunning;
  CmdFunction unattendedCmd;
  CmdFunction quitCmd;
} s_comInit;

// A text shorter than the prefix fails at its terminator, so nothing past its end is read.
static bool Com_StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = (*text >= 'A' && *text <= 'Z') ? *text + ('a' - 'A') : *text;
    char b = (*prefix >= 'A' && *prefix <= 'Z') ? *prefix + ('a' - 'A') : *prefix;
    if (a != b) return false;
  }
  return true;
}

// Splits in place, then blanks the lines without a kept prefix while leaving them in the count.
// "game +coreMode x+foo" gives "game ", "coreMode x" and "foo"; the first and last become empty
// and the count is 3.
void Com_ParseCommandLine(char* commandLine) {
  s_comInit.lineCount = 1;
  s_comInit.lines[0] = commandLine;
  for (char* p = commandLine; *p && s_comInit.lineCount < COM_MAX_COMMAND_LINES; ++p) {
    if (*p == '+' || *p == '\n') {
      *p = 0;
      s_comInit.lines[s_comInit.lineCount++] = p + 1;
    }
  }
  for (int i = 0; i < s_comInit.lineCount; i++) {
    bool kept = false;
    for (const char* prefix : s_keptLinePrefixes) kept = kept || Com_StartsWithNoCase(s_comInit.lines[i], prefix);
    if (!kept) s_comInit.lines[i][0] = 0;
  }
}

int Com_GetCommandLineCount() { return s_comInit.lineCount; }

const char* Com_GetCommandLineLine(int index) {
  return (index >= 0 && index < s_comInit.lineCount) ? s_comInit.lines[index] : "";
}

bool Com_IsSafeMode() { return Sys_IsSafeModeChosen(); }
bool Com_IsSoundRunning() { return s_comInit.soundRunning; }
bool Com_IsEngineInitialized() { return s_comInit.engineInitialized; }

// The common settings that the frame reads, in the registration order of the full list.
void Com_InitDvars() {
  Dvar_RegisterInt(COM_DVAR_MAX_FPS, "", 85, 0, 100, 0);
  Dvar_RegisterEnum(COM_DVAR_AFFINITY_MODE, "", s_affinityModes, 0, 0);
  Dvar_RegisterInt(COM_DVAR_FIXED_FRAME_TIME, "", 0, 0, 1000, DVAR_PROTECTED);
  Dvar_RegisterInt(COM_DVAR_MAX_FRAME_TIME, "", 100, 50, 5000, 0);
  Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, DVAR_INIT);
  Dvar_RegisterBool(COM_DVAR_ANIMTREE_OPTION, "", false, 0);
}

// The terminal's "quit": the same road as closing the window.
static void Com_Quit_f() { Sys_RequestQuit(); }

// The order matters: the settings are registered before the configuration files run, and
// engineInitialized is set only near the end, so an error thrown on the way leaves it false.
void Com_InitBody(char* commandLine) {
  Com_ParseCommandLine(commandLine);
  CmdBuf_Init();
  Cmd_InitBuiltins();
  Cmd_AddCommand("quit", Com_Quit_f, &s_comInit.quitCmd);
  Com_InitDvars();
  Scr_InitMemory();
  QZSteam_Init();
  R_StartWorkerThreads();
  DB_InitThread();
  Com_ExecStartupConfigs(0, Com_IsSafeMode());
  // A latched change from the files takes effect by registering again.
  if (Dvar_GetModifiedFlags() & DVAR_LATCH) Com_InitDvars();
  Com_SetTimeScale(1.0f);
  // The configuration just read is not written straight back.
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
  Live_Init();
  Cmd_AddCommand("unattended", Sys_Unattended_f, &s_comInit.unattendedCmd);
  Sys_InitPlatformChecks();
  SV_Init();
  NET_Init();
  CL_InitClient();
  Com_InitFrameTimes();
  R_InitRenderer();
  SV_CreateServerThread();
  s_comInit.engineInitialized = true;
  Com_SetConfigWriterEnabled(true);
}

static constexpr const char* COM_STARTUP_CONFIG_COMMAND = "exec start_up_core_mp.cfg";

// The configuration file runs first, so the command line's own lines come after its commands.
static void Com_ExecStartupLines() {
  char command[COM_STARTUP_LINE_SIZE];
  snprintf(command, sizeof(command), "%s\n", COM_STARTUP_CONFIG_COMMAND);
  CmdBuf_ExecuteBuffer(0, 0, command);
  for (int i = 0; i < s_comInit.lineCount; i++) {
    if (!s_comInit.lines[i][0]) continue;
    char line[COM_STARTUP_LINE_SIZE];
    // Up to 1022 characters fit with the line feed and terminator; a longer line is cut and loses
    // its line feed.
    snprintf(line, sizeof(line), "%s\n", s_comInit.lines[i]);
    CmdBuf_ExecuteBuffer(0, 0, line);
  }
}

// One try block surrounds the whole run, so an error in one line drops the lines after it;
// start-up then goes on.
void Com_ExecStartupCommands() {
  try {
    ComErrorJumpPoint jumpPoint;
    Com_ExecStartupLines();
  } catch (const ComErrorJump&) {
    Com_ErrorRecovery();
  }
}

void Com_Init(char* commandLine) {
  try {
    // Declared inside the try block, so the unwind has already left this jump point when the
    // handler runs.
    ComErrorJumpPoint jumpPoint;
    Com_InitBody(commandLine);
  } catch (const ComErrorJump&) {
    // Sys_Error does not return, so the steps below run only after a complete Com_InitBody.
    Sys_Error("Error during initialization:\n%s\n", Com_GetErrorText());
  }
  Com_ExecStartupCommands();
  Com_PostInit();
}

// Does nothing when a local server is already running by now. Otherwise a failure to set the menu
// is fatal, while one in the event pass is not.
void Com_PostInit() {
  if (SV_IsLocalServerRunning()) return;
  try {
    ComErrorJumpPoint jumpPoint;
    UI_SetActiveMenu(0, UIMENU_NONE);
  } catch (const ComErrorJump&) {
    Sys_Error("Failed init after: %s", Com_GetErrorText());
  }
  try {
    ComErrorJumpPoint jumpPoint;
    Com_EventLoop();
  } catch (const ComErrorJump&) {
    // Handled by the next frame.
  }
}

// The client leaves and the server thread's state is switched off before the server itself shuts
// down. The last step sets a ramp from 1.0 to 1.0 over no time.
void Com_ShutdownLocalServer(const char* reason) {
  CL_DisconnectLocalClient(0);
  SV_SetServerThreadState(false);
  SV_ShutdownServer(reason);
  Com_InitDObjs();
  Com_SetTimeScaleRamp(1.0f, 1.0f, 0);
}

// The depot is never enabled until zones load: there is nothing to unload.
void Com_ReloadFrontEndZones() {}

void Com_Shutdown() {
  // Only the main thread finishes the worker commands before the render thread is paused; every
  // caller does so after it.
  if (Sys_IsMainThread()) R_FinishAllWorkerCmds();
  R_PauseRenderThread();
  if (SV_IsLocalServerRunning()) SV_SetServerThreadState(false);
  R_FinishAllWorkerCmds();
  // With an error pending the shutdown ends here: the client, the sign-in and the server are not
  // taken down by this call.
  if (Com_ErrorIsPending()) return;
  Sys_DestroySplashWindow();
  CL_ShutdownLocalClient(0);
  Live_SignOutController(0);
  CL_ShutdownLocalClient(0);
  CL_ShutdownOnceForAllClients();
  Com_ShutdownLocalServer("EXE_SHUTDOWN");
}
