#pragma once
// Per-entity work other parts of the client game call: entity links that turn an entity to face
// another, the relink of a moved entity, loop-effect entities, missile trails and tag effects.

#include <cstdint>

#include "bgame/bg_state.h"

struct ClientEntity;
struct EffectDef;

constexpr float CG_LINK_EYE_STAND = 50.0f, CG_LINK_EYE_CROUCH = 35.0f, CG_LINK_EYE_PRONE = 10.0f;
constexpr float CG_RELINK_DISTANCE = 16.0f;
constexpr float CG_RELINK_RADIUS_MARGIN = 16.0f;
// An effect entity's kept effect: its handle plus one (a cleared word holds none) and the value
// its request carried, in the entity's type words once the effects have created it.
constexpr int CG_EFFECT_HANDLE_WORD = 2, CG_EFFECT_VALUE_WORD = 3;
// Effect entities: the started flag, the trigger time it was started for (one-shot entities)
// and the effect it was started with, in the entity's type words.
constexpr int CG_FX_STARTED_WORD = 0, CG_FX_START_TIME_WORD = 1, CG_FX_STARTED_EFFECT_WORD = 4;
// Loop-effect entities: the started flag and the next spawn time in the entity's type words;
// the cull distance (float bits) and repeat interval in its state's type data.
constexpr int CG_LOOPFX_STARTED_WORD = CG_FX_STARTED_WORD, CG_LOOPFX_NEXT_TIME_WORD = 1,
              CG_LOOPFX_HANDLE_WORD = CG_EFFECT_HANDLE_WORD;
constexpr int CG_LOOPFX_CULL_DATA = 1, CG_LOOPFX_INTERVAL_DATA = 2;
// Missiles: the effect flag word in the entity's type words.
constexpr int CG_MISSILE_FX_WORD = 0;
constexpr uint32_t CG_MISSILE_TRAIL_STARTED = 0x2;
constexpr uint32_t CG_MISSILE_STOP_REQUEST = 0x40;
constexpr uint32_t CG_MISSILE_SECOND_STARTED = 0x80;
constexpr uint32_t CG_MISSILE_LAUNCH_DONE = 0x100;
constexpr int32_t CG_EF_MISSILE_STOP = 0x20;  // the server stops the trail

void CG_ApplyEntityLinks(int localClient);
void CG_RelinkMovedEntity(int localClient, int entityNum, bool force);
// The effects' update hands over the effect it created for an entity's request (any thread);
// returns the other effect the entity kept until now, whose reference the effects let go.
uint32_t CG_ReceiveEntityEffect(int localClient, int entityNum, uint32_t value, uint32_t handle);
// Every effect entity forgets its effect, value and bone: the effects are all being killed.
void CG_DropEntityEffects(int localClient);
uint32_t CG_GetEntityEffectHandle(const ClientEntity* cent);
// The entity's kept effect stopped (killed with immediate) and forgotten.
void CG_StopEntityEffect(int localClient, ClientEntity* cent, bool immediate);
// Effect and loop-effect entities: a changed effect index stops the running effect, for the
// entity's type to start the new one.
void CG_UpdateEntityEffects(int localClient, ClientEntity* cent);
// A one-shot effect entity plays its effect at each trigger time the server gives it, bolted
// to its parent's bone or at its place.
void CG_AddFxEntity(int localClient, ClientEntity* cent);
// Returns the next spawn time.
int32_t CG_UpdateLoopEffectEntity(int localClient, int32_t time, ClientEntity* cent);
bool CG_IsFlaggedScriptMover(const ClientEntity* cent);
bool CG_EntityIsFlaggedScriptMover(int localClient, int entityNum);
// A timed projectile (a grenade or projectile weapon, in the state's mode) is in its fuse while
// time - the state's launch time is at most the weapon's fuse time.
bool CG_IsWithinWeaponFuse(WeaponValue weapon, const EntityState* es, int32_t time);
// A missile entity in the scene: its effect flags (the trail starts the first frame after the
// fuse, stops on the server's request) and its place in the HUD's records.
void CG_AddMissileEntity(int localClient, ClientEntity* cent);
// The client-game time at which the local player last held a special projectile (a missile of
// such a weapon still attached to him); 0 before any.
int32_t CG_GetLastHeldSpecialProjectileTime(int localClient);
// The effect bolted to the tag (a script string) of the entity's model, a view model's also kept
// with its weapon's effects; nothing without the model or the tag.
void CG_PlayTagEffect(int localClient, const EffectDef* def, int entityNum, uint32_t tag);
// The knife's impact on the first-person weapon of an own melee that drew blood, with or
// without the blood by the blood setting; only for a weapon with a knife model.
void CG_KnifeEffect(int localClient);
