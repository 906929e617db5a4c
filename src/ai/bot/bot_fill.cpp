#include <cstdint>

#include "ai/sv_bot.h"
#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "game/g_records.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"

namespace {

constexpr uint32_t BOT_DVAR_CONNECT_TYPE = 0xBF1DA77C;
constexpr uint32_t BOT_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr int BOT_CONNECT_FILL_OPEN = 2;
constexpr int32_t BOT_PUBLIC_TEAM_BOTS = 9;
constexpr int BOT_FILL_TEAMS = 2;

// The bots of each team index (team 1 is index 0, team 2 index 1); a bot that has no team yet
// counts for the team with fewer, so that one step's bot is not added again the next step.
void CountBots(int32_t* counts) {
  int32_t pending = 0;
  for (int n = 0; n < g_svs.clientCount && n < SV_MAX_CLIENTS; n++) {
    const ServerClient* client = &g_svs.clients[n];
    if (client->state == CS_FREE || client->clientKind != SV_CLIENT_KIND_BOT) continue;
    const int32_t team = client->gentity ? client->gentity->team : 0;
    if (team == 1 || team == 2) {
      counts[team - 1]++;
    } else {
      pending++;
    }
  }
  for (; pending > 0; pending--) counts[counts[1] < counts[0] ? 1 : 0]++;
}

}  // namespace

int32_t SV_BotTeamConnectSetting(uint32_t team) {
  if (!Dvar_GetBoolByHash(BOT_DVAR_PRIVATE_MATCH)) return BOT_PUBLIC_TEAM_BOTS;
  if (team == 1 && SV_BotGameTypeBotColumn() == 0) return 0;
  return BG_GetBotsTeamLimit(static_cast<int>(team));
}

bool SV_BotFillRuleHolds() { return Dvar_GetIntByHash(BOT_DVAR_CONNECT_TYPE) == BOT_CONNECT_FILL_OPEN; }

void SV_BotFill() {
  int32_t counts[BOT_FILL_TEAMS] = {};
  CountBots(counts);
  for (uint32_t t = 0; t < BOT_FILL_TEAMS; t++) {
    if (counts[t] < SV_BotTeamConnectSetting(t)) {
      SV_AddBot(nullptr);
      return;
    }
  }
}
