#pragma once
// The UI benchmarks' script state: the runtime's own, with a core module that makes the roots'
// table, and one root of 1920 x 1080 under the identity projection.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/lui/lui.h"
#include "ui/lui/lui_transform.h"

inline lua_State* BenchCreateLuiState() {
  lua_State* L = LUI_CreateLuaState();
  luaL_dostring(L, "package.preload['LUI.LUI'] = function() LUI = { UIElement = {}, roots = {} } end");
  return L;
}

// The root named by the light userdata argument covers the whole 1920 x 1080 picture.
inline int BenchSetLuiRootFn(lua_State* L) {
  float projection[16];
  LUI_MatrixIdentity(projection);
  LUI_SetRootRect(static_cast<const char*>(lua_touserdata(L, 1)), 0, 0, 1920, 1080, projection, 1.0f, L);
  return 0;
}
