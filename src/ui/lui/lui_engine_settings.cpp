/*
 * Reads a number argument for the library rows and answers which local client or controller they
 * act on; a missing client becomes 0, so callers never get a negative client number.
 */
#include "ui/lui/lui_engine_settings.h"

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"

int LUI_ToControllerArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

int LUI_LocalClientOfController(int controller) {
  const int client = CL_GetLocalClientForController(controller);
  return client >= 0 ? client : 0;
}

int LUI_CurrentLocalClient() {
  int client, controller;
  LUI_GetClientAndController(&client, &controller);
  return client >= 0 ? client : 0;
}

int LUI_CurrentController() {
  int client, controller;
  LUI_GetClientAndController(&client, &controller);
  return controller;
}
