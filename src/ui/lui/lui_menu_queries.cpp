/*
 * Passes five yes-or-no questions from the engine to Lua through one path. The exported functions
 * differ only in the LUIQuery row and the menu argument they hand to Ask. Ask takes the UI lock,
 * pushes the root name, method name and optional menu, and runs LUI_QueryCallFn under lua_pcall.
 * It then turns the result into a bool, and on every way out it restores the stack height and
 * leaves the lock.
 */
#include "ui/lui/lui_menu_queries.h"

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"

namespace {

enum LUINonBoolean { NON_BOOLEAN_RAISES, NON_BOOLEAN_IS_TRUE };

struct LUIQuery {
  const char* method;
  const char* failure;      // reported with the error text when the call fails
  const char* nonBoolean;   // raised when the answer is no boolean
  LUINonBoolean onNonBoolean;
};

constexpr LUIQuery kAnyActiveMenus = {
    "AnyActiveMenusInStack", "Error Checking For Active Menus",
    "Expecting a boolean on top of the stack after calling 'AnyActiveMenusInStack'\n", NON_BOOLEAN_RAISES};
constexpr LUIQuery kMenuInStack = {"IsMenuInStack", "Error Checking For Menu in Stack",
                                   "Expecting a boolean on top of the stack after calling 'IsMenuInStack'\n",
                                   NON_BOOLEAN_RAISES};
// The message can be null because NON_BOOLEAN_IS_TRUE is handled before the branch that would push
// it.
constexpr LUIQuery kMenuOpenAndVisible = {"IsMenuOpenAndVisible", "Error Checking For Open Visible Menu", nullptr,
                                          NON_BOOLEAN_IS_TRUE};
constexpr LUIQuery kScoreboardOpen = {"IsScoreboardOpen", "Error Checking For Scoreboard Open",
                                      "Expecting a boolean on top of the stack after calling 'LUI_IsScoreboardOpen'\n",
                                      NON_BOOLEAN_RAISES};
constexpr LUIQuery kWantsInput = {
    "WantsInputDuringGameplay", "Error Checking For Wants Input During Gameplay",
    "Expecting a boolean on top of the stack after calling 'WantsInputDuringGameplay'\n", NON_BOOLEAN_RAISES};

// (root name, method name, menu argument or absent): LUI.roots[root]:method(...), one result. A
// missing table or method fails inside the protected call like an error of the method.
int LUI_QueryCallFn(lua_State* L) {
  // Read before anything is pushed: with a menu the stack holds 3 values, so args is 1 and the
  // call below passes 2 (self and the menu); without one, args is 0 and only self goes.
  const int args = lua_gettop(L) - 2;
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  lua_getfield(L, -1, "roots");
  lua_pushvalue(L, 1);
  lua_gettable(L, -2);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  lua_pushvalue(L, -2);  // self
  for (int i = 0; i < args; i++) lua_pushvalue(L, 3 + i);
  lua_call(L, args + 1, 1);
  return 1;
}

bool Ask(int localClient, const LUIQuery& query, bool withMenu, const char* menu) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return false;
  LUI_Lock(query.method);
  // Read again under the lock, since the state seen by the first test may have gone while this
  // thread waited.
  L = LUI_GetLuaState();
  if (!L) {
    LUI_Unlock();
    return false;
  }
  const int top = lua_gettop(L);
  lua_pushcfunction(L, LUI_QueryCallFn);
  lua_pushstring(L, LUI_GetRootNameForClient(CL_GetLocalClientControllerIndex(localClient)));
  lua_pushstring(L, query.method);
  if (withMenu) {
    if (menu) {
      lua_pushstring(L, menu);
    } else {
      // A null menu still counts as an argument, so the method receives an explicit nil and the
      // count of 3 below holds.
      lua_pushnil(L);
    }
  }
  bool answer = false;
  if (lua_pcall(L, withMenu ? 3 : 2, 1, 0) != 0) {
    LUI_ReportError(query.failure, L);
  } else if (lua_type(L, -1) == LUA_TBOOLEAN) {
    answer = lua_toboolean(L, -1) != 0;
  } else if (query.onNonBoolean == NON_BOOLEAN_IS_TRUE) {
    answer = true;
  } else {
    // Unwinds the script call that asked, or ends in the UI's panic outside one.
    lua_settop(L, top);
    // lua_error does not return, so the lock has to be left here; the unlock at the end is not
    // reached on this path.
    LUI_Unlock();
    lua_pushstring(L, query.nonBoolean);
    lua_error(L);
  }
  lua_settop(L, top);
  LUI_Unlock();
  return answer;
}

}  // namespace

bool LUI_AnyActiveMenusInStack(int localClient) { return Ask(localClient, kAnyActiveMenus, false, nullptr); }
bool LUI_IsMenuInStack(int localClient, const char* menu) { return Ask(localClient, kMenuInStack, true, menu); }
bool LUI_IsMenuOpenAndVisible(int localClient, const char* menu) {
  return Ask(localClient, kMenuOpenAndVisible, true, menu);
}
bool LUI_IsScoreboardOpen(int localClient) { return Ask(localClient, kScoreboardOpen, false, nullptr); }
bool LUI_WantsInputDuringGameplay(int localClient) { return Ask(localClient, kWantsInput, false, nullptr); }
