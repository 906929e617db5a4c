// Naming models from script: a game type registers its models while the level starts, then
// sets them on entities (a player's body among them).
#include "anim/dobj.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

void GScr_PrecacheModel() {
  const char* name = Scr_GetString(0);
  if (!G_GetLevel()->initializing || !name[0]) {
    Scr_Error();
    return;
  }
  G_ModelIndexForName(name);
}

void GScr_SetModel(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  G_SetModel(ent, Scr_GetString(0));
  // An animating instance cannot be left without a model.
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  if (obj && DObj_GetTree(obj) && ent->modelIndex == 0) {
    Scr_Error();
    return;
  }
  const bool keepInstance = Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0;
  if (!keepInstance) G_UpdateEntityModel(ent);
}
