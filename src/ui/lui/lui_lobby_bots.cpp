// The Lobby rows of bot settings: whether bots may be used, how they connect, their difficulty
// and how many per team; the per-member bot rows have no bots to act on.

extern "C" {
#include <lua.h>
}

#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_vm.h"

namespace {

// Script calls land in small row functions that check their arguments on the Lua stack, call the
// match settings or the lobby party, and push the answer. The settings writers ask MayChange
// before touching anything and drop a refused or out-of-range value without an error. Per-team
// access goes through two helpers that share one team numbering, where 2 stands for both teams. No
// state is kept here.
constexpr int LOBBY_BOT_CONNECT_TYPES = 3;
constexpr int LOBBY_BOT_DIFFICULTIES = 5;
// One past the real teams 0 and 1, so it serves both as the "both" value of the setters and as the
// bound the getters test against.
constexpr int LOBBY_BOTH_TEAMS = 2;

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }

// In an online game only the lobby's host changes the settings, and never while bots are not
// allowed.
bool MayChange() {
  // Offline the first half is false, so only the bots-allowed test decides. Online both lobby
  // flags must be set: being in a lobby without hosting it is refused.
  if (Live_IsOnlineGame() && !(Party_LobbyInPartyFlag() && Party_LobbyHostingFlag())) return false;
  return BG_AreBotsAllowed();
}

int NoArgs(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return 0;
}

int BotsAreAllowed(lua_State* L) {
  NoArgs(L);
  LUI_PushBool(L, BG_AreBotsAllowed());
  return 1;
}

int GetBotsConnectType(lua_State* L) {
  NoArgs(L);
  LUI_PushInt(L, BG_GetBotsConnectType());
  return 1;
}

int SetBotsConnectType(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  const int type = LUI_ToIntArg(L, 1);
  // Types 0 to 2 pass; 3 is already out of range.
  if (!MayChange() || type < 0 || type >= LOBBY_BOT_CONNECT_TYPES) return 0;
  BG_SetBotsConnectType(type);
  // The dvar is written together with the match setting so that both hold the same type.
  Dvar_SetIntByHash(LOBBY_DVAR_BOTS_CONNECT, nullptr, type);
  return 0;
}

int GetBotsConnectTypeCount(lua_State* L) {
  NoArgs(L);
  LUI_PushInt(L, LOBBY_BOT_CONNECT_TYPES);
  return 1;
}

template <int (*get)(int)>
int GetPerTeam(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int team = LUI_ToIntArg(L, 1);
  // Team 2 reads team 0, which fits the setter: setting team 2 gives both teams the same value, so
  // either one answers for the pair.
  LUI_PushInt(L, get(team >= LOBBY_BOTH_TEAMS ? 0 : team));
  return 1;
}

// Team 2 sets both teams; other teams outside 0..1 are ignored.
void SetPerTeam(int team, int value, void (*set)(int, int)) {
  if (team < 0 || team > LOBBY_BOTH_TEAMS) return;
  if (team == LOBBY_BOTH_TEAMS) {
    set(0, value);
    set(1, value);
  } else {
    set(team, value);
  }
}

int SetBotsDifficulty(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  const int difficulty = LUI_ToIntArg(L, 2);
  if (!MayChange() || difficulty < 0 || difficulty >= LOBBY_BOT_DIFFICULTIES) return 0;
  SetPerTeam(LUI_ToIntArg(L, 1), difficulty, BG_SetBotsDifficulty);
  return 0;
}

int GetBotsDifficultyCount(lua_State* L) {
  NoArgs(L);
  LUI_PushInt(L, LOBBY_BOT_DIFFICULTIES);
  return 1;
}

int SetBotsTeamLimit(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  // For example, 300 (0x12C) is stored as 44 (0x2C), and -5 as 0.
  const int limit = LUI_ToIntArg(L, 2);
  if (!MayChange()) return 0;
  // A negative limit is none; a larger one keeps its low byte.
  SetPerTeam(LUI_ToIntArg(L, 1), limit < 0 ? 0 : limit & 0xff, BG_SetBotsTeamLimit);
  return 0;
}

int AddBot(lua_State* L) {
  for (int i = 1; i <= 3; i++) LUI_CheckNumberArg(L, i);
  // Outside a lobby the call does nothing, but its three numbers have been checked by then.
  if (Party_LobbyInPartyFlag()) Party_AddBot(Lobby(), LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3));
  return 0;
}

int RemoveMemberBot(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  if (!Party_LobbyInPartyFlag()) return 0;
  // With kind 3 the position counts within a.team, so it needs the team removal; position 2 there
  // is a different member from position 2 of the whole lobby.
  if (a.teamRelative()) {
    Party_RemoveTeamBot(Lobby(), a.team, a.position);
  } else {
    Party_RemoveBot(Lobby(), a.position);
  }
  return 0;
}

int IsMemberABot(lua_State* L) {
  // The arguments are read only for their checks; the answer is the same for every member.
  LobbyMember_ReadArgs(L, 3);
  LUI_PushBool(L, false);
  return 1;
}

// Serves both the difficulty and the personality getter, so a change here alters two rows.
int MemberBotValue(lua_State* L) {
  LobbyMember_ReadArgs(L, 3);
  LUI_PushInt(L, 1);
  return 1;
}

int SetMemberBotValue(lua_State* L) {
  for (int i = 1; i <= 3; i++) LUI_CheckNumberArg(L, i);
  return 0;
}

constexpr LUILibraryRow kBotRows[] = {
    {"BotsAreAllowed", BotsAreAllowed},
    {"GetBotsConnectType", GetBotsConnectType},
    {"SetBotsConnectType", SetBotsConnectType},
    {"GetBotsConnectTypeCount", GetBotsConnectTypeCount},
    {"GetBotsDifficulty", GetPerTeam<BG_GetBotsDifficulty>},
    {"SetBotsDifficulty", SetBotsDifficulty},
    {"GetBotsDifficultyCount", GetBotsDifficultyCount},
    {"GetBotsTeamLimit", GetPerTeam<BG_GetBotsTeamLimit>},
    {"SetBotsTeamLimit", SetBotsTeamLimit},
    {"AddBot", AddBot},
    {"RemoveMemberBot", RemoveMemberBot},
    {"IsMemberABot", IsMemberABot},
    {"GetMemberBotDifficulty", MemberBotValue},
    {"SetMemberBotDifficulty", SetMemberBotValue},
    {"GetMemberBotPersonality", MemberBotValue},
    {"SetMemberBotPersonality", SetMemberBotValue},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyBotRows() { return kBotRows; }
