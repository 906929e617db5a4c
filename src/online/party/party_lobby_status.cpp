// The status line of a party record for the lobby menus.

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// These two serve while the matching setting is not registered.
constexpr int PARTY_COUNTDOWN_SHOWN_DEFAULT = 8;
constexpr int PARTY_MIN_PLAYERS_DEFAULT = 2;

int IntSetting(const Dvar* d, int fallback) { return d ? Dvar_GetInt(d) : fallback; }

// The count never falls below 1, so the texts do not speak of zero players while the record is
// still empty.
int PresentAtLeastOne(const PartyData* party) {
  const int n = Party_CountPresentMembers(party);
  return n > 1 ? n : 1;
}

const char* Text(const char* key) { return Loc_TranslateOrCopy(key); }

constexpr int PARTY_COUNT_TEXT_SIZE = 256;

struct PartyStatusGlobals {
  char countText[PARTY_COUNT_TEXT_SIZE];
};
PartyStatusGlobals s_partyStatus;

// A translated key with its parameters into a setting that may not be registered yet.
void SetTextSetting(const char* name, const char* key, const LocParams& params) {
  Dvar* d = Dvar_FindByName(name);
  if (!d) return;
  // The buffer is shared, so each call overwrites the text of the one before; it is handed to the
  // setting at once.
  Loc_SubstituteParams(Text(key), &params, s_partyStatus.countText, sizeof(s_partyStatus.countText));
  Dvar_SetString(d, s_partyStatus.countText);
}

// The lobby's phases, once no join, migration or settings change speaks first.
const char* LobbyPhaseText(const PartyData* lobby, int* seconds, bool append) {
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  // This speaks before any phase. A machine that is not hosting shows it at once, a host only
  // after its ready time has been set.
  if (Party_IsWaitingForMembers(lobby) && (!Party_IsHosting(lobby) || Party_GetHostReadyTime(lobby) != 0)) {
    return Text("MPUI_WAITING_FOR_PARTY_MEMBERS");
  }
  const uint32_t flags = Party_GetFlags(lobby);
  switch (flags & PARTY_STATE_MASK) {
    case PARTY_STATE_WAITING: {
      if (Live_IsOnlineGame() && !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) &&
          Playlist_IsPartyTeams(0, Playlist_GetCurrentIndex(0))) {
        return Text("MENU_SEARCHING_FOR_OPPONENTS");
      }
      // With a minimum of 4 and one player present, 3 are missing and the number is put into the
      // text; a minimum of 2 gives 1 and the singular text. Zero or less means enough players, and
      // the flags then tell what else holds the lobby up.
      const int missing = IntSetting(Dvar_FindByName("party_minplayers"), PARTY_MIN_PLAYERS_DEFAULT) -
                          PresentAtLeastOne(lobby);
      if (missing == 1) return Text("MENU_WAITING_FOR_1_MORE_PLAYER");
      if (missing > 1) return Loc_FormatWithInt(Text("MENU_WAITING_FOR_MORE_PLAYERS"), missing);
      if (!(flags & PARTY_FLAG_ENOUGH_PER_TEAM)) return Text("MENU_WAITING_FOR_MORE_PLAYERS_TEAMS");
      if (flags & PARTY_FLAG_BETTER_HOST) return Text("PATCH_MENU_WAITING_FOR_GOOD_HOST");
      return Text("MENU_WAITING");
    }
    case 8:
    case 16:
      return Text("MENU_MAKING_TEAMS");
    case PARTY_STATE_COUNTDOWN: {
      // Division drops the fraction toward zero, so half a second past the end is still 0 and
      // shows as a countdown of 0. Only from 1000 ms past the end does this become -1 and the text
      // change to the game beginning.
      const int left = (Party_GetMatchStartTime(lobby) - now) / 1000;
      if (left < 0) return Text("MENU_GAME_BEGINNING");
      // With the default of 8, a remaining 9 shows the text without a number, and seconds keeps
      // the -1 its caller set. From 8 down the number is given too.
      if (left > IntSetting(Dvar_FindByHash(PARTY_DVAR_COUNTDOWN_SHOWN), PARTY_COUNTDOWN_SHOWN_DEFAULT)) {
        return Text("MENU_MATCH_WILL_BEGIN");
      }
      *seconds = left;
      return Text("MENU_MATCH_BEGINNING_IN");
    }
    case PARTY_STATE_INTERMISSION: {
      *seconds = (Party_GetIntermissionEndTime(lobby) - now) / 1000;
      // The seconds are reported with either text and can be zero or negative once the time is up,
      // so the caller checks them before showing them.
      return Text(append && *seconds >= 1 ? "MENU_INTERMISSION_APPEND" : "MENU_INTERMISSION");
    }
    default:
      if (!Party_IsRunning(lobby) || !Party_IsHosting(lobby) || !Party_IsInUse(lobby)) return Text("MENU_WAITING_FOR_HOST");
      return "Unknown lobby state";
  }
}

const char* PrivatePartyText(const PartyData* party) {
  const bool hosted = Party_IsHosting(party) && Party_IsRunning(party) && Party_IsInUse(party);
  const bool waiting = Party_IsWaitingForMembers(party);
  // A running host with nobody on the way has nothing to report; the empty text tells the caller
  // so.
  if (hosted) return waiting ? Text("MPUI_WAITING_FOR_PARTY_MEMBERS") : "";
  // The host's view is null while the party is not in use, which reads the same as a host who has
  // not arrived.
  const PartyLobbyMember* host = Party_GetMember(party, Party_GetHostIndex(party));
  if (!host || host->status < PARTY_STATUS_PRESENT) {
    return Loc_FormatWithString(Text("MP_WAITINGFORPARTYHOST"), Party_GetMemberName(party, Party_GetHostIndex(party)));
  }
  return Text(waiting ? "MPUI_WAITING_FOR_PARTY_MEMBERS" : "MENU_WAITING_FOR_HOST");
}
}  // namespace

// The first condition that applies wins, in this order: joining, migration, a pending host
// request, a settings change, then the phase. A seconds value of -1 means the text has no number
// to go with it.
const char* Party_GetLobbyStatusText(const PartyData* party, int* seconds, bool append) {
  *seconds = -1;
  if (!Party_IsRunning(party)) return "";
  const bool lobby = party == Party_GetInstance(PARTY_LOBBY_INSTANCE);
  if (lobby) {
    // A lobby with no more present members than the private party has gained nobody from outside
    // it. A host in that state is still looking for or entering a lobby; otherwise an active join
    // is two lobbies merging.
    const bool notBigger =
        Party_CountPresentMembers(party) <= Party_CountPresentMembers(Party_GetInstance(PARTY_PRIVATE_INSTANCE));
    if (Party_IsHosting(party) && notBigger) {
      if (Matchmaking_IsQosActive() && Matchmaking_GetResultCount() > 0) return Text("MENU_TESTINGBANDWIDTH");
      if (PartyJoin_IsActive()) return Text("MENU_JOININGLOBBY");
    } else if (PartyJoin_IsActive()) {
      return Text("MENU_MERGINGLOBBIES");
    }
  }
  int migrated = 0;
  if (PartyMigration_JustStarted(party, &migrated)) {
    *seconds = migrated;
    return Text(append && migrated >= 1 ? "MP_MIGRATINGHOSTS_APPEND" : "MP_MIGRATINGHOSTS");
  }
  if (PartyMigration_IsMakeHostPending(party)) return Text("MPUI_MAKEHOSTACTIVE");
  // This flag lies beside the phase in the same word and hides the phase while it is set.
  if (Party_GetFlags(party) & PARTY_FLAG_CHANGING_SETTINGS) return Text("MP_HOST_CHANGING_SETTINGS");
  return lobby ? LobbyPhaseText(party, seconds, append) : PrivatePartyText(party);
}

void Party_UpdatePlayerCountTexts(const PartyData* party) {
  const int present = PresentAtLeastOne(party);
  const SessionData* session = Party_GetSession(party);
  char count[16], slots[16];
  snprintf(count, sizeof(count), "%d", present);
  // Without a session the slot count shows as 0.
  snprintf(slots, sizeof(slots), "%d", session ? Session_GetTotalSlots(session) : 0);
  SetTextSetting("party_lobbyPlayerCount", "MENU_LOBBYPLAYERCOUNT", {2, {count, slots}});
  // The host's name is asked for only when somebody is present. An empty name falls back to the
  // user of controller 0 in the next call.
  const char* host = Party_CountPresentMembers(party) > 0 ? Party_GetMemberName(party, Party_GetHostIndex(party)) : "";
  SetTextSetting("party_partyPlayerCount", "MENU_PARTYPLAYERCOUNT", {2, {count, host[0] ? host : Live_GetUserName(0)}});
  if (Dvar* d = Dvar_FindByName("party_partyPlayerCountNum")) Dvar_SetInt(d, present);
}

void Party_UpdateStatusString(const PartyData* party) {
  Dvar* d = Dvar_FindByName("party_statusString");
  if (!d) return;
  // The hook may not be set, which counts as no custom rules.
  const bool custom = Party_GetLobbyDataHooks().customRules && Party_GetLobbyDataHooks().customRules();
  int seconds = -1;
  const char* text = Party_GetLobbyStatusText(party, &seconds, false);
  // An empty text means the status has nothing to say; only a custom lobby then gets a
  // replacement, and in other cases the setting is cleared.
  if (text[0]) {
    const bool intermission = (Party_GetFlags(party) & PARTY_STATE_MASK) == PARTY_STATE_INTERMISSION;
    // Only here is the number put into the text itself; the other texts are stored without their
    // seconds.
    if (custom && intermission && seconds >= 0) text = Loc_FormatWithInt(text, seconds);
  } else if (custom && party == Party_GetInstance(PARTY_LOBBY_INSTANCE)) {
    // Before its match runs the lobby is still this machine's to start.
    if (!Party_IsInUse(party) || !party->hosting) {
      text = Text("MENU_WAITING_FOR_HOST_TO_START");
    } else {
      text = Text(Party_IsMatchStartAllowed(party) ? "MENU_MATCH_WILL_BEGIN" : "MENU_READY_TO_START_GAME");
    }
  }
  // The setting is written only when the text differs, so repeated updates with the same status do
  // not touch it.
  if (strcmp(Dvar_GetString(d), text) != 0) Dvar_SetString(d, text);
}
