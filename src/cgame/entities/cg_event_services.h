#pragma once
// What entity events, shots and impacts ask of the rest of the client game and of the client
// view: sounds by alias or by sound index, effects at a point, and the view, HUD, physics and
// weapon steps of other modules. Every play and stop is also reported to an observer when one
// is set, so that what an event left behind can be read back.

#include <cstdint>

#include "cgame/entities/cg_sound_helpers.h"

struct ClientEntity;
struct EffectDef;
struct SndAliasList;
struct PlayerState;

constexpr int CG_MAX_SOUND_INDEX = 511;
constexpr int CG_WORLD_ENTITY = 2046;

// What a handler asked for, as the observer sees it.
enum CgEventOutputKind {
  CG_OUT_SOUND,           // name: the alias list
  CG_OUT_SOUND_MASTER,    // played as a master sound
  CG_OUT_STOP_SOUND,      // name null: every sound of the entity
  CG_OUT_SOUND_PARAM,     // value: the applied pitch or volume; aux: 5..8 the event
  CG_OUT_EFFECT,          // name: the effect; entityNum: whose tag it starts at, -1 a point
  CG_OUT_EARTHQUAKE,      // value: scale; aux: duration; radius
  CG_OUT_STEP,            // name: a step of another module the event reached
};
struct CgEventOutput {
  CgEventOutputKind kind;
  int entityNum;
  const char* name;
  float origin[3];
  float value;
  int aux;
  float radius;
};
using CgEventObserver = void (*)(const CgEventOutput& out);
void CG_SetEventObserver(CgEventObserver observer);
void CG_ReportEventOutput(const CgEventOutput& out);
// A step of another module that the event reached, by its name.
void CG_ReportEventStep(int entityNum, const char* step);

// Sounds. Each plays one alias of the list picked for the entity; -1 when nothing plays.
int32_t CG_PlaySoundOnEntity(int localClientNum, int entityNum, SndAliasList* aliasList);
int32_t CG_PlaySoundAliasAt(int localClientNum, int entityNum, const float* origin, SndAliasList* aliasList);
// The same, heard delayMs after it is asked for: the mixer holds it back to the sample (the
// output's value carries the delay).
int32_t CG_PlaySoundAliasAtDelayed(int localClientNum, int entityNum, const float* origin, SndAliasList* aliasList,
                                   uint32_t delayMs);
int32_t CG_PlayLocalSound(int localClientNum, SndAliasList* aliasList);
// The alias list name of a sound index: the network's constant string, else configstring
// 2328 + index; null for an index out of range or an empty string.
const char* CG_GetSoundIndexName(int localClientNum, int soundIndex);
int32_t CG_PlaySoundIndexOnEntity(int localClientNum, int entityNum, const float* origin, int soundIndex);
int32_t CG_PlaySoundIndexAsMaster(int localClientNum, int entityNum, const float* origin, int soundIndex);
void CG_StopSoundIndexOnEntity(int localClientNum, int entityNum, int soundIndex);
void CG_StopSoundsOnEntity(int localClientNum, int entityNum);
void CG_StopSoundAliasOnEntity(int localClientNum, int entityNum, const SndAliasList* aliasList);
// Effects: a one-time effect at a point, oriented by axis (null: the identity).
void CG_PlayEffectAt(int localClientNum, const EffectDef* effect, const float* origin, const float (*axis)[3]);
void CG_PlayEffectAlongDir(int localClientNum, const EffectDef* effect, const float* origin, const float* dir);
// An impact's effect, its mark on the entity hit (the world: 2046; 2047 or out of range: none).
void CG_PlayImpactEffectOn(int localClientNum, const EffectDef* effect, const float* origin, const float* dir,
                           int hitEntity);

int CG_GetFollowedClient(int localClientNum);
bool CG_IsClientInMyParty(int localClientNum, int clientNum);
// The compass shows the entity firing at the position for the time given.
void CG_CompassNoteFiring(int localClientNum, const ClientEntity* cent, const float* origin, int ms);
void CG_StopExploder(int localClientNum, int exploder, bool kill);
void CG_WeaponCycleOnProne(int localClientNum);
void CG_UseOffhand(int localClientNum, ClientEntity* cent, bool throwback);
void CG_MeleeHitWorld(int localClientNum, ClientEntity* cent, bool swipe);
void CG_TagEffectEvent(int localClientNum, ClientEntity* cent, int event, uint32_t parameter);
void CG_DynEntEvent(int localClientNum, ClientEntity* cent, int event);
void CG_VehicleEventSound(int localClientNum, ClientEntity* cent, int event);
void CG_PlayPhysicsImpactSound(int localClientNum, ClientEntity* cent);
void CG_SpawnBlankTracer(int localClientNum, ClientEntity* cent);
void CG_MissileGlassPenetration(int localClientNum, ClientEntity* cent);
void CG_SendWeaponSwitchUiEvent(int localClientNum, int value);
// Weapon view and effect steps of a shot.
void CG_UpdateEnergyTurretBeam(int localClientNum, ClientEntity* cent);
// The entity's weapon's flash at a tag of its model.
void CG_PlayMuzzleFlash(int localClientNum, ClientEntity* cent, const char* tag, float adsFraction);
// A one-time effect where a tag of the entity's model (2048 and up: the view model) is now;
// nothing without the model or the tag.
void CG_PlayEffectOnTag(int localClientNum, const EffectDef* effect, int entityNum, const char* tag);
void CG_HelicopterFireShake(int localClientNum, ClientEntity* cent, float scale);
// The weapon's fire sound for own or third-person shots and the last shot of a clip.
// The client game's switch to the weapons' special action sounds.
bool CG_AlternateWeaponSoundsOn();
SndAliasList* CG_SelectWeaponActionSound(int localClientNum, uint32_t weapon, bool alt, bool firstPerson,
                                         bool lastShot, int mode, bool flagB);
