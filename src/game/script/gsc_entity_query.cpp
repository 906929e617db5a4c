// What a script asks of any entity: its number, and whether a value is a player.
#include "game/g_entity.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

void GScr_GetEntityNumber(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  Scr_AddInt(ent->s.number);
}

void GScr_IsPlayer() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->client ? 1 : 0);
}
