#pragma once
// Small services of the client game for the view, the HUD, the UI library and the effects: team
// names, entity lookups that include the two view-model pseudo entities, the player's view
// origin on turrets, ammo queries for the HUD and the corpse the skinning cache gives up.

#include <cstdint>

#include "bgame/bg_state.h"

struct ClientEntity;
struct DObj;
struct CgClientInfo;
struct CgCorpseFade;

constexpr int CG_VIEWMODEL_RIGHT_ENTITY = 2048;  // any higher number is the left-hand view model

const char* CG_GetTeamName(int team);
const char* CG_GetOpposingTeamName(int team);
const char* CG_GetLocalTeamName(int localClientNum);
const char* CG_GetLocalOpposingTeamName(int localClientNum);

// The entity's record; 2048 the right-hand view model's, above it the left-hand one's.
ClientEntity* CG_GetEntity(int localClientNum, int entityNum);
// As above; with requireValid an entity below 2048 must be in the newest snapshot.
ClientEntity* CG_GetValidEntity(int localClientNum, int entityNum, bool requireValid);
// The valid entity whose number + 1 is in the state's 11-bit link field.
ClientEntity* CG_GetLinkedParentEntity(int localClientNum, const EntityState* es);

// The eye; on a turret or vehicle its "tag_player" (a drop when the turret lacks model or tag).
void CG_GetPlayerViewOrigin(int localClientNum, const PlayerState* ps, float* out);
// The predicted player state when the first local client follows that entity, else null.
const PlayerState* CG_GetFollowedPlayerState(int entityNum);
// A bone's world position of a valid entity's model; false without model or bone.
bool CG_GetBoneWorldPosition(int localClientNum, int entityNum, uint32_t bone, float* out);
bool CG_GetEntityBoneIndex(int localClientNum, int entityNum, uint32_t boneName, int* outIndex);

// What an entity standing on something (entity flag bit 0) stands on: the position and angles of
// the entity a probe from 10 above to 200 below its feet hits; zeros and false for the world,
// nothing or an entity not standing.
bool CG_GetGroundEntityPose(int localClientNum, const ClientEntity* cent, float* outPosition, float* outAngles);
// The render flags an entity's entity flags, flicker and model give its scene entry.
uint32_t CG_GetEntityLightingFlags(int localClientNum, const ClientEntity* cent, const DObj* model,
                                   int32_t entityFlags);

// The frame's aim-assist screen targets, seen from the player's eye along the scene's view.
void CG_UpdateAimAssistTargets(int localClientNum);

// The alpha of a fading colour at now, in bits 24-31: the start alpha blended toward the end
// alpha by the share of the fade's time gone (the end alpha when the fade has no time).
uint32_t CG_ClientColorAlpha(const CgCorpseFade* colour, int32_t now);

int32_t CG_GetClipSize(int localClientNum);
// A word of the ammo records whose clip type matches the displayed weapon; 0 when none.
int32_t CG_GetAmmoRecordValue(int localClientNum, int index);
bool CG_PlayerHasAmmoFor(const PlayerState* ps, WeaponValue weapon);

// The screen's shell-shock blur or flash once a frame, after the HUD pass (which may claim the
// capture); nothing while a killcam entity is shown. Thermal view raises a blur to its setting.
void CG_UpdateShellshockBlend(int localClientNum);
void CG_RegisterShellshockBlendDvars();

// Lets go of the entity bodies the client game keeps in every client physics world.
void CG_RemoveEntityBodies(int localClientNum);

// The local client's screen rectangle: x, y, width, height as fractions of the screen.
const float* CG_GetLocalClientViewport(int localClientNum);

// The corpse record the skinned-vertex cache gives up: preferably behind the view, then outside
// the 45 degree cone around the direction, then any, the farthest of its class. -1 when none is
// usable (a usable record's first word is not negative and it is valid).
int CG_PickCorpseToInvalidate(int localClientNum, CgClientInfo* const* records, int count, int firstEntity,
                              const float* origin, const float* direction, bool horizontal);
// Marks one corpse invalid when the last frame's skinned-vertex cache use reached its limit.
void CG_InvalidateCorpseForSkinCache(int localClientNum);
