#pragma once
// Worlds: up to 128 independent simulations, each with its own bodies, fixtures, contacts,
// joints, broad phase, memory and step, named by their slot index. The library takes no lock:
// callers serialise all calls on one world; the stepping field only refuses structural
// changes from listener callbacks during a step.

#include <cstdint>

#include "physics/kestrel/wq_block_allocator.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_contact.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_joint.h"
#include "physics/kestrel/wq_pair_set.h"
#include "physics/kestrel/wq_pool.h"
#include "physics/kestrel/wq_stack.h"

constexpr int WQ_MAX_WORLDS = 128;
constexpr uint16_t WQ_NO_WORLD = 65535;

// World flag bits.
constexpr uint8_t WQ_WORLD_NEW_FIXTURE = 0x01;  // the broad phase looks for pairs before the step
constexpr uint8_t WQ_WORLD_ALLOW_SLEEP = 0x02;
constexpr uint8_t WQ_WORLD_WARM_START = 0x04;
constexpr uint8_t WQ_WORLD_CONTINUOUS = 0x08;
constexpr uint8_t WQ_WORLD_CONTINUOUS_KINEMATIC = 0x40;

// Joint capacities in wqJointType order.
constexpr int WQ_JOINT_KIND_COUNT = 7;

struct wqWorldSettings {
  wqVector gravity;
  int32_t bodyCapacity;
  int32_t frameCapacity;
  int32_t fixtureCapacity;
  int32_t contactCapacity;      // contacts involving no mesh
  int32_t meshContactCapacity;  // contacts against a tree mesh or a height field
  int32_t jointCapacities[WQ_JOINT_KIND_COUNT];
  int32_t stackCapacity;  // bytes
  int32_t stackEntryCapacity;
  int32_t treeNodeCapacity;
  int32_t moveBufferCapacity;
  int32_t pairBufferCapacity;
  uint8_t continuousAgainstKinematic;
};

// Records no operation fills; the pool exists so every table rebuilds alike.
// Its link word is the third vector's first word.
struct alignas(16) wqFrame {
  wqVector a, b;
  uint32_t link;
  float rest[3];
};
inline uint32_t* wqPool_Link(wqFrame* record) { return &record->link; }

struct wqContactReport;
class wqJobDispatcher;

// The host derives from this; the step calls OnContact once per manifold.
class wqContactListener {
 public:
  virtual ~wqContactListener() = default;
  virtual void OnContact(const wqContactReport* report);
};

struct alignas(16) wqWorld {
  uint16_t index;
  wqBroadPhase broadPhase;
  wqBlockAllocator blockAllocator;
  wqStackAllocator stack;
  wqPool<wqBody> bodies;
  wqPool<wqFrame> frames;
  wqPool<wqFixture> fixtures;
  wqPool<wqContact> contacts;
  wqPairSet contactPairs;  // the fixture pairs of the live contacts
  wqPool<wqMeshContact> meshContacts;
  wqPool<wqConvexContact> convexContacts;
  wqPool<wqJoint> joints;
  wqPool<wqDistanceJoint> distanceJoints;
  wqPool<wqMouseJoint> mouseJoints;
  wqPool<wqPlaneJoint> planeJoints;
  wqPool<wqRevoluteJoint> revoluteJoints;
  wqPool<wqShoulderJoint> shoulderJoints;
  wqPool<wqSphericalJoint> sphericalJoints;
  wqPool<wqWeldJoint> weldJoints;
  wqVector invDt0;
  wqVector gravity;
  wqContactListener* contactListener;
  wqJobDispatcher* jobDispatcher;
  int32_t* toiBodies;  // room for the body pool's capacity
  int32_t toiCount;
  int32_t islandStamp;
  int32_t stepping;  // 1 while the world steps; wqAtomic_GetInt / wqAtomic_SetInt
  uint8_t flags;
};

// The caller's result list of an AABB query: 32 entries inline, then a heap array that doubles.
constexpr int WQ_QUERY_INLINE = 32;
struct wqAABBQueryResult {
  wqFixtureHandle inlineEntries[WQ_QUERY_INLINE];
  wqFixtureHandle* data;
  int32_t capacity;
  int32_t count;

  wqAABBQueryResult() : data(inlineEntries), capacity(WQ_QUERY_INLINE), count(0) {}
  ~wqAABBQueryResult();
  wqAABBQueryResult(const wqAABBQueryResult&) = delete;
  wqAABBQueryResult& operator=(const wqAABBQueryResult&) = delete;
};

struct wqWorldRayCastInput {
  wqVector start;
  wqVector end;
  wqFilter filter;
  uint32_t triangleMask;  // mesh triangles whose categories miss it are ignored
};

struct wqWorldRayCastOutput {
  wqVector point;
  wqVector normal;
  float fraction;
  int32_t triangleIndex;  // -1 unless a mesh triangle was hit
  uint16_t material;
  uint32_t fixtureIndex;
  uint16_t fixtureGeneration;
  uint16_t worldIndex;
};

// WQ_NO_WORLD when all 128 slots are taken.
uint16_t wqWorld_Create(const wqWorldSettings& settings);
void wqWorld_Destroy(uint16_t world);
void wqWorld_SetGravity(uint16_t world, const wqVector& gravity);
wqVector wqWorld_GetGravity(uint16_t world);
void wqWorld_SetContinuousPhysics(uint16_t world, uint8_t on);
void wqWorld_SetAllowSleeping(uint16_t world, uint8_t on);
void wqWorld_SetWarmStarting(uint16_t world, uint8_t on);
// Option n of 1 to 3 is flag bit n: allow sleeping, warm starting, continuous collision.
void wqWorld_SetStepOption(uint16_t world, int option, uint8_t on);
void wqWorld_SetContactListener(uint16_t world, wqContactListener* listener);
int32_t wqWorld_GetBodyCount(uint16_t world);
wqBodyHandle wqWorld_GetFirstBody(uint16_t world);
wqBodyHandle wqWorld_GetNextBody(wqBodyHandle body);
// Appends every fixture whose proxy box overlaps the box and whose filter accepts the query's.
void wqWorld_QueryAABB(uint16_t world, wqAABBQueryResult* result, const wqVector& min,
                       const wqVector& max, const wqFilter& filter);
// 1 when something was hit, the output holding the nearest hit.
int32_t wqWorld_RayCast(uint16_t world, wqBodyHandle ignoredBody, const wqWorldRayCastInput& input,
                        wqWorldRayCastOutput* output);

// Advances the world by dt: new pairs, contact updates, islands solved as jobs, contact reports,
// continuous collision. Nothing while the world steps already (a listener calling it).
void wqWorld_Step(uint16_t world, float dt, int32_t velocityIterations, int32_t positionIterations,
                  uint8_t clearForces);

// Internal.
wqWorld* wqWorld_Get(uint16_t world);

// The record a handle names when it passes the check (a world in the slot, the index in range,
// the record live, the generation equal), else null; world is set on success.
template <class T, class H>
T* wqWorld_FindRecord(H handle, wqPool<T> wqWorld::*table, wqWorld** world) {
  wqWorld* w = wqWorld_Get(handle.world);
  if (!w) return nullptr;
  T* record = wqPool_Find(&(w->*table), handle.index, handle.generation);
  if (record) *world = w;
  return record;
}
bool wqWorld_IsStepping(const wqWorld* world);
void wqWorld_Free(wqWorld* world);
void wqWorld_RebuildFreeLists(wqWorld* world);
