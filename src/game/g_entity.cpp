#include "game/g_entity.h"

#include <cstring>

#include "bgame/sv_world.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "server/sv_game.h"
#include "script/scr_vm.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"

void G_InitEntity(GameEntity* ent) {
  GameEntity* base = G_GetEntities();
  ent->nextFree = nullptr;
  ent->inUse = 1;
  ent->eventTime = 0;
  ent->freeAfterEvent = 0;
  ent->s.otherEntityNum = ENTITYNUM_NONE;
  ent->s.number = static_cast<uint16_t>(ent - base);
  ent->birthTime = G_GetLevel()->time;
  ent->s.esMember6 = 0;
}

GameEntity* G_Spawn() {
  GameLevel* level = G_GetLevel();
  GameEntity* head = level->firstFreeEnt;
  const int n = level->num_entities;
  GameEntity* ent;
  if (head && (level->time - head->eventTime >= G_EVENT_REUSE_MSEC || n >= ENTITYNUM_WORLD)) {
    ent = head;
    level->firstFreeEnt = head->nextFree;
    if (!level->firstFreeEnt) level->lastFreeEnt = nullptr;
  } else {
    if (n >= ENTITYNUM_WORLD) Com_Error(ERR_DROP, "\x1fG_Spawn: no free entities");
    ent = &level->gentities[n];
    level->num_entities++;
    SV_LocateGameData(level->gentities, level->num_entities, level->clients, GAME_CLIENT_SIZE);
  }
  G_InitEntity(ent);
  return ent;
}

// Only what a level of plain entities needs: the script notice, the world unlink, the script
// object, the cleared record and the free list.
void G_ReleaseEntity(GameEntity* ent) {
  GameLevel* level = G_GetLevel();
  if (Scr_IsSystemActive()) G_NotifyEntityByName(ent, "entitydeleted", 0);
  if (ent->flags & EF_HAS_ATTRACTORS) G_ClearMissileAttractorsOfEntity(ent);
  SV_UnlinkEntity(ent);
  Scr_FreeEntityNum(ent->s.number, 0);
  const uint32_t useCount = ent->useCount;
  const uint16_t number = ent->s.number;
  std::memset(ent, 0, sizeof(*ent));
  ent->s.number = number;
  ent->eventTime = level->time;
  if (number >= FIRST_REUSED_ENTITY) {
    if (level->lastFreeEnt) {
      level->lastFreeEnt->nextFree = ent;
    } else {
      level->firstFreeEnt = ent;
    }
    level->lastFreeEnt = ent;
  }
  ent->useCount = useCount + 1;
}

void G_SetEntityOrigin(GameEntity* ent, const float* origin) {
  ent->s.pos.trType = 0;
  ent->s.pos.trTime = 0;
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trBase[i] = origin[i];
    ent->s.pos.trDelta[i] = 0.0f;
    ent->currentOrigin[i] = origin[i];
  }
}

void G_SetEntityAngles(GameEntity* ent, const float* angles) {
  ent->s.apos.trType = 0;
  ent->s.apos.trTime = 0;
  for (int i = 0; i < 3; i++) {
    ent->s.apos.trBase[i] = angles[i];
    ent->s.apos.trDelta[i] = 0.0f;
    ent->currentAngles[i] = angles[i];
  }
}
