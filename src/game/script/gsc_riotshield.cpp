// Planting a held riot shield at an entity, and missiles stuck in a planted shield going back
// to the hand of the player who takes it up.
#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_riotshield.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

namespace {

// Argument 0: a player or an agent, else a script error.
GameEntity* PlayerOrAgentArg() {
  GameEntity* ent = Scr_GetEntityArg(0);
  if (ent->s.eType != ET_PLAYER && ent->s.eType != ET_AGENT) Scr_Error();
  return ent;
}

}  // namespace

void GScr_DropWeaponAtEntity() {
  GameEntity* player = PlayerOrAgentArg();
  GameEntity* target = Scr_GetEntityArg(1);
  if (GameEntity* item = G_DropRiotShieldAtEntity(player, target)) Scr_PushEntity(item);
}

void GScr_MoveShieldMissiles() {
  GameEntity* player = PlayerOrAgentArg();
  G_MoveShieldMissilesToHand(player, Scr_GetEntityArg(1));
}
