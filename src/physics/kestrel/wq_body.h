#pragma once
// Rigid bodies: transform, velocities, mass properties, a list of fixtures and a list of joint
// edges. Callers hold handles; every operation checks its handle and gives a neutral value (or
// does nothing) when it fails. Operations that change a world's structure or transforms are
// refused while the world steps, so listener callbacks cannot change it.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_shape.h"

struct wqWorld;

enum wqBodyType : int32_t {
  WQ_BODY_DYNAMIC = 0,
  WQ_BODY_KINEMATIC = 1,
  WQ_BODY_STATIC = 2,
};

constexpr uint8_t WQ_BODY_ASLEEP = 0x1;
constexpr uint8_t WQ_BODY_SLEEP_ALLOWED = 0x2;
constexpr uint8_t WQ_BODY_ACTIVE = 0x4;
constexpr uint8_t WQ_BODY_NOTIFY = 0x8;
// Set by wqBody_ConditionJointMasses: the body's joint group carries its weight by its masses.
constexpr uint8_t WQ_BODY_CONDITIONED = 0x10;

// 120 m/s and 15 pi rad/s in the game's inch units.
constexpr float WQ_BODY_MAX_LINEAR_SPEED = 4724.4097f;
constexpr float WQ_BODY_MAX_ANGULAR_SPEED = 47.12389f;
constexpr int WQ_BODY_NAME_SIZE = 16;
// Joint-group walks hold this many bodies before the list goes to the heap.
constexpr int WQ_BODY_GROUP_INLINE = 64;

struct wqBodyDef {
  wqVector position;
  wqQuat rotation;  // not normalised by creation
  int32_t type;
  float linearDamping;
  float angularDamping;
  float inertiaScale;
  float gravityScale;
  uint8_t sleepingAllowed;
  uint8_t asleep;
  uint8_t active;
  const char* name;  // or null; the first 15 characters are kept
  uint64_t userData;
  uint8_t notify;
};

struct alignas(16) wqBody {
  uint32_t index;  // the pool link word
  uint32_t type;   // low 3 bits: a wqBodyType
  uint8_t flags;
  uint32_t islandStamp;
  wqQuat rotation;
  wqVector position;
  wqVector linearVelocity;
  wqVector angularVelocity;  // world frame, rad/s
  // The motion of the current step, from (center0, rotation0) at fraction alpha0 to (center,
  // sweepRotation). Outside a step position = center - rotate(rotation, localCenter).
  wqVector center;
  wqQuat sweepRotation;
  wqVector localCenter;
  wqVector center0;
  wqQuat rotation0;
  wqVector alpha0;
  wqMat33 inertia;  // about the centre of mass, body frame
  wqMat33 inverseInertia;
  wqVector force;
  wqVector torque;
  uint64_t userData;
  int32_t fixtureList;
  int32_t jointList;
  float mass;
  float inverseMass;
  float gravityScale;
  float linearDamping;
  float angularDamping;
  float inertiaScale;
  float sleepTime;
  float minExtent;  // the smallest fixture inner radius
  float maxExtent;  // the largest fixture reach from the origin
  float maxLinearSpeed;
  float maxAngularSpeed;
  uint16_t generation;
  uint8_t toiCount;
  uint8_t groupMark;
  char name[WQ_BODY_NAME_SIZE];
};

wqBodyHandle wqBody_Create(uint16_t world, const wqBodyDef& def);
void wqBody_Destroy(wqBodyHandle handle);

wqVector wqBody_GetPosition(wqBodyHandle handle);
wqQuat wqBody_GetRotation(wqBodyHandle handle);
wqVector wqBody_GetWorldCenter(wqBodyHandle handle);
wqVector wqBody_GetLocalCenter(wqBodyHandle handle);
wqVector wqBody_GetLinearVelocity(wqBodyHandle handle);
wqVector wqBody_GetAngularVelocity(wqBodyHandle handle);
wqVector wqBody_GetVelocityAtPoint(wqBodyHandle handle, const wqVector& point);
float wqBody_GetMass(wqBodyHandle handle);
float wqBody_GetInverseMass(wqBodyHandle handle);
wqMat33 wqBody_GetInertia(wqBodyHandle handle);
wqMat33 wqBody_GetInverseInertia(wqBodyHandle handle);
int32_t wqBody_GetType(wqBodyHandle handle);
uint64_t wqBody_GetUserData(wqBodyHandle handle);
bool wqBody_IsAsleep(wqBodyHandle handle);
bool wqBody_GetNotifyFlag(wqBodyHandle handle);
wqAABB wqBody_GetAABB(wqBodyHandle handle);
wqAABB wqBody_GetLocalAABB(wqBodyHandle handle);
wqFixtureHandle wqBody_GetFirstFixture(wqBodyHandle handle);

void wqBody_SetPosition(wqBodyHandle handle, const wqVector& position);
void wqBody_SetTransform(wqBodyHandle handle, const wqTransform& transform);
void wqBody_SetLinearVelocity(wqBodyHandle handle, const wqVector& v);
void wqBody_SetAngularVelocity(wqBodyHandle handle, const wqVector& w);
void wqBody_ApplyForce(wqBodyHandle handle, const wqVector& force, const wqVector& point,
                       uint8_t keepAsleep);
void wqBody_ApplyTorque(wqBodyHandle handle, const wqVector& torque, uint8_t keepAsleep);
void wqBody_ApplyLinearImpulse(wqBodyHandle handle, const wqVector& impulse, const wqVector& point,
                               uint8_t keepAsleep);
void wqBody_ApplyAngularImpulse(wqBodyHandle handle, const wqVector& impulse, uint8_t keepAsleep);
void wqBody_SetGravityScale(wqBodyHandle handle, float scale);
void wqBody_SetMaxLinearSpeed(wqBodyHandle handle, float speed);
void wqBody_SetMaxAngularSpeed(wqBodyHandle handle, float speed);
void wqBody_SetMassData(wqBodyHandle handle, float mass, const wqVector& center,
                        const wqMat33& inertia);
void wqBody_SetType(wqBodyHandle handle, int32_t type);
void wqBody_SetActive(wqBodyHandle handle, uint8_t active);
void wqBody_SetSleepingAllowed(wqBodyHandle handle, uint8_t allowed);
void wqBody_SetAsleep(wqBodyHandle handle, uint8_t asleep);
void wqBody_SetNotifyFlag(wqBodyHandle handle, uint8_t notify);
void wqBody_RefreshProxyKeys(wqBodyHandle handle);
// The mass from the fixtures (dynamic bodies) and the fixtures' broad-phase keys, after fixtures
// were added without updating either; refused while the world steps.
void wqBody_Rebuild(wqBodyHandle handle);
// Ragdoll conditioning: caps each jointed body's mass relative to its parent in a walk from
// this body, scales inertias, then restores the group's total mass.
void wqBody_ConditionJointMasses(wqBodyHandle handle, float inertiaFactor, float parentMassRatio);

// Internal.
int32_t wqWorld_CreateBody(wqWorld* world, const wqBodyDef& def);
void wqWorld_DestroyBody(wqWorld* world, int32_t index);
void wqBody_Init(wqBody* body, const wqBodyDef& def);
void wqBody_Teardown(wqBody* body, wqWorld* world);
void wqBody_ResetMassData(wqBody* body, wqWorld* world);
void wqBody_SetMassDataInternal(wqBody* body, float mass, const wqVector& center,
                                const wqMat33& inertia);
void wqBody_SetTransformInternal(wqBody* body, wqWorld* world, const wqTransform& transform);
void wqBody_SynchronizeFixtures(wqBody* body, wqWorld* world);
// The fixtures' own boxes over the body's last sweep, as the step leaves them; the broad phase
// is not touched.
void wqBody_SweepFixtureBoxes(wqBody* body, wqWorld* world);
bool wqBody_ShouldCollide(wqWorld* world, const wqBody* a, const wqBody* b);
bool wqInertia_IsValid(const wqMat33& rows);
void wqBody_Wake(wqBody* body);
wqTransform wqBody_GetTransformInternal(const wqBody* body);
// The type's low three bits, sign-extended. Inline: the narrow phase and the island search ask
// it of every contact's bodies every step.
inline int32_t wqBody_TypeOf(const wqBody* body) { return static_cast<int32_t>(body->type << 29) >> 29; }
// The body's record when the handle passes the check, else null; world is set on success.
wqBody* wqBody_FromHandle(wqBodyHandle handle, wqWorld** world);
