#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

// SpawnPlayer (origin, angles): the client spawn at that place.
void GScr_SpawnPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float origin[3];
  float angles[3];
  Scr_GetVector(0, origin);
  Scr_GetVector(1, angles);
  ClientSpawn(ent, origin, angles);
}
