/*
 * Gives the library's tests their fixtures, builders for definitions with small defaults, and
 * tools to look inside a step. KestrelTest installs its hooks before a test makes a world, and
 * checks afterwards that what the allocate hook gave out came back through the free hook. The
 * definition builders feed the creation calls, KestrelJointSolve runs one joint's solver calls
 * alone, and the recording listener and dispatcher gather what a step reports. The hooks are plain
 * functions without a user pointer, so their counts sit in one static object.
 */
#pragma once
// The library as the game runs it: counting allocation hooks, captured print and warning
// texts, and every world destroyed and every hook removed after each test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "physics/kestrel/wq_island.h"
#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_world.h"

struct KestrelHooks {
  int allocs = 0;
  int frees = 0;
  std::vector<int32_t> sizes;  // every size asked of the allocate hook
  // Blocks given out and not yet freed, each with the size asked for; whatever is left at teardown
  // counts as a leak.
  std::map<void*, int32_t> live;
  std::vector<std::string> prints;
  std::vector<std::string> warnings;
  bool badAlignment = false;
};

// The static of an inline function is one object for all source files that include this header, so
// hooks and tests see the same counts.
inline KestrelHooks& Kestrel_Hooks() {
  static KestrelHooks hooks;
  return hooks;
}

inline void* Kestrel_CountingAlloc(int32_t size, int32_t alignment, const char* file, int32_t line,
                                   const char* file2) {
  KestrelHooks& h = Kestrel_Hooks();
  if (alignment != 16 || std::string(file) != "" || line != 0 || std::string(file2) != "") {
    h.badAlignment = true;
  }
  h.allocs++;
  h.sizes.push_back(size);
  // aligned_alloc wants a multiple of the alignment, so 17 becomes 32. A size of zero or less
  // still takes 16 bytes and gets a block of its own, while sizes and live keep the number as
  // asked.
  size_t bytes = size > 0 ? (static_cast<size_t>(size) + 15) / 16 * 16 : 16;
  void* p = std::aligned_alloc(16, bytes);
  h.live[p] = size;
  return p;
}

inline void Kestrel_CountingFree(void* p) {
  KestrelHooks& h = Kestrel_Hooks();
  // A null pointer leaves the count alone, so frees counts real blocks only.
  if (!p) return;
  h.frees++;
  h.live.erase(p);
  std::free(p);
}

inline void Kestrel_CapturePrint(const char* text) { Kestrel_Hooks().prints.push_back(text); }
inline void Kestrel_CaptureWarning(const char* text) { Kestrel_Hooks().warnings.push_back(text); }

class KestrelTest : public ::testing::Test {
 protected:
  // A derived fixture calls this before it creates anything, so that all its allocations go
  // through the counting hook. The counts are cleared between dropping the old hooks and
  // installing the new ones.
  void SetUp() override {
    wqHooks_Reset();
    Kestrel_Hooks() = KestrelHooks{};
    wqSetAllocator(Kestrel_CountingAlloc, Kestrel_CountingFree);
    wqSetPrintHandler(Kestrel_CapturePrint);
    wqSetWarningHandler(Kestrel_CaptureWarning);
  }
  void TearDown() override {
    // Goes through all world slots, used or not. This comes before the leak check, since a living
    // world still holds blocks, and before the hooks are reset, so that its frees reach the
    // counting hook.
    for (int w = 0; w < WQ_MAX_WORLDS; w++) wqWorld_Destroy(static_cast<uint16_t>(w));
    EXPECT_TRUE(Kestrel_Hooks().live.empty()) << Kestrel_Hooks().live.size() << " blocks leaked";
    EXPECT_FALSE(Kestrel_Hooks().badAlignment) << "the library always asks for (size, 16, \"\", 0, \"\")";
    wqHooks_Reset();
  }
  KestrelHooks& hooks() { return Kestrel_Hooks(); }
};

// What isn't set here stays zero, gravity included, so a test with falling bodies sets it on the
// result. The body capacity is a starting size: the ragdoll test puts eleven bodies into a world
// made for 8. That test also raises stackCapacity to 1 << 20.
inline wqWorldSettings Kestrel_Settings() {
  wqWorldSettings s = {};
  s.bodyCapacity = 8;
  s.fixtureCapacity = 8;
  s.contactCapacity = 4;
  s.meshContactCapacity = 4;
  s.stackCapacity = 4096;
  s.stackEntryCapacity = 16;
  s.treeNodeCapacity = 16;
  s.moveBufferCapacity = 8;
  s.pairBufferCapacity = 8;
  return s;
}

inline wqBodyDef Kestrel_BodyDef(wqVector position = wqVec(0, 0, 0), int32_t type = WQ_BODY_DYNAMIC) {
  wqBodyDef def = {};
  def.position = position;
  def.rotation = wqQuat_Identity();
  def.type = type;
  // The zeroed definition would leave both scales at 0, so they are set to 1 by hand.
  def.inertiaScale = 1.0f;
  def.gravityScale = 1.0f;
  def.sleepingAllowed = 1;
  def.active = 1;
  return def;
}

// Friction and addToMoveBuffer stay zero; callers that need them set them on the result, as
// Kestrel_AddBall does.
inline wqFixtureDef Kestrel_SphereDef(wqVector center, float radius, float density = 0.0f) {
  wqFixtureDef def = {};
  def.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  def.density = density;
  def.updateMass = 1;
  def.shapeKind = WQ_FIXTURE_SPHERE;
  def.sphere.center = center;
  def.sphere.radius = radius;
  return def;
}

inline wqFixtureDef Kestrel_CapsuleDef(wqVector a, wqVector b, float radius, float density = 0.0f) {
  // Borrows the sphere definition for the filter, density and mass flag. The kind and all three
  // capsule fields are written afterwards, so nothing of the empty sphere remains in use.
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f, density);
  def.shapeKind = WQ_FIXTURE_CAPSULE;
  def.capsule.pointA = a;
  def.capsule.pointB = b;
  def.capsule.radius = radius;
  return def;
}

// A joint description with zero parameters and identity frames for the kinds that have them.
inline wqJointDef Kestrel_JointDef(uint32_t type, wqBodyHandle a, wqBodyHandle b, uint8_t collide = 0) {
  wqJointDef def = {};
  def.type = type;
  def.bodyA = a;
  def.bodyB = b;
  def.collideConnected = collide;
  // A zeroed quaternion is not a rotation, so the kinds with joint frames can't be left as they
  // are. The anchors may stay at zero, which is the body's origin.
  switch (type) {
    case WQ_JOINT_PLANE: def.plane.localFrameA = def.plane.localFrameB = wqQuat_Identity(); break;
    case WQ_JOINT_REVOLUTE: def.revolute.localFrameA = def.revolute.localFrameB = wqQuat_Identity(); break;
    case WQ_JOINT_SHOULDER: def.shoulder.localFrameA = def.shoulder.localFrameB = wqQuat_Identity(); break;
    case WQ_JOINT_WELD: def.weld.localFrameA = def.weld.localFrameB = wqQuat_Identity(); break;
    default: break;
  }
  return def;
}

// One joint's solver calls by hand, outside a step: its two bodies' solver entries (slots 0 and
// 1) loaded from the body records the way the island solve loads them, without integration.
struct KestrelJointSolve {
  wqSolverPosition positions[2];
  wqSolverVelocity velocities[2];
  wqMat33 inertias[2];
  wqSolverData data;
  wqJointKindRecords kinds;
  wqWorld* world;
  wqJoint* joint;

  KestrelJointSolve(wqJointHandle handle, float h = 0.05f, float dtRatio = 1.0f, uint8_t warm = 1) {
    world = wqWorld_Get(handle.world);
    joint = &world->joints.records[handle.index];
    // The solver finds a body's entries through these indices, so they must match the order of the
    // bodies array below: A in slot 0, B in slot 1.
    joint->solverIndexA = 0;
    joint->solverIndexB = 1;
    // A() and B() read world and joint, so both must be set before this.
    const wqBody* bodies[2] = {&A(), &B()};
    for (int i = 0; i < 2; i++) {
      const wqBody* b = bodies[i];
      positions[i] = {b->center, b->sweepRotation};
      velocities[i] = {b->linearVelocity, b->angularVelocity};
      // A body that isn't dynamic gets a zero inverse inertia, so no impulse can turn it. A
      // dynamic one has its local inverse inertia turned into world axes by its current rotation.
      inertias[i] = wqBody_TypeOf(b) == WQ_BODY_DYNAMIC
                        ? wqWorldInverseInertia(wqQuat_ToMat33(b->sweepRotation), b->inverseInertia)
                        : wqMat33_Zero();
    }
    data = {};
    data.h = wqVec_Splat(h);
    // h must not be zero; the default of 0.05 gives 20 here.
    data.invH = wqVec_Splat(1.0f / h);
    data.dtRatio = wqVec_Splat(dtRatio);
    data.warmStarting = warm;
    // data points at this object's own arrays, so a copy of the struct would still work on the
    // arrays of the first one. Keep the object where it was built.
    data.positions = positions;
    data.velocities = velocities;
    data.inverseInertias = inertias;
    data.bodies = world->bodies.records;
    // These record pointers are taken once. If a pool moves its records later they go stale, so
    // create all bodies and joints before this object.
    kinds = {world->distanceJoints.records, world->mouseJoints.records, world->planeJoints.records,
             world->revoluteJoints.records, world->shoulderJoints.records, world->sphericalJoints.records,
             world->weldJoints.records};
  }
  wqBody& A() { return world->bodies.records[joint->edgeA.body]; }
  wqBody& B() { return world->bodies.records[joint->edgeB.body]; }
  void Init() { wqJoint_InitVelocityConstraints(joint, &kinds, &A(), &B(), &data); }
  void Velocity() { wqJoint_SolveVelocityConstraints(joint, &kinds, &data); }
  void Position() { wqJoint_SolvePositionConstraints(joint, &kinds, &data); }
};

// A world without gravity for joint tests, and bodies without fixtures of a given mass and
// inertia (a sphere's 0.4 m unless given), so that only the joints act on them.
class KestrelJointTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  wqBodyHandle Body(wqVector position, float mass = 1.0f, wqQuat rotation = wqQuat_Identity(),
                    float inertia = -1.0f) {
    wqBodyDef def = Kestrel_BodyDef(position);
    def.rotation = rotation;
    wqBodyHandle b = wqBody_Create(world, def);
    // Any negative inertia asks for the default, so a mass of 2 gives 0.8 about each axis, while
    // an inertia of 0 is passed on as it is. Without fixtures the body has no shape to take its
    // mass from, so the mass data is set directly.
    float i = inertia < 0 ? 0.4f * mass : inertia;
    wqBody_SetMassData(b, mass, wqVec(0, 0, 0), {wqVec(i, 0, 0), wqVec(0, i, 0), wqVec(0, 0, i)});
    return b;
  }
  wqBodyHandle Static(wqVector position, wqQuat rotation = wqQuat_Identity()) {
    wqBodyDef def = Kestrel_BodyDef(position, WQ_BODY_STATIC);
    def.rotation = rotation;
    return wqBody_Create(world, def);
  }
  template <class T>
  T& Kind(wqPool<T> wqWorld::*pool, wqJointHandle j) {
    // The handle finds the joint record, and its kindIndex finds the entry in the pool of that
    // kind. The caller names the pool by member pointer, and it must match the joint's type.
    return (w->*pool).records[w->joints.records[j.index].kindIndex];
  }
  uint16_t world;
  wqWorld* w;
};

// The rotation by angle about a unit axis.
inline wqQuat Kestrel_AxisAngle(wqVector axis, float angle) {
  // A quaternion holds half the angle: a quarter turn about z gives (0, 0, 0.7071, 0.7071). The
  // axis must have length one, or the result is no unit quaternion.
  float s = std::sin(0.5f * angle);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

// Raises or drops the world's stepping flag without running a step, so the flag stays as set until
// someone changes it.
inline void Kestrel_SetStepping(uint16_t world, int32_t on) {
  wqAtomic_SetInt(&wqWorld_Get(world)->stepping, on);
}

// Lanes within tol of the expected values; the messages of << follow a failure.
inline ::testing::AssertionResult Kestrel_LanesNear(const float* got, const float* want, int lanes,
                                                   float tol) {
  bool near = true;
  // A NaN lane fails, because a comparison with NaN is false. A difference of exactly tol passes.
  for (int i = 0; i < lanes; i++) near &= std::fabs(got[i] - want[i]) <= tol;
  if (near) return ::testing::AssertionSuccess();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << "(";
  for (int i = 0; i < lanes; i++) r << (i ? ", " : "") << got[i];
  r << ") is not within " << tol << " of (";
  for (int i = 0; i < lanes; i++) r << (i ? ", " : "") << want[i];
  return r << ")";
}

// The temporary vectors live until the end of the whole expression, so their data pointers hold
// during the call. v is evaluated three times, so it should have no side effects.
#define EXPECT_VEC3_NEAR(v, ex, ey, ez, tol)                                                     \
  EXPECT_TRUE(Kestrel_LanesNear(std::vector<float>{(v).x, (v).y, (v).z}.data(),                  \
                                std::vector<float>{float(ex), float(ey), float(ez)}.data(), 3, (tol)))

// Compares the four numbers, not the rotation: q and its negation turn a body alike but don't
// match here.
#define EXPECT_QUAT_NEAR(q, ex, ey, ez, ew, tol)                                                 \
  EXPECT_TRUE(Kestrel_LanesNear(std::vector<float>{(q).x, (q).y, (q).z, (q).w}.data(),           \
                                std::vector<float>{float(ex), float(ey), float(ez), float(ew)}.data(), \
                                4, (tol)))

// A body at a place with one sphere fixture (density 1, friction 0.5 unless changed after).
struct KestrelBall {
  wqBodyHandle body;
  wqFixtureHandle fixture;
};

// The sphere is centred on the body's origin, so position is also the ball's centre.
inline KestrelBall Kestrel_AddBall(uint16_t world, wqVector position, float radius,
                                   int32_t type = WQ_BODY_DYNAMIC, float density = 1.0f) {
  KestrelBall b;
  b.body = wqBody_Create(world, Kestrel_BodyDef(position, type));
  wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), radius, density);
  def.friction = 0.5f;
  def.addToMoveBuffer = 1;
  b.fixture = wqFixture_Create(b.body, def);
  return b;
}

// The reference points into the pool's records, so fetch it again after anything that may move
// them. The same goes for Kestrel_Body.
inline wqFixture& Kestrel_Fixture(wqFixtureHandle f) {
  return wqWorld_Get(f.world)->fixtures.records[f.index];
}

inline wqBody& Kestrel_Body(wqBodyHandle b) { return wqWorld_Get(b.world)->bodies.records[b.index]; }

// Every report of a step, copied.
class KestrelRecordingListener : public wqContactListener {
 public:
  void OnContact(const wqContactReport* report) override { reports.push_back(*report); }
  std::vector<wqContactReport> reports;
};

// Runs every job at once, as the library's own dispatcher does, and keeps what it saw: the job
// functions, the ranges of range jobs and the islands (inspected by onIsland before the job,
// and by afterIsland once it has run, while its record and arrays are alive).
class KestrelRecordingDispatcher : public wqJobDispatcher {
 public:
  struct Range {
    int32_t begin, end;
  };
  void Dispatch(wqJobFunc job, void* data) override {
    functions.push_back(job);
    // The job function tells what type is behind data, so each cast is valid only under its own
    // comparison.
    if (job == wqContactRangeJob) {
      auto* r = static_cast<wqContactRangeJobData*>(data);
      contactRanges.push_back({r->begin, r->end});
    } else if (job == wqToiRangeJob) {
      auto* r = static_cast<wqToiRangeJobData*>(data);
      toiRanges.push_back({r->begin, r->end});
    } else if (job == wqIsland_SolveJob) {
      auto* island = static_cast<wqIsland*>(data);
      islandBodies.push_back(island->bodyCount);
      islandJoints.push_back(island->jointCount);
      islandContacts.push_back(island->contactCount);
      // The island is already counted when onIsland skips it, but afterIsland is not called for
      // it.
      if (onIsland && onIsland(island)) return;
    }
    job(data);
    if (job == wqIsland_SolveJob && afterIsland) afterIsland(static_cast<wqIsland*>(data));
  }
  // Dispatch has finished each job by the time it returns, so there is nothing to wait for and
  // only the call is counted.
  void Wait() override { waits++; }
  // Assigning a new object also drops onIsland and afterIsland, so set them again after a Clear.
  void Clear() { *this = KestrelRecordingDispatcher(); }
  int Count(wqJobFunc job) const {
    int n = 0;
    for (wqJobFunc f : functions) n += f == job;
    return n;
  }
  std::vector<wqJobFunc> functions;
  std::vector<Range> contactRanges, toiRanges;
  std::vector<int32_t> islandBodies, islandJoints, islandContacts;
  int waits = 0;
  // Returning true skips the job.
  std::function<bool(wqIsland*)> onIsland;
  std::function<void(wqIsland*)> afterIsland;
};

// The game's step: 0.05 s, 8 velocity and 2 position iterations, forces cleared.
inline void Kestrel_Step(uint16_t world, float dt = 0.05f, int32_t velocityIterations = 8,
                         int32_t positionIterations = 2) {
  wqWorld_Step(world, dt, velocityIterations, positionIterations, 1);
}
