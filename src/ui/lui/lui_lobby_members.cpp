// The Lobby rows of member lists and identity: how a position is resolved to a player, and the
// member's count, slot, controller, id, name, locality, party membership and visibility.

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_lobby_members.h"

namespace {

// Turns a row position in a member list into a player and answers the menus' questions about that
// player. Most rows read their arguments through LobbyMember_ReadArgs, which asks
// LobbyMember_ResolveList whether the position belongs to the lobby, the private party or the lone
// local player. LobbyMember_Find then fetches the member, and LobbyMember_FindShown does so after
// a visibility test. The lobby has precedence: the party is considered when the lobby counts no
// members. The code keeps no state of its own, but it also registers the settings that the lobby
// rows read.
constexpr const char* LOBBY_MATCHED_PLAYER = "MP_MATCHEDPLAYER";
constexpr const char* LOBBY_MAX_PLAYERS_DVAR = "party_maxplayers";
constexpr const char* LOBBY_MIN_PLAYERS_DVAR = "party_minplayers";

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

// Falls back to PARTY_MAX_MEMBERS while the setting is not registered; LUI_RegisterLobbyDvars
// registers it when nothing else has.
int MaxPlayers() {
  const Dvar* d = Dvar_FindByName(LOBBY_MAX_PLAYERS_DVAR);
  return d ? Dvar_GetInt(d) : PARTY_MAX_MEMBERS;
}

// Kind 1 counts the private party, kind 2 the lobby and LOBBY_TEAM_KIND one team. Another kind
// gives 0. The first two report at least 1, while a team may report 0.
int GetCurrentMemberCount(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  const int kind = LUI_ToIntArg(L, 1);
  int count = 0;
  if (kind == 1) {
    count = Party_CountPresentMembers(Private());
    if (count > MaxPlayers()) count = MaxPlayers();
    // The floor comes after the cap, so a player without a party is still counted as one member.
    if (count < 1) count = 1;
  } else if (kind == 2) {
    count = Party_CountPresentMembers(Lobby());
    const bool fallBack = Party_GetMatchStartTime(Lobby()) != 0 || Dvar_GetBoolByHash(LOBBY_DVAR_PRIVATE_MATCH);
    // An empty lobby borrows the party's count once a start time is set or the match is private.
    // With no lobby members, a private match and a party of 3 the result is 3; if the party is not
    // in use it is 1.
    if (count == 0 && fallBack && Party_IsInUse(Private())) count = Party_CountPresentMembers(Private());
    if (count < 1) count = 1;
  } else if (kind == LOBBY_TEAM_KIND) {
    // The team number is demanded here alone, so the other kinds can be called with a single
    // argument.
    LUI_CheckNumberArg(L, 2);
    count = Party_CountTeamMembers(Lobby(), LUI_ToIntArg(L, 2));
  }
  LUI_PushInt(L, count);
  return 1;
}

int IsActiveMemberSlot(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_PushBool(L, LobbyMember_ResolveList(LUI_ToIntArg(L, 1)) != LOBBY_LIST_NONE);
  return 1;
}

int GetLocalPlayerTeam(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  // Other kinds return no value at all, which is different from pushing nil or 0.
  if (LUI_ToIntArg(L, 1) != LOBBY_TEAM_KIND) return 0;
  LUI_PushInt(L, Party_GetLocalPlayerTeam(Lobby(), LUI_ToIntArg(L, 2)));
  return 1;
}

int GetMemberControllerIndex(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  // LobbyMember_ReadArgs is told to require two arguments and would quietly use team 0, so the
  // team is checked here first.
  if (LUI_ToIntArg(L, 1) == LOBBY_TEAM_KIND) LUI_CheckNumberArg(L, 3);
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 2);
  if (a.list == LOBBY_LIST_NONE) return 0;
  if (a.list == LOBBY_LIST_LOCAL) {
    // Reports the UI's current controller, even if the script passed another one as fourth
    // argument.
    LUI_PushInt(L, LobbyMember_CurrentController());
    return 1;
  }
  const PartyLobbyMember* m = LobbyMember_Find(a);
  // A position that resolved but has no member record gives 0, whereas an unresolved position
  // returned no value above.
  LUI_PushInt(L, m ? Live_GetControllerForXuid(m->playerId) : 0);
  return 1;
}

// The position is the first argument here and not the second, so LobbyMember_ReadArgs cannot be
// used and the narrowing to a signed byte is repeated.
int GetMemberXuid(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  const int position = static_cast<int8_t>(LUI_ToIntArg(L, 1) & 0xff);
  const LobbyMemberList list = LobbyMember_ResolveList(position);
  if (list == LOBBY_LIST_LOCAL) {
    // The default is the first active controller, not the UI's current one that
    // LobbyMember_ReadArgs would take.
    const int controller = lua_type(L, 2) == LUA_TNUMBER ? LUI_ToIntArg(L, 2) : CL_GetFirstActiveControllerIndex();
    LUI_PushString(L, Live_GetXuidString(controller));
    return 1;
  }
  // The local and empty cases have both returned by now, so LobbyMember_Party below gets a list
  // that has a party and does not return null.
  if (list == LOBBY_LIST_NONE) return 0;
  const PartyLobbyMember* m = Party_GetMemberAtPosition(LobbyMember_Party(list), position);
  if (!PartyMember_IsSlotUsed(m)) return 0;
  LUI_PushXuid(L, m->playerId);
  return 1;
}

// Picks the text by list: the profile name for the lone local player, the member's own name for
// party and lobby, and an empty string when the position resolved to nobody.
const char* MemberName(const LobbyMemberArgs& a) {
  switch (a.list) {
    case LOBBY_LIST_LOCAL:
      return Live_GetUserName(a.controller);
    case LOBBY_LIST_PARTY:
    case LOBBY_LIST_LOBBY: {
      const PartyLobbyMember* m = LobbyMember_FindShown(a);
      // A member who is missing, may not be shown or has an empty name appears under the localized
      // placeholder.
      if (!m || !m->name[0]) return Loc_TranslateOrCopy(LOBBY_MATCHED_PLAYER);
      // Name hiding applies to the lobby list alone; members of the private party list keep their
      // names.
      if (a.list == LOBBY_LIST_LOBBY && LobbyMember_IsHiddenStranger(m->playerId)) {
        return Loc_TranslateOrCopy(LOBBY_MATCHED_PLAYER);
      }
      return m->name;
    }
    default:
      return "";
  }
}

int GetMemberName(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 2);
  LUI_PushStringOrNil(L, MemberName(a));
  return 1;
}

int IsMemberALocalPlayer(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  bool local = a.list == LOBBY_LIST_LOCAL;
  // Party and lobby members are judged by player id, since their position says nothing about which
  // machine they play on.
  if (a.list == LOBBY_LIST_PARTY) local = Live_IsLocalXuid(UI_GetPrivatePartyMemberXuid(a.position));
  if (a.list == LOBBY_LIST_LOBBY) {
    const uint64_t id = a.teamRelative() ? UI_GetLobbyTeamMemberXuid(a.controller, a.team, a.position)
                                         : UI_GetLobbyMemberXuid(a.position);
    local = Live_IsLocalXuid(id);
  }
  LUI_PushBool(L, local);
  return 1;
}

// A row from the party list is in the party by definition, and the lone local player counts as not
// in one. Lobby rows are looked up by player id, because lobby and party positions are unrelated.
int IsMemberInPrivateParty(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  bool inParty = a.list == LOBBY_LIST_PARTY;
  if (a.list == LOBBY_LIST_LOBBY) {
    const PartyLobbyMember* m = LobbyMember_Find(a);
    inParty = m && Party_IsPlayerInParty(m->playerId);
  }
  LUI_PushBool(L, inParty);
  return 1;
}

int ShowMemberPrivatePartyHostIcon(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  bool show = false;
  if (a.list == LOBBY_LIST_LOCAL || a.list == LOBBY_LIST_PARTY) {
    // For the lone local player the position is 0, so a party without members fails the 0 < 0 test
    // and no icon is shown.
    show = a.position < Party_CountPresentMembers(Private()) && Party_IsMemberPartyHost(Private(), a.controller, a.position);
  } else if (a.list == LOBBY_LIST_LOBBY && Party_CountPresentMembers(Lobby()) > 0) {
    if (a.teamRelative()) {
      show = a.position < Party_CountTeamMembers(Lobby(), a.team) &&
             Party_ShowTeamMemberPrivatePartyHostIcon(Lobby(), a.team, a.position);
    } else {
      // No bound is tested here because LobbyMember_ResolveList has already kept the position
      // below the lobby's member count. The team branch needs its own, since a team can be smaller
      // than the lobby.
      show = Party_IsMemberPartyHost(Lobby(), a.controller, a.position);
    }
  }
  LUI_PushBool(L, show);
  return 1;
}

// The lone local player is shown without further tests. Party and lobby rows must be within the
// count and listed for the controller, while a team row needs just to be within its team's count.
int ShowMemberInfo(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  bool show = a.list == LOBBY_LIST_LOCAL;
  if (a.list == LOBBY_LIST_PARTY) {
    show = a.position < Party_CountPresentMembers(Private()) && Party_IsMemberListed(Private(), a.controller, a.position);
  } else if (a.list == LOBBY_LIST_LOBBY && a.teamRelative()) {
    show = a.position < Party_CountTeamMembers(Lobby(), a.team);
  } else if (a.list == LOBBY_LIST_LOBBY) {
    show = a.position < Party_CountPresentMembers(Lobby()) && Party_IsMemberListed(Lobby(), a.controller, a.position);
  }
  LUI_PushBool(L, show);
  return 1;
}

constexpr LUILibraryRow kMemberRows[] = {
    {"GetCurrentMemberCount", GetCurrentMemberCount},
    {"IsActiveMemberSlot", IsActiveMemberSlot},
    {"GetControllerForSplitScreenSlot", LUI_Stub_PushNil},
    {"GetLocalPlayerTeam", GetLocalPlayerTeam},
    {"GetMemberControllerIndex", GetMemberControllerIndex},
    {"GetMemberXuid", GetMemberXuid},
    {"GetMemberName", GetMemberName},
    {"IsMemberALocalPlayer", IsMemberALocalPlayer},
    {"IsMemberInPrivateParty", IsMemberInPrivateParty},
    {"ShowMemberPrivatePartyHostIcon", ShowMemberPrivatePartyHostIcon},
    {"ShowMemberInfo", ShowMemberInfo},
    {nullptr, nullptr},
};

}  // namespace

// Chooses the list a position refers to. With an empty lobby and a party of 3 in use, positions 0
// to 2 give the party and 3 gives none; without a party, 0 gives the local player and 1 gives
// none. With 5 lobby members, 4 gives the lobby and 5 gives none, whatever the party holds.
LobbyMemberList LobbyMember_ResolveList(int position) {
  const int lobbyCount = UI_CountLobbyMembers();
  if (lobbyCount == 0) {
    if (Party_IsInUse(Private()) && position >= 0 && position < UI_CountPartyMembers()) return LOBBY_LIST_PARTY;
    return position == 0 ? LOBBY_LIST_LOCAL : LOBBY_LIST_NONE;
  }
  return position >= 0 && position < lobbyCount ? LOBBY_LIST_LOBBY : LOBBY_LIST_NONE;
}

int LobbyMember_CurrentController() {
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  return controller;
}

// Type-checks the first `required` arguments and fills the rest with defaults: team 0 and the UI's
// current controller. An absent argument has type LUA_TNONE in Lua, so it takes its default
// without an error.
LobbyMemberArgs LobbyMember_ReadArgs(lua_State* L, int required) {
  for (int i = 1; i <= required; i++) LUI_CheckNumberArg(L, i);
  LobbyMemberArgs a = {};
  a.kind = LUI_ToIntArg(L, 1);
  a.position = static_cast<int8_t>(LUI_ToIntArg(L, 2) & 0xff);
  a.team = lua_type(L, 3) == LUA_TNUMBER ? LUI_ToIntArg(L, 3) : 0;
  a.controller = lua_type(L, 4) == LUA_TNUMBER ? LUI_ToIntArg(L, 4) : LobbyMember_CurrentController();
  // Must follow the position, which it resolves. The result is bounded by the whole list and not
  // by the team.
  a.list = LobbyMember_ResolveList(a.position);
  return a;
}

// Gives null for the local and empty lists, which have no party behind them.
PartyData* LobbyMember_Party(LobbyMemberList list) {
  if (list == LOBBY_LIST_PARTY) return Private();
  return list == LOBBY_LIST_LOBBY ? Lobby() : nullptr;
}

const PartyLobbyMember* LobbyMember_Find(const LobbyMemberArgs& a) {
  if (a.list == LOBBY_LIST_PARTY) return Party_GetMemberAtPosition(Private(), a.position);
  if (a.list != LOBBY_LIST_LOBBY) return nullptr;
  if (!a.teamRelative()) return Party_GetMemberAtPosition(Lobby(), a.position);
  // The position was resolved against the whole lobby. In a lobby of 8 with a team of 4, position
  // 5 resolves to the lobby but lies past the team, so it must stop here.
  if (a.position >= Party_CountTeamMembers(Lobby(), a.team)) return nullptr;
  return Party_GetTeamMember(Lobby(), a.controller, a.team, a.position);
}

// Adds the visibility test that LobbyMember_Find leaves out; null therefore means either no such
// member or one this controller may not see.
const PartyLobbyMember* LobbyMember_FindShown(const LobbyMemberArgs& a) {
  PartyData* party = LobbyMember_Party(a.list);
  if (!party) return nullptr;
  if (a.list == LOBBY_LIST_LOBBY && a.teamRelative()) {
    if (!Party_CanShowTeamMember(party, a.controller, a.team, a.position)) return nullptr;
  } else if (!Party_IsMemberListed(party, a.controller, a.position)) {
    return nullptr;
  }
  return LobbyMember_Find(a);
}

// Hides a name when the setting is 1 and the player is neither local nor in the private party, so
// friends in one's own party stay readable in the lobby.
bool LobbyMember_IsHiddenStranger(uint64_t playerId) {
  return Dvar_GetIntByHash(LOBBY_DVAR_HIDE_STRANGERS) == 1 && !Live_IsLocalXuid(playerId) &&
         !Party_IsPlayerInParty(playerId);
}

void LUI_RegisterLobbyDvars() {
  // The null entry ends the list. The array is static, so it outlives this call.
  static const char* const kConnectTypes[] = {"off", "enabled", "enabled_fill_open", nullptr};
  Dvar_RegisterInt(LOBBY_DVAR_HIDE_STRANGERS, "lobby_hideStrangerNames", 0, 0, 1, 0);
  Dvar_RegisterInt(LOBBY_DVAR_COUNTDOWN_SHOWN, "lobby_countdownShownSeconds", 8, 0, 60, 0);
  Dvar_RegisterInt(LOBBY_DVAR_ENTRY_WINDOW, "lobby_entryWindowSeconds", 10, 0, 3600, 0);
  Dvar_RegisterInt(LOBBY_DVAR_ENTRY_LIMIT, "lobby_entryLimit", 3, 0, 11, 0);
  Dvar_RegisterEnum(LOBBY_DVAR_BOTS_CONNECT, "lobby_botsConnectType", kConnectTypes, 0, 0);
  // The party's own settings; the party layer is not built, so the menus register them.
  if (!Dvar_FindByName(LOBBY_MAX_PLAYERS_DVAR)) {
    // Registered just when the name is not found, so a value set up elsewhere is kept. The range
    // starts at 1, which keeps the cap in GetCurrentMemberCount positive.
    Dvar_RegisterInt(Dvar_HashName(LOBBY_MAX_PLAYERS_DVAR), LOBBY_MAX_PLAYERS_DVAR, PARTY_MAX_MEMBERS, 1,
                     PARTY_MAX_MEMBERS, 0);
  }
  if (!Dvar_FindByName(LOBBY_MIN_PLAYERS_DVAR)) {
    Dvar_RegisterInt(Dvar_HashName(LOBBY_MIN_PLAYERS_DVAR), LOBBY_MIN_PLAYERS_DVAR, 2, 1, PARTY_MAX_MEMBERS, 0);
  }
}

const LUILibraryRow* LUI_GetLobbyMemberRows() { return kMemberRows; }
