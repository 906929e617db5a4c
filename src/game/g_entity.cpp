/*
 * Hands out entity records from a free list or the end of the array, and takes them back. A
 * release notifies scripts first, cuts the record's ties to other systems, then wipes it and
 * queues it at the tail, while spawning takes from the head. The use count survives the wipe,
 * which lets a holder of a number and count notice that the record has since been released. Event
 * carriers and the corpse ring build on the same steps.
 */
#include "game/g_entity.h"

#include <cstring>

#include "ai/path/path_disconnect.h"
#include "ai/ai_badplace.h"
#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "ai/sv_bot.h"
#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "core/platform/com_error.h"
#include "game/g_corpse.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_model.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptmover.h"
#include "game/g_sound_queue.h"
#include "game/g_taglink.h"
#include "game/g_turret.h"
#include "game/g_use.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr uint32_t TR_ANIMATED = 11;
constexpr uint32_t CORPSE_TOGGLE_FLAG = 0x2;

bool G_IsOnFreeList(const GameEntity* ent) {
  const GameLevel* level = G_GetLevel();
  // The tail has a null nextFree, just like a record that is on no list, so it is recognised by
  // comparing it with lastFreeEnt.
  return !ent->inUse && (ent->nextFree || ent == level->lastFreeEnt);
}

void G_AppendToFreeList(GameEntity* ent) {
  GameLevel* level = G_GetLevel();
  if (level->lastFreeEnt) {
    level->lastFreeEnt->nextFree = ent;
  } else {
    level->firstFreeEnt = ent;
  }
  level->lastFreeEnt = ent;
}

// Step 4: an entity posed by its model's animation stops where it is.
void G_StopAnimatedMotion(GameEntity* ent) {
  if (ent->s.pos.trType != TR_ANIMATED) return;
  G_SetEntityOrigin(ent, ent->currentOrigin);
  G_SetEntityAngles(ent, ent->currentAngles);
  G_EntityUnlinkFromParent(ent);
}

}  // namespace

// Step 5: every child learns first, then leaves.
void G_DetachChildren(GameEntity* ent) {
  while (GameEntity* child = ent->firstChild) {
    if (Scr_IsSystemActive()) Scr_NotifyEntity(child, scr_const.invalid_parent, 0);
    if (ent->firstChild != child) continue;  // the notify already moved it
    if (child->tagLink && child->tagLink->parent == ent) {
      G_EntityUnlinkFromParent(child);
    } else {
      // This child's link names another parent or is missing, so unlinking it would not shorten
      // this list. Moving the head on instead lets the loop end.
      ent->firstChild = child->tagLink ? child->tagLink->nextSibling : nullptr;
    }
  }
}

// Step 7: nothing else keeps its number.
void G_ClearReferencesToEntity(GameEntity* ent) {
  GameEntity* ents = G_GetEntities();
  const int16_t number = static_cast<int16_t>(ent->s.number);
  // The scan of the whole array is paid for only when the flag says that another entity may hold
  // the number.
  if (ent->flags & G_GAMEFLAG_REF_BY_ENTITY) {
    for (int i = 0; i < G_GetLevel()->num_entities; i++) {
      if (ents[i].inUse && ents[i].s.refEntityNum == number) ents[i].s.refEntityNum = ENTITYNUM_NONE;
    }
  }
  G_ClearEntityReferencesTo(ent->s.number);
  uint16_t agents[MAX_GAME_AGENTS];
  const int count = G_AgentsThatForget(agents);
  for (int i = 0; i < count; i++) SV_AgentForgetEntity(&ents[agents[i]], ent->s.number);
}

namespace {

// The script strings the record's fields hold go with it.
void G_ReleaseFieldStrings(GameEntity* ent) {
  for (const ScriptFieldDef* f = g_entityFields; f->name; f++) {
    if (f->type == F_STRING) Scr_SetString(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ent) + f->offset), 0);
  }
}

void G_ClearRecord(GameEntity* ent, bool keepFreeLink) {
  // The number and the use count must outlive the wipe: one is the record's place in the array,
  // the other tells its uses apart. The time of the wipe goes into eventTime, from which G_Spawn
  // measures the reuse delay.
  const uint32_t useCount = ent->useCount;
  const uint16_t number = ent->s.number;
  // A record already on the free list keeps its link, or the wipe would cut off the records queued
  // behind it.
  GameEntity* nextFree = keepFreeLink ? ent->nextFree : nullptr;
  std::memset(ent, 0, sizeof(*ent));
  ent->s.number = number;
  ent->nextFree = nextFree;
  ent->eventTime = G_GetLevel()->time;
  ent->useCount = useCount;
}

}  // namespace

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
  // A freed record rests for G_EVENT_REUSE_MSEC: one released at 1000 can be taken at 1500, while
  // at 1499 the array grows instead. Once the array is full the wait is waived. Only the head is
  // tested.
  if (head && (level->time - head->eventTime >= G_EVENT_REUSE_MSEC || n >= ENTITYNUM_WORLD)) {
    ent = head;
    level->firstFreeEnt = head->nextFree;
    // The tail must be cleared with the head, because G_AppendToFreeList looks at the tail to
    // decide whether the list is empty.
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

// A second release of a record already on the free list counts the use again but does not
// append it twice: a doubled link would hand one record to two spawns.
void G_ReleaseEntity(GameEntity* ent) {
  // Read before the wipe clears inUse, on which the test depends.
  const bool alreadyFree = G_IsOnFreeList(ent);
  if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, scr_const.entitydeleted, 0);
  if (ent->flags & EF_HAS_ATTRACTORS) G_ClearMissileAttractorsOfEntity(ent);
  G_StopAnimatedMotion(ent);
  if (ent->s.eType == ET_SCRIPTMOVER) G_FreeScriptModelAnimTree(ent);
  if (ent->physObjectId) G_ReleaseWeaponItemBody(ent);
  if (ent->s.eType == ET_CORPSE) G_FreePlayerCorpseSlot(ent);
  if (ent->s.eType == ET_AGENT_CORPSE) G_FreeAgentCorpseSlot(ent);
  G_DetachChildren(ent);
  G_RemoveScriptedUseEntity(ent);
  G_ForgetUseBlocks(ent->s.number);
  if (ent->turret) G_FreeTurret(ent);
  if (ent->vehicle) VEH_FreeVehicle(ent);
  if (ent->flags & VEH_TARGETED_ENTITY_FLAG) VEH_DropTurretTarget(ent);
  G_SoundQueueClear(ent);
  SV_UnlinkEntity(ent);
  G_ReleaseEntityModel(ent);
  if (ent->tagLink) G_EntityUnlinkFromParent(ent);
  if (ent->sentient) {
    Sentient_Free(ent->sentient);
  } else {
    G_ClearReferencesToEntity(ent);
  }
  AI_RemoveAllEventListeners(ent->s.number);
  if (ent->flags & BADPLACE_ENTITY_FLAG) BadPlace_DeleteForEntity(ent);
  // A door removed while it disconnects paths no longer blocks them.
  if (Path_EntityDisconnectRing(ent)) Path_ConnectPaths(ent);
  EntHandle_FreeEnt(ent);
  EntHandle_SetEnt(&ent->owner, nullptr);
  Scr_FreeEntityNum(ent->s.number, CLASS_NUM_ENTITY);
  // The strings must go before the wipe, which would overwrite the ids needed to release them.
  G_ReleaseFieldStrings(ent);
  G_ClearRecord(ent, alreadyFree);
  // Records below FIRST_REUSED_ENTITY stay off the list, so G_Spawn cannot take their fixed
  // numbers from it.
  if (ent->s.number >= FIRST_REUSED_ENTITY && !alreadyFree) G_AppendToFreeList(ent);
  // From here a saved pair of number and use count no longer matches, which is how
  // G_DeliverTriggerNotifies drops stale triggers.
  ent->useCount++;
}

// The out array must have room for MAX_GAME_AGENTS numbers.
int G_AgentsThatForget(uint16_t* out) {
  const GameEntity* ents = G_GetEntities();
  int count = 0;
  for (int i = FIRST_AGENT_ENTITY; i < FIRST_AGENT_ENTITY + MAX_GAME_AGENTS; i++) {
    if (ents[i].inUse && ents[i].s.eType == ET_AGENT) out[count++] = static_cast<uint16_t>(i);
  }
  return count;
}

GameEntity* G_SpawnEventEntity(uint32_t event) {
  GameLevel* level = G_GetLevel();
  GameEntity* ent = G_Spawn();
  // The event is coded in the type, so event 5 becomes ET_EVENTS + 5. The cast keeps 8 bits, and
  // the sum must fit in them.
  ent->s.eType = static_cast<uint8_t>(event + ET_EVENTS);
  ent->eventTime = level->time;
  ent->lastEventTime = level->time;
  ent->freeAfterEvent = 1;
  // Clients not yet in the world never see it.
  static_assert(SV_MAX_CLIENTS <= 32, "one client mask bit per client");
  // A set bit hides the entity from that client. With only clients 0 and 2 active the mask ends as
  // 0xFFFFFFFA.
  uint32_t mask = ~0u;
  for (int i = 0; i < SV_MAX_CLIENTS; i++) {
    if (g_svs.clients[i].state == CS_ACTIVE) mask &= ~(1u << i);
  }
  ent->s.clientMask = mask;
  return ent;
}

GameEntity* G_SpawnEventEntityAt(const float* origin, uint32_t event) {
  GameEntity* ent = G_SpawnEventEntity(event);
  float at[3] = {origin[0], origin[1], origin[2]};
  SV_ClampToWorldBounds(at);
  // The cast cuts toward zero: 10.9 becomes 10 and -10.9 becomes -10.
  for (float& c : at) c = static_cast<float>(static_cast<int>(c));
  G_SetEntityOrigin(ent, at);
  SV_LinkEntity(ent);
  return ent;
}

GameEntity* G_SpawnEventEntityFor(const float* origin, uint32_t event, const GameEntity* other) {
  GameEntity* ent = G_SpawnEventEntityAt(origin, event);
  // A carrier that itself follows an entity is not named here, which keeps carriers from following
  // carriers.
  if (!G_IsSoundEventOnEntity(other)) ent->s.otherEntityNum = static_cast<int16_t>(other->s.number);
  return ent;
}

void G_FreeEntityAfterEvent(GameEntity* ent) { ent->freeAfterEvent = 1; }

bool G_IsSoundEventOnEntity(const GameEntity* ent) {
  constexpr uint32_t alias = uint32_t{ET_EVENTS} + uint32_t{EV_SOUND_ALIAS};
  constexpr uint32_t master = uint32_t{ET_EVENTS} + uint32_t{EV_SOUND_ALIAS_AS_MASTER};
  return (ent->s.eType == alias || ent->s.eType == master) &&
         ent->s.otherEntityNum != ENTITYNUM_NONE;
}

GameEntity* G_ReuseCorpseEntity() {
  GameLevel* level = G_GetLevel();
  // The ring uses entities 42 to 49 in turn and then starts at 42 again, releasing whatever body
  // still holds the slot.
  GameEntity* ent = &G_GetEntities()[G_CORPSE_RING_FIRST + level->corpseCursor];
  level->corpseCursor = (level->corpseCursor + 1) % G_CORPSE_RING_SIZE;
  // Read before the release wipes the flags.
  const int32_t flagsBefore = ent->s.eFlags;
  if (ent->inUse) G_ReleaseEntity(ent);
  G_InitEntity(ent);
  // The bit flips against what the record held before, and the other flags start clear: 0 gives 2,
  // and 2 gives 0.
  ent->s.eFlags = (flagsBefore & CORPSE_TOGGLE_FLAG) ^ CORPSE_TOGGLE_FLAG;
  return ent;
}

GameEntity* G_FindEntityByIntField(const GameEntity* from, size_t fieldOffset, uint32_t value) {
  GameEntity* ents = G_GetEntities();
  const int count = G_GetLevel()->num_entities;
  for (int i = from ? static_cast<int>(from - ents) + 1 : 0; i < count; i++) {
    if (!ents[i].inUse) continue;
    uint32_t field;
    // Copying the bytes reads a field of any type at the offset; four bytes from there must lie
    // within the record.
    std::memcpy(&field, reinterpret_cast<const uint8_t*>(&ents[i]) + fieldOffset, sizeof(field));
    if (field && field == value) return &ents[i];
  }
  return nullptr;
}

// Type 0 with a zero delta describes a motion that rests at its base. The current origin is
// written along with it so that the two agree. The entity is not relinked here, so a caller that
// needs it found at the new place links it afterwards.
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
  ent->s.apos.trDuration = 0;
  for (int i = 0; i < 3; i++) {
    ent->s.apos.trBase[i] = angles[i];
    ent->s.apos.trDelta[i] = 0.0f;
    ent->currentAngles[i] = angles[i];
  }
}
