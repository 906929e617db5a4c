#pragma once
// The client game's poses of the scene's animated models: each client entity's pose (its type,
// origin, angles and the data its bone controllers turn), the skeleton computed from it on any
// thread under the model instance's spin lock, and the use state the renderer records.

#include <cstdint>

#include "bgame/anim/bg_body_yaw.h"
#include "render/frontend/r_scene_ents.h"

struct DObj;
struct DObjAnimMat;
struct GfxSceneDObj;
struct XModel;
struct Material;
struct PlayerState;
struct ClientEntity;

constexpr uint8_t CG_POSE_FRESH = 0;
constexpr uint8_t CG_POSE_USED = 1;
constexpr uint8_t CG_POSE_RENDERER = 2;
constexpr uint8_t CG_POSE_NO_BONE = 254;  // 254 and 255: none

constexpr int CG_VEHICLE_WHEELS = 6;
constexpr int CG_VEHICLE_TRACK_BONES = 12;  // four groups of three

struct EntityPoseTurret {
  const float* aimPointer;  // pitch and yaw, read while aimKind is 1
  float aim[2];
  float thirdAngle;
  uint8_t aimKind;
  uint8_t worldAim;
  uint8_t pitchBone1, pitchBone2, yawBone, pitchBone3;
  uint8_t rollBone;
  float rollAngle;
};

struct EntityPoseVehicle {
  float helicopterRoll;
  float suspensionBase;
  int16_t angles[5];  // x 360 / 65536 degrees
  // Six wheel spin angles then six suspension values; in drive mode 1 the first five are the
  // track values t1..t5.
  uint16_t wheelValues[2 * CG_VEHICLE_WHEELS];
  uint8_t trackBones[CG_VEHICLE_TRACK_BONES];
  uint8_t wheelBones[CG_VEHICLE_WHEELS];
  uint8_t spinBones[CG_VEHICLE_WHEELS];
  uint8_t driveMode;  // 0 wheels, 1 tracks
  uint8_t bodyBones[3];
};

// The animation-script controllers of a player or agent (the record's type is its kind).
struct EntityPosePlayer {
  const BoneControllerRecord* script;
  uint8_t kind;  // 1 or 2
};

struct EntityPose {
  GfxEntityPose scene;  // origin, angles and the use state the renderer reads
  uint8_t eType;
  uint32_t ragdollHandle;
  uint32_t ragdollValues[2];
  union {
    EntityPoseTurret turret;
    EntityPoseVehicle vehicle;
    EntityPosePlayer player;
  };
};

// Asks for the model's pose at once when it is not linked into any cell (no cell job will).
void CG_RequestPose(GfxSceneDObj* model, bool notLinked);
// A fresh pose becomes used; any other state is kept. Returns the state before.
uint8_t CG_PoseMarkUsed(GfxEntityPose* pose);
// The renderer draws from the pose.
void CG_PoseMarkRenderer(GfxEntityPose* pose);

// The point every bone position of the frame is made relative to.
void CG_SetSceneOrigin(const float* origin);
const float* CG_GetSceneOrigin();

// The instance's bone matrices of this frame with the wanted bones (8 words) computed; the
// caller holds DObj_Lock. Null when the instance has no skeleton memory.
const DObjAnimMat* CG_CalcEntitySkeleton(const EntityPose* pose, DObj* dobj, const uint32_t* bones);
// The same for the lighting code: nothing for an instance with an animation tree.
const DObjAnimMat* CG_CalcEntitySkeletonForLights(const EntityPose* pose, DObj* dobj, const uint32_t* bones);
// The renderer's entry: the pose of the entity whose model the instance is, else the instance's
// bare skeleton.
const DObjAnimMat* CG_DObjCalcPose(int entityNum, DObj* dobj, const uint32_t* bones);
// The same under the instance's spin lock, for the renderer's occluders: the marked bones'
// poses (relative to the scene origin), null when the instance has no skeleton memory.
const DObjAnimMat* CG_ComputeMarkedBones(DObj* dobj, int entityNum, const uint32_t* bones);

// The renderer's marks: every bone of the instance posed this frame, by the entity pose the
// context is (null: the instance's bare skeleton), with the bone count; null when the instance
// has no skeleton memory. The caller holds DObj_Lock.
const DObjAnimMat* CG_GetDObjPose(const void* poseContext, DObj* dobj, int* boneCount);

void CG_ApplyBoneControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones);
void CG_ApplyTurretControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones);
void CG_ApplyVehicleControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones);
void CG_PlaceRootBones(const EntityPose* pose, DObj* dobj, const uint32_t* setBefore);

// A bone's world origin and axis from the entity's pose of this frame; false without the bone or
// skeleton memory. Takes the instance's lock.
bool CG_GetBoneWorldTransform(int localClient, ClientEntity* cent, DObj* dobj, int bone, float* origin,
                              float (*axis)[3]);
// The same for a bone named by a script string; false when the model lacks it.
bool CG_DObjGetWorldTagMatrix(int localClient, ClientEntity* cent, DObj* dobj, uint32_t tagName, float* origin,
                              float (*axis)[3]);
uint32_t CG_TagOriginName();

// The aim marker (a script mover) placed where the view looks, up to 20000 units, facing back
// at the view; CG_MOVER_FLAG_ON_TARGET of its mover flag word (type word 0, as the server sets
// it) is set over the surface kinds a marker locks onto. Returns the hit's surface-kind bits
// (0 when no marker is placed).
constexpr float CG_AIM_MARKER_RANGE = 20000.0f;
constexpr uint32_t CG_AIM_MARKER_MASK = 0x280E831;
constexpr uint32_t CG_AIM_MARKER_SURFACE_MASK = 0x3F00000;
constexpr int CG_MOVER_FLAGS_WORD = 0;
constexpr uint32_t CG_MOVER_FLAG_ON_TARGET = 0x2;
uint32_t CG_PlaceAimMarker(int localClient, const PlayerState* ps, const ClientEntity* controller, int markerNum);

const EntityPose* CG_GetEntityPose(const EntityPose* pose);
void CG_EmptyViewHook();
// Appends the first level's materials whose names end with the suffix (case ignored) and are
// not yet in the list; returns the new count.
int CG_CollectModelMaterials(const XModel* model, const char* suffix, Material** out, int capacity, int count);
// The same over every part of a composite model, in part order; a plain model's own.
int CG_CollectCompositeModelMaterials(const XModel* model, const char* suffix, Material** out, int capacity);
void* CG_HunkAllocCallback(int size);
