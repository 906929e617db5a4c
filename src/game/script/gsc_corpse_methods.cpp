#include "game/script/gsc_corpse_methods.h"

#include "bgame/bg_entity_types.h"
#include "game/g_corpse.h"
#include "game/g_records.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

void GScr_SetCorpseFlag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->s.eType != ET_CORPSE) {
    Scr_Error();
    return;
  }
  // A body that holds no slot (one restored from an archive) has no flag to set.
  CorpseInfo* slot = G_GetPlayerCorpseInfo(G_GetPlayerCorpseSlot(ent));
  if (slot && slot->entnum == ent->s.number) slot->falling = Scr_GetInt(0) != 0;
}
