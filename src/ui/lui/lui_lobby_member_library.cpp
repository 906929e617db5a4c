// The LobbyMember library: the member a script picked in a lobby or party list, and the
// actions on it (mute, kick, host, report, clan invitations, competitive spectating).

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "online/community/clan_member.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_user.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_lobby_members.h"

namespace {

// Lets a script pick the player behind a lobby or party row and then act on that pick.
// SelectMember resolves the row to a player id and writes it to the record returned by
// UI_GetSelectedMember. The clan rows and the common groups row later read the id from that
// record, so a script must select before it calls them. The mute, kick and host rows pass on just
// the local client found here.
int CurrentClient() {
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  return client;
}

// The type test is strict: the string "3" has type LUA_TSTRING in Lua, so it gives 0 instead of
// being converted.
int NumberOrZero(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER ? LUI_ToIntArg(L, index) : 0; }

int SelectMember(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  for (int i = 1; i <= 4; i++) LUI_CheckNumberArg(L, i);
  const int controller = NumberOrZero(L, 1);
  const int kind = NumberOrZero(L, 2);
  // Keeps the low byte as a signed number: 255 becomes -1, which LobbyMember_ResolveList refuses,
  // and 256 becomes 0.
  const int position = static_cast<int8_t>(NumberOrZero(L, 3) & 0xff);
  const int team = NumberOrZero(L, 4);
  const int client = CL_GetLocalClientForController(controller);
  const LobbyMemberList list = LobbyMember_ResolveList(position);
  // A position with no member behind it leaves the earlier selection in place and publishes
  // nothing.
  if (list == LOBBY_LIST_NONE) return 0;
  uint64_t id = 0;
  PartyData* party = nullptr;
  if (list == LOBBY_LIST_LOBBY) {
    party = Party_GetInstance(PARTY_LOBBY_INSTANCE);
    // With the team kind, the same position is read as an index within the team instead of the
    // whole lobby.
    id = kind == LOBBY_TEAM_KIND ? UI_GetLobbyTeamMemberXuid(controller, team, position) : UI_GetLobbyMemberXuid(position);
  } else {
    party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
    // This branch also serves LOBBY_LIST_LOCAL. A position outside the party falls back to the id
    // of the controller's own player, so a player without a party can still be selected.
    const bool inParty = position >= 0 && position < UI_CountPartyMembers();
    id = inParty ? UI_GetPrivatePartyMemberXuid(position) : Live_GetXuid(controller);
  }
  *UI_GetSelectedMember() = {id, id};
  Party_PublishSelection(client, position, party, id);
  return 0;
}

// Turns a function that takes a local client into a Lua row at compile time. Script arguments are
// ignored and nothing is returned to the script.
template <void (*action)(int)>
int CurrentClientAction(lua_State*) {
  action(CurrentClient());
  return 0;
}

int IsAway(lua_State* L) {
  LUI_PushBool(L, UI_IsSelectedMemberAway(CurrentClient()));
  return 1;
}

int ShowCommonGroups(lua_State*) {
  UI_ShowCommonGroups(CurrentClient(), UI_GetSelectedMember()->first);
  return 0;
}

// Unlike the clan rows, this passes no selected id: it hands on the local client of the first
// argument and the second number as given.
int Report(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  UI_ReportPlayer(CL_GetLocalClientForController(LUI_ToIntArg(L, 1)), LUI_ToIntArg(L, 2));
  return 0;
}

int ControllerArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

int CanInviteToClan(lua_State* L) {
  const int controller = ControllerArg(L);
  LUI_PushBool(L, Clan_CanInvite(controller, UI_GetSelectedMember()->first));
  return 1;
}

int InviteToClan(lua_State* L) {
  Clan_Invite(ControllerArg(L), UI_GetSelectedMember()->first);
  return 0;
}

int FetchClan(lua_State* L) {
  Clan_FetchMemberClan(ControllerArg(L), UI_GetSelectedMember()->first);
  return 0;
}

int SetLocalMemberTRZSpectator(lua_State* L) {
  LUI_CheckBoolArg(L, 1);
  const bool on = LUI_ToBoolArg(L, 1);
  int controller = -1;
  // An explicit nil as second argument still counts in lua_gettop, so it goes to the number check
  // and not to the lookup by selected id.
  if (lua_gettop(L) >= 2) {
    LUI_CheckNumberArg(L, 2);
    controller = LUI_ToIntArg(L, 2);
  } else {
    controller = Live_GetControllerForXuid(UI_GetSelectedMember()->first);
  }
  // A negative controller, whether passed in or looked up, ends the call without touching the
  // lobby.
  if (controller < 0) return 0;
  Party_SetLocalTrzSpectator(Party_GetInstance(PARTY_LOBBY_INSTANCE), controller, on);
  return 0;
}

constexpr LUILibraryRow kMemberLibraryRows[] = {
    {"SelectMember", SelectMember},
    {"SelectedMember_IsFriend", LUI_Stub_PushFalse},
    {"SelectedMember_IsGuest", LUI_Stub_PushFalse},
    {"SelectedMember_IsAway", IsAway},
    {"SelectedMember_ShowGamerCard", LUI_Stub_NoResults},
    {"SelectedMember_ShowCommonGroups", ShowCommonGroups},
    {"SelectedMember_ToggleMute", CurrentClientAction<UI_TogglePlayerMute>},
    {"SelectedMember_TryKick", CurrentClientAction<UI_AskKickPlayer>},
    {"SelectedMember_Kick", CurrentClientAction<UI_KickPlayer>},
    {"SelectedMember_TryMigrateHost", CurrentClientAction<UI_AskMakeHost>},
    {"SelectedMember_MigrateHost", CurrentClientAction<UI_MakeHost>},
    {"SelectedMember_Report", Report},
    {"SelectedMember_AddFriend", LUI_Stub_NoResults},
    {"SelectedMember_CanInviteToClan", CanInviteToClan},
    {"SelectedMember_InviteToClan", InviteToClan},
    {"SelectedMember_FetchClan", FetchClan},
    {"SelectedMember_SetLocalMemberTRZSpectator", SetLocalMemberTRZSpectator},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyMemberLibraryRows() { return kMemberLibraryRows; }
