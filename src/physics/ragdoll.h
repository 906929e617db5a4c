#pragma once
// Client ragdolls in physics world 2: up to three definitions filled by console commands from
// "ragdoll_kestrel.cfg", 64 instances that go from a request through pose sampling and
// simulation to frozen, the bodies and joints they are made of, and explosion pushes.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct DObj;
struct DObjAnimMat;

constexpr int RAGDOLL_MAX_DEFS = 3;
constexpr int RAGDOLL_MAX_BONES = 17;
constexpr int RAGDOLL_MAX_BASELERP_BONES = 9;
constexpr int RAGDOLL_MAX_JOINTS = 16;
constexpr int RAGDOLL_MAX_BONE_PAIRS = 39;
constexpr int RAGDOLL_MAX_LIMITS = 3;
constexpr int RAGDOLL_HITLOC_COUNT = 22;
constexpr int RAGDOLL_NAME_CHARS = 20;
constexpr int RAGDOLL_MAX_INSTANCES = 64;
constexpr int RAGDOLL_POSE_ENTRIES = RAGDOLL_MAX_BONES + RAGDOLL_MAX_BASELERP_BONES;
constexpr int RAGDOLL_EXPLOSION_QUEUE = 18;
constexpr int RAGDOLL_MAX_LOCAL_CLIENTS = 2;
constexpr uint16_t RAGDOLL_NO_ENTITY = 2047;
constexpr uint32_t RAGDOLL_CONTENTS = 0x280E491;
constexpr uint32_t RAGDOLL_CATEGORY = 0xFFFFFFFF;
constexpr int RAGDOLL_MIN_BASELERP_MSEC = 100;
constexpr int RAGDOLL_MAX_BASELERP_MSEC = 6000;
constexpr int RAGDOLL_MODEL_WAIT_FRAMES = 3;
constexpr float RAGDOLL_WAKE_MARGIN = 70.0f;
// The float with bits 0x3E4CCCCC, just below 0.2.
constexpr float RAGDOLL_HIT_BONE_SPEED_SCALE = 0.19999999f;
constexpr float RAGDOLL_HIT_OTHER_SPEED_SHARE = 0.8f;
constexpr float RAGDOLL_JOINT_STRENGTH_SCALE = 0.0125f;
constexpr float RAGDOLL_BASELERP_MAX_OFFSET = 400.0f;
// The explosion strength while the game-mode setting below is on.
constexpr float RAGDOLL_GAME_MODE_EXPLOSION_STRENGTH = 60000.0f;

// Setting hashes.
constexpr uint32_t RAGDOLL_DVAR_ENABLE = 0x94D8097A;
constexpr uint32_t RAGDOLL_DVAR_FREEZE_MSEC = 0x34AAA28E;
constexpr uint32_t RAGDOLL_DVAR_MAX_SIMULATING = 0x340A4183;
constexpr uint32_t RAGDOLL_DVAR_MAX_SIMULATING_2 = 0x266A185C;
constexpr uint32_t RAGDOLL_DVAR_SHARE_DISTANCE = 0x4936FE13;
constexpr uint32_t RAGDOLL_DVAR_EXPLODE_STRENGTH = 0x08092056;
constexpr uint32_t RAGDOLL_DVAR_EXPLODE_UPBIAS = 0x531DFD6F;
constexpr uint32_t RAGDOLL_DVAR_EXPLODE2_STRENGTH = 0xD3BF0DBA;
constexpr uint32_t RAGDOLL_DVAR_EXPLODE2_UPBIAS = 0x39BFBED3;
constexpr uint32_t RAGDOLL_DVAR_BASELERP_MSEC = 0xC77811A7;
constexpr uint32_t RAGDOLL_DVAR_ANGULAR_VELOCITY_SCALE = 0xAFA10722;
constexpr uint32_t RAGDOLL_DVAR_MOTION_CENTRE = 0x1AFBA208;
constexpr uint32_t RAGDOLL_DVAR_MOTION_SPEED = 0xAA48E57B;
constexpr uint32_t RAGDOLL_DVAR_MOTION_BY_SPEED = 0x379F6942;
constexpr uint32_t RAGDOLL_DVAR_UNSTICK_STRENGTH = 0x7DFD158B;
constexpr uint32_t RAGDOLL_DVAR_RIDE_ENTITY = 0x2AE56814;
// Read only, owned by the game: a game mode under which explosions throw corpses harder. The
// ragdoll code never registers or writes it.
constexpr uint32_t RAGDOLL_DVAR_GAME_MODE = 0xC4595650;

enum RagdollShape : uint32_t {
  RAGDOLL_SHAPE_NONE = 0,
  RAGDOLL_SHAPE_BOX = 1,
  RAGDOLL_SHAPE_BRUSHMODEL = 2,
  RAGDOLL_SHAPE_BRUSH = 3,
  RAGDOLL_SHAPE_COLLMAP = 4,
  RAGDOLL_SHAPE_CYLINDER = 5,
  RAGDOLL_SHAPE_CAPSULE = 6,
  RAGDOLL_SHAPE_GLASS = 7,
};

enum RagdollJointKind : uint32_t {
  RAGDOLL_JOINT_NONE = 0,
  RAGDOLL_JOINT_HINGE = 1,
  RAGDOLL_JOINT_SWIVEL = 2,
};

enum RagdollState : int32_t {
  RAGDOLL_STATE_IDLE = 0,
  RAGDOLL_STATE_WAIT_MODEL = 1,
  RAGDOLL_STATE_SAMPLE = 2,
  RAGDOLL_STATE_START = 3,
  RAGDOLL_STATE_SIMULATE = 4,
  RAGDOLL_STATE_FROZEN = 5,
  RAGDOLL_STATE_COUNT = 6,
};

struct RagdollBoneDef {
  char boneName[RAGDOLL_NAME_CHARS];
  char endBoneName[RAGDOLL_NAME_CHARS];
  uint32_t boneNameId;
  uint32_t endBoneNameId;
  float radius;
  float length;  // -1: from the bones
  uint32_t axis;
  uint8_t flip;
  float centreOffset;
  float mass;
  float friction;
  int32_t parent;
  uint32_t shape;
  uint32_t category;
  uint32_t contents;
  float centreHeight;
};

struct RagdollBaseLerpDef {
  char name[RAGDOLL_NAME_CHARS];
  uint32_t nameId;
  uint32_t referenceBone;
  uint32_t duration;
};

struct RagdollLimitDef {
  float axis[3];
  float minAngle;
  float maxAngle;
  float strength;
};

struct RagdollJointDef {
  uint8_t bone;
  uint32_t kind;
  uint32_t limitCount;
  RagdollLimitDef limits[RAGDOLL_MAX_LIMITS];
};

struct RagdollBonePair {
  uint8_t bones[2];
};

struct RagdollDef {
  uint8_t reserved;
  uint8_t namesResolved;
  int32_t boneCount;
  RagdollBoneDef bones[RAGDOLL_MAX_BONES];
  int32_t baseLerpBoneCount;
  RagdollBaseLerpDef baseLerpBones[RAGDOLL_MAX_BASELERP_BONES];
  int32_t jointCount;
  RagdollJointDef joints[RAGDOLL_MAX_JOINTS];
  int32_t bonePairCount;
  RagdollBonePair bonePairs[RAGDOLL_MAX_BONE_PAIRS];
  int32_t hitLocationBones[RAGDOLL_HITLOC_COUNT];
};

struct RagdollPose {
  float position[3];
  float rotation[4];  // x, y, z, w
};

struct RagdollBone {
  int32_t parent;
  uint8_t modelBone;
  uint8_t endModelBone;
  wqBodyHandle body;
  float length;
};

struct RagdollBaseLerpBone {
  uint32_t referenceBone;
  uint8_t modelBone;
};

struct RagdollInstance {
  int32_t refCount;  // 0: free
  int32_t def;
  int32_t entity;
  int32_t localClient;
  uint8_t shared;
  uint8_t shareable;
  int32_t boneCount;
  int32_t baseLerpBoneCount;
  int32_t jointCount;
  wqJointHandle joints[RAGDOLL_MAX_JOINTS];
  int32_t state;
  uint32_t stateMsec;
  uint32_t stateFrames;
  uint32_t sampleInterval;
  float previousCentre[3];
  float centre[3];
  float centreMove[3];
  float maxSpeedSq;
  uint32_t currentPose;
  RagdollPose poses[2][RAGDOLL_POSE_ENTRIES];
  RagdollPose baseLerpRest[RAGDOLL_MAX_BASELERP_BONES];
  RagdollBone bones[RAGDOLL_MAX_BONES];
  RagdollBaseLerpBone baseLerpBones[RAGDOLL_MAX_BASELERP_BONES];
  int32_t hitLocation;
  float hitVelocity[3];
  uint16_t restingEntity;
};

// One trace of the client game: the fraction reached, the hit normal, solid flags and the entity
// hit (-1 for the world or nothing).
struct RagdollTrace {
  float fraction;
  float normal[3];
  bool startSolid;
  bool allSolid;
  int32_t entity;
};

// What ragdolls need of the client game. Missing functions make every ragdoll fail quietly.
// The model instance's skeleton buffer for this frame is the client game's; ragdolls compute
// bones into it.
struct RagdollClientGame {
  DObj* (*getDObj)(int localClient, int entnum);
  // The entity's current origin and angles (degrees); false when it is gone.
  bool (*getEntityPose)(int localClient, int entnum, float* origin, float* angles);
  // The origin the skeleton's translations are relative to.
  void (*getSkeletonOrigin)(int localClient, float* out);
  // A trace of the static world with the client's bounds.
  void (*traceStaticWorld)(int localClient, const float* start, const float* end, uint32_t mask, RagdollTrace* out);
  // A box trace of the world and entities.
  void (*traceBox)(int localClient, const float* start, const float* end, int skipEntity, uint32_t mask,
                   RagdollTrace* out);
  int (*getLocalClientCount)();
  // The entity's skeleton for this frame with the client game's pose rules, computed for the
  // bones (the caller holds the instance's lock); null when there is none. Without it the
  // instance's own skeleton buffer is computed.
  const DObjAnimMat* (*calcSkeleton)(int localClient, int entnum, DObj* dobj, const uint32_t* bones);
};
void Ragdoll_SetClientGame(const RagdollClientGame* services);

// Definitions, commands and settings.
void Ragdoll_Init();
void Ragdoll_RegisterDvars();
void Ragdoll_RegisterCommands();
void Ragdoll_InitClient(int localClient);
void Ragdoll_ShutdownClient(int localClient);
// Between a local client's ragdoll start-up and its shutdown.
bool Ragdoll_IsClientReady(int localClient);
bool Ragdoll_ResolveDef(int def);
RagdollDef* Ragdoll_GetDef(int def);

// Instances.
int Ragdoll_Create(int localClient, int entity, int def, bool reset, bool share, int hitLocation,
                   const float* hitVelocity);
void Ragdoll_Release(int handle);
void Ragdoll_Refresh(int handle);
bool Ragdoll_GetPosition(int handle, float* out);
void Ragdoll_SetFrameTime(int msec);
void Ragdoll_Frame(int localClient);
// One local client's ragdoll updates of a scene: the frame, then the pushes kept for ragdolls
// that now simulate.
void Ragdoll_UpdateLocalClient(int localClient);
void Ragdoll_Update(RagdollInstance* ragdoll, int msec);
void Ragdoll_WakeNear(const float* point, float radius);
void Ragdoll_EntityRemoved(int localClient, int entity);
bool Ragdoll_SetState(RagdollInstance* ragdoll, int state);
// Every ragdoll in state 2 or later starts again from its model (after a definition edit).
void Ragdoll_RestartAll();
void Ragdoll_ClearInstances();
RagdollInstance* Ragdoll_GetInstance(int handle);
int Ragdoll_CountSimulating();

// Bodies, joints and forces.
void Ragdoll_WriteSkeleton(const int* handles, DObj* dobj, DObjAnimMat* skeleton, const uint32_t* bones);
void Ragdoll_Explosion(int localClient, bool flat, const float* origin, float innerRadius, float outerRadius,
                       const float* direction, float scale, bool secondKind);
void Ragdoll_ApplyExplosion(RagdollInstance* ragdoll, int localClient, bool flat, const float* origin,
                            float innerRadiusSq, float outerRadiusSq, float strength, float upwardBias,
                            float falloff, const float* direction, float scale);
void Ragdoll_FlushQueuedExplosions(int localClient);
int Ragdoll_CountQueuedExplosions(int localClient);
void Ragdoll_ClearQueuedExplosions();
bool Ragdoll_ComputeAnimPose(RagdollInstance* ragdoll);
bool Ragdoll_CreateBodies(RagdollInstance* ragdoll);
bool Ragdoll_CreateJoints(RagdollInstance* ragdoll);
void Ragdoll_SetBodyTransforms(RagdollInstance* ragdoll);
void Ragdoll_SetHitVelocities(RagdollInstance* ragdoll);
void Ragdoll_SetPoseVelocities(RagdollInstance* ragdoll);
bool Ragdoll_CheckLinks(RagdollInstance* ragdoll);
void Ragdoll_ReadBodyPoses(RagdollInstance* ragdoll);
bool Ragdoll_UpdateBaseLerpBones(RagdollInstance* ragdoll);
void Ragdoll_DestroyPhysics(RagdollInstance* ragdoll);
