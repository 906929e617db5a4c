/*
 * Keeps two match rules records, one for the lobby and one for the defaults, and decides which is
 * in force. Callers ask through MatchRules_GetData, which builds a record on first use, on request
 * or when the game mode id has changed. The lobby record also owns the map rotation, which the
 * match start and end calls move along. A request that needs a build gives null on the render
 * thread, so callers have to check.
 */
#include "playerdata/match_rules.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/text/ddl_def.h"
#include "net/net_adr.h"
#include "online/party/party_lobby.h"
#include "online/party/party_messages.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "playerdata/map_rotation.h"
#include "playerdata/recipe_file.h"

namespace {

constexpr uint32_t kDvarPrivateMatch = 0x8DA26386;
constexpr uint32_t kDvarPendingMapName = 0x4E5326AC;
constexpr uint32_t kDvarMapName = 0x64DE9623;

struct MatchRulesState {
  MatchRulesData records[2];  // MATCH_RULES_LOBBY, MATCH_RULES_DEFAULT
  // The storage behind each record's data pointer; Build connects the two.
  uint8_t areas[2][MATCH_RULES_AREA_SIZE];
  MatchRulesHooks hooks;
};
MatchRulesState s_rules;

// A hook that was not set counts as no server running.
bool LocalServerRuns() { return s_rules.hooks.localServerRuns && s_rules.hooks.localServerRuns(); }

void Build(MatchRulesData* rules, int which) {
  const bool lobby = which == MATCH_RULES_LOBBY;
  rules->data = s_rules.areas[which];
  rules->rotation = nullptr;
  // There is a single rotation and it belongs to the lobby, so building the default record must
  // not clear it.
  if (lobby) {
    MapRotation_Clear();
    rules->rotation = MapRotation_GetActive();
  }
  rules->usingMatchRules = 0;
  rules->usingCustomMapRotation = 0;
  rules->intermissionTimer = 0;
  rules->ruleWord = 0;
  // The bots start off at the lowest level: the bot AI is tuned to the level an empty record
  // gives, not to the bots' own default-level setting.
  rules->botsConnectType = 0;
  for (int team = 0; team < 2; team++) {
    rules->botsDifficulty[team] = 0;
    rules->botsTeamLimit[team] = 0;
  }
  // While a local server or the virtual lobby runs, the agents value survives a rebuild.
  if (!LocalServerRuns() && !Party_VirtualLobbyRuns()) rules->agents = 0;
  // MatchRules_GetData compares this with the current mode id; a difference makes the record
  // stale.
  rules->stamp = Com_GetGameModeId();
  rules->valid = 1;
  // Built before the data is read: a failed read raises its error once, not on every later ask
  // (error recovery itself asks for the rules).
  if (lobby) {
    // Cleared first because MatchRules_InitLobbyData can return without writing anything.
    memset(rules->data, 0, MATCH_RULES_AREA_SIZE);
    MatchRules_InitLobbyData(rules->data);
  }
}

}  // namespace

// A value other than MATCH_RULES_LOBBY selects the default record, which keeps the array index in
// range.
MatchRulesData* MatchRules_GetData(int which, bool force) {
  if (which != MATCH_RULES_LOBBY) which = MATCH_RULES_DEFAULT;
  MatchRulesData* rules = &s_rules.records[which];
  if (!force && rules->valid && rules->stamp == Com_GetGameModeId()) return rules;
  // A record that is still current was returned above, also to the render thread; only building is
  // refused there.
  if (Sys_IsRenderThread()) return nullptr;
  Build(rules, which);
  return rules;
}

MatchRulesData* MatchRules_GetLobbyData() { return MatchRules_GetData(MATCH_RULES_LOBBY, false); }

// Ends in one of three ways: defaults loaded and checksum updated, area left as it was because the
// definition is not there yet, or an error. A mode without a default game type goes straight to
// the error.
void MatchRules_InitLobbyData(uint8_t* area) {
  const LaunchModeInfo* mode = Com_GetGameModeInfo();
  const char* gametype = mode && mode->defaultGameType ? mode->defaultGameType : "";
  if (gametype[0] && LoadMatchRulesDefaultFromFF(area, gametype)) {
    MatchRules_UpdateChecksum(area);
    return;
  }
  // Before the zone with the rules' definition is loaded nothing can be read from the area:
  // it stays empty until the next build.
  if (gametype[0] && !DDL_GetLatestDefByName("mp/recipes.ddl")) return;
  Com_Error(ERR_DROP, "MENU_MATCHRULE_FILELOADERROR");
}

// The lobby record applies when the hosting flag is set and the match is either private and online
// or on system link. Hosting a public online match therefore still gives the defaults.
bool MatchRules_IsDefaultActive() {
  if (!Party_LobbyHostingFlag()) return true;
  const bool privateMatch = Live_IsOnlineGame() && Dvar_GetBoolByHash(kDvarPrivateMatch);
  return !privateMatch && !Live_IsSystemLink();
}

bool MatchRules_UsesDefaultData() { return MatchRules_IsDefaultActive(); }

MatchRulesData* MatchRules_GetActiveData() {
  return MatchRules_GetData(MatchRules_IsDefaultActive() ? MATCH_RULES_DEFAULT : MATCH_RULES_LOBBY, false);
}

// On the render thread this does nothing, since a forced build is refused there.
void MatchRules_ResetActiveData() {
  MatchRules_GetData(MatchRules_IsDefaultActive() ? MATCH_RULES_DEFAULT : MATCH_RULES_LOBBY, true);
}

void MatchRules_SetHooks(const MatchRulesHooks& hooks) { s_rules.hooks = hooks; }

void MatchRules_SetUsingMatchRules(bool on) {
  MatchRulesData* rules = MatchRules_GetLobbyData();
  if (!rules) return;
  // Turning the rules off keeps their data and leaves the map name alone.
  if (!on) {
    rules->usingMatchRules = 0;
    return;
  }
  // In a private match the rotation picks the map; otherwise a pending map name is moved over.
  if (rules->usingCustomMapRotation && Dvar_GetBoolByHash(kDvarPrivateMatch)) {
    MapRotation_ChooseNext();
  } else {
    const char* pending = Dvar_GetStringByHash(kDvarPendingMapName);
    if (pending && pending[0]) {
      Dvar_SetStringByHash(kDvarMapName, "ui_mapname", pending);
      // Emptied so that the pending name is applied once and cannot override a later choice.
      Dvar_SetStringByHash(kDvarPendingMapName, "", "");
    }
  }
  rules->usingMatchRules = 1;
  MatchRules_ApplyGametype(rules->data);
}

namespace {
// The lobby record when it is active and plays its custom rotation.
bool LobbyPlaysRotation() {
  // Tested first, so the lobby record is not built just to answer no.
  if (MatchRules_IsDefaultActive()) return false;
  const MatchRulesData* rules = MatchRules_GetLobbyData();
  return rules && rules->usingMatchRules && rules->usingCustomMapRotation;
}
}  // namespace

void MatchRules_OnLobbyMatchStarting() {
  if (LobbyPlaysRotation()) MapRotation_ChooseNext();
}

// Pairs with the choice at the match start: marking the map as played lets the next start choose
// another.
void MatchRules_OnLobbyMatchEnded() {
  if (LobbyPlaysRotation()) MapRotation_MarkPlayed();
}

bool MatchRules_IsPublicOnline() { return Live_IsOnlineGame() && !Dvar_GetBoolByHash(kDvarPrivateMatch); }

const char* MatchRules_GetModePrefix(const uint8_t* data) { return MatchRules_GetStringField(data, "modePrefix"); }

// Public online matches, matches without rules in use and the "horde" game type are not saved.
void MatchRules_SaveActiveToHistory(int controller) {
  if (MatchRules_IsPublicOnline()) return;
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules || !rules->usingMatchRules || !strcmp(MatchRules_GetGametype(rules->data), "horde")) return;
  MatchRules_SaveToHistory(rules->data, controller, RECIPE_KIND_HISTORY);
}

// Writes 0 for a server at a non-local address on system link, and -1 in all other cases.
void MatchRules_SetConnectionSource(int32_t* sourceWord, const NetAdr& server) {
  *sourceWord = Live_IsSystemLink() && !NET_IsLocalAddress(server) ? 0 : -1;
}
