#include "game/g_utils.h"

#include <cmath>

#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_records.h"

// Not built yet: no model is registered, so no index has a name.
uint32_t G_ModelNameForIndex(uint32_t) { return 0; }

// Not built yet: the plain answers from the records.
PlayerState* G_GetEntityPlayerState(const GameEntity* ent) {
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  return nullptr;
}

bool G_IsPlayerOrAgent(const GameEntity* ent) { return ent->client || ent->agent; }

bool G_OnSameTeam(const GameEntity* a, const GameEntity* b) {
  if (!a->client || !b->client) return false;
  const int team = G_GetSessionTeam(a->client);
  return team != 0 && team == G_GetSessionTeam(b->client);
}

// Not built yet: an event entity with the event in its first slot, freed after it.
GameEntity* G_TempEntity(const float* point, uint32_t event) {
  GameEntity* ent = G_Spawn();
  float snapped[3];
  for (int i = 0; i < 3; i++) snapped[i] = std::round(point[i]);
  ent->s.eType = static_cast<uint8_t>(ET_EVENTS + event);
  ent->eventTime = G_GetLevel()->time;
  ent->freeAfterEvent = 1;
  G_SetEntityOrigin(ent, snapped);
  return ent;
}

// Not built yet: the tag link is dropped.
void G_EntityUnlinkFromParent(GameEntity* ent) { ent->tagLink = nullptr; }
