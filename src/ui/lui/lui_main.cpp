/*
 * Runs the UI's Lua state from start-up to shutdown, under one lock that a thread may take several
 * times. LUI_Init builds the state inside a panic guard: libraries and package loader first, then
 * the globals, the LUI.LUI module, the element methods, the start roots and last the main menu
 * module. Scripts come from luafile assets, not from disk. LUI_Frame then drives and draws the
 * state, waiting for the lock on the main thread and skipping the frame elsewhere if it is taken.
 * Failed modules go to stderr through a writer that limits the lines per time window.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "ui/lui/lui_lobby.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_zonelist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_engine_items.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_heap.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_clan.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_notify.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch.h"
#include "ui/lui/lui_watch_kinds.h"

namespace {

struct LUIGlobals {
  lua_State* L;
  // Set before the state is created, so it can be true while L is still null.
  bool running;
  bool frontEnd;
  bool initialising;
  // One attempt per LUI_Init, whether or not the script was found.
  bool ffotdRun;
  LUICreateStateFunc createState;
  // Kept from LUI_CreateRuntime, so that LUI_DestroyState closes the state with the partner of the
  // function that made it.
  LUICloseStateFunc closeState;
};
LUIGlobals s_lui;

// The lock's nesting and its holder: written by the holder only.
struct LUILockState {
  int depth;
  bool mainThread;
  bool serverThread;
  const char* holder;
};
LUILockState s_luiLock;
// Each thread counts its own levels, so it can tell whether it holds the lock without reading
// shared data.
thread_local int t_luiDepth;

// Must run with the critical section already entered, as it writes the shared record. Only the
// outermost entry names the holder: LUI_DrawClient inside LUI_Frame raises the depth to 2 and
// leaves "LUI_Frame" as the name.
void LUI_NoteEnter(const char* name) {
  if (t_luiDepth++ == 0) {
    s_luiLock.holder = name;
    s_luiLock.mainThread = Sys_IsMainThread();
    s_luiLock.serverThread = Sys_IsServerThread();
  }
  s_luiLock.depth = t_luiDepth;
}

}  // namespace

// ---- lock ----

void LUI_Lock(const char* name) {
  Sys_EnterCriticalSection(CRITSECT_LUI);
  LUI_NoteEnter(name);
}

bool LUI_TryLock(const char* name) {
  if (!Sys_TryEnterCriticalSection(CRITSECT_LUI)) return false;
  LUI_NoteEnter(name);
  return true;
}

void LUI_Unlock() {
  // A thread that holds nothing returns here, so it cannot leave a section it never entered.
  if (t_luiDepth <= 0) return;
  // The record is cleared before the section is left; afterwards another thread may already be
  // writing its own entry.
  if (--t_luiDepth == 0) {
    s_luiLock.holder = nullptr;
    s_luiLock.mainThread = false;
    s_luiLock.serverThread = false;
  }
  s_luiLock.depth = t_luiDepth;
  Sys_LeaveCriticalSection(CRITSECT_LUI);
}

// Gives up every level this thread holds, leaving the section once for each time it was entered.
void LUI_ReleaseLock() {
  while (t_luiDepth > 0) LUI_Unlock();
}

void LUI_ReleaseLockIfHeld() { LUI_ReleaseLock(); }

int LUI_GetLockDepth() { return t_luiDepth; }

// ---- debug output ----

namespace {
char s_luiLastDebugPrint[1024];
}  // namespace

// Keeps just the latest message, cut to 1023 characters; null is stored as an empty text.
void LUI_Print(const char* text) {
  snprintf(s_luiLastDebugPrint, sizeof(s_luiLastDebugPrint), "%s", text ? text : "");
}

void LUI_DebugPrintf(const char* fmt, ...) {
  // Formatting goes through a local buffer, so an argument may point at the stored message itself.
  char text[sizeof(s_luiLastDebugPrint)];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  LUI_Print(text);
}

const char* LUI_GetLastDebugPrint() { return s_luiLastDebugPrint; }

// ---- script errors on the terminal ----

namespace {

struct LUIErrorLines {
  bool started;
  uint32_t windowStart;
  // Lines written in this window; once the limit is reached, further errors are only counted in
  // held.
  int shown;
  int held;
};
LUIErrorLines s_luiErrorLines;
// Replaceable, so a test can move the window without waiting.
uint32_t (*s_luiErrorClock)() = Sys_GetTimeMs;

void LUI_WriteErrorLine(const char* text) {
  fputs(text, stderr);
  fflush(stderr);
}

// A window that is over gives way to a new one, after the count of what it held back.
void LUI_RollErrorWindow(uint32_t now) {
  LUIErrorLines& e = s_luiErrorLines;
  // Unsigned subtraction stays right when the clock wraps: a start of 0xfffffff0 and a now of 0x10
  // give 32 ms.
  if (e.started && now - e.windowStart < LUI_ERROR_WINDOW_MS) return;
  if (e.held > 0) {
    char text[96];
    snprintf(text, sizeof(text), "LUI error: %d more not shown in %u s\n", e.held, LUI_ERROR_WINDOW_MS / 1000);
    LUI_WriteErrorLine(text);
  }
  // The new window starts at the current time, not at the end of the old one, so quiet spells
  // create no empty windows.
  e = {true, now, 0, 0};
}

// Line breaks and tabs of a message (a traceback) become spaces: one error, one line.
void LUI_AppendOneLine(char* out, size_t size, size_t* used, const char* text) {
  // One byte is kept for the terminator: a size of 10 takes at most 9 characters, and the rest of
  // the text is dropped.
  for (const char* c = text; *c && *used + 1 < size; c++) out[(*used)++] = (*c == '\n' || *c == '\r' || *c == '\t') ? ' ' : *c;
  out[*used] = '\0';
}

}  // namespace

void LUI_ReportScriptError(const char* what, const char* message) {
  // Rolling comes first, so the count held back by the old window is printed before this error's
  // line.
  LUI_RollErrorWindow(s_luiErrorClock());
  if (s_luiErrorLines.shown >= LUI_ERROR_LINES_PER_WINDOW) {
    s_luiErrorLines.held++;
    return;
  }
  s_luiErrorLines.shown++;
  char line[LUI_ERROR_LINE_SIZE];
  size_t used = 0;
  // The size is given one short to reserve a byte for the line end. Even a full line then has room
  // for the newline and the terminator.
  LUI_AppendOneLine(line, sizeof(line) - 1, &used, "LUI error: ");
  LUI_AppendOneLine(line, sizeof(line) - 1, &used, what ? what : "");
  // The context's own line end goes.
  while (used > 0 && line[used - 1] == ' ') used--;
  line[used] = '\0';
  if (message && message[0]) {
    LUI_AppendOneLine(line, sizeof(line) - 1, &used, ": ");
    LUI_AppendOneLine(line, sizeof(line) - 1, &used, message);
  }
  line[used++] = '\n';
  line[used] = '\0';
  LUI_WriteErrorLine(line);
}

// Called each main-thread frame, so a held count gets printed even if no further error arrives.
// While the window is still open, the roll returns without writing.
void LUI_FlushHeldScriptErrors() {
  if (s_luiErrorLines.held > 0) LUI_RollErrorWindow(s_luiErrorClock());
}

void LUI_SetScriptErrorClockForTest(uint32_t (*clock)()) {
  s_luiErrorClock = clock ? clock : Sys_GetTimeMs;
  // Times from two clocks cannot be compared, so the window starts afresh with the new one.
  s_luiErrorLines = {};
}

// ---- luafiles and the package loader ----

const LuaFile* LUI_FindLuaFile(const char* name) {
  // The bounded length check refuses a name that would not fit LUI_NAME_SIZE with its terminator,
  // without scanning further.
  if (!name || strnlen(name, LUI_NAME_SIZE) >= static_cast<size_t>(LUI_NAME_SIZE)) return nullptr;
  // An asset that is only the type's default counts as missing, so it is never run in place of the
  // named script.
  if (!DB_XAssetExists(ASSET_TYPE_LUAFILE, name) || DB_IsXAssetDefault(ASSET_TYPE_LUAFILE, name)) return nullptr;
  return static_cast<const LuaFile*>(DB_FindXAssetHeader(ASSET_TYPE_LUAFILE, name, 0));
}

namespace {

struct LUIFileReader {
  const LuaFile* file;
  bool done;
};

// lua_load calls this until it gets no data: the first call hands over the whole file, the second
// ends it. An empty file ends at once and loads as an empty chunk.
const char* LUI_LuaFileReader(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<LUIFileReader*>(data);
  if (reader->done || !reader->file || reader->file->len <= 0 || !reader->file->buffer) {
    *size = 0;
    return nullptr;
  }
  reader->done = true;
  *size = static_cast<size_t>(reader->file->len);
  return reader->file->buffer;
}

int LUI_LoadChunk(lua_State* L, const LuaFile* file, const char* name) {
  // Two extra bytes for the '@' and the terminator. The '@' makes Lua treat the rest as a file
  // name in its messages.
  char chunkName[LUI_NAME_SIZE + 2];
  snprintf(chunkName, sizeof(chunkName), "@%s", name);
  LUIFileReader reader = {file, false};
  return lua_load(L, LUI_LuaFileReader, &reader, chunkName);
}

// Builds the module's candidates from the path into out (LUI_NAME_SIZE each); false past the end.
bool LUI_NextCandidate(const char** cursor, const char* module, char* out) {
  // With the path "?.lua;ui/?.lua" and the module "mp/main", successive calls give "mp/main.lua"
  // and "ui/mp/main.lua". The cursor is left on the separator, which the next call skips.
  const char* p = *cursor;
  while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ' || *p == ';') p++;
  if (!*p) return false;
  const char* end = strchr(p, ';');
  if (!end) end = p + strlen(p);
  *cursor = end;
  int used = 0;
  bool fits = true;
  bool replaced = false;
  for (const char* c = p; c < end && fits; c++) {
    const char* piece = c;
    size_t length = 1;
    // Only the first '?' takes the module; later ones are copied as they stand.
    if (*c == '?' && !replaced) {
      replaced = true;
      piece = module;
      length = strlen(module);
    }
    // Testing before the copy keeps used below LUI_NAME_SIZE, so the terminator written after the
    // loop stays inside out.
    if (used + length >= static_cast<size_t>(LUI_NAME_SIZE)) fits = false;
    if (fits) {
      memcpy(out + used, piece, length);
      used += static_cast<int>(length);
    }
  }
  out[used] = '\0';
  // A candidate that does not fit names no file: an empty name finds none.
  if (!fits) out[0] = '\0';
  return true;
}

int LUI_DoFile(lua_State* L) {
  const char* name = luaL_optlstring(L, 1, nullptr, nullptr);
  const int base = lua_gettop(L);
  if (LUI_LoadLuaFile(L, name ? name : "") != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  // The call consumed the chunk, so whatever lies above the old top is the script's results.
  return lua_gettop(L) - base;
}

int LUI_LoadFileGlobal(lua_State* L) {
  const char* name = luaL_optlstring(L, 1, nullptr, nullptr);
  if (LUI_LoadLuaFile(L, name ? name : "") == 0) return 1;
  lua_pushnil(L);
  // Puts the nil below the message, giving the script nil and then the error, as Lua's own
  // loadfile does.
  lua_insert(L, -2);
  return 2;
}

int LUI_LuaCall_DebugPrint(lua_State* L) {
  if (lua_gettop(L) >= 1) LUI_Print(lua_tostring(L, 1));
  return 0;
}

// A script's collection leaves the collector stopped, as every collection does.
int LUI_CollectGarbageGlobal(lua_State* L) {
  const int base = lua_gettop(L);
  // The original collectgarbage is the upvalue; it goes below the script's arguments so they can
  // be passed on unchanged.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, base, LUA_MULTRET);
  // In Lua 5.1 a full collection sets a new threshold, which would start the automatic collector
  // again.
  lua_gc(L, LUA_GCSTOP, 0);
  return lua_gettop(L);
}

// Standard functions that reach the file system or the process go.
void LUI_RemoveUnsafeFunctions(lua_State* L) {
  lua_pushnil(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "io");
  lua_getfield(L, LUA_GLOBALSINDEX, "os");
  if (lua_istable(L, -1)) {
    for (const char* name : {"execute", "remove", "rename", "exit", "tmpname", "getenv"}) {
      lua_pushnil(L);
      // The nil is on top and the table just below it; setting the field pops the nil, so the
      // index holds for the next name.
      lua_setfield(L, -2, name);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      // The C searchers (3 and 4) go.
      lua_pushnil(L);
      lua_rawseti(L, -2, 4);
      lua_pushnil(L);
      // require stops at the first nil loader, so the search ends after slot 2, where
      // LUI_PackageLoader sits.
      lua_rawseti(L, -2, 3);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "collectgarbage");
  lua_pushcclosure(L, LUI_CollectGarbageGlobal, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "collectgarbage");
  // These replace the standard versions, which open files on disk, with ones that read luafile
  // assets.
  LUI_RegisterGlobal(L, "dofile", LUI_DoFile);
  LUI_RegisterGlobal(L, "loadfile", LUI_LoadFileGlobal);
}

}  // namespace

// Leaves one value on the stack in either case: the compiled chunk with 0, or the message with an
// error code.
int LUI_LoadLuaFile(lua_State* L, const char* name) {
  const LuaFile* file = LUI_FindLuaFile(name);
  if (!file) {
    lua_pushfstring(L, "cannot read %s: file does not exist", name);
    return LUA_ERRFILE;
  }
  return LUI_LoadChunk(L, file, name);
}

// Turns the dots of the module name into slashes and tries it in each entry of package.path:
// "LUI.mp_menus.main" becomes "LUI/mp_menus/main". Returning nothing lets require go on to its
// next loader.
int LUI_PackageLoader(lua_State* L) {
  const char* module = luaL_checklstring(L, 1, nullptr);
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  if (!lua_istable(L, -1)) return luaL_error(L, "global 'package' should be a table");
  lua_getfield(L, -1, "path");
  const char* path = lua_tostring(L, -1);
  if (!path) return 0;
  char converted[LUI_NAME_SIZE];
  // The length is checked before the copy, which has no bound of its own.
  if (strlen(module) >= sizeof(converted)) return 0;
  strcpy(converted, module);
  for (char* c = converted; *c; c++) {
    if (*c == '.') *c = '/';
  }
  char candidate[LUI_NAME_SIZE];
  const char* cursor = path;
  while (LUI_NextCandidate(&cursor, converted, candidate)) {
    const LuaFile* file = candidate[0] ? LUI_FindLuaFile(candidate) : nullptr;
    if (!file) continue;
    lua_pushfstring(L, "@%s", candidate);
    const int status = luaL_loadbuffer(L, file->len > 0 ? file->buffer : "", file->len > 0 ? static_cast<size_t>(file->len) : 0,
                                       lua_tostring(L, -1));
    // Takes the chunk name out from under the result. It had to stay on the stack during the load,
    // since the loader was using its text.
    lua_remove(L, -2);
    if (status != 0) {
      lua_pop(L, 1);
      return 0;
    }
    return 1;
  }
  return 0;
}

// Its errors are raised through Lua, so it must run inside a protected call, as LUI_OpenState
// does.
void LUI_InstallPackageLoader(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  if (!lua_istable(L, -1)) luaL_error(L, "package module not previously loaded!");
  lua_getfield(L, -1, "loaders");
  if (!lua_istable(L, -1)) luaL_error(L, "loaders isn't a table...");
  LUI_PushCFunction(L, LUI_PackageLoader);
  // Slot 2 is Lua's own searcher for script files; slot 1, the preload table, stays.
  lua_rawseti(L, -2, 2);
  lua_pop(L, 1);
  lua_getfield(L, -1, "path");
  if (!lua_isstring(L, -1)) luaL_error(L, "path isn't a string...");
  lua_pop(L, 1);
  lua_pushstring(L, LUI_PACKAGE_PATH);
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

// ---- state ----

namespace {

// The order is fixed: the standard libraries create the package and os tables that the next two
// steps change.
int LUI_OpenState(lua_State* L) {
  luaL_openlibs(L);
  LUI_InstallPackageLoader(L);
  LUI_RemoveUnsafeFunctions(L);
  LUI_RegisterLibraries(L);
  return 0;
}

int LUI_DefineGlobals(lua_State* L) {
  LUI_RegisterGlobal(L, "DebugPrint", LUI_LuaCall_DebugPrint);
  LUI_RegisterGlobal(L, "ConstructLUIElement", LUI_LuaCall_ConstructLUIElement);
  LUI_RegisterTransformGlobals(L);
  LUI_RegisterTextGlobals(L);
  LUI_RegisterDrawGlobals(L);
  LUI_CreateElementCache(L);
  LUI_InternWatchKindKeys(L);
  LUI_CreateEventHelpers(L);
  return 0;
}

// Separate from LUI_DefineGlobals because LUI_CreateRuntime runs it only after LUI.LUI has loaded.
int LUI_RegisterMethodsFn(lua_State* L) {
  LUI_RegisterElementMethods(L);
  LUI_RegisterElementClassMethods(L);
  return 0;
}

// Lives on LUI_Require's stack, which is enough because the protected call finishes before that
// function returns.
struct LUIRequireArgs {
  const char* module;
};

int LUI_RequireFn(lua_State* L) {
  auto* args = static_cast<LUIRequireArgs*>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, "require");
  lua_pushstring(L, args->module);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

lua_State* LUI_CreateLuaState() {
  LUI_CreateHeap();
  lua_State* L = lua_newstate(LUI_HeapLuaAlloc, LUI_GetHeap());
  if (!L) return nullptr;
  lua_atpanic(L, LUI_Panic);
  if (LUI_CPCall(L, LUI_OpenState, nullptr) != 0) {
    // The message belongs to the state, so it is copied out before the close.
    LUI_DebugPrintf("LUI: %s\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
    lua_close(L);
    return nullptr;
  }
  return L;
}

void LUI_CloseLuaState(lua_State* L) {
  if (L) lua_close(L);
}

lua_State* LUI_GetLuaState() { return s_lui.L; }
bool LUI_IsRunning() { return s_lui.running; }
bool LUI_IsFrontend() { return s_lui.frontEnd; }
bool LUI_IsEnabled() { return true; }
bool LUI_IsInitialising() { return s_lui.initialising; }

// Loads a module through the script's own require, so one that is already loaded is not run again.
// Any Lua error is caught and reported, and the result is false.
bool LUI_Require(const char* module, lua_State* L) {
  if (!L) return false;
  LUI_Lock("LUI_Require");
  LUIRequireArgs args = {module};
  const bool ok = LUI_CPCall(L, LUI_RequireFn, &args) == 0;
  if (!ok) {
    char text[256];
    snprintf(text, sizeof(text), "Failed to fully load and execute file %s\n", module);
    LUI_ReportMemory();
    const char* message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    LUI_DebugPrintf("%s:\n%s\n", text, message);
    LUI_ReportScriptError(text, message);
    // Only now may the message go: both reports above read its text from the Lua stack.
    lua_pop(L, 1);
  }
  LUI_Unlock();
  return ok;
}

void LUI_RegisterDvars() {
  Dvar_SetWatchedChangeHook(LUI_WatchedDvarChanged);
  LUI_InstallLootEvents();
  LUI_RegisterLobbySetupDvars();
  LUI_RegisterClanDvars();
  Dvar_RegisterBool(0x81e50f48, "lui_enabled", true, 0);
  Dvar_RegisterBool(0x558358d3, "lui_mainMenu", true, 0);
  Dvar_RegisterBool(0x816b9efd, "lui_bool_1", true, 0);
  Dvar_RegisterBool(0x3c102ed2, "lui_bool_2", true, 0);
  Dvar_RegisterInt(0x1f5c376a, "lui_int_1", 0, -1, 1, 0);
  Dvar_RegisterBool(0x416c641e, "lui_hudMotion", false, 0);
  Dvar_RegisterFloat(0x6a1a8857, "lui_hudMotionRate", 2000, 1, 5000, 0);
  Dvar_RegisterVec3(0xe34978d7, "lui_hudMotionScale", 0.1f, -0.1f, 0.1f, -1000, 1000, 4);
  Dvar_RegisterVec3(0x7033d09b, "lui_hudMotionMax", 20, 20, 20, 0, 1000, 4);
  Dvar_RegisterVec3(0x42083090, "lui_hudMotionAngleScale", 2, 2, 2, -1000, 1000, 4);
  Dvar_RegisterVec3(0x0df288bc, "lui_hudMotionAngleMax", 45, 45, 45, 0, 180, 4);
  Dvar_RegisterVec2(0x3a9cecf3, "lui_hudMotionOffset", 0, 0, -1000, 1000, 4);
  Dvar_RegisterFloat(0xccf36de7, "lui_hudMotionSpring", 10, 0, 1000, 4);
  Dvar_RegisterFloat(0x1b624424, "lui_hudMotionDamp", 5, 0, 1000, 4);
  Dvar_RegisterString(0xf1a20832, "lui_string_1", "", 0);
  Dvar_RegisterBool(0x932f82fc, "lui_bool_3", false, 0);
  Dvar_RegisterInt(0x16eee7f6, "lui_int_2", 0, 0, 2, 0);
  Dvar_RegisterBool(0x577c2d46, "lui_bool_4", false, 0);
  Dvar_RegisterBool(0xad63edbb, "lui_bool_5", false, 0);
  // Off by default; LUI_RunFfotdScript does nothing while this is 0.
  Dvar_RegisterInt(LUI_DVAR_FFOTD, "lui_ffotd", 0, 0, 1, 0);
  LUI_RegisterLobbyDvars();
  LUI_RegisterEngineStoreDvars();
  // The UI's common start-up: the watches' caches are handed out once, here.
  LUI_InitIntWatchCaches();
}

void LUI_DestroyState() {
  s_lui.running = false;
  LUI_DebugPrintf("LUI: Shutting down...\n");
  // A stored resolve function's reference belongs to this state: a later state must not free it.
  if (LUI_GetCompletionResolveRef() != LUA_NOREF) LUI_ClearCompletionResolve();
  // The close comes before the retired memory is released, because closing still walks and frees
  // the state's objects.
  if (s_lui.closeState) s_lui.closeState(s_lui.L);
  s_lui.L = nullptr;
  // The front end's memory that its zone's unload left to this state.
  LUI_ReleaseRetiredFrontendMemory();
}

void LUI_PanicShutdown() {
  // The state is dropped without being closed, since Lua cannot be relied on after a panic.
  s_lui.L = nullptr;
  if (LUI_GetCompletionResolveRef() != LUA_NOREF) LUI_ClearCompletionResolve();
  s_lui.running = false;
  LUI_Unlock();
  LUI_ReportMemory();
}

bool LUI_CreateRuntime(LUICreateStateFunc createState, LUICloseStateFunc closeState) {
  LUI_DebugPrintf("LUI: Starting up...\n");
  s_lui.createState = createState;
  s_lui.closeState = closeState;
  s_lui.running = true;
  // What an earlier state left in the shared pools and stacks is reset before the new one can run
  // any code.
  LUI_ResetBoundary();
  LUI_ResetEventState();
  LUI_ResetPools();
  LUI_ResetTransformStack(0);
  LUI_ClearWindowScale();
  s_lui.L = createState();
  lua_State* L = s_lui.L;
  if (!L) {
    s_lui.running = false;
    return false;
  }
  lua_atpanic(L, LUI_Panic);
  // From here collections happen when the engine or a script asks for one, not in the middle of
  // arbitrary Lua calls.
  lua_gc(L, LUA_GCSTOP, 0);
  Dvar_RegisterInt(LUI_DVAR_RUNTIME_INT, "lui_runtime_int", 1, 0, 0x7fffffff, 0);
  Dvar_RegisterBool(LUI_DVAR_OOM_DROPS, "lui_oomDrops", false, 0);
  if (LUI_CPCall(L, LUI_DefineGlobals, nullptr) != 0) {
    lua_pop(L, 1);
    return false;
  }
  // LUI.LUI runs as it loads, so the globals must be defined by now.
  if (!LUI_Require("LUI.LUI", L)) return false;
  if (LUI_CPCall(L, LUI_RegisterMethodsFn, nullptr) != 0) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

namespace {

void LUI_FatalUnlocked(const char* text) {
  // Every level is released first, so nothing that runs during the error waits on a lock this
  // thread still holds.
  LUI_ReleaseLock();
  Sys_Error("%s", text);
}

// Steps 5-8 of the start run under the panic guard: a panic here is fatal.
void LUI_InitBody(void*) {
  if (!LUI_CreateRuntime(LUI_CreateLuaState, LUI_CloseLuaState)) {
    LUI_FatalUnlocked("LUI: Unable to start the LUI system due to errors in LUI.lua\n");
  }
  // The front end's extra memory joins before the menu module loads.
  if (s_lui.frontEnd) {
    LUI_AddFrontendBlock();
    LUI_AddFrontendExtraBlock();
  }
  LUI_CreateStartRoots();
  if (!LUI_Require("LUI.mp_menus.main", s_lui.L)) {
    LUI_FatalUnlocked("LUI: Unable to start the LUI system due to errors in main.lua\n");
  }
}

}  // namespace

void LUI_Init(bool frontEnd) {
  // Checked before the lock is taken, so this error leaves nothing held.
  if (!LUI_FindLuaFile(LUI_MAIN_FILE)) Sys_Error("Main lua file %s not found!", LUI_MAIN_FILE);
  LUI_Lock("LUI_Init");
  s_lui.frontEnd = frontEnd;
  s_lui.initialising = true;
  LUI_SetGcWorkAllowed(true);
  LUI_ResetDrawRecordPool();
  s_lui.ffotdRun = false;
  LUI_RegisterDefaultMedia();
  LUI_ResetClientState();
  LUI_ClearGcCommandArg();
  if (frontEnd) {
    const uint32_t start = Sys_GetTimeMs();
    // The LUI lock is held throughout this wait, so whatever maps the block must not need it. Quit
    // requests are still served every 3 ms or so, and the wait ends in an error after
    // LUI_FRONTEND_WAIT_MSEC.
    while (!LUI_FrontendBlockExists()) {
      Sys_CheckQuitRequest();
      Sys_Sleep(3);
      if (Sys_GetTimeMs() - start > static_cast<uint32_t>(LUI_FRONTEND_WAIT_MSEC)) {
        LUI_FatalUnlocked("LUI: Unable map the extra frontend allocation!\n");
      }
    }
  }
  LUI_Guarded(LUI_InitBody, nullptr);
  s_lui.initialising = false;
  LUI_Unlock();
}

void LUI_RunFfotdScript() {
  // Until the zone is loaded the attempt stays open and is repeated each main-thread frame.
  if (!Dvar_GetIntByHash(LUI_DVAR_FFOTD) || s_lui.ffotdRun || !DB_IsZoneLoaded("ffotd_mp", 0)) return;
  if (LUI_FindLuaFile(LUI_FFOTD_FILE)) LUI_Require("LUI.ffotd", s_lui.L);
  // Set even when the file is absent, so it is not looked up every frame.
  s_lui.ffotdRun = true;
}

void LUI_Frame(int localClient, int arg) {
  if (Sys_IsMainThread()) {
    LUI_Lock("LUI_Frame");
    if (s_lui.frontEnd) {
      LUI_AddFrontendBlock();
      LUI_AddFrontendExtraBlock();
    }
    LUI_FlushHeldScriptErrors();
    LUI_RunFfotdScript();
    LUI_CollectIfLowMemory(s_lui.L);
    // The watches' values of the last frame grow old before the kinds ask for this frame's.
    LUI_AgeIntWatchCaches(localClient);
    if (s_lui.L) LUI_ClientFrame(localClient, true, arg != 0);
  } else {
    // Off the main thread a busy lock costs this frame instead of a stall.
    if (!LUI_TryLock("LUI_Frame")) return;
    if (s_lui.frontEnd) LUI_CollectIfBelow(s_lui.L, LUI_FRONTEND_GC_THRESHOLD);
    // In game, a thread other than the main one only draws; the client frame is left to the main
    // thread.
    if (s_lui.frontEnd && s_lui.L) LUI_ClientFrame(localClient, false, arg != 0);
  }
  // Drawn under the lock already held, so the tree cannot change between the update and the draw.
  LUI_DrawClient(localClient, arg);
  LUI_Unlock();
}

// The root of the client (the full-screen one in the front end) drawn into the frame.
void LUI_DrawClient(int localClient, int arg) {
  if (!s_lui.L) return;
  const LUIRootRecord* record = s_lui.frontEnd ? LUI_GetRootRecord(LUI_ROOT_FULL)
                                               : LUI_RecordOfController(CL_GetLocalClientControllerIndex(localClient));
  if (!record || !record->created) return;
  // Takes its own level because it can also be called outside LUI_Frame; inside it, the depth just
  // goes from 1 to 2.
  if (Sys_IsMainThread()) {
    LUI_Lock("LUI_DrawClient");
  } else if (!LUI_TryLock("LUI_DrawClient")) {
    return;
  }
  LUI_DrawRoot(localClient, record->name, arg != 0, s_lui.L);
  LUI_Unlock();
}

void LUI_Shutdown() {
  LUI_Lock("LUI_Shutdown");
  // The callback's release needs a live state, so it precedes the destruction. With no state, both
  // steps are skipped and the flags are still cleared.
  if (s_lui.L) LUI_ReleaseTextEditCallback(s_lui.L);
  if (s_lui.L) LUI_DestroyState();
  s_lui.frontEnd = false;
  LUI_ClearMemoryFlags();
  LUI_Unlock();
}

namespace {

void LUI_RecoverState() {
  LUI_ClearInputFocus(0);
  LUI_Shutdown();
}

}  // namespace

void LUI_ErrorRecovery() {
  LUI_RecoverState();
  // The error may have struck with the lock several levels deep; LUI_Shutdown gives back only its
  // own level, so the rest go here.
  LUI_ReleaseLock();
}

void LUI_Restart() {
  LUI_RecoverState();
  // The mode is decided afresh: a client in game gets the in-game state, otherwise the front
  // end's.
  LUI_Init(!LUI_IsClientInGame());
  LUI_SendInitHudIfInGame();
}
