// The Lobby rows of progression: the prestige reset and its maximum, ranks for experience,
// unlocked items and those the last game unlocked, and the purchase of a prestige title.

#include <cstdlib>

extern "C" {
#include <lua.h>
}

#include "cgame/cg_new_unlocks.h"
#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/rank_table.h"
#include "playerdata/unlocks.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/menus/ui_unlocks.h"

namespace {

// Gives lobby scripts access to a player's prestige, ranks and unlocked items. Rows about a player
// take the controller as first argument through ControllerArg, which also enforces the exact
// argument count. The item rows go on to convert it to a local client with LocalClientArg, while
// the prestige rows pass the controller itself. The rank rows work from two plain numbers and need
// no player. Nothing is cached here, so results follow the stats and tables as they stand at the
// call.
constexpr uint32_t LUI_DVAR_MAX_PRESTIGE = 0xA103C280;

int ControllerArg(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}
int LocalClientArg(lua_State* L, int count) { return CL_GetLocalClientForController(ControllerArg(L, count)); }
const char* TextArg(lua_State* L, int index) {
  LUI_CheckStringArg(L, index);
  return LUI_ToStringArg(L, index);
}

int ExecPrestigeReset(lua_State* L) {
  const int controller = ControllerArg(L, 1);
  // Stats that are not valid stop the reset before anything is changed.
  if (!LiveStorage_AreStatsValid(controller)) return 0;
  // The rank is read as an argument, so it is the one held before the prestige takes effect. The
  // challenge states are set up afterwards.
  LiveStorage_PrestigeUp(controller, LiveStorage_GetRank(controller));
  LiveStorage_InitChallengeStates(controller, true);
  return 0;
}

// A setting of 1 or more wins. Otherwise the value comes from the "maxprestige" row of the rank
// icon table, and -1 reports that the cell is missing or empty.
int GetMaxPrestigeLevel(lua_State* L) {
  const int level = Dvar_GetIntByHash(LUI_DVAR_MAX_PRESTIGE);
  if (level >= 1) {
    LUI_PushInt(L, level);
    return 1;
  }
  const char* cell = StringTable_LookupIfLoaded(RANK_ICON_TABLE_MP, 0, "maxprestige", 1);
  LUI_PushInt(L, cell && cell[0] ? atoi(cell) : -1);
  return 1;
}

// Shared by both rank rows, which differ just in the lookup function they pass in.
int RankForXP(lua_State* L, int (*rank)(int, int)) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_PushInt(L, rank(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2)));
  return 1;
}
int GetRankForXP(lua_State* L) {
  // A call without arguments gives rank 0. A call with one argument goes on to the count check,
  // which asks for exactly two.
  if (lua_gettop(L) == 0) {
    LUI_PushInt(L, 0);
    return 1;
  }
  LUI_CheckArgCount(L, 2);
  return RankForXP(L, Rank_GetRankForXP);
}
int GetAlienRankForXP(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  return RankForXP(L, Rank_GetAlienRankForXP);
}

int IsItemUnlocked(lua_State* L) {
  const int localClient = LocalClientArg(L, 2);
  LUI_PushBool(L, UI_IsItemUnlocked(localClient, TextArg(L, 2)));
  return 1;
}
int IsItemOfTypeUnlocked(lua_State* L) {
  const int localClient = LocalClientArg(L, 3);
  const char* name = TextArg(L, 2);
  LUI_PushBool(L, UI_IsItemOfTypeUnlocked(localClient, name, TextArg(L, 3)));
  return 1;
}

int GetItemsUnlockedLastGame(lua_State* L) {
  const int localClient = LocalClientArg(L, 1);
  const StringTable* table = nullptr;
  StringTable_GetAsset(UNLOCK_TABLE, &table);
  // Nil means that the answer is not available yet, because the unlock state is not ready or the
  // table is absent or empty. An empty Lua table means that nothing new was unlocked.
  if (!Unlock_IsStateReady(localClient) || !table || StringTable_GetRowCount(table) == 0) {
    lua_pushnil(L);
    return 1;
  }
  lua_newtable(L);
  int n = 0;
  // Each search resumes one past the last hit, so a row is not found twice. With new unlocks in
  // rows 4 and 9, the searches start at 0, 5 and 10, and the script gets {4, 9}.
  for (int row = CG_FindNextNewUnlock(localClient, 0); row >= 0; row = CG_FindNextNewUnlock(localClient, row + 1)) {
    lua_pushnumber(L, static_cast<float>(row));
    // The table sits at -2, below the number just pushed, and lua_rawseti pops that number.
    // Raising n first makes the list start at 1, as Lua expects.
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int UnlockedItemCount(lua_State* L) {
  const int localClient = LocalClientArg(L, 2);
  LUI_PushInt(L, UI_GetUnlockedItemCount(localClient, TextArg(L, 2)));
  return 1;
}

int PurchasePrestigeTitle(lua_State* L) {
  const int controller = ControllerArg(L, 2);
  UI_PurchasePrestigeTitle(controller, TextArg(L, 2));
  return 0;
}

constexpr LUILibraryRow kLobbyProgressionRows[] = {
    {"ExecPrestigeReset", ExecPrestigeReset},
    {"ExecAliensPrestigeReset", LUI_Stub_NoResults},
    {"GetMaxPrestigeLevel", GetMaxPrestigeLevel},
    {"GetRankForXP", GetRankForXP},
    {"GetAlienRankForXP", GetAlienRankForXP},
    {"IsItemUnlocked", IsItemUnlocked},
    {"IsItemOfTypeUnlocked", IsItemOfTypeUnlocked},
    {"GetItemsUnlockedLastGame", GetItemsUnlockedLastGame},
    {"UnlockedItemCount", UnlockedItemCount},
    {"PurchasePrestigeTitle", PurchasePrestigeTitle},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyProgressionRows() { return kLobbyProgressionRows; }
