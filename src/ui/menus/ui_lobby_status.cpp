/*
 * Picks the single status line of a private match's lobby, from the most specific to the most
 * general: the countdown, the wait for the host, then the host's own two lines. An inactive lobby
 * or a public match gets an empty text.
 */
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/config/loc_message.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"
#include "online/platform/live_main.h"
#include "playerdata/match_rules.h"
#include "ui/menus/ui_voice.h"

// The private match's status line: the intermission's seconds while the rules are set, else
// what the host or a member waits for.
const char* UI_GetLobbyStatusText(int) {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  if (!Party_LobbyIsActive() || !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) return "";
  const MatchRulesData* rules = MatchRules_GetActiveData();
  const bool rulesSet = rules && rules->usingMatchRules;
  if (rulesSet && (Party_GetFlags(lobby) & PARTY_STATE_MASK) == PARTY_STATE_INTERMISSION) {
    // Starts at -1 for no count: a text without seconds falls through to the lines below, while 0
    // is still shown.
    int seconds = -1;
    const char* text = Party_GetLobbyStatusText(lobby, &seconds, false);
    if (text && seconds >= 0) return Loc_FormatWithInt(text, seconds);
  }
  if (!Party_IsHosting(lobby)) return Loc_TranslateOrCopy("MENU_WAITING_FOR_HOST_TO_START");
  // Reached by the host only.
  const bool starting = rulesSet && Party_IsMatchStartAllowed(lobby);
  return Loc_TranslateOrCopy(starting ? "MENU_MATCH_WILL_BEGIN" : "MENU_READY_TO_START_GAME");
}
