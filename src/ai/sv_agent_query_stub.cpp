#include "ai/sv_agent_query.h"

#include "game/g_records.h"
#include "server/server.h"

// Not built yet: every agent record counts as active.
bool SV_IsAgent(const GameEntity* ent) { return ent && ent->agent; }

bool SV_IsBotOrAgent(const GameEntity* ent) {
  if (!ent) return false;
  if (ent->agent) return true;
  const int n = ent->s.number;
  return n < g_svs.clientCount && g_svs.clients[n].clientKind == SV_CLIENT_KIND_BOT;
}
