#pragma once
// Tag positions of entities with model instances, and entities linked to a parent entity,
// optionally at one of its tags.

#include <cstdint>

#include "anim/dobj_skel.h"
#include "core/math/math_types.h"
#include "game/g_records.h"

// The network constant-string category of the tags of player and agent parents.
constexpr uint32_t G_PLAYER_TAG_CATEGORY = 11;

// Bones and tags.
void G_ComputeEntityBones(GameEntity* ent, const uint32_t* boneSet);
void G_ComputeEntityBone(GameEntity* ent, int boneIndex);
const DObjAnimMat* G_GetEntityBoneMatrix(GameEntity* ent, int boneIndex);
const DObjAnimMat* G_GetEntityTagMatrix(GameEntity* ent, uint32_t tag);
void G_GetEntityBoneTransform(GameEntity* ent, int boneIndex, Mat43 out);
void G_GetEntityBoneOrigin(GameEntity* ent, int boneIndex, float* out);
bool G_GetEntityTagTransform(GameEntity* ent, uint32_t tag, Mat43 out);
// The tag's matrix on the entity's own model (not placed in the world); false without the tag.
bool G_GetEntityTagModelTransform(GameEntity* ent, uint32_t tag, Mat43 out);
bool G_GetEntityTagOrigin(GameEntity* ent, uint32_t tag, float* out);
// A missing tag is a drop error.
void G_GetTagPosOrError(GameEntity* ent, uint32_t tag, float* out);
bool G_GetEntityNumTagOrigin(int entityNumber, uint32_t tag, float* out);

// Links. Refusals (a cycle, a missing tag, a physics-driven entity) return false.
bool G_LinkEntityToTag(GameEntity* ent, GameEntity* parent, uint32_t tag);
bool G_EntityLinkTo(GameEntity* ent, GameEntity* parent, uint32_t tag);
bool G_EntityLinkToWithOffset(GameEntity* ent, GameEntity* parent, uint32_t tag, const float* originOffset,
                              const float* anglesOffset);
void G_EntityUnlink(GameEntity* ent);
void G_EntityUnlinkFromParent(GameEntity* ent);
// As G_EntityUnlinkFromParent, and a player or agent stops riding its mover.
void G_EntityUnlinkRider(GameEntity* ent);
bool G_EntityIsLinked(const GameEntity* ent);
// The index a link to the parent's tag keeps: the tag's bone, or for a player or agent parent
// its network constant index; -1 when it does not resolve.
int G_ResolveLinkIndex(GameEntity* parent, uint32_t tag);
void G_SetLinkOffsetsFromWorld(GameEntity* ent, bool rotationOnly);
void G_GetLinkParentTransform(GameEntity* ent, Mat43 out);
void G_UpdateLinkedEntity(GameEntity* ent);
void G_UpdateLinkedPlayer(GameEntity* ent);
void G_UpdateLinkedEntityState(GameEntity* ent);
void G_RefreshChildLinks(GameEntity* parent, bool hasModel);
void G_MoveLinkedChildren(GameEntity* from, GameEntity* to);

// The share of a trapezoidal speed profile (accelerate, cruise, decelerate; seconds) covered
// at the level time; 1 for a duration of at most 1 ms.
float G_LinkBlendFraction(float startTime, float accel, float decel, float duration);
