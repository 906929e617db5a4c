#pragma once
// What the local entities and lasers ask of the client view's weapon code and the weapon fire
// sounds: the laser's tag points, the tracer segment drawer, the attachment loop sounds and
// effects on a tag.

#include <cstdint>

#include "bgame/bg_state.h"

struct CgTracerParams;
struct EffectDef;
struct SndAliasList;

// The laser's start and end points for an entity's weapon; fraction = distance / 8192, below 1
// when the beam hits something within 8192 units. False when the entity has no laser tag.
bool CG_GetLaserTagPoints(int localClientNum, int entityNum, WeaponValue weapon, bool altMode, uint32_t wordA,
                          uint32_t wordB, uint32_t wordC, uint8_t flagA, uint8_t flagB, int pass, float* start,
                          float* end, float* fraction);
SndAliasList* CG_StartAttachmentLoop(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                                     uint8_t playerVariant, uint32_t mode, const float* origin);
void CG_UpdateAttachmentEndSound(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                                 SndAliasList* loopAlias, const float* origin);
void CG_PlayAttachmentEndSound(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                               uint8_t playerVariant, SndAliasList** hitLoopAlias, const float* origin);
void CG_StopAttachmentLoop(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                           uint8_t playerVariant, SndAliasList* loopAlias, const float* origin);
void CG_StopEffectOnTag(int localClientNum, const EffectDef* effect, int entityNum, uint32_t ownerWord,
                        uint32_t tag);
