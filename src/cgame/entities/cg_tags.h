#pragma once
// Bone (tag) queries of the client game's model instances, the views anchored on them (remote
// cameras, vehicle seats, lock-on targets) and small pieces of view and HUD geometry.

#include <cstdint>

struct ClientEntity;
struct PlayerState;
struct DObj;
struct DObjAnimMat;
struct Trajectory;

constexpr int CG_CAMERA_TAG_CONFIGSTRING = 3898;
constexpr int CG_CAMERA_TAG_COUNT = 32;  // 3898..3929, before the head icons at 3930
constexpr float CG_HEAD_HEIGHT_ABOVE_HELMET = 5.0f;

// Makes sure the bone's matrix is computed for this frame (takes the instance's spin lock). An
// index outside the skeleton does nothing.
void CG_DObjCalcBone(ClientEntity* cent, DObj* obj, int boneIndex);
// The bone's record of this frame; null when the instance has no bone of that script-string name.
const DObjAnimMat* CG_DObjGetBoneMatrix(ClientEntity* cent, DObj* obj, uint32_t boneName);
// The bone in world space; false when the index is outside the skeleton.
bool CG_DObjGetWorldBoneMatrix(ClientEntity* cent, DObj* obj, int boneIndex, float (*axis)[3], float* origin);
// Its origin alone, for callers that have no use for the axis.
bool CG_DObjGetWorldBonePosition(ClientEntity* cent, DObj* obj, int boneIndex, float* origin);
bool CG_DObjGetWorldBoneMatrixByName(ClientEntity* cent, DObj* obj, uint32_t boneName, float (*axis)[3],
                                     float* origin);
bool CG_DObjGetBoneQuat(ClientEntity* cent, DObj* obj, uint32_t boneName, float* quat);
// The script-string name of a bone of the entity's model instance, 0 when none.
uint32_t CG_GetEntityBoneName(int localClient, int entityNum, int boneIndex);
// "j_helmet"'s world height over the entity's own plus 5; false (height 0) without the bone.
bool CG_GetHeadHeight(ClientEntity* cent, float* height);
// How far above an entity its waypoint sits: a player's or agent's head height, else (no head
// bone, or another kind of entity) the height of its stance: prone 30, crouched 56, standing 66.
float CG_GetWaypointHeight(ClientEntity* cent);

// The views of the entity the player state is linked to: true when the view was set.
bool CG_SetRemoteCameraView(int localClient);
// A frame without the remote camera forgets its steered angles: its next use starts from its tag.
void CG_MarkRemoteCameraStale(int localClient);
bool CG_SetVehicleSeatView(int localClient);

// A lock-on target: flags (bit 0 a target, 0x40 the fixed point), entity number, fixed point.
struct CgLockOnTarget {
  uint32_t flags;
  int32_t entityNum;
  float point[3];
};
constexpr uint32_t CG_TARGET_VALID = 0x1;
constexpr uint32_t CG_TARGET_FIXED_POINT = 0x40;
void CG_GetTargetScreenPos(int localClient, const CgLockOnTarget* target, float* point);

// point: virtual screen coordinates, moved inside the active mapping's safe area less margins.
void CG_ClampToSafeArea(int localClient, float left, float right, float top, float bottom, float* point);
// d (unit) pulled onto the cone around the unit axis whose cosine is cosLimit.
void CG_ClampDirToCone(float* dir, const float* axis, float cosLimit);
void CG_ClampPointToSphere(float* point, const float* centre, float radius);
// The packed local offset of an index (side bit, 16 horizontal and 8 vertical steps within the
// two range settings) through the reference axis and origin.
void CG_LocalOffsetToWorld(uint32_t packed, const float (*axis)[3], const float* origin, float* out);
// Free height above the player up to 1024 units; the largest float when nothing is hit.
float CG_TraceCeilingHeight(int localClientNum, const PlayerState* ps);
// A segment of the map's segment table: the zone nearer the point's projection.
struct CgZoneSegment {
  float start[3];
  float end[3];
  int32_t zones[2];
};
constexpr int CG_ZONE_SEGMENT_NONE = 1024;
int CG_GetZoneValueForPoint(const CgZoneSegment* segments, int segmentCount, int segment, const float* point,
                            const int* zoneValues, int zoneCount, int defaultValue);
// Only trajectories of type 5 and 6 can differ.
bool CG_TrajectoriesDiffer(const Trajectory* a, const Trajectory* b);
