// The Leaderboards rows: open a leaderboard, page through its rows, read cells and the
// player's own values, move the highlighted row and act on the highlighted player. The
// leaderboard module owns the one state all controllers share; the rows set its paging state
// and read its results.

extern "C" {
#include <lua.h>
}

#include <cstring>

#include "client/cl_controller.h"
#include "online/community/clan_member.h"
#include "online/community/friends_list.h"
#include "online/community/leaderboard.h"
#include "online/platform/qz_steam_overlay.h"
#include "online/platform/zq_user.h"
#include "render/resources/r_material_types.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr char LUI_LB_ACTIONS_POPUP[] = "mp_leaderboard_actions_popup";

int NumberArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

// The controller of a row's first argument after the exact count.
int ControllerArgs(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  for (int i = 2; i <= count; i++) LUI_CheckNumberArg(L, i);
  return NumberArg(L, 1);
}

int LocalClientOf(int controller) { return CL_GetLocalClientForController(controller); }

bool Updating() { return LB_GetReadResult()->updating != 0; }

// The player of the page row current index - offset; 0 when that row is outside the page.
uint64_t HighlightedPlayer() {
  const LbReadResult* r = LB_GetReadResult();
  if (r->currentIndex < r->offset) return 0;
  const uint32_t k = r->currentIndex - r->offset;
  return k < r->rowCount && k < LB_PAGE_ROWS_MAX ? r->rows[k].entityId : 0;
}

// A cell: an icon's material name in the text's place; a null text is nil.
int PushCell(lua_State* L, const char* text, const Material* icon) {
  if (icon) return LUI_ReturnString(L, icon->info.name);
  LUI_PushStringOrNil(L, text);
  return 1;
}

int Open(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckStringArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const char* name = LUI_ToStringArg(L, 1);
  LB_Open(name, LUI_ToStringArg(L, 2));
  return 0;
}

int Refresh(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LB_GetReadResult()->refreshRequested = 1;
  return 0;
}

int Clear(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LB_Clear();
  return 0;
}

int IsUpdating(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, Updating());
}

int RowCount(int localClient) {
  const uint32_t count = LB_GetPlayerCount(localClient);
  return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

int GetPlayerCount(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnInt(L, RowCount(LocalClientOf(CL_GetFirstActiveControllerIndex())));
}

int GetValue(lua_State* L) {
  // A page's cells are read row by row every frame: each argument is checked as it is read.
  LUI_CheckArgCount(L, 3);
  const int c = LUI_CheckedIntArg(L, 1), row = LUI_CheckedIntArg(L, 2), column = LUI_CheckedIntArg(L, 3);
  const int localClient = LocalClientOf(c);
  if (Updating() || row < 0) return LUI_ReturnString(L, "");
  const int count = RowCount(localClient);
  if (count < 1 || row >= count) return LUI_ReturnString(L, "");
  const Material* icon = nullptr;
  const char* text = LB_GetValue(localClient, row, column, &icon);
  return PushCell(L, text, icon);
}

int GetPlayerValue(lua_State* L) {
  const int c = ControllerArgs(L, 2);
  const int column = LUI_ToIntArg(L, 2);
  if (Updating()) return LUI_ReturnString(L, "");
  const Material* icon = nullptr;
  const char* text = LB_GetPlayerValue(LocalClientOf(c), column, &icon);
  return PushCell(L, text, icon);
}

bool HasRows(int controller) { return RowCount(LocalClientOf(controller)) >= 1; }

int GetOffset(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  const bool rows = HasRows(c);
  return LUI_ReturnInt(L, rows ? static_cast<int32_t>(LB_GetReadResult()->offset) : 0);
}

int UpdateOffset(lua_State* L) {
  const int c = ControllerArgs(L, 2);
  const int offset = LUI_ToIntArg(L, 2);
  if (Updating() || !HasRows(c)) return 0;
  LbReadResult* r = LB_GetReadResult();
  // A rank position is never negative: such an argument pages to the first row.
  const uint32_t next = offset < 0 ? 0u : static_cast<uint32_t>(offset);
  if (next != r->offset) r->refreshRequested = 1;
  r->offset = next;
  return 1;  // the top of the stack: the offset argument
}

int GetCurrentIndex(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  const bool rows = HasRows(c);
  return LUI_ReturnInt(L, rows ? static_cast<int32_t>(LB_GetReadResult()->currentIndex) : 0);
}

int UpdateCurrentIndex(lua_State* L) {
  const int c = ControllerArgs(L, 2);
  const int index = LUI_ToIntArg(L, 2);
  if (Updating() || !HasRows(c)) return 0;
  LB_SetCurrentIndex(LocalClientOf(c), index);
  return 0;
}

int UpdateLeaderboard(lua_State* L) {
  const int c = ControllerArgs(L, 2);
  LB_ReadRefresh(LocalClientOf(c), LUI_ToIntArg(L, 2));
  return 0;
}

int OnSelect(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  if (HasRows(c)) UI_OpenLUIMenu(LocalClientOf(c), LUI_LB_ACTIONS_POPUP, true, false, false);
  return 0;
}

int ShowGamercard(lua_State* L) {
  ControllerArgs(L, 2);
  return 0;
}

int CanInviteToClan(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  if (Updating()) return LUI_ReturnBool(L, false);
  const uint64_t id = HighlightedPlayer();
  return LUI_ReturnBool(L, id != 0 && Clan_CanInvite(c, id));
}

int InviteToClan(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  if (const uint64_t id = HighlightedPlayer()) Clan_Invite(c, id);
  return 0;
}

int IsPlayerAFriend(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  const uint64_t id = HighlightedPlayer();
  return LUI_ReturnBool(L, id != 0 && FriendsList_Find(c, id) >= 0);
}

int IsPlayerMe(lua_State* L) {
  const int c = ControllerArgs(L, 1);
  const uint64_t id = HighlightedPlayer();
  uint64_t me = 0;
  return LUI_ReturnBool(L, id != 0 && zqUser_GetId(c, &me) && me == id);
}

int SendFriendRequest(lua_State* L) {
  ControllerArgs(L, 1);
  if (const uint64_t id = HighlightedPlayer()) QZSteam_ShowUserPage(id);
  return 0;
}

constexpr LUILibraryRow kLeaderboardsRows[] = {
    {"Open", Open},
    {"Refresh", Refresh},
    {"Clear", Clear},
    {"IsUpdating", IsUpdating},
    {"GetPlayerCount", GetPlayerCount},
    {"GetValue", GetValue},
    {"GetPlayerValue", GetPlayerValue},
    {"GetOffset", GetOffset},
    {"UpdateOffset", UpdateOffset},
    {"GetCurrentIndex", GetCurrentIndex},
    {"UpdateCurrentIndex", UpdateCurrentIndex},
    {"UpdateLeaderboard", UpdateLeaderboard},
    {"OnSelect", OnSelect},
    {"ShowGamercard", ShowGamercard},
    {"CanInviteToClan", CanInviteToClan},
    {"InviteToClan", InviteToClan},
    {"IsPlayerAFriend", IsPlayerAFriend},
    {"IsPlayerMe", IsPlayerMe},
    {"SendFriendRequest", SendFriendRequest},
    {nullptr, nullptr},
};

}  // namespace

namespace {

// The read's events go at once; all but the refresh reach the children of the open menus too.
void SendLeaderboardEvent(int localClient, const char* name) {
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(localClient, name, L)) return;
  LUI_SetFieldBool("immediate", true, L);
  if (strcmp(name, "leaderboard_refresh") != 0) LUI_SetFieldBool("dispatchChildren", true, L);
  LUI_EndEvent(L);
}

void OpenPopup(int localClient, const char* name) { UI_OpenLUIMenu(localClient, name, true, false, false); }

void LeavePopup(int localClient, const char* name) {
  if (lua_State* L = LUI_GetLuaState()) LUI_LeaveNamedMenu(localClient, name, true, L);
}

bool PopupOpen(int localClient, const char* name) { return LUI_IsMenuOpenAndVisible(localClient, name); }

}  // namespace

const LUILibraryRow* LUI_GetLeaderboardsRows() {
  LB_SetUiHooks({SendLeaderboardEvent, OpenPopup, LeavePopup, PopupOpen});
  return kLeaderboardsRows;
}
