/*
 * Keeps the UI's root records, controller states, current client and pending key binding in one
 * static block, s_luiClient. Callers mostly pass a local client, which is turned into a controller
 * index and then into a root record or a controller state, and either can be null. The front end
 * uses the full root, while in game the client's root takes over once it is marked created.
 * LUI_ResetClientState must run before roots are found by name, since it writes the names.
 */
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/text/q_string.h"
#include "database/db_zonelist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_notify.h"

namespace {

constexpr int LUI_BINDING_COMMAND_SIZE = 64;
// Compared with >=, so later connection states count as in game too.
constexpr int LUI_CONNECTION_ACTIVE = 10;

struct LUIClientGlobals {
  LUIRootRecord roots[LUI_ROOT_RECORD_COUNT];
  LUIControllerState controllers[LUI_CONTROLLER_COUNT];
  // -1 means no current client. The members without an initializer rely on static storage starting
  // at zero.
  int currentClient = -1;
  bool bindingPending;
  char bindingCommand[LUI_BINDING_COMMAND_SIZE];
};
LUIClientGlobals s_luiClient;

}  // namespace

// Only controller 0 drives a root of its own.
LUIRootRecord* LUI_RecordOfController(int controllerIndex) {
  return controllerIndex == 0 ? &s_luiClient.roots[LUI_ROOT_CLIENT] : nullptr;
}

namespace {

// Null when the client's controller index is out of range, so callers test the result.
LUIControllerState* LUI_StateOfClient(int localClient) {
  return LUI_GetControllerState(CL_GetLocalClientControllerIndex(localClient));
}

}  // namespace

LUIRootRecord* LUI_GetRootRecord(int index) {
  return index >= 0 && index < LUI_ROOT_RECORD_COUNT ? &s_luiClient.roots[index] : nullptr;
}

void LUI_ResetClientState() {
  // Clears the created flags and blur along with the names, which is why both names are written
  // again below.
  memset(s_luiClient.roots, 0, sizeof(s_luiClient.roots));
  I_strncpy(s_luiClient.roots[LUI_ROOT_FULL].name, LUI_ROOT_FULL_NAME, LUI_ROOT_NAME_SIZE);
  snprintf(s_luiClient.roots[LUI_ROOT_CLIENT].name, LUI_ROOT_NAME_SIZE, "UIRoot%d", 0);
  s_luiClient.controllers[0] = {};
  // Zero would pass for a held reference. The old one is forgotten here without being released, so
  // LUI_ReleaseTextEditCallback belongs before a reset.
  s_luiClient.controllers[0].activeTextEdit = LUI_NOREF;
}

LUIControllerState* LUI_GetControllerState(int controller) {
  return controller >= 0 && controller < LUI_CONTROLLER_COUNT ? &s_luiClient.controllers[controller] : nullptr;
}

const char* LUI_GetRootNameForClient(int controllerIndex) {
  const LUIRootRecord* record = LUI_RecordOfController(controllerIndex);
  if (LUI_IsFrontend() || !record || !record->created) return LUI_ROOT_FULL_NAME;
  return record->name;
}

LUIRootRecord* LUI_FindRootRecord(const char* name) {
  for (LUIRootRecord& record : s_luiClient.roots) {
    if (name && strcmp(record.name, name) == 0) return &record;
  }
  return nullptr;
}

// Null in game while no client is current.
LUIElement* LUI_GetCurrentRoot(lua_State* L) {
  if (LUI_IsFrontend()) return LUI_GetRootElement(LUI_ROOT_FULL_NAME, L);
  if (s_luiClient.currentClient < 0) return nullptr;
  return LUI_GetRootElement(LUI_GetRootNameForClient(CL_GetLocalClientControllerIndex(s_luiClient.currentClient)), L);
}

// Measured against a height of 720: a root 1080 units high gives 1.5.
float LUI_GetRootUnitScale(const LUIElement* root) { return (root->props.bottom - root->props.top) / 720.0f; }

float LUI_GetWorldBlur(int localClient) {
  const float full = s_luiClient.roots[LUI_ROOT_FULL].worldBlur;
  const LUIRootRecord* record = LUI_RecordOfController(CL_GetLocalClientControllerIndex(localClient));
  // The stronger blur wins: 0.2 on the full root and 0.5 on the client's gives 0.5.
  return record && record->worldBlur > full ? record->worldBlur : full;
}

void LUI_RaiseRootBlur(const char* rootName, float amount) {
  LUIRootRecord* record = LUI_FindRootRecord(rootName);
  // Only ever raises the value, so a weaker request cannot undo a stronger one. Unknown names are
  // ignored.
  if (record && record->worldBlur < amount) record->worldBlur = amount;
}

void LUI_SetCurrentClient(int localClient) {
  const LUIRootRecord* record = LUI_RecordOfController(CL_GetLocalClientControllerIndex(localClient));
  if (!LUI_IsFrontend() && record && record->created) {
    s_luiClient.currentClient = localClient;
    return;
  }
  // Without a root of its own the client is current only while the UI zone is loaded.
  s_luiClient.currentClient = DB_IsZoneLoaded("ui_mp", 0) ? localClient : -1;
}

int LUI_GetCurrentClient() { return s_luiClient.currentClient; }

void LUI_SetUsingScrollbar(int localClient, int value) {
  if (LUIControllerState* state = LUI_StateOfClient(localClient)) state->usingScrollbar = value;
}

void LUI_AddKeyCatcherSubscriber(int localClient) {
  LUIControllerState* state = LUI_StateOfClient(localClient);
  if (!state) return;
  state->keyCatcherSubscribers++;
  // Set on each add, which restores the focus if LUI_ClearInputFocus took it away while the count
  // stayed.
  CL_AddKeyFocus(localClient, LUI_FOCUS_FLAG);
}

void LUI_RemoveKeyCatcherSubscriber(int localClient) {
  LUIControllerState* state = LUI_StateOfClient(localClient);
  if (!state) return;
  if (--state->keyCatcherSubscribers <= 0) {
    // Stops an extra remove from leaving -1, which would make the next add count as 0.
    state->keyCatcherSubscribers = 0;
    // The inverted mask clears the UI's flag alone and keeps other key focus.
    CL_MaskKeyFocus(localClient, ~LUI_FOCUS_FLAG);
  }
}

void LUI_SetBindingPending(bool flag) { s_luiClient.bindingPending = flag; }
bool LUI_IsBindingPending() { return s_luiClient.bindingPending; }
void LUI_SetBindingCommand(const char* command) {
  I_strncpy(s_luiClient.bindingCommand, command ? command : "", LUI_BINDING_COMMAND_SIZE);
}
const char* LUI_GetBindingCommand() { return s_luiClient.bindingCommand; }

void LUI_ReleaseTextEditCallback(lua_State* L) {
  LUIControllerState& state = s_luiClient.controllers[0];
  if (state.activeTextEdit == LUI_NOREF) return;
  luaL_unref(L, LUA_REGISTRYINDEX, state.activeTextEdit);
  // Marked as released so that a second call cannot free a registry slot Lua has since reused.
  state.activeTextEdit = LUI_NOREF;
}

void LUI_ClearInputFocus(int localClient) { CL_MaskKeyFocus(localClient, ~LUI_FOCUS_FLAG); }

bool LUI_HasFocus(int localClient) { return CL_HasKeyFocus(localClient, LUI_FOCUS_FLAG); }

bool LUI_IsClientInGame() { return CL_GetConnectionState(0) >= LUI_CONNECTION_ACTIVE; }

void LUI_SendInitHudIfInGame() {
  lua_State* L = LUI_GetLuaState();
  if (!L || !CL_IsPrimaryLocalClient(0) || !LUI_IsClientInGame()) return;
  LUI_SendInitHud(CL_GetLocalClientControllerIndex(0));
}

bool LUI_GetClientAndController(int* outClient, int* outController) {
  // True only for a current client. Otherwise the outputs still get the first active client, or 0
  // and 0 when none is active.
  if (s_luiClient.currentClient >= 0) {
    *outClient = s_luiClient.currentClient;
    *outController = CL_GetLocalClientControllerIndex(s_luiClient.currentClient);
    return true;
  }
  *outClient = 0;
  *outController = 0;
  if (CL_AnyLocalClientActive()) {
    *outController = CL_GetFirstActiveControllerIndex();
    *outClient = CL_GetLocalClientForController(*outController);
  }
  return false;
}
