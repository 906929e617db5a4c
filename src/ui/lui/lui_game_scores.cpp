// The Game rows of the scoreboard: the players with their rank badges, one table per score row,
// the local player's numbers, team scores, wins and head counts, names and teams.

#include <cstring>

extern "C" {
#include <lua.h>
}

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scores.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "client/cl_names.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int LUI_CONNECTION_ACTIVE = 10;
// Character numbers below 18 are players with an entry in netInfo; the numbers from 18 up to
// CG_CHARACTER_COUNT are agents, whose names come another way.
constexpr int LUI_PLAYER_SLOTS = 18;
constexpr int LUI_NAME_SIZE = 43;  // 42 characters
constexpr int LUI_NO_RELATED_CLIENT = 2047;
constexpr int LUI_TEAM_COUNT = 4;
// An inclusive range: a row counts as dead with status 1 or 2.
constexpr uint32_t LUI_STATUS_DEAD_FIRST = 1, LUI_STATUS_DEAD_LAST = 2;
constexpr int LUI_UI_MATERIAL = 7;

// A client's name from the player list; an agent's from the snapshot, "?" when unknown.
void PushCharacterName(lua_State* L, int localClient, int character) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // This bound also protects the netInfo array. Without client globals a player's name is pushed
  // as an empty text, not as "?".
  if (character < LUI_PLAYER_SLOTS) {
    LUI_PushString(L, cg ? cg->netInfo[character].name : "");
    return;
  }
  char name[LUI_NAME_SIZE];
  const ClientEntity* entity = CG_GetClientEntity(localClient, character);
  // The entity has to be in use, bit 0 of its flags, before its name is asked for; name is read
  // only when the call reports success.
  if (entity && (entity->flags & 1u) &&
      CL_GetClientName(localClient, character, LUI_NO_RELATED_CLIENT, name, sizeof(name))) {
    LUI_PushString(L, name);
    return;
  }
  LUI_PushString(L, "?");
}

// A null material leaves the field out, so the script reads nil for it. The cast is needed because
// light userdata carries a non-const pointer.
void SetMaterialField(lua_State* L, const char* field, const Material* material) {
  if (material) LUI_SetFieldLightUserdata(field, const_cast<Material*>(material), L);
}

const Material* VoiceIcon(int clientNum) {
  const char* name = LUI_GetVoiceIconName(clientNum);
  return name ? R_RegisterMaterial(name, LUI_UI_MATERIAL) : nullptr;
}

// Builds the table of one scoreboard row and returns the number of Lua results, so callers can
// return it directly. A null row gives no results.
int PushScoreRow(lua_State* L, int localClient, const ScoreRow* row) {
  if (!row) return 0;
  // The 20 is only a size hint: at most 19 fields are set, 14 numbers and 5 others.
  lua_createtable(L, 0, 20);
  const struct {
    const char* name;
    uint32_t value;
  } numbers[] = {
      {"status", row->status},     {"score", row->score},
      {"kills", row->kills},       {"assists", row->assists},
      {"deaths", row->deaths},     {"extrascore0", row->extraScore0},
      {"extrascore1", row->extraScore1}, {"rank", row->rank},
      {"division", row->division}, {"prestige", row->prestige},
      {"ping", row->ping},         {"client", row->clientNum},
      {"killstreakCount", row->killstreakCount}, {"objective", row->objective},
  };
  // The fields are unsigned in the row but signed for scripts, so a stored 0xffffffff reaches them
  // as -1.
  for (const auto& n : numbers) LUI_SetFieldInt(n.name, static_cast<int>(n.value), L);
  SetMaterialField(L, "partyIcon", row->partyIcon);
  SetMaterialField(L, "rankIcon", row->rankIcon);
  LUI_SetFieldBool("isDead", row->status >= LUI_STATUS_DEAD_FIRST && row->status <= LUI_STATUS_DEAD_LAST, L);
  SetMaterialField(L, "voiceIcon", VoiceIcon(row->clientNum));
  // Leaves the name on top of the stack with the table below it; lua_setfield then stores it in
  // the table at -2 and pops it.
  PushCharacterName(L, localClient, row->clientNum);
  lua_setfield(L, -2, "name");
  return 1;
}

// In a game the team of the local player's client record; before one the lobby member's.
int LocalPlayerTeam(int localClient) {
  if (CL_GetConnectionState(localClient) == LUI_CONNECTION_ACTIVE) {
    const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
    const CgClientInfo* ci = cg ? CG_GetClientInfo(localClient, cg->localPredictedState.clientNum) : nullptr;
    // A record that is missing or not valid counts as team 0, no team.
    return ci && ci->valid ? static_cast<int>(ci->team) : 0;
  }
  const PartyData* lobby = Party_GetLobbyParty();
  // Outside a game the answer needs an active lobby and a signed-in user, because the member is
  // found by the user's id; without them the team is 0.
  if (!lobby || !Party_LobbyIsActive()) return 0;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  if (!Live_IsUserSignedIn(controller)) return 0;
  return Party_GetMemberTeam(lobby, CL_GetControllerXuid(controller));
}

int OneNumberArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

// The optional character argument: none or one number below 42.
bool CharacterArg(lua_State* L, int* character) {
  const int argc = lua_gettop(L);
  // The function returns false without touching *character when no argument was given, so each
  // caller supplies its own default.
  if (argc > 1) LUI_RaiseEmptyError(L);
  if (argc == 0) return false;
  LUI_CheckNumberArg(L, 1);
  *character = LUI_ToIntArg(L, 1) & 0xff;
  // The mask above keeps one byte, so -1 becomes 255 and is rejected here. What passes is 0 to 41.
  if (*character >= CG_CHARACTER_COUNT) LUI_RaiseEmptyError(L);
  return true;
}

// Returns an array with one table per valid client. Without client globals the loop does not run
// and the script gets an empty table.
int GetAllPlayers(lua_State* L) {
  const int localClient = LUI_GetRowClient();
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  lua_createtable(L, LUI_PLAYER_SLOTS, 0);
  int index = 1;
  for (int c = 0; cg && c < LUI_PLAYER_SLOTS; c++) {
    const CgClientInfo* ci = CG_GetClientInfo(localClient, c);
    // Skipped clients do not use up an index: with only clients 0 and 3 valid the entries are 1
    // and 2, so the array has no holes. The real number is kept in clientNum.
    if (!ci || !ci->valid) continue;
    const ClientNetInfo& net = cg->netInfo[c];
    // Every listed player shows a rank badge.
    if (!net.rankIcon) LUI_RaiseEmptyError(L);
    // Pushes the key and a new table; the fields go into that table, and LUI_SetTable at the end
    // of the loop stores it in the outer one. The two calls must stay paired to keep the stack
    // level.
    LUI_PushIndexAndNewTable(index++, 0, 7, L);
    LUI_SetFieldInt("rank", net.rank, L);
    LUI_SetFieldInt("prestige", net.prestige, L);
    // Only the low 16 bits of the first word are passed: 0x00050012 gives 18.
    LUI_SetFieldInt("rankIcons", static_cast<int>(net.rankIconWords[0] & 0xffff), L);
    LUI_SetFieldInt("clientNum", c, L);
    LUI_SetFieldLightUserdata("rankMat", const_cast<Material*>(net.rankIcon), L);
    LUI_SetFieldInt("team", static_cast<int>(ci->team), L);
    PushCharacterName(L, localClient, c);
    lua_setfield(L, -2, "name");
    LUI_SetTable(L);
  }
  return 1;
}

int GetPlayerScoreInfo(lua_State* L) {
  const int clientNum = OneNumberArg(L);
  const int localClient = LUI_GetRowClient();
  return PushScoreRow(L, localClient, CG_GetScoreRowForClient(localClient, clientNum));
}

int GetPlayerScoreInfoAtRank(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  const int team = LUI_ToIntArg(L, 1);
  // Team numbers outside 0 to 3 are an error in the script, unlike a rank without a row, which
  // just returns nothing.
  if (team < 0 || team >= LUI_TEAM_COUNT) LUI_RaiseEmptyError(L);
  const int localClient = LUI_GetRowClient();
  // A spectator has no team of his own to rank, so asking for the own team returns no results.
  if (team == static_cast<int>(CG_TEAM_OWN) && LocalPlayerTeam(localClient) == static_cast<int>(CG_TEAM_SPECTATOR)) {
    return 0;
  }
  return PushScoreRow(L, localClient, CG_GetScoreRowAtTeamRank(localClient, static_cast<uint32_t>(team), LUI_ToIntArg(L, 2)));
}

// One body for the score, kills, deaths and assists rows. Without a row for the local player it
// returns no results, which lets a script tell a missing score from a score of 0.
template <uint32_t ScoreRow::*field>
int LocalScoreRow(lua_State* L) {
  const ScoreRow* row = CG_GetLocalPlayerScore(LUI_GetRowClient());
  if (!row) return 0;
  LUI_PushInt(L, static_cast<int32_t>(row->*field));
  return 1;
}

int GetPlayerScoreRanking(lua_State* L) {
  const int localClient = LUI_GetRowClient();
  const int position = CG_GetLocalPlayerRankInTeam(localClient, static_cast<uint32_t>(LocalPlayerTeam(localClient)));
  // Position 0 means the player is not ranked, and the script gets no result instead of a zero.
  if (position == 0) return 0;
  LUI_PushInt(L, position);
  return 1;
}

int GetNumTeams(lua_State* L) {
  LUI_PushInt(L, 2);
  return 1;
}

int GetTeamScore(lua_State* L) {
  const int team = OneNumberArg(L);
  if (team < 0 || team >= LUI_TEAM_COUNT) LUI_RaiseEmptyError(L);
  // Teams 0 and 3 are valid numbers without a score, so they return nothing, while the numbers
  // outside the range raise an error above.
  if (team != 1 && team != 2) return 0;
  LUI_PushInt(L, CG_GetTeamScore(LUI_GetRowClient(), team));
  return 1;
}

int GetTeamWins(lua_State* L) {
  const int team = OneNumberArg(L);
  const PartyData* lobby = Party_GetLobbyParty();
  // A missing or inactive lobby raises the same error as a bad team number, since the wins are
  // kept in the lobby.
  if (team < 0 || team >= LUI_TEAM_COUNT || !lobby || !Party_LobbyIsActive()) LUI_RaiseEmptyError(L);
  if (team != 1 && team != 2) return 0;
  // Round wins are counted from index 0: team 1 reads entry 0, team 2 entry 1.
  LUI_PushInt(L, Party_GetRoundWins(lobby, team - 1));
  return 1;
}

int GetNumPlayersOnTeam(lua_State* L) {
  const int team = OneNumberArg(L);
  if (team < 0 || team >= LUI_TEAM_COUNT) LUI_RaiseEmptyError(L);
  // Before a game the lobby's members are counted, during one the client game's players.
  const int count = CL_IsNotInGame() ? Party_CountTeamMembers(Party_GetLobbyParty(), team)
                                     : CG_GetTeamPlayerCount(LUI_GetRowClient(), team);
  LUI_PushInt(L, count);
  return 1;
}

int GetPlayerName(lua_State* L) {
  int character = 0;
  const int localClient = LUI_GetRowClient();
  // Without an argument the local player's own score row names the character; if he has no row
  // yet, nothing is returned.
  if (!CharacterArg(L, &character)) {
    const ScoreRow* row = CG_GetLocalPlayerScore(localClient);
    if (!row) return 0;
    character = row->clientNum;
  }
  PushCharacterName(L, localClient, character);
  return 1;
}

int GetPlayerTeam(lua_State* L) {
  int character = 0;
  const int localClient = LUI_GetRowClient();
  if (!CharacterArg(L, &character)) {
    LUI_PushInt(L, LocalPlayerTeam(localClient));
    return 1;
  }
  // Only a character given by the script is looked up here; the local player's case above can also
  // answer from the lobby.
  const CgClientInfo* ci = CG_GetClientInfo(localClient, character);
  LUI_PushInt(L, ci && ci->valid ? static_cast<int>(ci->team) : 0);
  return 1;
}

int GetPlayerClientnum(lua_State* L) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(LUI_GetRowClient());
  LUI_PushInt(L, cg ? cg->clientNum : 0);
  return 1;
}

// Reads the number from the predicted player state, whereas GetPlayerClientnum takes it from the
// client globals.
int GetPlayerstateClientnum(lua_State* L) {
  const PlayerState* ps = CG_PredictedPlayerState(LUI_GetRowClient());
  LUI_PushInt(L, ps ? ps->clientNum : 0);
  return 1;
}

// Returns the emblem parts and id of a party member by slot, only while fully connected. A missing
// party or card returns no results.
int GetPlayerCard(lua_State* L) {
  const int slot = OneNumberArg(L);
  const int localClient = LUI_GetRowClient();
  if (CL_GetConnectionState(localClient) != LUI_CONNECTION_ACTIVE) return 0;
  const PartyData* party = Party_FromSession(Live_GetActiveSession());
  PartyMemberCard card = {};
  if (!party || !Party_GetMemberCard(party, slot, &card)) return 0;
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // The slot comes from the script unchecked, so it is bounded before it indexes netInfo; slot 18
  // leaves listed null.
  const ClientNetInfo* listed = cg && slot >= 0 && slot < LUI_PLAYER_SLOTS ? &cg->netInfo[slot] : nullptr;
  // The member's own card wins. The player list fills in only when the member has no card and the
  // slot is listed; otherwise the values from the member record are used as they are.
  const uint32_t patch = card.hasCard || !listed ? card.patch : listed->patch;
  const uint32_t background = card.hasCard || !listed ? card.background : listed->patchBacking;
  lua_createtable(L, 0, 4);
  // This field is a fixed 0; the list's patchBacking value goes out under "background" instead.
  LUI_SetFieldInt("patchBacking", 0, L);
  LUI_SetFieldInt("patch", static_cast<int>(patch), L);
  LUI_SetFieldInt("background", static_cast<int>(background), L);
  LUI_PushXuid(L, card.playerId);
  lua_setfield(L, -2, "xuid");
  return 1;
}

// The four LocalScoreRow entries differ only in the ScoreRow field they name. The null pair ends
// the table, as no count is passed along with the pointer.
const LUILibraryRow kScoreRows[] = {
    {"GetAllPlayers", GetAllPlayers},
    {"GetPlayerScoreInfo", GetPlayerScoreInfo},
    {"GetPlayerScoreInfoAtRank", GetPlayerScoreInfoAtRank},
    {"GetPlayerScore", LocalScoreRow<&ScoreRow::score>},
    {"GetPlayerKills", LocalScoreRow<&ScoreRow::kills>},
    {"GetPlayerDeaths", LocalScoreRow<&ScoreRow::deaths>},
    {"GetPlayerAssists", LocalScoreRow<&ScoreRow::assists>},
    {"GetPlayerScoreRanking", GetPlayerScoreRanking},
    {"GetNumTeams", GetNumTeams},
    {"GetTeamScore", GetTeamScore},
    {"GetTeamWins", GetTeamWins},
    {"GetNumPlayersOnTeam", GetNumPlayersOnTeam},
    {"GetPlayerName", GetPlayerName},
    {"GetPlayerTeam", GetPlayerTeam},
    {"GetPlayerClientnum", GetPlayerClientnum},
    {"GetPlayerstateClientnum", GetPlayerstateClientnum},
    {"GetPlayerCard", GetPlayerCard},
    {nullptr, nullptr},
};

}  // namespace

int LUI_GetRowClient() {
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  return client;
}

const LUILibraryRow* LUI_GetGameScoreRows() { return kScoreRows; }

const char* LUI_GetVoiceIconName(int clientNum) {
  const SessionData* session = Session_GetGameSession();
  // Muting is tested before talking; the other way round a muted player who speaks would show
  // "voice_on". A null result makes PushScoreRow leave out the voiceIcon field.
  if (Session_IsMemberMuted(session, clientNum)) return "voice_off";
  if (Session_IsMemberTalking(session, clientNum)) return "voice_on";
  return nullptr;
}
