#include "game/script/gsc_player_state.h"

#include <cmath>

#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace {

constexpr int kPlayerSlots = 18;
constexpr int32_t kHiddenFlag = 0x20;
constexpr int32_t kNoVisibilityChange = 0x20000000;

// Team 2 for "allies", 1 for "axis"; another string is the error and counts as axis.
int GScr_TeamArg(uint32_t index) {
  const uint32_t name = Scr_GetConstString(index);
  if (name == scr_const.allies) return 2;
  if (name != scr_const.axis) Scr_Error();
  return 1;
}

// The self of the visibility methods; null after the error.
GameEntity* GScr_GetVisibilitySelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent && (ent->s.eFlags & kNoVisibilityChange)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// The max health of a player (its client's) or an agent; 0 for another entity.
int GScr_PlayerMaxHealth(const GameEntity* ent) { return ent->client ? ent->client->maxhealth : ent->maxHealth; }

}  // namespace

void GScr_GetActiveClientCount() {
  int count = 0;
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) count += g_svs.clients[i].state == CS_ACTIVE;
  Scr_AddInt(count);
}

void GScr_IsAlive() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->health > 0 ? 1 : 0);
}

void GScr_IsClientNumber() { Scr_AddInt(static_cast<uint32_t>(Scr_GetInt(0)) < kPlayerSlots ? 1 : 0); }

void GScr_GetTeamPlayersAlive() {
  const int team = GScr_TeamArg(0);
  int count = 0;
  GameEntity* entities = G_GetEntities();
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) {
    const GameEntity* ent = &entities[i];
    count += ent->inUse && ent->client && static_cast<int>(ent->client->cs.csMember06) == team && ent->health > 0;
  }
  Scr_AddInt(count);
}

void GScr_ShowToAll(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  ent->s.eFlags &= ~kHiddenFlag;
  ent->s.clientMask = 0;
}

void GScr_HideFromAll(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  ent->s.eFlags |= kHiddenFlag;
  ent->s.clientMask = ~0u;
}

void GScr_ShowToPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetVisibilitySelf(entref);
  if (!ent) return;
  const GameEntity* player = Scr_GetEntityArg(0);
  if (!player || player->s.number >= kPlayerSlots) {
    Scr_Error();
    return;
  }
  ent->s.eFlags &= ~kHiddenFlag;
  ent->s.clientMask &= ~(1u << player->s.number);
}

void GScr_GetNormalizedHealth(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->client && !ent->agent) {
    Scr_AddFloat(static_cast<float>(ent->health));
    return;
  }
  // A zero max health reads as no health rather than an infinite fraction.
  const int maxHealth = GScr_PlayerMaxHealth(ent);
  Scr_AddFloat(ent->health && maxHealth ? static_cast<float>(ent->health) / static_cast<float>(maxHealth) : 0.0f);
}

void GScr_SetNormalizedHealth(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const float given = Scr_GetFloat(0);
  if (!(given > 0.0f)) return;  // no health would be above 0 (and no number is none)
  const float f = std::fmin(given, 1.0f);
  int health;
  if (ent->client || ent->agent) {
    health = static_cast<int>(std::floor(static_cast<float>(GScr_PlayerMaxHealth(ent)) * f + 0.5f));
  } else if (ent->maxHealth) {
    health = static_cast<int>(static_cast<float>(ent->maxHealth) * f);
  } else {
    health = static_cast<int>(f);
  }
  if (health > 0) ent->health = health;
}
