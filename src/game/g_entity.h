#pragma once
// Handing out and taking back entity records: ordinary entities, fixed-number entities, event
// carriers and the corpse ring, and placing them.

#include <cstdint>

#include "game/g_records.h"

constexpr int G_EVENT_REUSE_MSEC = 500;  // a freed record is reused only after this
constexpr int G_CORPSE_RING_FIRST = 42;
constexpr int G_CORPSE_RING_SIZE = 8;
constexpr uint32_t G_GAMEFLAG_REF_BY_ENTITY = 0x800;   // another entity's second number names it
constexpr uint32_t G_GAMEFLAG_REF_BY_CLIENT = 0x1000;  // a client tracks it
constexpr uint32_t G_GAMEFLAG_REF_BY_MISSILE = 0x2000;
constexpr uint32_t G_GAMEFLAG_SLIDE = 0x20000;

GameEntity* G_Spawn();
void G_InitEntity(GameEntity* ent);
void G_ReleaseEntity(GameEntity* ent);
GameEntity* G_SpawnEventEntity(uint32_t event);
GameEntity* G_SpawnEventEntityAt(const float* origin, uint32_t event);
GameEntity* G_SpawnEventEntityFor(const float* origin, uint32_t event, const GameEntity* other);
void G_FreeEntityAfterEvent(GameEntity* ent);
bool G_IsSoundEventOnEntity(const GameEntity* ent);
GameEntity* G_ReuseCorpseEntity();
// The next in-use entity after from (from the first when null) whose 32-bit field at the byte
// offset is non-zero and equals value; null when none.
GameEntity* G_FindEntityByIntField(const GameEntity* from, size_t fieldOffset, uint32_t value);
// Every linked child is notified "invalid_parent" and unlinked.
void G_DetachChildren(GameEntity* ent);
// Clears what other records keep of an entity that goes or loses its sentient.
void G_ClearReferencesToEntity(GameEntity* ent);
// The agent entity numbers (in use, of type "Agent") that must forget ent; the count.
int G_AgentsThatForget(uint16_t* out);

void G_SetEntityOrigin(GameEntity* ent, const float* origin);
void G_SetEntityAngles(GameEntity* ent, const float* angles);
// The entity as a script value, and a notify on it with the values already pushed.
void Scr_PushEntity(GameEntity* ent);
void Scr_NotifyEntity(GameEntity* ent, uint32_t stringValue, uint32_t argCount);
// The same by the notify's text; the string is held only for the notify.
void G_NotifyEntityByName(GameEntity* ent, const char* name, uint32_t argCount);
