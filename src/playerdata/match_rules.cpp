#include "playerdata/match_rules.h"

#include <cstring>

#include "core/config/dvar.h"
#include "net/net_adr.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "playerdata/map_rotation.h"
#include "playerdata/recipe_file.h"

namespace {

constexpr uint32_t kDvarPrivateMatch = 0x8DA26386;
constexpr uint32_t kDvarPendingMapName = 0x4E5326AC;
constexpr uint32_t kDvarMapName = 0x64DE9623;

MatchRulesData s_lobbyRules;
MatchRulesData s_defaultRules;

}  // namespace

bool MatchRules_IsDefaultActive() {
  if (!Party_LobbyHostingFlag()) return true;
  const bool privateMatch = Live_IsOnlineGame() && Dvar_GetBoolByHash(kDvarPrivateMatch);
  return !privateMatch && !Live_IsSystemLink();
}

bool MatchRules_UsesDefaultData() { return MatchRules_IsDefaultActive(); }

MatchRulesData* MatchRules_GetActiveData() {
  return MatchRules_IsDefaultActive() ? &s_defaultRules : &s_lobbyRules;
}

void MatchRules_SetUsing(bool on) {
  MatchRulesData* rules = &s_lobbyRules;
  if (!on) {
    rules->inUse = 0;
    return;
  }
  if (rules->rotationInUse && Dvar_GetBoolByHash(kDvarPrivateMatch)) {
    MapRotation_PickNext(MapRotation_GetActive());
  } else {
    const char* pending = Dvar_GetStringByHash(kDvarPendingMapName);
    if (pending && pending[0]) {
      Dvar_SetStringByHash(kDvarMapName, "ui_mapname", pending);
      Dvar_SetStringByHash(kDvarPendingMapName, "", "");
    }
  }
  rules->inUse = 1;
  MatchRules_ApplyGametype(rules->data);
}

bool MatchRules_IsPublicOnline() { return Live_IsOnlineGame() && !Dvar_GetBoolByHash(kDvarPrivateMatch); }

const char* MatchRules_GetModePrefix(const uint8_t* data) { return MatchRules_GetStringField(data, "modePrefix"); }

void MatchRules_SaveActiveToHistory(int controller) {
  if (MatchRules_IsPublicOnline()) return;
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules || !rules->inUse || !strcmp(MatchRules_GetGametype(rules->data), "horde")) return;
  MatchRules_SaveToHistory(rules->data, controller, RECIPE_KIND_HISTORY);
}

void MatchRules_SetConnectionSource(int32_t* sourceWord, const NetAdr& server) {
  *sourceWord = Live_IsSystemLink() && !NET_IsLocalAddress(server) ? 0 : -1;
}
