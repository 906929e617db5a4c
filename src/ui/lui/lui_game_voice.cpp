// The Game rows of voice chat: who talks, who is muted and the mutes of one or all members of
// the voice session, and the start of a new ranked season.

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/text/ddl_buffer.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "playerdata/division.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_voice.h"

namespace {

// Compared with the low byte only, so a client number of 255 or of -1 counts as none.
constexpr int LUI_NO_LISTED_CLIENT = 255;
constexpr int LUI_LAST_RANKED_SEASON = 11;

// The lobby's session while the lobby runs, the party's while the party runs, else the game
// session; null when the lobby or the party runs without one.
SessionData* VoiceSession(bool* missing) {
  SessionData* session = nullptr;
  if (Party_LobbyIsActive()) {
    session = Party_GetLobbySession();
  } else if (Party_IsActive()) {
    session = Session_GetPartySession();
  } else {
    // This path leaves *missing untouched, so callers must set it to false beforehand. A null game
    // session is handed on as null and not reported as missing.
    return Session_GetGameSession();
  }
  *missing = session == nullptr;
  return session;
}

// Rows with a slot call this before they read the slot, so the error for a missing session comes
// ahead of an argument error.
SessionData* VoiceSessionOrRaise(lua_State* L) {
  bool missing = false;
  SessionData* session = VoiceSession(&missing);
  if (missing) LUI_RaiseEmptyError(L);
  return session;
}

// The one slot argument, its low byte.
int SlotArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  // The mask keeps the slot in 0-255: 257 becomes 1 and -1 becomes 255, so no negative index comes
  // out of here.
  return LUI_ToIntArg(L, 1) & 0xff;
}

// The query is a template argument, so each instantiation is a separate plain function that the
// row table can point to.
template <bool (*query)(const SessionData*, int)>
int SlotQueryRow(lua_State* L) {
  SessionData* session = VoiceSessionOrRaise(L);
  const int slot = SlotArg(L);
  LUI_PushBool(L, query(session, slot));
  return 1;
}

// Serves both the CanChangePlayerMute row and TogglePlayerMute, so what the script is told and
// what the toggle does follow the same rule.
bool CanChange(const SessionData* session, int slot) {
  return !Session_IsMemberLocalUser(session, slot) && Voice_CanChangeMute(session, slot);
}

int TogglePlayerMute(lua_State* L) {
  SessionData* session = VoiceSessionOrRaise(L);
  const int slot = SlotArg(L);
  // A slot that may not be changed is skipped without an error or a result; a script has to ask
  // IsPlayerMuted to learn the outcome.
  if (CanChange(session, slot)) Voice_ToggleMute(session, slot);
  return 0;
}

template <void (*walk)(SessionData*)>
int AllPlayersRow(lua_State* L) {
  walk(VoiceSessionOrRaise(L));
  return 0;
}

int GetMuteStrategy(lua_State* L) {
  LUI_PushInt(L, Voice_GetMuteStrategy());
  return 1;
}

int IsInMyParty(lua_State* L) {
  bool missing = false;
  // Calls VoiceSession directly: a missing session answers false here, where the other slot rows
  // raise.
  const SessionData* session = VoiceSession(&missing);
  const int slot = SlotArg(L);
  bool inParty = false;
  // The null and range tests must come first: SlotArg can yield up to 255, and members[slot] is
  // read below.
  if (session && slot < SESSION_VOICE_SLOTS && Session_IsMemberRegistered(session, slot)) {
    inParty = Session_IsMemberLocalUser(session, slot) || Party_IsPlayerInParty(session->members[slot].playerId);
  }
  LUI_PushBool(L, inParty);
  return 1;
}

int IsTalking(lua_State* L) {
  const int argc = lua_gettop(L);
  if (argc > 1) LUI_RaiseEmptyError(L);
  if (argc == 1) {
    LUI_CheckNumberArg(L, 1);
    LUI_PushBool(L, UI_IsClientTalking(LUI_ToIntArg(L, 1)));
    return 1;
  }
  LUI_PushBool(L, UI_IsLocalPlayerTalking(LUI_GetRowClient()));
  return 1;
}

int GetClientnumForTalkerSlot(lua_State* L) {
  int slot = 0;
  if (lua_gettop(L) >= 1) {
    LUI_CheckNumberArg(L, 1);
    slot = LUI_ToIntArg(L, 1);
  }
  const int clientNum = UI_GetListedClientNum(LUI_GetRowClient(), slot);
  // Returning no values gives the script nil in an assignment, so it can tell no talker from
  // client 0.
  if ((clientNum & 0xff) == LUI_NO_LISTED_CLIENT) return 0;
  LUI_PushInt(L, clientNum);
  return 1;
}

// The player data's "currentSeason"; false when the data is not available.
bool CurrentSeason(int controller, int* season) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED)) return false;
  DDLState state;
  LiveStorage_GetSectionRootState(context.def, &state, PLAYERDATA_SECTION_RANKED);
  // The state moves in place from the section's root to the member, and must rest on a leaf before
  // it is read as an integer. *season is written only on success.
  if (!DDL_StateMoveToName(&state, &state, "currentSeason") || !DDL_StateIsLeaf(&state)) return false;
  *season = static_cast<int>(DDL_GetInt(&state, &context));
  return true;
}

int ResetRankedSeason(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  const int controller = LUI_ToIntArg(L, 1);
  const int season = LUI_ToIntArg(L, 2);
  int current = 0;
  // The range test comes first, so player data is read only for a season from 1 to 11, and
  // CurrentSeason must fill current before the last comparison. With 4 stored, 5 resets, while 4,
  // 3 and 12 do nothing; so does any season when the data is not available.
  if (season >= 1 && season <= LUI_LAST_RANKED_SEASON && CurrentSeason(controller, &current) && season > current) {
    Division_ResetSeason(controller, season);
  }
  return 0;
}

// The accessor returns a bare pointer without a count, so the null row must stay last to mark the
// end.
const LUILibraryRow kVoiceRows[] = {
    {"IsPlayerTalking", SlotQueryRow<Session_IsMemberTalking>},
    {"IsPlayerMuted", SlotQueryRow<Session_IsMemberMuted>},
    {"CanChangePlayerMute", SlotQueryRow<CanChange>},
    {"IsPlayerVoiceBlocked", SlotQueryRow<Voice_IsBlocked>},
    {"TogglePlayerMute", TogglePlayerMute},
    {"MuteAllPlayers", AllPlayersRow<Voice_MuteAll>},
    {"MuteAllPlayersButParty", AllPlayersRow<Voice_MuteAllButParty>},
    {"MuteAllPlayersButFriends", AllPlayersRow<Voice_MuteAllButFriends>},
    {"UnmuteAllPlayers", AllPlayersRow<Voice_UnmuteAll>},
    {"UnmuteAllPlayersButParty", AllPlayersRow<Voice_UnmuteAllButParty>},
    {"UnmuteAllPlayersButFriends", AllPlayersRow<Voice_UnmuteAllButFriends>},
    {"GetMuteStrategy", GetMuteStrategy},
    {"IsInMyParty", IsInMyParty},
    {"IsTalking", IsTalking},
    {"GetClientnumForTalkerSlot", GetClientnumForTalkerSlot},
    {"ResetRankedSeason", ResetRankedSeason},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetGameVoiceRows() { return kVoiceRows; }
