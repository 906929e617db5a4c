// The Lobby rows of the server browser: bridges to the old menus' server list (feeder 2) and
// its menu script commands, for the local client of a controller.

extern "C" {
#include <lua.h>
}

#include "core/config/cmd_buffer.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/menus/ui_server_browser.h"

namespace {

int ClientArg(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  for (int i = 1; i <= count; i++) LUI_CheckNumberArg(L, i);
  return LUI_LocalClientOfController(LUI_ToIntArg(L, 1));
}

// The Lua browser hands the menus' script entry one command word.
void RunMenuScriptWord(int localClient, const char* word) {
  const char* cursor = word;
  UI_RunMenuScript(localClient, &cursor);
}

int BuildServerList(lua_State* L) {
  RunMenuScriptWord(ClientArg(L, 1), "UpdateFilter");
  return 0;
}

int RefreshServerList(lua_State* L) {
  RunMenuScriptWord(ClientArg(L, 1), "RefreshServers");
  return 0;
}

int GetServerCount(lua_State* L) {
  LUI_PushInt(L, UI_FeederCount(ClientArg(L, 1), UI_FEEDER_SERVERS));
  return 1;
}

int GetServerData(lua_State* L) {
  const int client = ClientArg(L, 3);
  const char* text = UI_FeederItemText(client, nullptr, UI_FEEDER_SERVERS, LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3));
  LUI_PushStringOrNil(L, text[0] ? text : nullptr);
  return 1;
}

int StartServer(lua_State* L) {
  // A server start reloads the map: it must not run inside the UI's Lua call.
  CmdBuf_AddCallback(ClientArg(L, 1), UI_StartServer);
  return 0;
}

int JoinServer(lua_State* L) {
  const int client = ClientArg(L, 2);
  UI_FeederSelection(client, UI_FEEDER_SERVERS, LUI_ToIntArg(L, 2));
  RunMenuScriptWord(client, "JoinServer");
  return 0;
}

constexpr LUILibraryRow kServerRows[] = {
    {"BuildServerList", BuildServerList},
    {"RefreshServerList", RefreshServerList},
    {"UpdateServerDisplayList", LUI_Stub_NoResults},
    {"GetServerCount", GetServerCount},
    {"GetServerData", GetServerData},
    {"StartServer", StartServer},
    {"JoinServer", JoinServer},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyServerRows() { return kServerRows; }
