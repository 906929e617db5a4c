#pragma once
// Single bodies of the game's physics worlds: creation from a pose and a physics preset or from
// a saved state, shapes, material, contents and mass, pushes, sleep, transforms and queries.
// At this interface the all-zero handle means "no body": operations map it to the library's
// invalid handle and creations return it instead of the invalid handle. Operations on a
// destroyed body do nothing and queries give zeros.

#include <cstddef>
#include <cstdint>

#include "core/math/math_types.h"
#include "physics/kestrel/wq_handle.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"

struct DObj;
struct XModel;

constexpr uint32_t PHYS_DEFAULT_CONTENTS = 0x280E491;
constexpr float PHYS_DEFAULT_FRICTION = 0.6f;
constexpr float PHYS_FIXTURE_RADIUS_FACTOR = 0.2f;
constexpr float PHYS_MIN_VOLUME = 1.1920929e-7f;
constexpr float PHYS_MODEL_BOX_FALLBACK = 50.0f;
constexpr float PHYS_XMODEL_MIN_HALF_EXTENT = 0.001f;
constexpr int PHYS_GLASS_MAX_CORNERS = 32;
// Setting hashes of the push toward a speed.
constexpr uint32_t PHYS_DVAR_PUSH_UPWARD_BIAS = 0x4164d974;
constexpr uint32_t PHYS_DVAR_PUSH_LEVER_ARM = 0x08688f7c;

// The description of a body from which it can be created again; also a record of the physics
// archive, so its layout is fixed.
struct PhysBodyState {
  int32_t type;
  float position[3];
  float rotation[4];
  float linearVelocity[3];
  float angularVelocity[3];
  float sweepCentre0[3];
  float sweepRotation0[4];
  float worldCentre[3];
  float sweepRotation[4];
  float localCentre[3];
  float sweepTime;
  float force[3];
  float torque[3];
  float inertia[9];
  float motionA;  // the body's linear speed cap
  float motionB;  // its angular speed cap
  uint8_t motionByte;
  uint8_t padding[3];
  uint32_t contentsMask;
  uint32_t group;
  float mass;
  float friction;
  float restitution;
  uint32_t impactSoundClass;
  float sleepTime;
  float gravityScale;
  uint8_t sleepAllowed;
  uint8_t asleep;
  uint8_t active;
  uint8_t breaksGlass;
};
static_assert(sizeof(PhysBodyState) == 236);
static_assert(offsetof(PhysBodyState, sweepCentre0) == 56 && offsetof(PhysBodyState, localCentre) == 112 &&
              offsetof(PhysBodyState, inertia) == 152 && offsetof(PhysBodyState, motionByte) == 196 &&
              offsetof(PhysBodyState, contentsMask) == 200 && offsetof(PhysBodyState, sleepTime) == 224 &&
              offsetof(PhysBodyState, breaksGlass) == 235);

// A box by its centre and half extents.
struct PhysBox {
  float centre[3];
  float halfExtents[3];
};

// A piece of a breakable glass pane: corner i is used when bit i of the mask is set; its two
// coordinates are in 1/32 units of the pane's plane.
struct GlassPieceRecord {
  uint32_t cornerMask;
  int16_t corners[PHYS_GLASS_MAX_CORNERS][2];
  float halfThickness;
};

inline bool Phys_IsNullBody(wqBodyHandle h) { return h.index == 0 && h.generation == 0 && h.world == 0; }
// 0 to the library's invalid handle, and back.
wqBodyHandle Phys_ToLibraryBody(wqBodyHandle h);
wqBodyHandle Phys_FromLibraryBody(wqBodyHandle h);
PhysBodyUserData* Phys_ObjGetUserData(wqBodyHandle body);

// Creation and destruction.
wqBodyHandle Phys_ObjCreate(int world, const float* position, const float* rotation,
                            const float* linearVelocity, const PhysPreset* preset, uint32_t group);
wqBodyHandle Phys_ObjCreateAxis(int world, const float* position, const Mat33 axes,
                                const float* linearVelocity, const PhysPreset* preset, uint32_t group);
wqBodyHandle Phys_CreateBodyFromState(int world, const PhysBodyState* state, bool restore);
// What a restoring creation takes from the state beyond pose and velocities: mass properties,
// sweep, forces, speed caps, sleep time and gravity scale. The state's mass is the game's; with
// keepMass the body keeps the library mass its fixtures gave it.
void Phys_RestoreBodyMotion(wqBodyHandle body, const PhysBodyState* state, bool keepMass);
void Phys_ObjGetState(wqBodyHandle body, PhysBodyState* out);
void Phys_ObjDestroy(int world, wqBodyHandle body);

// Shapes.
void Phys_ObjAddBox(int world, wqBodyHandle body, const PhysBox* box, const Mat33 axes, bool defer);
void Phys_ObjAddBoxAxisAligned(int world, wqBodyHandle body, const PhysBox* box, bool defer);
void Phys_ObjAddCapsule(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                        const float* centre, bool defer);
void Phys_ObjAddCylinder(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                         const float* position, const Mat33 axes, bool defer);
void Phys_ObjAddCylinderAligned(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                                const float* position, bool defer);
void Phys_ObjAddCylinderFromBox(int world, wqBodyHandle body, const PhysBox* box, bool defer);
void Phys_ObjAddCollisionModel(int world, wqBodyHandle body, int modelIndex, bool defer);
// A sensor fixture of the installed world map's convex shape of that index (nothing for an index
// past its table).
void Phys_AddBrushShape(int world, wqBodyHandle body, uint32_t shapeIndex);
void Phys_ObjSetCollisionModel(int world, wqBodyHandle body, int modelIndex, bool sensor, bool defer);
void Phys_ObjAddModelShapes(int world, wqBodyHandle body, const PhysCollmap* list, float comHeightFactor,
                            bool defer);
void Phys_ObjSetShapeFromDObj(const DObj* dobj, int world, wqBodyHandle body, bool defer);
void Phys_ObjSetShapeFromModelIndex(int modelIndex, int world, wqBodyHandle body, float comHeightFactor,
                                    bool defer);
void Phys_ObjSetShapeFromXModel(const XModel* model, int world, wqBodyHandle body, bool defer);
void Phys_ObjAddGlassPiece(int world, wqBodyHandle body, const GlassPieceRecord* piece, bool defer);
void Phys_ObjRemoveFixtures(int world, wqBodyHandle body);

// Material, contents and mass.
void Phys_ObjSetContents(int world, wqBodyHandle body, uint32_t mask, uint32_t category, bool noNewPairs);
void Phys_ObjSetFriction(int world, wqBodyHandle body, float friction);
void Phys_ObjSetContactCallback(int world, wqBodyHandle body, PhysBodyContactCallback callback, void* context);
void Phys_ObjSetUserValue(int world, wqBodyHandle body, uint32_t value);
uint32_t Phys_ObjGetUserValue(int world, wqBodyHandle body);
void Phys_ObjSetMassProperties(int world, wqBodyHandle body, float mass, const float* properties);
void Phys_ObjSetMass(int world, wqBodyHandle body, float mass);
void Phys_ObjScaleCentreOfMassHeight(int world, wqBodyHandle body, float factor);
void Phys_ObjBalanceJointMasses(int world, wqBodyHandle body, float a, float b);
void Phys_ObjSetMaxAngularSpeed(int world, wqBodyHandle body, float value);
void Phys_ObjSetMaxLinearSpeed(int world, wqBodyHandle body, float value);

// Forces and velocities; all wake a sleeping body.
void Phys_ObjApplyImpulse(int world, wqBodyHandle body, const float* point, const float* impulse);
void Phys_ObjApplyForce(int world, wqBodyHandle body, const float* point, const float* force);
void Phys_ObjApplyAngularImpulse(int world, wqBodyHandle body, const float* impulse);
void Phys_ObjApplyLocalTorque(int world, wqBodyHandle body, const float* torque);
void Phys_ObjSetLinearVelocity(int world, wqBodyHandle body, const float* velocity);
void Phys_ObjSetAngularVelocity(int world, wqBodyHandle body, const float* velocity);
// A body's linear and angular velocity at once; a vector with a non-finite component (either
// may be null) is left as it was.
void Phys_ObjSetVelocityInternal(int world, wqBodyHandle body, const float* linear, const float* angular);
void Phys_ObjPushToward(int world, wqBodyHandle body, const float* point, const float* direction,
                        float targetSpeed, float strength);

// Sleep and flags.
void Phys_ObjSetAsleep(int world, wqBodyHandle body, bool asleep);
void Phys_ObjDisableSleep(int world, wqBodyHandle body);
void Phys_ObjSetBreaksGlass(int world, wqBodyHandle body);
void Phys_ObjMakeKinematic(int world, wqBodyHandle body);

// Transforms; the previous pose is overwritten too, so that drawing does not sweep.
void Phys_ObjSetTransform(int world, wqBodyHandle body, const float* position, const float* rotation);
void Phys_ObjSetTransformAxis(int world, wqBodyHandle body, const float* position, const Mat33 axes);
void Phys_ObjSetPosition(int world, wqBodyHandle body, const float* position);

// Queries.
void Phys_ObjGetPosition(int world, wqBodyHandle body, float* position);
void Phys_ObjGetPositionQuat(int world, wqBodyHandle body, float* position, float* rotation);
void Phys_ObjGetPositionAxis(int world, wqBodyHandle body, float* position, Mat33 axes);
void Phys_ObjGetAxis(int world, wqBodyHandle body, Mat33 axes);
void Phys_ObjGetLinearVelocity(int world, wqBodyHandle body, float* velocity);
void Phys_ObjGetAngularVelocity(int world, wqBodyHandle body, float* velocity);
void Phys_ObjGetCentreOfMass(int world, wqBodyHandle body, float* centre);
void Phys_ObjGetInertia(int world, wqBodyHandle body, Mat33 inertia);
float Phys_ObjGetMass(int world, wqBodyHandle body);
bool Phys_ObjIsAsleep(int world, wqBodyHandle body);
bool Phys_ObjIsKinematic(int world, wqBodyHandle body);
// The nearest point of the segment on the body's fixtures whose category meets the mask: the
// fraction along start -> end and the surface normal; false when the segment misses them all.
bool Phys_ObjRayCast(int world, wqBodyHandle body, const float* start, const float* end, uint32_t contentMask,
                     float* fraction, float* normal);

// The model a model index names in a world (none when it names none); installed by the game.
using PhysModelSource = const XModel* (*)(int world, int modelIndex);
void Phys_SetModelSource(PhysModelSource source);
const XModel* Phys_GetModelForIndex(int world, int modelIndex);
// The model's physics collision list when it has a usable one, else null.
const PhysCollmap* Phys_GetModelCollmap(const XModel* model);

// One body state through a memory file: read, the body created with restore (0 when the file
// fails or the record is not a body's); written from a body.
struct MemFile;
wqBodyHandle Phys_ReadBodyState(int world, MemFile* file);
// What a stored state must be to make a body: a body type and finite values.
bool Phys_IsValidBodyState(const PhysBodyState* state);
void Phys_WriteBodyState(int world, wqBodyHandle body, MemFile* file);

// Body references as the game's archive stores them: the library slot index (-1 for 0), and
// the live body in a slot (0 when none).
int32_t Phys_GetBodyArchiveIndex(int world, wqBodyHandle body);
wqBodyHandle Phys_GetBodyFromArchiveIndex(int world, int32_t index);

// Model helpers.
void Phys_GetDObjPhysicsCentre(const DObj* dobj, float* out);
void Phys_GetCollisionListBounds(const PhysCollmap* list, float* centre, float* halfExtents);
void Phys_GetDObjCollisionBounds(const DObj* dobj, float* centre, float* halfExtents);
