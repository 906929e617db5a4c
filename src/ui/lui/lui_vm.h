#pragma once
// The boundary between the engine and the UI's Lua VM. A Com_Error never crosses the VM's C
// frames: every C function scripts call runs under one trampoline that turns the unwind into an
// empty Lua error, and every entry from the engine is a protected call that throws the unwind
// again once the VM has returned. Nothing with a destructor lives across a raising Lua call.

#include <csetjmp>

extern "C" {
#include <lua.h>
}

// Pushes a C function for scripts, under the trampoline.
void LUI_PushCFunction(lua_State* L, lua_CFunction fn);
void LUI_RegisterGlobal(lua_State* L, const char* name, lua_CFunction fn);
// The same with the given number of upvalues from the stack's top; fn reads them from
// lua_upvalueindex(2) on (the first holds fn itself).
void LUI_PushCClosure(lua_State* L, lua_CFunction fn, int upvalues);
// lua_pcall with the instruction limit armed and the panic guard set; a Com_Error raised inside
// is thrown again here after the VM returned (no report, no recovery). Returns the VM status.
int LUI_PCall(lua_State* L, int nargs, int nresults);
// Runs fn(L, ud) under lua_cpcall with the same guards.
int LUI_CPCall(lua_State* L, lua_CFunction fn, void* ud);
bool LUI_InCFunction();
// The error of a refused call: an empty message, no position.
int LUI_RaiseEmptyError(lua_State* L);
int LUI_Panic(lua_State* L);
void LUI_ResetBoundary();
// Runs fn with the panic guard set: a VM panic inside (an error outside any protected call)
// abandons the state and ends here as the drop error "EXE_ERR_NOT_RECEIVED" (fatal while the
// UI starts). fn must hold nothing with a destructor.
void LUI_Guarded(void (*fn)(void* ud), void* ud);
