/*
 * Lets the program call a Lua global that takes no arguments and read its single answer as an int
 * or a bool, and raise Lua UI events carrying integer fields. Both paths give up early when the UI
 * is not running or has no Lua state, then take the UI lock, fetch the state under it and unlock
 * at one common exit. A failed call yields 0 or false, which a caller can't tell apart from a
 * script that really answered so.
 */
#include "ui/lui/ui_call_global.h"

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "online/party/matchmaking_state.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int UI_CALL_TEXT_SIZE = 256;

enum class GlobalKind { Int, Bool };

// The call under the UI lock; the answer popped. A wrong answer is reported, not raised: the
// caller is the program, outside any protected call, where a raised error would end the VM.
int CallGlobal(const char* name, GlobalKind kind) {
  if (!LUI_IsRunning() || !LUI_GetLuaState()) return 0;
  LUI_Lock("UI_CallGlobal");
  lua_State* L = LUI_GetLuaState();
  int result = 0;
  // Taken before the push, so that one lua_settop drops an answer or an error value alike,
  // whichever branch ran.
  const int top = lua_gettop(L);
  lua_getglobal(L, name);
  char text[UI_CALL_TEXT_SIZE];
  if (LUI_PCall(L, 0, 1) != 0) {
    snprintf(text, sizeof(text), "Error Checking For '%s'", name);
    LUI_ReportError(text, L);
  } else if (kind == GlobalKind::Int ? !lua_isnumber(L, -1) : !lua_isboolean(L, -1)) {
    snprintf(text, sizeof(text),
             kind == GlobalKind::Int ? "Expecting an integer on top of the stack after calling '%s'\n"
                                     : "Expecting a boolean on top of the stack after calling '%s'\n",
             name);
    LUI_ReportScriptError(text, "");
  } else {
    // lua_isnumber also accepts a string that converts to a number, so a script answering "12"
    // gives 12 here.
    result = kind == GlobalKind::Int ? static_cast<int>(lua_tointeger(L, -1)) : lua_toboolean(L, -1) ? 1 : 0;
  }
  lua_settop(L, top);
  LUI_Unlock();
  return result;
}

}  // namespace

int UI_CallGlobalInt(const char* name) { return CallGlobal(name, GlobalKind::Int); }
bool UI_CallGlobalBool(const char* name) { return CallGlobal(name, GlobalKind::Bool) != 0; }

void UI_SendMatchmakingEvent(int controller, const char* name, const MatchmakingUiField* fields, int count) {
  if (!LUI_IsRunning() || !LUI_GetLuaState()) return;
  LUI_Lock("UI_SendMatchmakingEvent");
  lua_State* L = LUI_GetLuaState();
  const int client = CL_GetLocalClientForController(controller);
  // A negative client index, meaning no local client for that controller, sends the event to
  // client 0 instead.
  if (LUI_BeginEvent(client >= 0 ? client : 0, name, L)) {
    LUI_SetFieldBool("immediate", true, L);
    for (int i = 0; i < count; i++) LUI_SetFieldInt(fields[i].name, fields[i].value, L);
    LUI_EndEvent(L);
  }
  LUI_Unlock();
}
