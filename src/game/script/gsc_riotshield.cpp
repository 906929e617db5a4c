// Planting a held riot shield at an entity, missiles stuck in a planted shield going back to
// the hand of the player who takes it up, and the shield models of the hand and the back.
#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_riotshield.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

namespace {

// Argument 0: a player or an agent, else a script error and null.
GameEntity* PlayerOrAgentArg() {
  GameEntity* ent = Scr_GetEntityArg(0);
  if (ent && (ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT)) return ent;
  Scr_Error();
  return nullptr;
}

}  // namespace

void GScr_DropWeaponAtEntity() {
  GameEntity* player = PlayerOrAgentArg();
  GameEntity* target = player ? Scr_GetEntityArg(1) : nullptr;
  if (!target) return;
  if (GameEntity* item = G_DropRiotShieldAtEntity(player, target)) Scr_PushEntity(item);
}

void GScr_MoveShieldMissiles() {
  GameEntity* player = PlayerOrAgentArg();
  GameEntity* shield = player ? Scr_GetEntityArg(1) : nullptr;
  if (shield) G_MoveShieldMissilesToHand(player, shield);
}

void GScr_UpdateShieldModels(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self || !G_GetRiotShieldState(self)) {
    Scr_Error();
    return;
  }
  G_UpdateShieldModels(self, Scr_GetNumParam() > 0 ? Scr_GetString(0) : nullptr);
}
