// The Engine library's ties to the client: the UI's input focus and roots, commands run for a
// script, numbered notifications to the game server, clocks, string tables and the program
// switches.

#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "net/net_const_strings.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_loading.h"
#include "playerdata/live_storage.h"
#include "render/frontend/r_scene.h"
#include "server/sv_maplist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_engine.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_main.h"

namespace {

// The key focus bit of the old menus. OpenOldMenu sets it, and SetLuiInUse clears it when the Lua
// UI takes over.
constexpr uint32_t LUI_OLD_MENU_FOCUS = 16;
constexpr int LUI_NOTIFY_TEXT_SIZE = 1024;
// Characters that could end the command line, start a second command or open a quoted field.
constexpr char LUI_NOTIFY_REFUSED_CHARS[] = "\n\r;\"";

// The UI's current local client, or the client of the first active controller (0 without one).
int CurrentClient() {
  int client, controller;
  LUI_GetClientAndController(&client, &controller);
  return client;
}

// A controller without a local client falls back to client 0, so the focus and command calls below
// never get a negative number.
int ClientOfController(int controller) {
  const int client = CL_GetLocalClientForController(controller);
  return client >= 0 ? client : 0;
}

int OpenOldMenu(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  // Only a real Lua number is taken as the controller. A numeric string, nil or a missing argument
  // selects the first active controller.
  const int controller = lua_type(L, 2) == LUA_TNUMBER ? LUI_ToIntArg(L, 2) : CL_GetFirstActiveControllerIndex();
  const bool onTop = lua_toboolean(L, 3) != 0;
  const int client = ClientOfController(controller);
  const char* name = LUI_ToStringArg(L, 1);
  UiContext* context = UI_GetUIContext();
  // The focus bit is added only when the menu did open; otherwise keys would be directed to a menu
  // that is not there.
  if (onTop ? Menus_OpenByNameOnTop(context, name) : Menus_OpenByName(context, name)) {
    CL_AddKeyFocus(client, LUI_OLD_MENU_FOCUS);
  }
  return 0;
}

int GetLuiInUse(lua_State* L) {
  LUI_PushBool(L, CL_HasKeyFocus(CurrentClient(), LUI_FOCUS_FLAG));
  return 1;
}

int SetLuiInUse(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckBoolArg(L, 1);
  // The frontend always works on client 0, whichever client the UI currently names.
  const int client = LUI_IsFrontend() ? 0 : CurrentClient();
  if (LUI_ToBoolArg(L, 1)) {
    CL_AddKeyFocus(client, LUI_FOCUS_FLAG);
    // The mask keeps every focus bit except 16, so the old menus lose the keys just after the Lua
    // UI gains them.
    CL_MaskKeyFocus(client, ~LUI_OLD_MENU_FOCUS);
  } else {
    // Clears the Lua UI's own bit and nothing else. An old menu focus removed earlier is not
    // brought back.
    CL_MaskKeyFocus(client, ~LUI_FOCUS_FLAG);
  }
  return 0;
}

int GetLuiRoot(lua_State* L) {
  // In the frontend the root is looked up with -1, no controller. In a game it belongs to the
  // controller of the current client, and without such a client the script gets no result.
  int controller = -1;
  if (!LUI_IsFrontend()) {
    const int client = LUI_GetCurrentClient();
    if (client < 0) return 0;
    controller = CL_GetLocalClientControllerIndex(client);
  }
  LUIElement* root = LUI_GetRootElement(LUI_GetRootNameForClient(controller), L);
  if (!root) return 0;
  LUI_PushElement(root, L);
  return 1;
}

// Without a current root a unit is a pixel.
int GetLuiRootScale(lua_State* L) {
  const LUIElement* root = LUI_GetCurrentRoot(L);
  LUI_PushFloat(L, root ? LUI_GetRootUnitScale(root) : 1.0f);
  return 1;
}

int GetAspectRatio(lua_State* L) {
  // The call fills all three values; only the aspect is passed on.
  int width, height;
  float aspect;
  CL_GetScreenDimensions(&width, &height, &aspect);
  LUI_PushFloat(L, aspect);
  return 1;
}

// Shared by rows that take exactly one controller number, so that count and type are checked in
// the same way.
int ControllerArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

int AddKeyCatcherSubscriber(lua_State* L) {
  // Subscribers are kept by local client, so the controller is translated first.
  // RemoveKeyCatcherSubscriber does the same and therefore reaches the same entry.
  LUI_AddKeyCatcherSubscriber(ClientOfController(ControllerArg(L)));
  return 0;
}

int RemoveKeyCatcherSubscriber(lua_State* L) {
  LUI_RemoveKeyCatcherSubscriber(ClientOfController(ControllerArg(L)));
  return 0;
}

// The notification's number in the lui category; raises before the level's strings are loaded.
bool NotificationIndex(lua_State* L, const char* name, int* index) {
  if (!NetConstStrings_IsLoaded()) LUI_RaiseEmptyError(L);
  return NetConstStrings_GetIndex(NCS_CATEGORY_LUI, name, index);
}

int IndexForNetConstString(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  int index;
  // An unknown name gives no result here, while NotifyServer answers false for it.
  if (!NotificationIndex(L, LUI_ToStringArg(L, 1), &index)) return 0;
  LUI_PushInt(L, index);
  return 1;
}

int NetConstStringFromIndex(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const int index = LUI_ToIntArg(L, 1);
  const void* entry = nullptr;
  // The sign is tested before the cast, since -1 would turn into 4294967295 as an unsigned index.
  if (index < 0 || !NetConstStrings_GetString(NCS_CATEGORY_LUI, static_cast<uint32_t>(index), &entry)) return 0;
  LUI_PushString(L, static_cast<const char*>(entry));
  return 1;
}

int NotifyServer(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckStringArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  int index;
  if (!NotificationIndex(L, LUI_ToStringArg(L, 1), &index)) {
    LUI_PushBool(L, false);
    return 1;
  }
  const int client = CurrentClient();
  char text[LUI_NOTIFY_TEXT_SIZE];
  // The name travels as its number. With index 5, value 2 and server id 7 the line is "cmd lui 5 2
  // 7". Three integers cannot come near the 1024 characters, so the length needs no check here,
  // unlike in NotifyServerString.
  snprintf(text, sizeof(text), "cmd lui %i %i %i\n", index, LUI_ToIntArg(L, 2), CL_GetServerId(client));
  CmdBuf_AddText(client, text);
  LUI_PushBool(L, true);
  return 1;
}

// The value stays one field of one command line: a line break, ';' or '"' is refused.
int NotifyServerString(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckStringArg(L, 1);
  LUI_CheckStringArg(L, 2);
  // Stricter than NotifyServer: without a local server running this raises before anything is
  // looked up.
  if (!CL_IsLocalServerRunning()) LUI_RaiseEmptyError(L);
  int index;
  const char* value = LUI_ToStringArg(L, 2);
  // A value such as "a;b" is turned away whole, not cleaned up, so the script learns by the false
  // that nothing was sent.
  if (!NotificationIndex(L, LUI_ToStringArg(L, 1), &index) || strpbrk(value, LUI_NOTIFY_REFUSED_CHARS)) {
    LUI_PushBool(L, false);
    return 1;
  }
  const int client = CurrentClient();
  char text[LUI_NOTIFY_TEXT_SIZE];
  const int length = snprintf(text, sizeof(text), "cmd luis %i %s %i\n", index, value, CL_GetServerId(client));
  // snprintf returns the length the full line would need, so a result of 1024 or more means it was
  // cut; 1023 characters are the most that fit beside the terminator.
  if (length < 0 || length >= static_cast<int>(sizeof(text))) {
    LUI_PushBool(L, false);  // never a cut line
    return 1;
  }
  CmdBuf_AddText(client, text);
  LUI_PushBool(L, true);
  return 1;
}

// Seconds since 1970 by the online services' clock while it is known, else this machine's.
int GetTimeUTC(lua_State* L) {
  const uint32_t server = LiveStorage_GetServerTime();
  // A server time of 0 means that it is not known, and the machine's own clock takes over.
  LUI_PushFloat(L, static_cast<float>(server ? server : Sys_GetUnixTime()));
  return 1;
}

int GetTimeMsecs(lua_State* L) {
  LUI_PushFloat(L, static_cast<float>(Sys_GetTimeMs()));
  return 1;
}

int TableLookup(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  LUI_CheckStringArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckStringArg(L, 3);
  LUI_CheckNumberArg(L, 4);
  LUI_PushString(L, StringTable_LookupIfLoaded(LUI_ToStringArg(L, 1), LUI_ToIntArg(L, 2), LUI_ToStringArg(L, 3),
                                               LUI_ToIntArg(L, 4)));
  return 1;
}

// Checks argument 1 itself, so the rows that call it check only their remaining arguments.
const StringTable* TableArg(lua_State* L) {
  LUI_CheckStringArg(L, 1);
  return StringTable_GetAsset(LUI_ToStringArg(L, 1), nullptr);
}

int TableLookupByRow(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckNumberArg(L, 3);
  const StringTable* table = TableArg(L);
  LUI_PushString(L, StringTable_GetColumnValueForRow(table, LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3)));
  return 1;
}

int TableLookupGetRowNum(lua_State* L) {
  const int count = lua_gettop(L);
  // The fourth argument is optional and sets the bound for the row search, so the count has to be
  // 3 or 4 and later picks the lookup function.
  if (count != 3 && count != 4) LUI_RaiseEmptyError(L);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckStringArg(L, 3);
  if (count == 4) LUI_CheckNumberArg(L, 4);
  const StringTable* table = TableArg(L);
  const int column = LUI_ToIntArg(L, 2);
  const char* key = LUI_ToStringArg(L, 3);
  LUI_PushInt(L, count == 4 ? StringTable_LookupRowNumUpTo(table, column, key, LUI_ToIntArg(L, 4))
                            : StringTable_LookupRowNum(table, column, key));
  return 1;
}

int TableGetRowCount(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_PushInt(L, StringTable_GetRowCount(TableArg(L)));
  return 1;
}

// The text as its own line: the row adds the line break.
void QueueLine(int client, const char* text) {
  // Queued in two parts and not joined in a local buffer, so no extra length limit applies to the
  // text.
  CmdBuf_AddText(client, text);
  CmdBuf_AddText(client, "\n");
}

// Argument 2, when given, names the controller whose local client runs the text.
int CommandClient(lua_State* L, int* controller) {
  // Both ways out write the controller, so callers may pass an uninitialized variable. With one
  // argument, client and controller come from the UI's current state.
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  if (count == 2) {
    LUI_CheckNumberArg(L, 2);
    *controller = LUI_ToIntArg(L, 2);
    return ClientOfController(*controller);
  }
  int client;
  LUI_GetClientAndController(&client, controller);
  return client;
}

int Exec(lua_State* L) {
  // Needed only as a place for CommandClient to write to; queued text carries the client alone.
  int controller;
  const int client = CommandClient(L, &controller);
  QueueLine(client, LUI_ToStringArg(L, 1));
  return 0;
}

int ExecFirstClient(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  QueueLine(CL_GetFirstLocalClientNum(), LUI_ToStringArg(L, 1));
  return 0;
}

int ExecNow(lua_State* L) {
  int controller;
  const int client = CommandClient(L, &controller);
  // Runs at once only on the main thread and while no scene is being built. Otherwise the text is
  // queued, so a script cannot count on the command having taken effect when ExecNow returns.
  if (Sys_IsMainThread() && !R_IsBuildingScene()) {
    CmdBuf_ExecuteBuffer(client, controller, LUI_ToStringArg(L, 1));
  } else {
    QueueLine(client, LUI_ToStringArg(L, 1));
  }
  return 0;
}

void StartSingleplayerCallback(int localClient) {
  // Runs later from the command buffer, so the controller is looked up at that moment and not when
  // the script made the call.
  CmdBuf_ExecuteBuffer(localClient, CL_GetLocalClientControllerIndex(localClient), "startSingleplayer");
}

int StartSingleplayer(lua_State* L) {
  if (lua_gettop(L) >= 1) {
    LUI_CheckNumberArg(L, 1);
    // Has to come before the callback is queued, because the line below picks its client from the
    // first active controller.
    CL_SetActiveController(LUI_ToIntArg(L, 1));
  }
  CmdBuf_AddCallback(ClientOfController(CL_GetFirstActiveControllerIndex()), StartSingleplayerCallback);
  return 0;
}

int InLoadingScreen(lua_State* L) {
  LUI_PushBool(L, Live_InLoadingScreen());
  return 1;
}

int ClearError(lua_State* L) {
  UI_ClearError(ClientOfController(ControllerArg(L)));
  return 0;
}

int SetGameMode(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  // Called while the dvar still holds the old mode; after the change below, this call would
  // already see the new one.
  GamerProfile_AccumulatePlayTime(0);
  // Does nothing if the dvar does not exist.
  if (Dvar* mode = Dvar_FindByHash(GAMER_PROFILE_DVAR_GAME_MODE)) Dvar_SetFromString(mode, LUI_ToStringArg(L, 1));
  return 0;
}

int SetLobbyPresence(lua_State*) {
  // Only local client 0 is considered, and nothing is reported unless it is the primary one.
  if (CL_IsPrimaryLocalClient(0)) Presence_SetInLobby(CL_GetLocalClientControllerIndex(0));
  return 0;
}

int ForceUpdateArenas(lua_State*) {
  if (LUI_IsFrontend()) MapList_RequestArenaReload();
  return 0;
}

int IsMainThread(lua_State* L) {
  LUI_PushBool(L, Sys_IsMainThread());
  return 1;
}

int GetServerType(lua_State* L) {
  // Any data center id other than 0 gives 1; the id itself stays hidden from the script.
  LUI_PushInt(L, Party_LobbyGetDataCenterId() != 0 ? 1 : 0);
  return 1;
}

// Each name is what scripts call, and rows with nothing to do here share the LUI_Stub functions.
// The null row ends the table, so new rows go above it.
const LUILibraryRow kStateRows[] = {
    {"OpenOldMenu", OpenOldMenu},
    {"GetLuiInUse", GetLuiInUse},
    {"SetLuiInUse", SetLuiInUse},
    {"GetLuiRoot", GetLuiRoot},
    {"GetLuiRootScale", GetLuiRootScale},
    {"GetAspectRatio", GetAspectRatio},
    {"AddKeyCatcherSubscriber", AddKeyCatcherSubscriber},
    {"RemoveKeyCatcherSubscriber", RemoveKeyCatcherSubscriber},
    {"IndexForNetConstString", IndexForNetConstString},
    {"NetConstStringFromIndex", NetConstStringFromIndex},
    {"NotifyServer", NotifyServer},
    {"NotifyServerString", NotifyServerString},
    {"GetTimeUTC", GetTimeUTC},
    {"GetTimeMsecs", GetTimeMsecs},
    {"TableLookup", TableLookup},
    {"TableLookupByRow", TableLookupByRow},
    {"TableLookupGetRowNum", TableLookupGetRowNum},
    {"TableGetRowCount", TableGetRowCount},
    {"Exec", Exec},
    {"ExecFirstClient", ExecFirstClient},
    {"ExecNow", ExecNow},
    {"StartSingleplayer", StartSingleplayer},
    {"InLoadingScreen", InLoadingScreen},
    {"IsConsoleGame", LUI_Stub_PushFalse},
    {"ClearError", ClearError},
    {"SetGameMode", SetGameMode},
    {"SetLobbyPresence", SetLobbyPresence},
    {"ForceUpdateArenas", ForceUpdateArenas},
    {"IsMainThread", IsMainThread},
    {"GetServerType", GetServerType},
    {"Help", LUI_Stub_NoResults},
    {"SetNpPlusNotifyAsyncMultiplay", LUI_Stub_NoResults},
    {"GameDVRProhibitSharePlayScreen", LUI_Stub_NoResults},
    {"GameDVRProhibitRecording", LUI_Stub_NoResults},
    {"GameDVRProhibitScreenshots", LUI_Stub_NoResults},
    {"StartZombies", LUI_Stub_NoResults},
    {"StartMultiplayer", LUI_Stub_NoResults},
    {"StartStorePage", LUI_Stub_NoResults},
    {"StartMultiplayerQZ", LUI_Stub_NoResults},
    {"StartSingleplayerQZ", LUI_Stub_NoResults},
    {"StartSquadVsSquad", LUI_Stub_NoResults},
    {"StartSurvival", LUI_Stub_NoResults},
    {"UsesMouseCursor", LUI_Stub_PushTrue},
    {"BBPrint", LUI_Stub_PushTrue},
    {nullptr, nullptr},
};

}  // namespace

// The rows live as long as the program, so the pointer can be kept and is not freed.
const LUILibraryRow* LUI_GetEngineStateRows() { return kStateRows; }
