#pragma once
// The lobby set-up rows: the Matchmaking and Playlist tables, and the Lobby rows of maps and
// votes, ranks and unlocks, and voice and network status. Each getter's rows end with a row of
// nulls.

#include <cstdint>

#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"

struct LUILibraryRow;

constexpr int LUI_MATCHMAKING_ROW_COUNT = 66;

const LUILibraryRow* LUI_GetMatchmakingRows();
const LUILibraryRow* LUI_GetPlaylistRows();
const LUILibraryRow* LUI_GetLobbyMapRows();
const LUILibraryRow* LUI_GetLobbyProgressionRows();
const LUILibraryRow* LUI_GetLobbyVoiceRows();

// A row's one result pushed, the count returned.
inline int LUI_ReturnInt(lua_State* L, int32_t value) {
  LUI_PushInt(L, value);
  return 1;
}
inline int LUI_ReturnBool(lua_State* L, bool value) {
  LUI_PushBool(L, value);
  return 1;
}
inline int LUI_ReturnString(lua_State* L, const char* text) {
  LUI_PushString(L, text);
  return 1;
}

// The controller of the client the rows act for (outside a client's frame, the first active).
inline int LUI_GetRowController() {
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  return controller;
}

// The settings these rows and the modules behind them read.
void LUI_RegisterLobbySetupDvars();

// The user's country from the POSIX locale: the territory of LC_ALL, else LC_ADDRESS, else
// LANG ("fr_FR.UTF-8" gives "FR"); "US" when none names one. out holds at least 3 bytes.
void LUI_GetGeographicRegion(char* out, int size);
