#pragma once
// Scriptables in the client game: a copy of every instance of the map, the states of networked
// parts taken from each snapshot, the presentation events of states (effects, sounds, lights,
// moving and rotating props) and the client-only parts run by the shared state machine.
// One local client.

#include <cstdint>

#include "game/g_scriptable.h"

struct EntityState;
struct XModel;
struct ScriptablePartNetState;

// What the events hand to the effects, sound and light systems.
struct CgScriptablePresentation {
  void (*playFx)(int localClient, const void* effect, const float* origin, int index, int part, int bone);
  void (*playSound)(int localClient, const void* alias, const float* origin, int entityNumber);
  void (*playSoundName)(int localClient, const char* alias, const float* origin, int entityNumber);
  void (*setLight)(int localClient, uint32_t light, float intensity);
  void (*setLightPose)(int localClient, uint32_t light, const float* origin, const float (*axis)[3]);
  // The first piece not yet launched of the model flies off from the point.
  void (*launch)(int localClient, const void* model, const float* origin, const float* direction, float force);
};
void CG_SetScriptablePresentation(const CgScriptablePresentation* presentation);

// Lifecycle: the map's section copied (null: none), reset when the client game starts.
void CG_InitScriptables(const ScriptableMapData* map);
void CG_ShutdownScriptables();
void CG_ResetScriptables(int localClient);
void CG_ResetScriptableInstance(int localClient, int index);
int CG_GetScriptableCount(int localClient);
ScriptableInstance* CG_GetScriptableInstance(int localClient, int index);
// False when the instance is marked as casting no shadow.
bool Scriptable_CastsShadow(int localClient, int index);

// The entity-to-instance mapping by entity number ranges.
bool CG_GetScriptableIndex(int localClient, const EntityState* es, int* index);
bool CG_IsScriptableEntity(int localClient, const EntityState* es);
void CG_LinkReservedScriptable(int localClient, int entityNumber, ScriptableDef* def);
void CG_UnlinkReservedScriptable(int localClient, int entityNumber);
void CG_SetScriptableEntityNumber(int localClient, int index, int entityNumber);
void CG_BindScriptableDynEnt(int dynEnt, int index);

// The frame: the networked parts from the snapshot's block (null: none), then the active list.
// time is the client game's, snapTime the snapshot's server time; restartTime is when the
// client game last started or last ended playback of archived snapshots.
void CG_UpdateScriptables(int localClient, const ScriptablePartNetState* block, int32_t time, int32_t snapTime,
                          int32_t restartTime);
void CG_ScriptableAddToActiveList(int localClient, int index);
bool CG_ScriptableIsActive(int localClient, int index);
void CG_ScriptableNotetrack(int localClient, int entityNumber, const char* noteName);

// Queries: the collision (the brush that applies, else the model), bounds (brush bounds, or the
// model's centre and radius), and the pose a linked scriptable reports.
bool CG_ScriptableHasModel(int localClient, int index);
void CG_GetScriptableCollision(int localClient, int index, uint16_t* brush, XModel** model);
bool CG_GetScriptableBounds(int localClient, int index, float* centre, float* halfSize);
bool CG_GetScriptableLinkedPose(int localClient, int index, float* origin, float* angles);
void CG_SetScriptablePoseFromEntity(int localClient, const EntityState* es, const float* origin, const float* angles);

// The client game's hits: the weapon's damage, or the given amount on a dynamic entity's
// client-only scriptable; explosions it sees.
void CG_DamageScriptable(int localClient, int entityNumber, int index, int inflictor, const float* point,
                         const float* direction, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                         uint32_t hitPart);
void CG_DamageScriptableDynEnt(int dynEnt, int index, int attacker, const float* point, const float* direction,
                               uint32_t meansOfDeath, int amount);
void CG_ScriptableRadiusDamage(int localClient, int inflictor, int attacker, WeaponValue weapon, bool alternate,
                               const float* origin, float radius, float innerDamage, float outerDamage);

// A light linked to the instance follows its pose: the link's offset and axes in the instance's.
void CG_ScriptableMoveLight(int localClient, const ScriptableInstance* inst, int link);

// The unit direction a physics launch sends its piece: the event's direction in the tag's axes,
// else along the damage (or from the origin to the tag), else the tag's first axis.
void CG_ScriptableLaunchDirection(const ScriptableEventContext* ctx, const ScriptableEventDef* ev,
                                  const float* tagOrigin, const float (*tagAxis)[3], float* out);

void CG_ScriptableCbEnterState(const ScriptableEventContext* ctx);
void CG_ScriptableCbUpdateParts(const ScriptableEventContext* ctx);
extern const ScriptableCallbacks g_scriptableClientCallbacks;
