#pragma once
// The Lua UI runtime: its one script state, the lock every entry takes, start and shutdown from
// the zones' luafiles, and the calls the core, client and game scripts make into it.

#include <cstdint>

struct lua_State;

// A luafile asset as the zones carry it.
struct LuaFile {
  const char* name;
  int32_t len;
  uint8_t strippingType;
  const char* buffer;
};
static_assert(sizeof(LuaFile) == 24);

constexpr char LUI_MAIN_FILE[] = "ui/LUI/LUI.lua";
constexpr char LUI_FFOTD_FILE[] = "ui/LUI/ffotd.lua";
constexpr char LUI_PACKAGE_PATH[] = "ui/?.lua; ui_mp/?.lua;";
constexpr int LUI_NAME_SIZE = 64;
constexpr int LUI_FRONTEND_WAIT_MSEC = 10000;
// Instructions one entry may run before it ends as an error (an endless loop in a handler).
constexpr int LUI_INSTRUCTION_LIMIT = 100000000;

// Settings registered by the runtime.
constexpr uint32_t LUI_DVAR_OOM_DROPS = 0x51d2dc9c;
constexpr uint32_t LUI_DVAR_RUNTIME_INT = 0xeba4ba94;
constexpr uint32_t LUI_DVAR_FFOTD = 0xf7a26621;

// Lock (critical section 85, recursive for its holder).
void LUI_Lock(const char* name);
void LUI_Unlock();
bool LUI_TryLock(const char* name);
// Leaves every level the calling thread holds (the error paths).
void LUI_ReleaseLock();
void LUI_ReleaseLockIfHeld();
int LUI_GetLockDepth();

// Lifecycle.
void LUI_RegisterDvars();
void LUI_Init(bool frontEnd);
using LUICreateStateFunc = lua_State* (*)();
using LUICloseStateFunc = void (*)(lua_State*);
bool LUI_CreateRuntime(LUICreateStateFunc createState, LUICloseStateFunc closeState);
lua_State* LUI_CreateLuaState();
void LUI_CloseLuaState(lua_State* L);
bool LUI_Require(const char* module, lua_State* L);
void LUI_Frame(int localClient, int arg);
void LUI_DrawClient(int localClient, int arg);
void LUI_RunFfotdScript();
void LUI_Shutdown();
void LUI_Restart();
void LUI_ErrorRecovery();
bool LUI_IsRunning();
bool LUI_IsFrontend();
bool LUI_IsEnabled();
bool LUI_HasFocus(int localClient);
lua_State* LUI_GetLuaState();
void LUI_DestroyState();
// After a VM panic: forgets the state without closing it and leaves one level of the lock.
void LUI_PanicShutdown();
bool LUI_IsInitialising();

// The luafile asset of exactly that name (none past LUI_NAME_SIZE - 1 bytes).
const LuaFile* LUI_FindLuaFile(const char* name);
// Package loader and file loader behind require, loadfile and dofile.
void LUI_InstallPackageLoader(lua_State* L);
int LUI_PackageLoader(lua_State* L);
int LUI_LoadLuaFile(lua_State* L, const char* name);

// The UI debug output: shows nothing and keeps only the last text (cut to 1,023 bytes).
void LUI_Print(const char* text);
// Formats into the debug output's 1,024 bytes, then prints.
void LUI_DebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The last text it was given (what tests read).
const char* LUI_GetLastDebugPrint();

// A script error seen by the player: "LUI error: <what>: <message>" on standard error, at most
// LUI_ERROR_LINES_PER_WINDOW lines in each LUI_ERROR_WINDOW_MS, the rest counted and their count
// written once the window is over. Under the UI lock.
constexpr int LUI_ERROR_LINES_PER_WINDOW = 5;
constexpr uint32_t LUI_ERROR_WINDOW_MS = 10000;
constexpr int LUI_ERROR_LINE_SIZE = 1024;
void LUI_ReportScriptError(const char* what, const char* message);
// Writes the count of the lines held back once their window is over (each UI frame).
void LUI_FlushHeldScriptErrors();
// For tests: the clock of the windows (null restores the system's).
void LUI_SetScriptErrorClockForTest(uint32_t (*clock)());

// Whether the first client's controller has an active text field (typed keys become text).
bool LUI_HasTextFieldFocus();
// Whether typing goes to an alternate input instead: never.
bool LUI_IsAlternateInput();

// Raises an event row (bit row mod 64) the UI sends on the client's next frame; takes no lock.
void LUI_SetPendingEvent(int localClientNum, int event);
