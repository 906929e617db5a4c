#pragma once
// The physics parts of client model instances: bodies on bones, joined to their parent parts,
// kinematic ones following the animation and dynamic ones written back into the skeleton. Each
// record owns one private world (record index + 3), stepped on the thread that builds the
// instance's skeleton.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct DObj;
struct PhysPreset;

constexpr int DOBJ_PHYSICS_MAX_RECORDS = 32;
constexpr int DOBJ_PHYSICS_MAX_PARTS = 16;
constexpr int DOBJ_PHYSICS_MAX_BONES = 254;
constexpr uint8_t DOBJ_PHYSICS_NONE = 255;
constexpr int DOBJ_PHYSICS_FIRST_STEP_MSEC = 17;
constexpr float DOBJ_PHYSICS_SNAP_DISTANCE = 100.0f;
constexpr float DOBJ_PHYSICS_KINEMATIC_THRESHOLD = 0.999f;
constexpr int DOBJ_PHYSICS_CAPSULE_ENTITIES = 42;
// The players' capsules are what they are to the parts (the filter's category), as every entity
// body is; each part's own mask decides whether it meets them.
constexpr uint32_t DOBJ_PHYSICS_CAPSULE_CONTENTS = 0x2000000;
// Setting hashes.
constexpr uint32_t DOBJ_PHYSICS_DVAR_STRETCH_LIMIT = 0x55ED6D45;
constexpr uint32_t PHYS_DVAR_PAUSE = 0x58E43615;  // the game is paused

// A part's joint to its parent part as the model stores it; the selectors pick a body axis or
// frame (0 to 2 of the part, 3 to 5 of its parent).
enum PhysConstraintKind : int32_t {
  PHYS_CONSTRAINT_SPHERICAL = 0,
  PHYS_CONSTRAINT_REVOLUTE = 1,
  PHYS_CONSTRAINT_SHOULDER = 2,
  PHYS_CONSTRAINT_PLANE = 3,
};
struct PhysConstraint {
  const char* name;
  int32_t kind;
  union {
    struct {
      float strength;
    } spherical;
    struct {
      int32_t axis;
      float strength, lower, upper;
    } revolute;
    struct {
      float strength;
      int32_t frame1;
      float cone;
      int32_t frame2;
      float lower, upper;
    } shoulder;
    struct {
      float strength;
      int32_t axis;
      float lower, upper;
    } plane;
    uint32_t words[7];
  };
};
static_assert(sizeof(PhysConstraint) == 40 && offsetof(PhysConstraint, kind) == 8 &&
              offsetof(PhysConstraint, words) == 12);

struct DObjPhysics {
  int32_t partCount;
  uint8_t partBones[DOBJ_PHYSICS_MAX_PARTS];
  uint8_t partParents[DOBJ_PHYSICS_MAX_PARTS];
  wqBodyHandle partBodies[DOBJ_PHYSICS_MAX_PARTS];
  uint64_t partJoints[DOBJ_PHYSICS_MAX_PARTS];
  const PhysPreset* partPresets[DOBJ_PHYSICS_MAX_PARTS];
  // Bone sets, most significant bit first (as the instance's own sets).
  uint32_t dynamicBones[8];
  uint32_t kinematicBones[8];
  uint32_t drivenBones[8];
  uint8_t boneDrivers[DOBJ_PHYSICS_MAX_BONES];
  int32_t lastStepTime;
};

// What the parts need of the client game; all may be missing (no capsules, no offset).
struct DObjPhysicsClientGame {
  // The primary local client's entity number, -1 when there is none.
  int (*localClientEntity)();
  // A client entity's type, position and flags; false when it is not valid.
  bool (*entityState)(int entnum, int* type, float* origin, uint32_t* flags);
  // Places the local player's own capsule in the world.
  void (*updateLocalCapsule)(int world);
  // The animation system's origin offset, added to bone translations by readers.
  void (*originOffset)(float* out);
};
void DObjPhysics_SetClientGame(const DObjPhysicsClientGame* services);

void DObjPhysics_RegisterSettings();
void DObjPhysics_Init(bool rebuild);
void DObjPhysics_Create(DObj* dobj);
void DObjPhysics_Free(DObj* dobj);
void DObjPhysics_ShutdownAll();
// Between an init and a shutdown: instances created then get their records.
bool DObjPhysics_IsActive();
void DObjPhysics_Update(DObj* dobj);
bool DObj_HasPhysicsRecord(const DObj* dobj);
void DObjPhysics_PushPart(DObj* dobj, int modelIndex, int bone, const float* point, const float* direction,
                          float speed);
void DObjPhysics_RadiusPush(DObj* dobj, bool flat, const float* centre, float innerRadius, float outerRadius,
                            const float* direction, float scale1, float scale2, float upwardBias, float scatter,
                            float leastStrength);
// A hit on one part of the instance's physics record: an impulse of direction x strength at
// the point. false when there is no such part or it follows the animation (it takes no push).
bool DObj_ApplyPhysicsHit(DObj* dobj, int part, uint32_t partFlags, const float* point, const float* direction,
                          float strength);
void DObjPhysics_AdvanceClock(int msec);
int DObjPhysics_GetClock();
// The world of an instance's record, -1 when it has none.
int DObjPhysics_GetWorld(const DObj* dobj);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(PhysConstraint, name) == 0);
