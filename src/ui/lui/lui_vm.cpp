#include "ui/lui/lui_vm.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/platform/com_error.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"

namespace {

struct LUIBoundary {
  int cDepth;            // trampolines running
  bool comErrorPending;  // a Com_Error turned into a Lua error, thrown again at the entry
  int comErrorValue;
  jmp_buf* guard;
};
LUIBoundary s_luiBoundary;

// Runs fn with a Com_Error turned into an empty Lua error.
int LUI_RunGuarded(lua_State* L, lua_CFunction fn) {
  int result = 0;
  bool raised = false;
  s_luiBoundary.cDepth++;
  try {
    result = fn(L);
  } catch (const ComErrorJump& jump) {
    raised = true;
    s_luiBoundary.comErrorPending = true;
    s_luiBoundary.comErrorValue = jump.value;
  }
  s_luiBoundary.cDepth--;
  if (raised) {
    lua_settop(L, 0);
    lua_pushliteral(L, "");
    return lua_error(L);
  }
  return result;
}

int LUI_Trampoline(lua_State* L) {
  return LUI_RunGuarded(L, reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1))));
}

struct LUICPCallArgs {
  lua_CFunction fn;
  void* ud;
};

int LUI_CPCallEntry(lua_State* L) {
  const auto* args = static_cast<const LUICPCallArgs*>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, args->ud);
  lua_replace(L, 1);
  return LUI_RunGuarded(L, args->fn);
}

// The entry's closure, made at a state's first protected C call and kept in the registry: a
// later call allocates nothing before its protection, so on a full heap (a collection asked for
// to free it) it runs instead of panicking.
void LUI_PushCPCallEntry(lua_State* L) {
  void* const key = reinterpret_cast<void*>(LUI_CPCallEntry);
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, LUI_CPCallEntry);
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Once tripped the limit holds until the entry returns: a script that catches the error (pcall,
// or a coroutine's resume) meets it again at its next instruction instead of a budget anew.
void LUI_InstructionHook(lua_State* L, lua_Debug*) {
  lua_sethook(L, LUI_InstructionHook, LUA_MASKCOUNT, 1);
  lua_State* main = LUI_GetLuaState();
  if (main && main != L) lua_sethook(main, LUI_InstructionHook, LUA_MASKCOUNT, 1);
  // Where the script runs: level 0 inside a hook (luaL_error would name its caller).
  luaL_where(L, 0);
  lua_pushliteral(L, "instruction limit reached");
  lua_concat(L, 2);
  lua_error(L);
}

int LUI_FinishEntry(lua_State* L, int top, int cDepth, jmp_buf* saved, int status) {
  s_luiBoundary.cDepth = cDepth;
  if (cDepth == 0) {
    // A script's own collectgarbage restarts the collector: it runs only when the game asks.
    lua_gc(L, LUA_GCSTOP, 0);
    // A limit the entry tripped does not reach what runs between entries (finalisers).
    lua_sethook(L, LUI_InstructionHook, LUA_MASKCOUNT, LUI_INSTRUCTION_LIMIT);
  }
  s_luiBoundary.guard = saved;
  if (s_luiBoundary.comErrorPending) {
    s_luiBoundary.comErrorPending = false;
    if (status != 0) lua_settop(L, top);
    throw ComErrorJump{s_luiBoundary.comErrorValue};
  }
  return status;
}

}  // namespace

void LUI_PushCFunction(lua_State* L, lua_CFunction fn) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L, LUI_Trampoline, 1);
}

void LUI_PushCClosure(lua_State* L, lua_CFunction fn, int upvalues) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_insert(L, -(upvalues + 1));
  lua_pushcclosure(L, LUI_Trampoline, upvalues + 1);
}

void LUI_RegisterGlobal(lua_State* L, const char* name, lua_CFunction fn) {
  LUI_PushCFunction(L, fn);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

int LUI_PCall(lua_State* L, int nargs, int nresults) {
  const int top = lua_gettop(L) - nargs - 1;
  const int cDepth = s_luiBoundary.cDepth;
  jmp_buf* saved = s_luiBoundary.guard;
  // The count restarts with every entry: a handler gets the whole budget.
  if (cDepth == 0) lua_sethook(L, LUI_InstructionHook, LUA_MASKCOUNT, LUI_INSTRUCTION_LIMIT);
  const int status = lua_pcall(L, nargs, nresults, 0);
  return LUI_FinishEntry(L, top, cDepth, saved, status);
}

int LUI_CPCall(lua_State* L, lua_CFunction fn, void* ud) {
  const int top = lua_gettop(L);
  const int cDepth = s_luiBoundary.cDepth;
  jmp_buf* saved = s_luiBoundary.guard;
  if (cDepth == 0) lua_sethook(L, LUI_InstructionHook, LUA_MASKCOUNT, LUI_INSTRUCTION_LIMIT);
  LUICPCallArgs args = {fn, ud};
  LUI_PushCPCallEntry(L);
  lua_pushlightuserdata(L, &args);
  const int status = lua_pcall(L, 1, 0, 0);
  return LUI_FinishEntry(L, top, cDepth, saved, status);
}

int LUI_RaiseEmptyError(lua_State* L) {
  lua_pushliteral(L, "");
  return lua_error(L);
}

bool LUI_InCFunction() { return s_luiBoundary.cDepth > 0; }

void LUI_ResetBoundary() { s_luiBoundary = {}; }

int LUI_Panic(lua_State* L) {
  LUI_ReportMemory();
  const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
  LUI_DebugPrintf("PANIC: unprotected error in call to Lua API (%s)\n", message);
  LUI_ReportScriptError("PANIC: unprotected error in call to Lua API", message);
  LUI_PanicShutdown();
  if (LUI_IsInitialising() || !s_luiBoundary.guard) Sys_Error("LUI Panic during init");
  longjmp(*s_luiBoundary.guard, 1);
}

void LUI_Guarded(void (*fn)(void* ud), void* ud) {
  jmp_buf here;
  jmp_buf* saved = s_luiBoundary.guard;
  const int cDepth = s_luiBoundary.cDepth;
  s_luiBoundary.guard = &here;
  if (setjmp(here) == 0) {
    fn(ud);
    s_luiBoundary.guard = saved;
    return;
  }
  s_luiBoundary.guard = saved;
  s_luiBoundary.cDepth = cDepth;
  Com_Error(ERR_DROP, "EXE_ERR_NOT_RECEIVED");
}
