/*
 * Finds where an entity's bones and tags stand in the world, and keeps entities attached to a
 * parent, optionally at one of its tags. A tag query turns the name into a bone index, has that
 * bone calculated on demand and multiplies its matrix by the entity's own placement. A link is a
 * TagLink record held by the child and threaded through the parent's child list; G_LinkEntityToTag
 * creates it and G_EntityUnlink frees it. In between, the update functions place the child by
 * multiplying its stored offset by the parent's transform, so a parent has to move before its
 * children. Matrices act on row vectors: the local one stands on the left.
 */
#include "game/g_taglink.h"

#include <algorithm>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_module.h"
#include "game/g_utils.h"
#include "net/net_const_strings.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

constexpr int TAGLINK_MEMTREE_TYPE = 17;

DObj* G_EntityDObj(const GameEntity* ent) { return Com_GetServerDObj(ent->s.number); }

bool G_IsPlayerOrAgentType(const GameEntity* ent) { return ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT; }

// Rows 0 to 2 take the entity's axes and row 3 its origin, the layout the other Mat43 transforms
// here share.
void G_EntityTransform(const GameEntity* ent, Mat43 out) {
  Math_AnglesToAxis(ent->currentAngles, out);
  std::memcpy(out[3], ent->currentOrigin, sizeof(float) * 3);
}

// The rotation of a bone matrix; its translation weight scales the unnormalised quaternion.
void G_BoneMatrixAxis(const DObjAnimMat* m, Mat33 axis) {
  // With the weight at 2 / |q|^2 the result is a pure rotation. For quat (0, 0, 1, 1) and weight
  // 1, axis[0] becomes (0, 1, 0) and axis[1] becomes (-1, 0, 0): a quarter turn about z.
  const float x = m->quat[0], y = m->quat[1], z = m->quat[2], w = m->quat[3], s = m->transWeight;
  axis[0][0] = 1.0f - s * (y * y + z * z);
  axis[0][1] = s * (x * y + z * w);
  axis[0][2] = s * (x * z - y * w);
  axis[1][0] = s * (x * y - z * w);
  axis[1][1] = 1.0f - s * (x * x + z * z);
  axis[1][2] = s * (y * z + x * w);
  axis[2][0] = s * (x * z + y * w);
  axis[2][1] = s * (y * z - x * w);
  axis[2][2] = 1.0f - s * (x * x + y * y);
}

void G_BoneWorldTransform(const GameEntity* ent, const DObjAnimMat* m, Mat43 out) {
  Mat43 entity;
  G_EntityTransform(ent, entity);
  Mat33 bone;
  G_BoneMatrixAxis(m, bone);
  Mat33 axis;
  // The bone's rotation applies first and the entity's second; swapping the factors would turn the
  // bone about the wrong axes as soon as the entity is rotated.
  Mat33_Multiply(bone, entity, axis);
  float origin[3];
  Mat43_TransformPoint(m->trans, entity, origin);
  std::memcpy(out, axis, sizeof(Mat33));
  std::memcpy(out[3], origin, sizeof(origin));
}

// Walks the addresses of the links, so the head and a later sibling are removed the same way. It
// reads ent->tagLink, which must therefore still be set when this is called.
void G_RemoveFromChildList(GameEntity* parent, GameEntity* ent) {
  for (GameEntity** at = &parent->firstChild; *at;) {
    if (*at == ent) {
      *at = ent->tagLink->nextSibling;
      return;
    }
    if (!(*at)->tagLink) return;
    at = &(*at)->tagLink->nextSibling;
  }
}

// Undoes what G_LinkEntityToTag did to pm_type (1 back to 0, 8 back to 7) and clears link flags
// 0x2 and 0x4. An entity without a player or agent state is left as it is.
void G_RestorePlayerLinkState(GameEntity* ent) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) return;
  ps->linkFlags = static_cast<int16_t>(ps->linkFlags & ~0x6);
  if (ps->pm_type == 1) ps->pm_type = 0;
  if (ps->pm_type == 8) ps->pm_type = 7;
}

}  // namespace

// A player or agent tag without a network constant index is a script error.
int G_ResolveLinkIndex(GameEntity* parent, uint32_t tag) {
  if (G_IsPlayerOrAgentType(parent)) {
    int index = -1;
    if (!NetConstStrings_GetIndex(G_PLAYER_TAG_CATEGORY, SL_ConvertToString(tag), &index)) {
      Scr_Error();
      return -1;
    }
    return index;
  }
  return SV_GetEntityBoneIndex(parent, tag);
}

// Works on a copy of the caller's set, widened by the bones above the wanted ones, since a bone's
// matrix builds on its parents'. If all of them are calculated already, nothing is done again;
// otherwise the handler's controller runs before the skeleton is calculated.
void G_ComputeEntityBones(GameEntity* ent, const uint32_t* boneSet) {
  DObj* obj = G_EntityDObj(ent);
  if (!obj) return;
  uint32_t needed[DOBJ_BONE_BIT_WORDS] = {};
  std::memcpy(needed, boneSet, sizeof(needed));
  DObj_GetHierarchyBits(obj, needed);
  // Asking the server gives the instance this frame's skeleton buffer when it has none.
  SV_DObjIsBoneCalculated(obj, 0);
  bool missing = false;
  for (int b = 0; b < DObj_GetNumBones(obj) && !missing; b++) {
    missing = DObj_TestBone(needed, b) && !DObj_IsBoneCalculated(obj, b);
  }
  if (!missing) return;
  if (auto controller = G_GetEntityHandlers()[ent->handlerId % ENTITY_HANDLER_COUNT].controller) {
    controller(ent, reinterpret_cast<int*>(needed));
  }
  DObj_CalcSkel(obj, needed);
}

void G_ComputeEntityBone(GameEntity* ent, int boneIndex) {
  uint32_t set[DOBJ_BONE_BIT_WORDS] = {};
  DObj_SetBone(set, boneIndex);
  G_ComputeEntityBones(ent, set);
}

// The bone is calculated before the array is read. The result points into the entity's skeleton
// matrices, so it is not a copy to keep. boneIndex is not checked: it must be a bone of this
// model.
const DObjAnimMat* G_GetEntityBoneMatrix(GameEntity* ent, int boneIndex) {
  G_ComputeEntityBone(ent, boneIndex);
  const DObjAnimMat* mats = SV_GetEntitySkelMatrices(ent);
  return mats ? &mats[boneIndex] : nullptr;
}

const DObjAnimMat* G_GetEntityTagMatrix(GameEntity* ent, uint32_t tag) {
  const int bone = SV_GetEntityBoneIndex(ent, tag);
  return bone < 0 ? nullptr : G_GetEntityBoneMatrix(ent, bone);
}

// Without a matrix the entity's own placement is the answer, so out is always filled.
void G_GetEntityBoneTransform(GameEntity* ent, int boneIndex, Mat43 out) {
  if (const DObjAnimMat* m = G_GetEntityBoneMatrix(ent, boneIndex)) {
    G_BoneWorldTransform(ent, m, out);
  } else {
    G_EntityTransform(ent, out);
  }
}

void G_GetEntityBoneOrigin(GameEntity* ent, int boneIndex, float* out) {
  Mat43 t;
  G_GetEntityBoneTransform(ent, boneIndex, t);
  std::memcpy(out, t[3], sizeof(float) * 3);
}

// Unlike the bone version, this reports a missing model or tag, and then leaves out untouched.
bool G_GetEntityTagTransform(GameEntity* ent, uint32_t tag, Mat43 out) {
  if (!G_EntityDObj(ent)) return false;
  const int bone = SV_GetEntityBoneIndex(ent, tag);
  if (bone < 0) return false;
  G_GetEntityBoneTransform(ent, bone, out);
  return true;
}

bool G_GetEntityTagModelTransform(GameEntity* ent, uint32_t tag, Mat43 out) {
  const DObjAnimMat* m = G_EntityDObj(ent) ? G_GetEntityTagMatrix(ent, tag) : nullptr;
  if (!m) return false;
  Mat33 axis;
  G_BoneMatrixAxis(m, axis);
  std::memcpy(out, axis, sizeof(Mat33));
  std::memcpy(out[3], m->trans, sizeof(float) * 3);
  return true;
}

bool G_GetEntityTagOrigin(GameEntity* ent, uint32_t tag, float* out) {
  Mat43 t;
  if (!G_GetEntityTagTransform(ent, tag, t)) return false;
  std::memcpy(out, t[3], sizeof(float) * 3);
  return true;
}

// ERR_DROP does not return, so just one of the two messages is raised and a caller may use out
// without a check. The model name is added when the first model has one.
void G_GetTagPosOrError(GameEntity* ent, uint32_t tag, float* out) {
  if (G_GetEntityTagOrigin(ent, tag, out)) return;
  const DObj* obj = G_EntityDObj(ent);
  const XModel* first = obj && DObj_GetNumModels(obj) > 0 ? DObj_GetModel(obj, 0) : nullptr;
  const char* name = first ? XModel_GetName(first) : nullptr;
  if (name && name[0]) {
    Com_Error(ERR_DROP, "\x1fMissing tag [%s] on entity [%d] (%s)\n", SL_ConvertToString(tag), ent->s.number, name);
  }
  Com_Error(ERR_DROP, "\x1fMissing tag [%s] on entity [%d]\n", SL_ConvertToString(tag), ent->s.number);
}

bool G_GetEntityNumTagOrigin(int entityNumber, uint32_t tag, float* out) {
  return G_GetEntityTagOrigin(G_GetEntityByNumber(entityNumber), tag, out);
}

// The first argument is ignored. The range check has to come here because G_GetEntityNumTagOrigin
// looks the number up unchecked.
bool G_GetEntityTagPos(int, int entityNum, uint32_t tagName, float* out) {
  if (entityNum < 0 || entityNum >= MAX_GENTITIES) return false;
  return G_GetEntityNumTagOrigin(entityNum, tagName, out);
}

bool G_EntityIsLinked(const GameEntity* ent) { return ent->tagLink && ent->tagLink->parent; }

bool G_LinkEntityToTag(GameEntity* ent, GameEntity* parent, uint32_t tag) {
  const uint32_t tr = ent->s.pos.trType;
  if (tr >= 12 && tr <= 14) return false;
  // The old link goes before the remaining checks, so a refusal further down leaves ent without
  // its former parent.
  if (ent->tagLink) G_EntityUnlink(ent);
  if (parent == ent) return false;
  if (tag && (!G_EntityDObj(parent) || SV_GetEntityBoneIndex(parent, tag) < 0)) return false;
  // Walk up without recursion: chains may be as long as the entity pool.
  int guard = 0;
  // Refuses a cycle: if A is linked to B, linking B to A starts at A, steps to its parent B, finds
  // ent and stops. A cycle would leave no parent that can be placed first.
  for (const GameEntity* p = parent; p && guard <= MAX_GENTITIES; p = p->tagLink ? p->tagLink->parent : nullptr) {
    if (p == ent) return false;
    guard++;
  }
  int index = -1;
  if (tag) {
    index = G_ResolveLinkIndex(parent, tag);
    if (index < 0) return false;
  }
  TagLink* link = static_cast<TagLink*>(MT_Alloc(sizeof(TagLink), TAGLINK_MEMTREE_TYPE));
  std::memset(link, 0, sizeof(*link));
  link->parent = parent;
  link->tag = tag;
  // The link holds its own reference to the tag string, given back in G_EntityUnlink or when
  // G_RefreshChildLink drops the tag.
  if (tag) SL_AddRefToString(tag);
  link->nextSibling = parent->firstChild;
  link->index = index;
  // With the zeroed origin this is a null offset: the child sits exactly on the tag until a caller
  // stores another one.
  Mat33_Identity(link->axis);
  parent->firstChild = ent;
  ent->tagLink = link;
  // A new link starts without flag 0x2, so G_UpdateLinkedPlayer ignores the stored offset at
  // first. pm_type changes only when flag 0x4 is clear.
  if (PlayerState* ps = G_GetClientOrAgentState(ent)) {
    ps->linkFlags = static_cast<int16_t>(ps->linkFlags & ~0x2);
    if (!(ps->linkFlags & 0x4)) {
      if (ps->pm_type == 0) ps->pm_type = 1;
      if (ps->pm_type == 7) ps->pm_type = 8;
    }
  }
  G_UpdateLinkedEntityState(ent);
  return true;
}

void G_GetLinkParentTransform(GameEntity* ent, Mat43 out) {
  const TagLink* link = ent->tagLink;
  GameEntity* parent = link->parent;
  const DObj* obj = G_EntityDObj(parent);
  if (link->index >= 0 && obj && link->index < DObj_GetNumBones(obj)) {
    G_GetEntityBoneTransform(parent, link->index, out);
    return;
  }
  G_EntityTransform(parent, out);
}

// Solves local * parent = entity for local, so the next update leaves the child where it stands.
// With an unrotated parent at (100, 0, 0) and the child at (110, 0, 0), the stored origin is (10,
// 0, 0). With rotationOnly the stored origin is kept.
void G_SetLinkOffsetsFromWorld(GameEntity* ent, bool rotationOnly) {
  TagLink* link = ent->tagLink;
  if (!link) return;
  Mat43 parentT, entT;
  G_GetLinkParentTransform(ent, parentT);
  G_EntityTransform(ent, entT);
  if (rotationOnly) {
    Mat33 inv;
    Mat33_Transpose(parentT, inv);
    Mat33_Multiply(entT, inv, link->axis);
    return;
  }
  Mat43 inv, local;
  Mat43_InverseRigid(parentT, inv);
  Mat43_Multiply(entT, inv, local);
  std::memcpy(link->axis, local, sizeof(Mat33));
  std::memcpy(link->origin, local[3], sizeof(float) * 3);
}

bool G_EntityLinkTo(GameEntity* ent, GameEntity* parent, uint32_t tag) {
  if (!G_LinkEntityToTag(ent, parent, tag)) return false;
  G_SetLinkOffsetsFromWorld(ent, false);
  return true;
}

bool G_EntityLinkToWithOffset(GameEntity* ent, GameEntity* parent, uint32_t tag, const float* originOffset,
                              const float* anglesOffset) {
  if (!G_LinkEntityToTag(ent, parent, tag)) return false;
  Math_AnglesToAxis(anglesOffset, ent->tagLink->axis);
  std::memcpy(ent->tagLink->origin, originOffset, sizeof(float) * 3);
  return true;
}

void G_EntityUnlink(GameEntity* ent) {
  TagLink* link = ent->tagLink;
  if (!link) return;
  GameEntity* parent = link->parent;
  ent->s.eFlags ^= 0x2;  // the toggle bit: clients do not lerp across the unlink
  if (ent->s.pos.trType != 11) {
    // Copied out first so that the setters do not read from the entity they are writing to.
    const float origin[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
    const float angles[3] = {ent->currentAngles[0], ent->currentAngles[1], ent->currentAngles[2]};
    G_SetEntityOrigin(ent, origin);
    G_SetEntityAngles(ent, angles);
  }
  // Read again here because the setters above may have changed the trajectory type.
  const uint32_t tr = ent->s.pos.trType;
  if (ent->s.eType == ET_MISSILE) {
    ent->s.otherEntityNum = ENTITYNUM_NONE;
  } else if (tr >= 12 && tr <= 14) {
    ent->s.pos.trType = 12;
  } else if (ent->s.eType == ET_CORPSE || ent->s.eType == ET_AGENT_CORPSE) {
    ent->s.pos.trType = 5;
    ent->s.pos.trTime = G_GetLevel()->time;
  }
  // The order matters: the list removal needs ent->tagLink, the state update must already see it
  // cleared, and the record is freed last because its tag is still read.
  if (parent) G_RemoveFromChildList(parent, ent);
  ent->tagLink = nullptr;
  G_RestorePlayerLinkState(ent);
  G_UpdateLinkedEntityState(ent);
  if (link->tag) SL_RemoveRefToString(link->tag);
  MT_Free(link, sizeof(TagLink));
}

void G_EntityUnlinkFromParent(GameEntity* ent) {
  if (G_EntityIsLinked(ent)) G_EntityUnlink(ent);
}

void G_EntityUnlinkRider(GameEntity* ent) {
  G_EntityUnlinkFromParent(ent);
  // The riding state goes with the link; the next move finds the ground again.
  PlayerState* ps = ent->client ? &ent->client->ps : ent->agent ? &ent->agent->ps : nullptr;
  // Cleared even when there was no link to undo.
  if (ps) ps->moverEntityNum = BG_ENTITY_NONE;
}

// The reverse of G_SetLinkOffsetsFromWorld. The parent's current origin and angles are read, so a
// parent updated later leaves the child one update behind. The trajectory types are set after the
// setters so that they stand, and the entity is linked into the world last, at its new place.
void G_UpdateLinkedEntity(GameEntity* ent) {
  const TagLink* link = ent->tagLink;
  if (!link || !link->parent) return;
  Mat43 parentT, local, world;
  G_GetLinkParentTransform(ent, parentT);
  std::memcpy(local, link->axis, sizeof(Mat33));
  std::memcpy(local[3], link->origin, sizeof(float) * 3);
  Mat43_Multiply(local, parentT, world);
  float angles[3];
  Math_AxisToAngles(world, angles);
  G_SetEntityOrigin(ent, world[3]);
  G_SetEntityAngles(ent, angles);
  ent->s.pos.trType = 1;
  ent->s.apos.trType = 1;
  SV_LinkEntity(ent);
}

// Flag 0x2 adds the stored offset to the parent's transform, and flag 0x4 leaves the player where
// he is. The player state's origin is written along with the entity's so the two agree; angles are
// not touched.
void G_UpdateLinkedPlayer(GameEntity* ent) {
  const TagLink* link = ent->tagLink;
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!link || !link->parent || !ps) return;
  Mat43 t;
  G_GetLinkParentTransform(ent, t);
  if (ps->linkFlags & 0x2) {
    Mat43 local, world;
    std::memcpy(local, link->axis, sizeof(Mat33));
    std::memcpy(local[3], link->origin, sizeof(float) * 3);
    Mat43_Multiply(local, t, world);
    std::memcpy(t, world, sizeof(Mat43));
  }
  if (ps->linkFlags & 0x4) return;
  G_SetEntityOrigin(ent, t[3]);
  std::memcpy(ps->origin, t[3], sizeof(float) * 3);
  ent->s.pos.trType = 1;
  SV_LinkEntity(ent);
}

void G_UpdateLinkedEntityState(GameEntity* ent) { G_UpdateEntityLinkState(ent); }

// Children whose tag no longer resolves on the parent's model are unlinked; the others take
// the tag's new index.
static void G_RefreshChildLink(GameEntity* parent, GameEntity* child, bool hasModel) {
  TagLink* link = child->tagLink;
  if (!link->tag) {
    if (link->index != -1) {
      link->index = -1;
      G_UpdateLinkedEntityState(child);
    }
    return;
  }
  const int index = hasModel ? G_ResolveLinkIndex(parent, link->tag) : -1;
  if (index >= 0) {
    if (index != link->index) {
      link->index = index;
      G_UpdateLinkedEntityState(child);
    }
    return;
  }
  // The reference is dropped and the tag zeroed here so that G_EntityUnlink does not release it a
  // second time. If the index was already -1, the tag stays set and the unlink releases it.
  if (link->index != -1) {
    SL_RemoveRefToString(link->tag);
    link->tag = 0;
    link->index = -1;
    G_UpdateLinkedEntityState(child);
  }
  G_EntityUnlink(child);
}

void G_RefreshChildLinks(GameEntity* parent, bool hasModel) {
  GameEntity* child = parent->firstChild;
  while (child) {
    // Taken before the refresh, which may unlink the child and free the record that holds its
    // sibling.
    GameEntity* next = child->tagLink ? child->tagLink->nextSibling : nullptr;
    G_RefreshChildLink(parent, child, hasModel);
    child = next;
  }
}

// The two entities must differ, as the loop ends when from's list is empty. Children are pushed
// one by one, so A, B, C arrive as C, B, A ahead of those already there. Offsets are kept and now
// count from the new parent; tags are then resolved on its model.
void G_MoveLinkedChildren(GameEntity* from, GameEntity* to) {
  while (GameEntity* child = from->firstChild) {
    TagLink* link = child->tagLink;
    from->firstChild = link->nextSibling;
    link->parent = to;
    link->nextSibling = to->firstChild;
    to->firstChild = child;
  }
  G_RefreshChildLinks(to, G_EntityDObj(to) != nullptr);
}

// For duration 4 with accel and decel 1, the cruise speed v is 2 / (8 - 2) = 1/3. At t = 2 the
// acceleration gives 1/6 and one second of cruise 1/3, together 0.5. accel and decel together must
// not exceed the duration, or the cruise part turns negative.
float G_LinkBlendFraction(float startTime, float accel, float decel, float duration) {
  if (duration <= 0.001f) return 1.0f;
  const float t = static_cast<float>(G_GetLevel()->time) * 0.001f - startTime;
  const float v = 2.0f / (2.0f * duration - accel - decel);
  const float a1 = std::min(t, accel);
  const float c = t < accel ? 0.0f : std::min(t, duration - decel) - accel;
  const float d = t <= duration - decel ? 0.0f : std::min(t - accel - c, decel);
  // The tests for zero avoid dividing by a phase that has no length.
  float f = (accel == 0.0f ? 0.0f : v / accel * a1 * a1 * 0.5f) + v * c;
  if (decel != 0.0f) f += v * d - v / decel * d * d * 0.5f;
  return std::clamp(f, 0.0f, 1.0f);
}
