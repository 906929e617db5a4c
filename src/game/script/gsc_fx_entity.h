#pragma once
// Effect entities that scripts place: a one-shot effect (type 8) that may follow a tag of
// another entity and starts when triggered, and a looping effect (type 9) that the clients
// repeat at a fixed period. The server only fills the entity state; the clients play them.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

// Where the two types keep their fields in the entity state (the start time of a type-8
// entity is the state's time, its effect flags the word before the link word, which the
// clients read as the stop mode of its effect).
inline uint32_t& G_FxEffect(EntityState* es) { return es->typeData[0]; }
inline uint32_t& G_FxAttachedEntity(EntityState* es) { return es->typeData[1]; }  // number + 1, 0 none
inline uint32_t& G_FxAttachedTag(EntityState* es) { return es->typeData[2]; }     // tag index + 1, 0 none
inline uint32_t& G_LoopFxCullDistance(EntityState* es) { return es->typeData[1]; }  // float bits
inline uint32_t& G_LoopFxRepeatMs(EntityState* es) { return es->typeData[2]; }
inline uint32_t& G_FxFlags(EntityState* es) { return es->typeData[10]; }
constexpr uint32_t G_FX_ENTITY_FLAG_4 = 0x4;  // clients stop the effect at once with it

// A type-8 entity following the tag of the entity, for an effect 1..511; null (after the
// script error) for a missing entity, a tag its model lacks, or, on a player or agent, a tag
// that is no network constant string.
GameEntity* G_SpawnFxOnTag(int effect, GameEntity* ent, uint32_t tagName);

void GScr_SpawnFx();
void GScr_SpawnFxForClient();
void GScr_SpawnFxOnTag();
void GScr_SpawnFxOnTagForClient();
void GScr_PlayLoopedFx();
void GScr_TriggerFx();
void GScr_SetFxEntityFlag();
void GScr_FxNothing();

