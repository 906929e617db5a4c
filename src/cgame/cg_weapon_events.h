#pragma once
// The weapon handlers of entity events: the sound and effect of an impact point, scripted
// one-shot effects, the fatal head impact and dud impacts.

#include <cstdint>

struct ClientEntity;
struct EffectDef;
struct SndAliasList;

constexpr int CG_IMPACT_ENTRY_HEAD_FATAL = 116;
constexpr int CG_IMPACT_ENTRY_DUD = 900;  // + the surface type
constexpr uint32_t CG_DVAR_IMPACT_DETACHED = 0x9433AF32;  // player shots leave the hit entity

// The sound plays at the position on the world entity; the effect needs a non-zero normal and
// plays oriented by it, attached to the hit entity (2047: none).
void CG_ImpactSoundAndEffect(int localClientNum, int shooter, int hitEntity, SndAliasList* sound,
                             const EffectDef* effect, const float* position, const float* normal);
// EV_PLAY_FX: the event parameter names the effect (1..511).
void CG_PlayFxEvent(int localClientNum, ClientEntity* cent, const float* angles);
void CG_HeadImpactFatalEvent(int localClientNum, ClientEntity* cent, const float* angles);
void CG_DudImpactEvent(int localClientNum, const float* position, const float (*axis)[3], uint32_t weapon,
                       bool alternate, int surfaceType);
// EV_STOP_WEAPON_SOUND by its parameter: 9 and 10 the loop's end and tail, 11 and 12, 13 the
// weapon's closing sounds; other values nothing.
void CG_StopWeaponSoundEvent(int localClientNum, bool own, uint32_t weapon, bool alternate, int entityNum,
                             uint32_t parameter);
// Not built yet: the impact-culling test of the client game; nothing is culled.
bool CG_IsImpactCulled(int localClientNum, const float* position);
