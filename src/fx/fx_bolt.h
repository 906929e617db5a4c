#pragma once
// Effects placed on client entities and their tags: the client game's entity services as the
// effects reach them, tag placements, and bolted effects following their owners.

#include <cstdint>

#include "core/math/math_types.h"
#include "fx/fx_system.h"

struct EntityState;
struct SndAliasList;

// The client game's entity services, one row for every local client. Tests put their own row in
// place; null restores the client game's.
struct FxClientGameRow {
  bool (*entityPlacement)(int localClient, int entityNum, float* origin, Mat33 axis);
  bool (*boneWorldMatrix)(int localClient, int entityNum, int bone, float* origin, Mat33 axis);
  EntityState* (*entityState)(int localClient, int entityNum);
  // Whether a client's model is in this frame's scene; null: every client's is.
  bool (*clientModelInScene)(int localClient, int clientNum);
  void (*playSoundAtPoint)(int localClient, int entityNumber, const float* origin, const SndAliasList* aliasList,
                           int32_t timeMs);
  void (*playSoundDeferred)(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs);
  // A created effect whose request named a receiving entity: the entity keeps the value and
  // handle; returns the other effect it held before (its reference to let go), or none.
  uint32_t (*receiveEffect)(int localClient, int entityNum, uint32_t value, uint32_t handle);
  // Every effect entity forgets the effect it holds (all effects are being killed).
  void (*dropEntityEffects)(int localClient);
};
const FxClientGameRow* FX_GetClientGameRow();
void FX_OverrideClientGameRow(const FxClientGameRow* row);

constexpr int FX_ENTITY_WORLD = 2046;
constexpr int FX_SPECIAL_OBJECT_FIRST = 2048;
constexpr int FX_SPECIAL_OBJECT_END = 2248;

// A tag's world placement (a negative tag: the entity's own); false for an invalid entity, a
// missing model instance or a tag past its bones.
bool FX_GetTagPlacement(int localClient, int entity, int tag, float* origin, Mat33 axis);
// Bit 1 of the entity's state flags; 0 for the world and above.
uint32_t FX_GetEntityAltState(int localClient, int entityNum);
// An effect follows its tag only when a trail or an element placed in the effect's frame needs it.
bool FX_DefFollowsBolt(const EffectDef* def);

void FX_PlayEffectOnTag(int localClient, const EffectDef* def, int32_t time, int entity, int tag, bool optionBit,
                        int followEntity);
void FX_PlayEffectOnTagForPart(int localClient, const EffectDef* def, int32_t time, int entity, int tag,
                               int ownerNumber, int partNumber);
// stateCount: the entity state's count that makes the kept effect killed rather than stopped.
void FX_PlayEntityEffectOnTag(int localClient, const EffectDef* def, int32_t time, int entity, int tag,
                              int receivingEntity, uint32_t value, int32_t stateCount);
void FX_PlayEntityEffect(int localClient, const EffectDef* def, int32_t time, const float* origin,
                         const Mat33 axis, int receivingEntity, uint32_t value, int32_t stateCount);

void FX_UpdateOwnerHidden(int localClient, FxEffect* effect, int entityNumber);
