// The Lobby rows of member cards: rank and prestige, emblem, clan tag, the statistics line and
// the kill/death history of the last five games.

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "client/cl_gamer_profile.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_card.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_vm.h"

namespace {

// Each row reads the member arguments and then takes one of two sources: the local player's values
// come from storage or the gamer profile by controller, other members' from their party record.
// Statistics and kill/death history go to the party code instead, addressed by position or by team
// and position. Most of the differences between rows lie in whether the member must be visible to
// the looking user, and in whether a missing member yields a default or no result at all.
constexpr int LOBBY_CLAN_TAG_CHARS = 15;

PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }
PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }

// One body serves several rows: the template takes the getter for the local player and the record
// field that holds the same quantity for others. A missing or hidden member gives 0, so the script
// gets a number either way.
template <int (*local)(int), uint32_t PartyLobbyMember::*field>
int CardNumberRow(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  int value = 0;
  if (a.list == LOBBY_LIST_LOCAL) {
    value = local(a.controller);
  } else if (const PartyLobbyMember* m = LobbyMember_FindShown(a)) {
    value = static_cast<int>(m->*field);
  }
  LUI_PushInt(L, value);
  return 1;
}

int MasterPrestigeIcon(int controller) { return LiveStorage_HasMasterPrestigeIcon(controller) ? 1 : 0; }

int GetMemberCustomRankIcons(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  int value = 0;
  if (a.list == LOBBY_LIST_LOCAL) {
    value = MasterPrestigeIcon(a.controller);
  } else if (const PartyLobbyMember* m = LobbyMember_FindShown(a)) {
    value = m->customRankIcon;
  }
  LUI_PushInt(L, value);
  return 1;
}

// The emblem rows ask no visibility; a missing member gives no result.
template <uint32_t (*local)(int), uint32_t PartyLobbyMember::*field>
int EmblemRow(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  if (a.list == LOBBY_LIST_LOCAL) {
    // Emblem values are 32-bit unsigned, so they are pushed as unsigned; as an int, values from
    // 0x80000000 up would turn negative.
    LUI_PushUnsigned(L, local(a.controller));
    return 1;
  }
  const PartyLobbyMember* m = LobbyMember_Find(a);
  // No result reads as nil in the script, which keeps an absent member apart from an emblem value
  // of 0.
  if (!m) return 0;
  LUI_PushUnsigned(L, m->*field);
  return 1;
}

int GetPlayerPrestigeLevel(lua_State* L) {
  // The argument is a controller, not a list kind and position, so this row answers for local
  // players alone.
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  LUI_PushInt(L, LiveStorage_GetPrestige(LUI_ToIntArg(L, 1)));
  return 1;
}

int IsInClan(lua_State* L) {
  // Two arguments are enough; the team then falls back to 0 and the controller to the current one.
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 2);
  bool inClan = false;
  if (a.list == LOBBY_LIST_LOCAL) {
    inClan = GamerProfile_GetCobaltClanLevel(a.controller) > 0;
  } else if (const PartyLobbyMember* m = LobbyMember_Find(a)) {
    inClan = m->clanLevel > 0;
  }
  LUI_PushBool(L, inClan);
  return 1;
}

// The bracketed tag into out (at most 15 characters); false when the member shows none.
bool ClanTag(const LobbyMemberArgs& a, char (&out)[LOBBY_CLAN_TAG_CHARS + 1]) {
  int type = 0;
  const char* text = nullptr;
  if (a.list == LOBBY_LIST_LOCAL) {
    type = GamerProfile_UseCobaltClanTag(a.controller);
    text = GamerProfile_GetCobaltClanTagText(a.controller);
  } else if (const PartyLobbyMember* m = LobbyMember_FindShown(a)) {
    // Asked for the lobby list alone: members of the party list are in the private party, and
    // those are by definition not strangers.
    if (a.list == LOBBY_LIST_LOBBY && LobbyMember_IsHiddenStranger(m->playerId)) return false;
    type = m->clanTagType;
    text = m->clanTag;
  }
  if (!text || !text[0] || type == 0) return false;
  // Types 2 and 3 wrap the tag in colour codes, and ^7 sets the colour back for the text that
  // follows. Type 2 with the tag ABC gives [^3ABC^7]; other non-zero types give [ABC].
  const char* format = type == 2 ? "[^3%s^7]" : type == 3 ? "[^1%s^7]" : "[%s]";
  // The buffer holds 15 characters and the terminator. The coloured forms spend six on brackets
  // and codes, which leaves nine for the tag; snprintf cuts whatever goes beyond.
  snprintf(out, sizeof(out), format, text);
  return true;
}

int GetMemberClanTag(lua_State* L) {
  char tag[LOBBY_CLAN_TAG_CHARS + 1];
  // The buffer is filled only when ClanTag returns true, so the test must come before the push.
  if (!ClanTag(LobbyMember_ReadArgs(L, 3), tag)) return 0;
  LUI_PushString(L, tag);
  return 1;
}

int HasMemberClanTag(lua_State* L) {
  char tag[LOBBY_CLAN_TAG_CHARS + 1];
  // Runs the same decision as GetMemberClanTag, so a true here means that row has a tag to give
  // for the same arguments.
  LUI_PushBool(L, ClanTag(LobbyMember_ReadArgs(L, 3), tag));
  return 1;
}

int GetMemberStat(lua_State* L) {
  LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  LUI_CheckNumberArg(L, 4);
  const int stat = LUI_ToIntArg(L, 4);
  // The fourth argument is the statistic here, although ReadArgs takes that place for the
  // controller. The controller must therefore be replaced from argument five, or the statistic's
  // number would be used as one.
  a.controller = lua_type(L, 5) == LUA_TNUMBER ? LUI_ToIntArg(L, 5) : LobbyMember_CurrentController();
  const char* text = "";
  if (a.list == LOBBY_LIST_LOCAL || a.list == LOBBY_LIST_PARTY) {
    // Both the local and the party list read the private party; a position at or past its present
    // members leaves the starting text.
    if (a.position < Party_CountPresentMembers(Private())) {
      text = stat == 0 ? Party_GetEmptyStatText(0, 0) : Party_GetMemberStatText(Private(), a.controller, a.position, stat);
    }
  } else if (a.list == LOBBY_LIST_LOBBY && !a.teamRelative()) {
    text = Party_GetMemberStatText(Lobby(), a.controller, a.position, stat);
  } else if (a.list == LOBBY_LIST_LOBBY && a.position < Party_CountTeamMembers(Lobby(), a.team)) {
    text = Party_GetTeamMemberStatText(Lobby(), a.controller, a.team, a.position, stat);
  }
  LUI_PushString(L, text);
  return 1;
}

// Three modes: values with divisors give ratios, values alone are copied, and without values each
// entry is the missing number. The table always has PARTY_KD_GAMES entries.
void PushFive(lua_State* L, const uint8_t* values, const uint8_t* divisors, float missing) {
  lua_createtable(L, PARTY_KD_GAMES, 0);
  for (int i = 0; i < PARTY_KD_GAMES; i++) {
    float v = missing;
    if (values && divisors) {
      // A zero divisor counts as 1, so 7 kills without a death give 7.0 rather than a division by
      // zero.
      v = static_cast<float>(values[i]) / static_cast<float>(divisors[i] ? divisors[i] : 1);
    } else if (values) {
      v = values[i];
    }
    lua_pushnumber(L, v);
    // lua_rawseti pops the number, which leaves the table on top for the next round; Lua arrays
    // start at 1, hence i + 1.
    lua_rawseti(L, -2, i + 1);
  }
}

int GetMemberKDHistory(lua_State* L) {
  const int argc = lua_gettop(L);
  if (argc < 3 || argc > 4) LUI_RaiseEmptyError(L);
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  const uint8_t* kills = nullptr;
  const uint8_t* deaths = nullptr;
  if ((a.list == LOBBY_LIST_LOCAL || a.list == LOBBY_LIST_PARTY) && a.position < Party_CountPresentMembers(Private())) {
    kills = Party_GetMemberHistoryA(Private(), a.controller, a.position);
    deaths = Party_GetMemberHistoryB(Private(), a.controller, a.position);
  } else if (a.list == LOBBY_LIST_LOBBY && !a.teamRelative()) {
    kills = Party_GetMemberHistoryA(Lobby(), a.controller, a.position);
    deaths = Party_GetMemberHistoryB(Lobby(), a.controller, a.position);
  } else if (a.list == LOBBY_LIST_LOBBY && a.position < Party_CountTeamMembers(Lobby(), a.team)) {
    kills = Party_GetTeamMemberKills(Lobby(), a.controller, a.team, a.position);
    deaths = Party_GetTeamMemberDeaths(Lobby(), a.controller, a.team, a.position);
  }
  if (!kills && !deaths) return 0;
  // A ratio needs both histories. With only one of them the ratio table is filled with 1.0 and the
  // missing history with zeros, so the script still gets three full tables.
  const bool both = kills && deaths;
  PushFive(L, both ? kills : nullptr, both ? deaths : nullptr, 1.0f);
  PushFive(L, kills, nullptr, 0.0f);
  PushFive(L, deaths, nullptr, 0.0f);
  // The results are in push order: ratios, kills, deaths.
  return 3;
}

// In the template rows the getter and the field must name the same quantity, or the local player
// and the others would show different things under one name.
constexpr LUILibraryRow kCardRows[] = {
    {"GetMemberRank", CardNumberRow<LiveStorage_GetRank, &PartyLobbyMember::rank>},
    {"GetMemberAlienRank", CardNumberRow<LiveStorage_GetAlienRank, &PartyLobbyMember::alienRank>},
    {"GetMemberPrestigeLevel", CardNumberRow<LiveStorage_GetPrestige, &PartyLobbyMember::prestige>},
    {"GetMemberCustomRankIcons", GetMemberCustomRankIcons},
    {"GetMemberAlienPrestigeLevel", CardNumberRow<LiveStorage_GetAlienPrestige, &PartyLobbyMember::alienPrestige>},
    {"GetMemberPatch", EmblemRow<LiveStorage_GetPatch, &PartyLobbyMember::patch>},
    {"GetMemberBackground", EmblemRow<LiveStorage_GetBackground, &PartyLobbyMember::background>},
    {"GetMemberPatchbacking", LUI_Stub_PushZero},
    {"GetPlayerPrestigeLevel", GetPlayerPrestigeLevel},
    {"IsInClan", IsInClan},
    {"GetMemberClanTag", GetMemberClanTag},
    {"HasMemberClanTag", HasMemberClanTag},
    {"GetMemberStat", GetMemberStat},
    {"GetMemberKDHistory", GetMemberKDHistory},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyCardRows() { return kCardRows; }
