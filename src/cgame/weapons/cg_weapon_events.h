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
// The weapon's own dud sound at the position, without the surface's.
void CG_PlayWeaponDud(int localClientNum, const float* position, uint32_t weapon, bool alternate);
// EV_STOP_WEAPON_SOUND by its parameter: 9 and 10 the loop's end and tail, 11 and 12, 13 the
// weapon's closing sounds; other values nothing.
void CG_StopWeaponSoundEvent(int localClientNum, bool own, uint32_t weapon, bool alternate, int entityNum,
                             uint32_t parameter);
// Not built yet: the impact-culling test of the client game; nothing is culled.
bool CG_IsImpactCulled(int localClientNum, const float* position);

struct EntityState;

// Effects on a bone of the entity's model: bolted to it (flag set) or started there; effects on
// the view-model hands (2048, 2049) are noted so that they move with the hand. Nothing without
// the model or the bone.
void CG_PlayBoneEffect(int localClient, const EffectDef* def, int entityNum, uint8_t bone, bool bolt);
void CG_PlayTagEffectFlagged(int localClient, const EffectDef* def, int entityNum, const char* tag);
// The tag's second occurrence in the entity's models (the second weapon of a two-weapon model).
void CG_PlaySecondTagEffect(int localClient, const EffectDef* def, int entityNum, const char* tag);
// EV_MELEE_HIT and EV_MELEE_MISS: the melee set's rows by the parameter's bits, else the weapon's
// own melee sounds.
void CG_MeleeEvent(int localClient, const EntityState* es, uint32_t weapon, const float* position, int event,
                   uint32_t parameter, bool alternate, int surfaceType);
// EV_TROPHY_EXPLODE of a vehicle's trophy: its explosion effect at the position, and its tag
// effect on the vehicle's trophy tag nearest the position. Nothing when the owner is no vehicle.
void CG_TrophyExplodeEvent(int localClient, const float* position, const float (*axis)[3], int ownerNum);
// EV_PREP_OFFHAND for players and agents.
void CG_PrepOffhandEvent(int localClient, const EntityState* es, uint32_t weapon, bool own);
// A missile's fly-by sound where its line passes the listener, each frame.
void CG_MissileFlybySound(int localClient, const ClientEntity* cent);
// The engine keeps a weapon's magazine-eject effect in its effect list, slot 10.
constexpr int CG_FIELD_MAG_EJECT_EFFECT = 232 + 8 * 10;
// The view-model hands' animation notes of this frame: a magazine ejection plays the weapon's
// effect at the hand's "tag_clip".
void CG_ProcessViewModelNotes(int localClient);
