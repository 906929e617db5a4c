/*
 * Tells whether the server's AI runs a client slot or an entity, going by the slot's client kind
 * for bots and the entity's agent record for agents.
 */
#include "ai/sv_agent_query.h"

#include "game/g_level.h"
#include "server/server.h"

bool SV_BotIsBot(int clientNum) {
  return clientNum >= 0 && clientNum < g_svs.clientCount && clientNum < SV_MAX_CLIENTS &&
         g_svs.clients[clientNum].clientKind == SV_CLIENT_KIND_BOT;
}

// The entity number doubles as the client slot, so numbers past the client slots fail the range
// test.
bool SV_BotIsBotEnt(const GameEntity* ent) { return ent && SV_BotIsBot(ent->s.number); }

bool SV_IsAgent(const GameEntity* ent) { return ent && ent->agent; }

bool SV_IsAgentNum(int entityNum) {
  return entityNum >= 0 && entityNum < MAX_GENTITIES && SV_IsAgent(&G_GetEntities()[entityNum]);
}

// An agent record that names no entity is one the pool does not run.
bool SV_IsBotOrAgent(const GameEntity* ent) {
  if (!ent) return false;
  if (ent->agent) return ent->agent->state.agentNum != ENTITYNUM_NONE;
  return SV_BotIsBotEnt(ent);
}
