extern "C" {
#include <lua.h>
}

// Not built yet: the operators' table is empty.
void LUI_RegisterUIExpression(lua_State* L) {
  lua_newtable(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "UIExpression");
}
