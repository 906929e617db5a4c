#include "playerdata/match_rules.h"

#include "core/config/dvar.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"

namespace {

constexpr uint32_t kDvarPrivateMatch = 0x8DA26386;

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
