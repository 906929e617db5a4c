/*
 * Looks up bones of model instances by script-string name, has their matrices computed on demand
 * and turns them into world positions by adding the scene origin. The remote camera, the vehicle
 * seat, the lock-on marker and the head height are built on that path, with a fallback where a tag
 * may be absent. The remaining functions are geometry helpers that keep nothing between calls. The
 * only state is one record per local client with the steered camera angles, which last from frame
 * to frame until the linked entity changes or the record is marked stale.
 */
#include "cgame/entities/cg_tags.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_remote_view.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/view/cg_view.h"
#include "client/cl_cgame.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "script/scr_stringlist.h"

namespace {

// Eight 32-bit words hold one bit for each of 256 bones, the full range of the uint8_t index a
// name lookup gives.
constexpr int CG_BONE_WORDS = 8;
constexpr uint32_t CG_STATUS_STEERING = 0x8000;
constexpr float CG_CEILING_TRACE = 1024.0f;
constexpr float CG_SAFE_AREA_INSET = 10.0f;
constexpr float CG_WAYPOINT_PRONE_HEIGHT = 30.0f;
constexpr float CG_WAYPOINT_CROUCH_HEIGHT = 56.0f;
constexpr float CG_WAYPOINT_STAND_HEIGHT = 66.0f;

struct CgTagGlobals {
  // The remote camera's steered angles and the entity they belong to (2047: not set).
  float cameraAngles[3];
  int cameraEntity = CG_ENTITY_NONE;
  uint8_t remoteCamera;
};
CgTagGlobals s_cgTags[CG_MAX_LOCAL_CLIENTS];

// An entity slot can exist without being valid; both cases become null, so callers have one test
// to make.
ClientEntity* CG_TagEntity(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  return cent && (cent->flags & CG_CENT_VALID) ? cent : nullptr;
}

// The record's rotation with its own scale, so that a rotation of any length gives a rotation.
void CG_BoneAxis(const DObjAnimMat* m, float (*axis)[3]) {
  // The result is a pure rotation when transWeight is 2 / |quat|². For quat (0, 0, 1, 1) that is
  // 1: axis[0] becomes (0, 1, 0) and axis[1] (-1, 0, 0), a quarter turn about z.
  const float x = m->quat[0], y = m->quat[1], z = m->quat[2], w = m->quat[3], s = m->transWeight;
  const float xs = x * s, ys = y * s, zs = z * s;
  axis[0][0] = 1.0f - (y * ys + z * zs);
  axis[0][1] = x * ys + w * zs;
  axis[0][2] = x * zs - w * ys;
  axis[1][0] = x * ys - w * zs;
  axis[1][1] = 1.0f - (x * xs + z * zs);
  axis[1][2] = y * zs + w * xs;
  axis[2][0] = x * zs + w * ys;
  axis[2][1] = y * zs - w * xs;
  axis[2][2] = 1.0f - (x * xs + y * ys);
}

// A bone of an instance by name; false when no model of the instance has it.
bool CG_FindBone(DObj* obj, uint32_t name, int* bone) {
  // The index goes in as well as out: this start value makes the lookup search. Name 0 stands for
  // no string and is refused before it.
  uint8_t index = DOBJ_NO_START_BONE;
  if (!obj || !name || !DObj_GetBoneIndex(obj, name, &index) || index >= DObj_GetNumBones(obj)) return false;
  *bone = index;
  return true;
}

// A failed first lookup writes neither output, so the second starts clean. If both fail, axis and
// origin keep what the caller had.
bool CG_TagOrFallback(ClientEntity* cent, DObj* obj, uint32_t tag, float (*axis)[3], float* origin) {
  return CG_DObjGetWorldBoneMatrixByName(cent, obj, tag, axis, origin) ||
         CG_DObjGetWorldBoneMatrixByName(cent, obj, SL_FindString("tag_origin"), axis, origin);
}

}  // namespace

void CG_DObjCalcBone(ClientEntity* cent, DObj* obj, int boneIndex) {
  if (!obj || boneIndex < 0 || boneIndex >= DObj_GetNumBones(obj)) return;
  uint32_t bones[CG_BONE_WORDS] = {};
  DObj_SetBone(bones, boneIndex);
  // The lock covers the check and the computation together, so no other holder can change the
  // skeleton between them. The early return above comes before it and leaves nothing locked.
  DObj_Lock(obj);
  // A bone this frame's skeleton holds already is read as it stands: its ancestors are walked
  // only for one still to compute.
  DObjAnimMat* held = nullptr;
  if (!CL_GetSkeletonMatrices(obj, bones, &held)) {
    // Widens the set from the one bone to its whole parent chain, since a bone's matrix is built
    // on its parents'.
    DObj_GetBoneAncestors(obj, boneIndex, bones);
    CG_CalcEntitySkeleton(cent ? &cent->pose : nullptr, obj, bones);
  }
  DObj_Unlock(obj);
}

// The pointer leads into the instance's own matrices, not to a copy. Its translation is still
// relative to the scene origin; CG_DObjGetWorldBonePosition gives the world position.
const DObjAnimMat* CG_DObjGetBoneMatrix(ClientEntity* cent, DObj* obj, uint32_t boneName) {
  int bone;
  if (!CG_FindBone(obj, boneName, &bone)) return nullptr;
  CG_DObjCalcBone(cent, obj, bone);
  const DObjAnimMat* mat = DObj_GetSkelMatrices(obj);
  return mat ? &mat[bone] : nullptr;
}

bool CG_DObjGetWorldBoneMatrix(ClientEntity* cent, DObj* obj, int boneIndex, float (*axis)[3], float* origin) {
  // Must come first: it checks the index, computes the bone and makes sure the matrices exist,
  // which the next line relies on.
  if (!CG_DObjGetWorldBonePosition(cent, obj, boneIndex, origin)) return false;
  CG_BoneAxis(&DObj_GetSkelMatrices(obj)[boneIndex], axis);
  return true;
}

bool CG_DObjGetWorldBonePosition(ClientEntity* cent, DObj* obj, int boneIndex, float* origin) {
  if (!obj || boneIndex < 0 || boneIndex >= DObj_GetNumBones(obj)) return false;
  CG_DObjCalcBone(cent, obj, boneIndex);
  const DObjAnimMat* mat = DObj_GetSkelMatrices(obj);
  if (!mat) return false;
  // Bone translations are stored relative to the scene origin: a bone at 10 with the scene origin
  // at 1000 lies at 1010 in the world.
  const float* offset = CG_GetSceneOrigin();
  for (int i = 0; i < 3; i++) origin[i] = mat[boneIndex].trans[i] + offset[i];
  return true;
}

bool CG_DObjGetWorldBoneMatrixByName(ClientEntity* cent, DObj* obj, uint32_t boneName, float (*axis)[3],
                                     float* origin) {
  int bone;
  return CG_FindBone(obj, boneName, &bone) && CG_DObjGetWorldBoneMatrix(cent, obj, bone, axis, origin);
}

bool CG_DObjGetBoneQuat(ClientEntity* cent, DObj* obj, uint32_t boneName, float* quat) {
  const DObjAnimMat* m = CG_DObjGetBoneMatrix(cent, obj, boneName);
  if (!m) return false;
  memcpy(quat, m->quat, 4 * sizeof(float));
  return true;
}

uint32_t CG_GetEntityBoneName(int localClient, int entityNum, int boneIndex) {
  if (!CG_GetClientEntity(localClient, entityNum)) return 0;
  // The instance is found by entity number alone; the local client only decides whether the entity
  // exists. Names need no computed skeleton, so nothing is posed here.
  const DObj* obj = Com_GetClientDObj(entityNum);
  if (!obj || boneIndex < 0 || boneIndex >= DObj_GetNumBones(obj)) return 0;
  return DObj_GetBoneNameId(obj, boneIndex);
}

bool CG_GetHeadHeight(ClientEntity* cent, float* height) {
  *height = 0.0f;
  if (!cent) return false;
  float axis[3][3], origin[3];
  DObj* obj = Com_GetClientDObj(cent->currentState.number);
  // With the bone at z 164 and the entity at z 100 the height is 164 - 100 + 5 = 69. It is
  // measured from the interpolated origin, the place where the entity is drawn.
  if (!CG_DObjGetWorldBoneMatrixByName(cent, obj, SL_FindString("j_helmet"), axis, origin)) return false;
  *height = origin[2] - cent->lerpOrigin[2] + CG_HEAD_HEIGHT_ABOVE_HELMET;
  return true;
}

float CG_GetWaypointHeight(ClientEntity* cent) {
  if (!cent) return 0.0f;
  const int type = cent->currentState.eType;
  float height = 0.0f;
  if ((type == ET_PLAYER || type == ET_AGENT) && CG_GetHeadHeight(cent, &height)) return height;
  const int32_t flags = cent->currentState.eFlags;
  // Prone is tested before crouching, so an entity with both flags gets 30.
  if (flags & CG_EF_PRONE) return CG_WAYPOINT_PRONE_HEIGHT;
  if (flags & CG_EF_CROUCHING) return CG_WAYPOINT_CROUCH_HEIGHT;
  return CG_WAYPOINT_STAND_HEIGHT;
}

bool CG_SetRemoteCameraView(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgViewState* view = CG_GetViewState(localClient);
  if (!cgs || !view) return false;
  CgTagGlobals& tags = s_cgTags[localClient];
  // Cleared before any early return, so a frame that finds no camera does not keep the last
  // frame's mark.
  tags.remoteCamera = 0;
  const PlayerState& ps = cgs->localPredictedState;
  const int entityNum = BG_GetViewLinkedEntity(&ps);
  ClientEntity* cent = entityNum == CG_ENTITY_NONE ? nullptr : CG_TagEntity(localClient, entityNum);
  DObj* obj = cent ? Com_GetClientDObj(entityNum) : nullptr;
  if (!obj) return false;
  // The index comes from the network: one past the range names no camera tag.
  const int tagIndex = BG_GetCameraTagIndex(&ps);
  if (tagIndex < 0 || tagIndex >= CG_CAMERA_TAG_COUNT) return false;
  const char* name = CL_ConfigstringText(CG_CAMERA_TAG_CONFIGSTRING + tagIndex);
  const uint32_t tag = name && name[0] ? SL_FindString(name) : 0;
  if (!tag) return false;
  float axis[3][3];
  // Writes the view origin directly; every failure up to here leaves the view as it was.
  if (!CG_TagOrFallback(cent, obj, tag, axis, view->origin)) return false;
  if (ps.statusFlags & CG_STATUS_STEERING) {
    // A newly linked entity starts from its tag's direction. While the link stays the same, the
    // angles are kept and each frame's steering adds to them; reseeding every frame would undo the
    // player's input.
    if (tags.cameraEntity != entityNum) {
      Math_AxisToAngles(axis, tags.cameraAngles);
      tags.cameraEntity = entityNum;
    }
    UserCmd cmd{};
    const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
    // Without a user command the angles hold still for this frame.
    if (CL_GetUserCmd(localClient, CL_LatestUserCmdNumber(localClient), &cmd)) {
      BG_UpdateRemoteSteerAngles(tags.cameraAngles, &cmd, ps.moveFlags, frame ? frame->frameTime : 0);
    }
    memcpy(view->angles, tags.cameraAngles, sizeof(view->angles));
  } else {
    Math_AxisToAngles(axis, view->angles);
  }
  // Rebuilt from the final angles in both cases, so the view's axes and angles agree.
  Math_AnglesToAxis(view->angles, view->axis);
  if (cent->currentState.eType == ET_MISSILE) {
    view->missileCamera = 1;
    tags.remoteCamera = 1;
  }
  return true;
}

void CG_MarkRemoteCameraStale(int localClient) {
  if (localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS) s_cgTags[localClient].cameraEntity = CG_ENTITY_NONE;
}

bool CG_SetVehicleSeatView(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgViewState* view = CG_GetViewState(localClient);
  if (!cgs || !view) return false;
  const int entityNum = cgs->localPredictedState.usedEntityNum;
  ClientEntity* cent = CG_TagEntity(localClient, entityNum);
  DObj* obj = cent ? Com_GetClientDObj(entityNum) : nullptr;
  if (!obj) return false;
  float axis[3][3];
  // Only the view origin is set. The tag's axes are computed but dropped, so the seat does not
  // turn the view.
  return CG_TagOrFallback(cent, obj, SL_FindString("tag_player"), axis, view->origin);
}

void CG_GetTargetScreenPos(int localClient, const CgLockOnTarget* target, float* point) {
  // An invalid target, or one whose entity is gone, leaves the point at (0, 0). Flags 0x41 use the
  // fixed point, 0x1 the entity's body tag, and 0x40 alone counts as no target.
  point[0] = point[1] = 0.0f;
  if (!(target->flags & CG_TARGET_VALID)) return;
  float world[3];
  if (target->flags & CG_TARGET_FIXED_POINT) {
    memcpy(world, target->point, sizeof(world));
  } else {
    ClientEntity* cent = CG_TagEntity(localClient, target->entityNum);
    if (!cent) return;
    float axis[3][3];
    if (!CG_DObjGetWorldBoneMatrixByName(cent, Com_GetClientDObj(target->entityNum), SL_FindString("tag_body"), axis,
                                         world)) {
      // An entity without the tag is marked at its interpolated origin.
      memcpy(world, cent->lerpOrigin, sizeof(world));
    }
  }
  float x = 0.0f, y = 0.0f;
  CG_WorldPosToScreen(localClient, CL_GetViewScreenMapping(localClient), world, &x, &y);
  point[0] = x;
  point[1] = y;
}

void CG_ClampToSafeArea(int localClient, float left, float right, float top, float bottom, float* point) {
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  if (!m) return;
  const float cx = SCREEN_VIRTUAL_WIDTH * 0.5f, cy = SCREEN_VIRTUAL_HEIGHT * 0.5f;
  const ScreenRect& safe = m->titleSafeVirtual;
  // Limits are measured from the screen centre, like p below, so that scaling p moves the point
  // along its line to the centre.
  const float lo[2] = {safe.left + left + CG_SAFE_AREA_INSET - cx, safe.top + top + CG_SAFE_AREA_INSET - cy};
  const float hi[2] = {safe.right - right - CG_SAFE_AREA_INSET - cx, safe.bottom - bottom - CG_SAFE_AREA_INSET - cy};
  float p[2] = {point[0] - cx, point[1] - cy};
  for (int axis = 0; axis < 2; axis++) {
    const float v = p[axis];
    // A coordinate this close to the centre line needs no clamp and would make a poor divisor
    // below.
    if (std::fabs(v) <= 0.001f) continue;
    const float limit = v < lo[axis] ? lo[axis] : (v > hi[axis] ? hi[axis] : v);
    if (limit == v) continue;
    const float scale = limit / v;
    // Both coordinates shrink together to keep the direction: (400, 100) with a right limit of 300
    // scales by 0.75 to (300, 75). The vertical pass then works on the scaled point.
    p[0] *= scale;
    p[1] *= scale;
  }
  point[0] = p[0] + cx;
  point[1] = p[1] + cy;
}

// Both vectors must be unit length, as the dot product is read as the cosine between them. A
// direction already inside the cone is unchanged.
void CG_ClampDirToCone(float* dir, const float* axis, float cosLimit) {
  const float dot = dir[0] * axis[0] + dir[1] * axis[1] + dir[2] * axis[2];
  if (dot >= cosLimit) return;
  const float rest = 1.0f - dot * dot;
  // d exactly opposite the axis has no side to turn toward: the axis is taken.
  if (rest <= 0.0f) {
    for (int i = 0; i < 3; i++) dir[i] = axis[i];
    return;
  }
  // Scales the part across the axis to the cone's sine. With axis (1, 0, 0), dir (0, 1, 0) and
  // cosLimit 0.6, k is 0.8 and dir becomes (0.6, 0.8, 0), still unit length.
  const float k = std::sqrt((1.0f - cosLimit * cosLimit) / rest);
  for (int i = 0; i < 3; i++) dir[i] = axis[i] * cosLimit + (dir[i] - axis[i] * dot) * k;
}

void CG_ClampPointToSphere(float* point, const float* centre, float radius) {
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - centre[i];
  const float lengthSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Also catches a point on the centre, so the division below never meets a zero length. For (6,
  // 8, 0) around 0 with radius 5 the scale is 0.5, giving (3, 4, 0).
  if (lengthSq <= radius * radius) return;
  const float scale = radius / std::sqrt(lengthSq);
  for (int i = 0; i < 3; i++) point[i] = centre[i] + d[i] * scale;
}

void CG_LocalOffsetToWorld(uint32_t packed, const float (*axis)[3], const float* origin, float* out) {
  float local[3];
  int side = 0;
  // Only the low 8 bits of packed are used, and the side that comes back is not needed here.
  BG_UnpackOffset(static_cast<uint8_t>(packed), local, &side);
  for (int i = 0; i < 3; i++) {
    out[i] = origin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
  }
}

float CG_TraceCeilingHeight(int localClientNum, const PlayerState* ps) {
  (void)localClientNum;
  Bounds box;
  BG_GetStandingBox(ps, &box);
  float end[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + CG_CEILING_TRACE};
  TraceResult tr;
  CG_TraceBox(&tr, ps->origin, end, &box, CG_ENTITY_NONE, 1, 0);
  // A fraction of 0.25 means 256 units of room. A clear trace gives FLT_MAX and not 1024, so
  // callers can tell open space from a ceiling at the limit.
  return tr.fraction < 1.0f ? tr.fraction * CG_CEILING_TRACE : FLT_MAX;
}

int CG_GetZoneValueForPoint(const CgZoneSegment* segments, int segmentCount, int segment, const float* point,
                            const int* zoneValues, int zoneCount, int defaultValue) {
  // The none value is refused on its own, so it stays reserved even in a table with more than 1024
  // segments.
  if (segment == CG_ZONE_SEGMENT_NONE || segment < 0 || segment >= segmentCount) return defaultValue;
  const CgZoneSegment& s = segments[segment];
  float d[3], p[3];
  for (int i = 0; i < 3; i++) {
    d[i] = s.end[i] - s.start[i];
    p[i] = point[i] - s.start[i];
  }
  const float lengthSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Position of the point's projection along the segment, 0 at the start and 1 at the end. A
  // segment of zero length counts as 0, which picks its first zone.
  float t = lengthSq > 0.0f ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / lengthSq : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // The exact middle goes to the end's zone. From x 0 to x 10, a point at x 7 has t 0.7 and takes
  // zones[1].
  const int zone = s.zones[t >= 0.5f ? 1 : 0];
  return zone >= 0 && zone < zoneCount ? zoneValues[zone] : defaultValue;
}

bool CG_TrajectoriesDiffer(const Trajectory* a, const Trajectory* b) {
  // The test is not symmetric: a's type decides. If a is of neither type the answer is false, even
  // when b is; for equal types only the base position counts, compared exactly.
  if (a->trType != TR_GRAVITY && a->trType != TR_GRAVITY_6) return false;
  if (a->trType != b->trType) return true;
  return a->trBase[0] != b->trBase[0] || a->trBase[1] != b->trBase[1] || a->trBase[2] != b->trBase[2];
}
