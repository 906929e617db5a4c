// Jointed bodies: 100 ten-body ragdolls (the test ragdoll: capsules joined by revolute hinges at
// the spine and knees, shoulder joints with swing cones and twist limits at the neck, shoulders
// and hips, and a spherical joint between spine and chest) dropped in tumbling poses onto a
// floor, against Bullet's btDiscreteDynamicsWorld with its btSequentialImpulseConstraintSolver,
// btHingeConstraint for the hinges, btConeTwistConstraint for the shoulder joints and
// btPoint2PointConstraint for the spherical joint. The floor is one static sphere of radius
// 10000 (nearly flat; the library has no boxes or planes yet). Both run dt 0.05, 8 velocity
// iterations, gravity 386.09 in/s^2, friction 0.5, rolling resistance a tenth of each capsule's
// radius, the same masses and inertias (the library's, after the game's mass conditioning) and
// the same sleep tolerances; the library runs 2 position iterations, Bullet its default
// split-impulse and ERP correction. Kestrel runs with continuous collision on (as the game
// steps its worlds), with its own inline dispatcher and with four worker threads, and with
// continuous collision off; Bullet without and with its continuous collision (a motion
// threshold and a swept sphere of each capsule's radius). Each run is 30 s (600 steps),
// measured as:
//   ms_step   wall time per step (only the step call is timed)
//   gap_mean  distance between the two anchors of a joint, averaged over joints and steps (in)
//   gap_max   the largest anchor distance of any joint after any step (in)
//   gap_rest  the mean anchor distance after the last step (in)
//   over_max  the largest angle past a hinge limit or swing cone after any step (degrees)
//   over_rest the mean of those angles over the joints after the last step (degrees)
//   speed     mean speed of the bodies over the last 5 s (in/s): how still the ragdolls lie
//   sleep_s   when every body was asleep (s); -1 when some were still awake at the end
//   awake     bodies still awake at the end
// Gaps and angles are measured here, from the body transforms, the same way for both engines.
// A table side by side with the ratios follows the benchmark lines.
//
// Then a hinge pendulum: a ball of radius 2 on a 40 in arm released level, swinging for 10 s
// with no damping, reported as the share of its energy left (kinetic and potential above the
// lowest point) in both engines, at 1/60 s and at 1/120 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/physics/kestrel/kestrel_ragdoll.cpp"
#include "physics/kestrel/wq_joint.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_job_dispatcher.h"

#ifdef Q7_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float kDt = 0.05f;
constexpr float kGravity = 386.09f;
constexpr int kSteps = 600;
constexpr int kStillFrom = 500;
constexpr int kRagdolls = 100;
constexpr float kFriction = 0.5f;
constexpr float kRolling = 0.1f;  // times the capsule radius
constexpr float kLinearSleep = 1.9685039f;
constexpr float kAngularSleep = 0.08726647f;
constexpr float kFloorRadius = 10000.0f;
constexpr float kPi = 3.14159265f;

struct Pose {
  wqVector position;
  wqQuat rotation;
};

uint32_t s_seed;
float Random01() {
  s_seed = s_seed * 1103515245u + 12345u;
  return float((s_seed >> 8) & 0xFFFF) / 65535.0f;
}

// Where each ragdoll starts: a 10 x 10 grid 50 in apart, tumbled, 30 to 90 in up.
std::vector<wqTransform> Placements() {
  s_seed = 11;
  std::vector<wqTransform> out;
  for (int i = 0; i < kRagdolls; i++) {
    wqVector axis = wqVec(Random01() - 0.5f, Random01() - 0.5f, Random01() - 0.5f);
    axis = wqVec_NormalizeFast3(axis);
    float angle = 2 * kPi * Random01();
    float s = std::sin(0.5f * angle);
    wqQuat q = {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
    wqVector p = wqVec(50.0f * float(i % 10 - 5), 50.0f * float(i / 10 - 5), 70.0f + 60.0f * Random01());
    out.push_back({q, p});
  }
  return out;
}

// The mass properties of one ragdoll's bodies once conditioned, as both engines use them.
struct MassProps {
  float mass[KESTREL_RAGDOLL_BODIES];
  wqVector inertia[KESTREL_RAGDOLL_BODIES];  // diagonal, body frame
};

void ConditionRagdoll(const KestrelRagdoll& r) { wqBody_ConditionJointMasses(r.bodies[0], 1.0f, 2.0f); }

wqWorldSettings Settings() {
  wqWorldSettings s = {};
  s.gravity = wqVec(0, 0, -kGravity);
  s.bodyCapacity = 1100;
  s.fixtureCapacity = 1100;
  s.contactCapacity = 16384;
  s.jointCapacities[WQ_JOINT_REVOLUTE - 1] = 300;
  s.jointCapacities[WQ_JOINT_SHOULDER - 1] = 500;
  s.jointCapacities[WQ_JOINT_SPHERICAL - 1] = 100;
  s.stackCapacity = 32 << 20;
  s.stackEntryCapacity = 8192;
  s.treeNodeCapacity = 4096;
  s.moveBufferCapacity = 2048;
  s.pairBufferCapacity = 16384;
  return s;
}

MassProps RagdollMasses() {
  uint16_t world = wqWorld_Create(Settings());
  KestrelRagdoll r = Kestrel_AddRagdoll(world, {wqQuat_Identity(), wqVec(0, 0, 0)});
  ConditionRagdoll(r);
  MassProps m;
  for (int i = 0; i < KESTREL_RAGDOLL_BODIES; i++) {
    m.mass[i] = wqBody_GetMass(r.bodies[i]);
    wqMat33 inertia = wqBody_GetInertia(r.bodies[i]);
    m.inertia[i] = wqVec(inertia.ex.x, inertia.ey.y, inertia.ez.z);
  }
  wqWorld_Destroy(world);
  return m;
}

// What every engine answers after each step.
class Sim {
 public:
  virtual ~Sim() = default;
  virtual void Step() = 0;
  virtual Pose BodyPose(int ragdoll, int part) const = 0;
  virtual bool Asleep(int ragdoll, int part) const = 0;
};

wqVector Local(const float p[3], int part) {
  return wqVec(p[0], p[1], p[2]) - KestrelRagdoll_Centre(part);
}

wqVector Apply(const Pose& pose, const wqVector& local) {
  return wqQuat_Rotate(pose.rotation, local) + pose.position;
}

// The anchor gap of a joint and how far its angles are past their limits (radians).
void JointError(const Sim& sim, int r, const KestrelRagdollJoint& j, float* gap, float* over) {
  Pose a = sim.BodyPose(r, j.parent), b = sim.BodyPose(r, j.child);
  *gap = wqVec_Length3(Apply(a, Local(j.pivot, j.parent)) - Apply(b, Local(j.pivot, j.child)));
  wqQuat fa = wqQuat_Mul(a.rotation, j.frame), fb = wqQuat_Mul(b.rotation, j.frame);
  wqQuat rel = wqQuat_Mul(wqQuat_Conjugate(fa), fb);
  if (rel.w < 0) rel = wqQuat_Negate(rel);
  *over = 0;
  if (j.type == WQ_JOINT_REVOLUTE) {
    float angle = 2 * std::atan2(rel.z, rel.w);
    float off = 2 * std::asin(std::min(1.0f, std::sqrt(rel.x * rel.x + rel.y * rel.y)));
    *over = std::max({0.0f, j.lower - angle, angle - j.upper, off});
  } else if (j.type == WQ_JOINT_SHOULDER) {
    float swing = std::acos(std::clamp(wqQuat_Rotate(rel, wqVec(0, 0, 1)).z, -1.0f, 1.0f));
    *over = std::max(0.0f, swing - j.cone);
  }
}

class KestrelSim : public Sim {
 public:
  KestrelSim(const std::vector<wqTransform>& placements, int workers, bool continuous) {
    if (workers > 0) dispatcher = std::make_unique<PhysJobDispatcher>(workers);
    wqSetJobDispatcher(dispatcher.get());
    world = wqWorld_Create(Settings());
    wqSetJobDispatcher(nullptr);
    wqWorld_SetContinuousPhysics(world, continuous ? 1 : 0);
    wqBodyDef def = {};
    def.rotation = wqQuat_Identity();
    def.inertiaScale = def.gravityScale = 1;
    def.sleepingAllowed = def.active = 1;
    def.type = WQ_BODY_STATIC;
    wqBodyHandle floor = wqBody_Create(world, def);
    wqFixtureDef f = {};
    f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    f.friction = kFriction;
    f.addToMoveBuffer = 1;
    f.shapeKind = WQ_FIXTURE_SPHERE;
    f.sphere.center = wqVec(0, 0, -kFloorRadius);
    f.sphere.radius = kFloorRadius;
    wqFixture_Create(floor, f);
    wqBody_RefreshProxyKeys(floor);
    for (const wqTransform& p : placements) {
      KestrelRagdoll r = Kestrel_AddRagdoll(world, p, kFriction);
      ConditionRagdoll(r);
      ragdolls.push_back(r);
    }
  }
  ~KestrelSim() override { wqWorld_Destroy(world); }
  void Step() override { wqWorld_Step(world, kDt, 8, 2, 1); }
  Pose BodyPose(int r, int part) const override {
    wqBodyHandle b = ragdolls[r].bodies[part];
    return {wqBody_GetPosition(b), wqBody_GetRotation(b)};
  }
  bool Asleep(int r, int part) const override { return wqBody_IsAsleep(ragdolls[r].bodies[part]); }

 private:
  std::unique_ptr<PhysJobDispatcher> dispatcher;
  uint16_t world;
  std::vector<KestrelRagdoll> ragdolls;
};

#ifdef Q7_BENCH_BULLET
btQuaternion ToBullet(const wqQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
btVector3 ToBullet(const wqVector& v) { return btVector3(v.x, v.y, v.z); }

class BulletSim : public Sim {
 public:
  BulletSim(const std::vector<wqTransform>& placements, const MassProps& masses, bool continuous)
      : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), continuous(continuous) {
    world.setGravity(btVector3(0, 0, -kGravity));
    world.getSolverInfo().m_numIterations = 8;
    gDeactivationTime = 0.5f;
    hingeSign = HingeSign();
    auto* floorShape = new btSphereShape(kFloorRadius);
    shapes.emplace_back(floorShape);
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, floorShape);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -kFloorRadius));
    info.m_friction = kFriction;
    auto* floor = new btRigidBody(info);
    world.addRigidBody(floor);
    for (const wqTransform& p : placements) AddRagdoll(p, masses);
  }
  ~BulletSim() override {
    for (int i = world.getNumConstraints() - 1; i >= 0; i--) {
      btTypedConstraint* c = world.getConstraint(i);
      world.removeConstraint(c);
      delete c;
    }
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; i--) {
      btCollisionObject* o = world.getCollisionObjectArray()[i];
      world.removeCollisionObject(o);
      delete o;
    }
  }
  void Step() override { world.stepSimulation(kDt, 1, kDt); }
  Pose BodyPose(int r, int part) const override {
    const btTransform& t = bodies[size_t(r) * KESTREL_RAGDOLL_BODIES + size_t(part)]->getWorldTransform();
    btQuaternion q = t.getRotation();
    const btVector3& o = t.getOrigin();
    return {wqVec(float(o.x()), float(o.y()), float(o.z())),
            {float(q.x()), float(q.y()), float(q.z()), float(q.w())}};
  }
  bool Asleep(int r, int part) const override {
    return bodies[size_t(r) * KESTREL_RAGDOLL_BODIES + size_t(part)]->getActivationState() == ISLAND_SLEEPING;
  }

 private:
  // Bullet's hinge angle may count the other way round from the frames' relative turn.
  float HingeSign() {
    btSphereShape shape(1);
    btRigidBody a(1, nullptr, &shape, btVector3(1, 1, 1)), b(1, nullptr, &shape, btVector3(1, 1, 1));
    b.setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(0, 0, 0)));
    btHingeConstraint h(a, b, btTransform::getIdentity(), btTransform::getIdentity());
    return h.getHingeAngle() > 0 ? 1.0f : -1.0f;
  }
  void AddRagdoll(const wqTransform& place, const MassProps& masses) {
    btRigidBody* parts[KESTREL_RAGDOLL_BODIES];
    for (int i = 0; i < KESTREL_RAGDOLL_BODIES; i++) {
      const KestrelRagdollPart& p = kKestrelRagdollParts[i];
      float length = std::fabs(p.b[2] - p.a[2]);
      auto* shape = new btCapsuleShapeZ(p.radius, length);
      shapes.emplace_back(shape);
      btVector3 inertia = ToBullet(masses.inertia[i]);
      btRigidBody::btRigidBodyConstructionInfo info(masses.mass[i], nullptr, shape, inertia);
      info.m_startWorldTransform = btTransform(ToBullet(place.rotation),
                                               ToBullet(wqTransform_Apply(place, KestrelRagdoll_Centre(i))));
      info.m_friction = kFriction;
      // Combined with the floor as rolling x its friction: a tenth of the radius, as in the library.
      info.m_rollingFriction = kRolling * p.radius / kFriction;
      info.m_restitution = 0;
      info.m_linearSleepingThreshold = kLinearSleep;
      info.m_angularSleepingThreshold = kAngularSleep;
      parts[i] = new btRigidBody(info);
      if (continuous) {
        parts[i]->setCcdMotionThreshold(p.radius);
        parts[i]->setCcdSweptSphereRadius(p.radius);
      }
      world.addRigidBody(parts[i]);
      bodies.push_back(parts[i]);
    }
    for (const KestrelRagdollJoint& j : kKestrelRagdollJoints) {
      btRigidBody& a = *parts[j.parent];
      btRigidBody& b = *parts[j.child];
      btVector3 pa = ToBullet(Local(j.pivot, j.parent)), pb = ToBullet(Local(j.pivot, j.child));
      btTypedConstraint* c;
      if (j.type == WQ_JOINT_REVOLUTE) {
        btTransform fa(ToBullet(j.frame), pa), fb(ToBullet(j.frame), pb);
        auto* h = new btHingeConstraint(a, b, fa, fb);
        if (hingeSign > 0) {
          h->setLimit(j.lower, j.upper);
        } else {
          h->setLimit(-j.upper, -j.lower);
        }
        c = h;
      } else if (j.type == WQ_JOINT_SHOULDER) {
        // The cone's axis is the frames' x axis in Bullet and their z axis in the library.
        wqQuat zToX = wqQuat_Mul(j.frame, {0, -0.70710678f, 0, 0.70710678f});
        btTransform fa(ToBullet(zToX), pa), fb(ToBullet(zToX), pb);
        auto* cone = new btConeTwistConstraint(a, b, fa, fb);
        cone->setLimit(j.cone, j.cone, j.upper);
        c = cone;
      } else {
        c = new btPoint2PointConstraint(a, b, pa, pb);
      }
      world.addConstraint(c, true);
    }
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<btRigidBody*> bodies;
  float hingeSign = 1;
  bool continuous;
};
#endif

struct Result {
  double msPerStep = 0, gapMean = 0, gapMax = 0, gapRest = 0, overMax = 0, overRest = 0;
  double speed = 0, sleep = -1;
  int awake = 0;
};

std::vector<wqVector> Positions(const Sim& sim) {
  std::vector<wqVector> out;
  for (int d = 0; d < kRagdolls; d++) {
    for (int part = 0; part < KESTREL_RAGDOLL_BODIES; part++) out.push_back(sim.BodyPose(d, part).position);
  }
  return out;
}

Result Run(Sim* sim) {
  Result r;
  std::vector<wqVector> from;
  double seconds = 0;
  constexpr double kToDegrees = 180.0 / 3.14159265358979;
  for (int step = 1; step <= kSteps; step++) {
    auto t0 = std::chrono::steady_clock::now();
    sim->Step();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double gapSum = 0, overSum = 0;
    bool all = true;
    for (int d = 0; d < kRagdolls; d++) {
      for (const KestrelRagdollJoint& j : kKestrelRagdollJoints) {
        float gap, over;
        JointError(*sim, d, j, &gap, &over);
        gapSum += gap;
        overSum += over;
        r.gapMax = std::max(r.gapMax, double(gap));
        r.overMax = std::max(r.overMax, over * kToDegrees);
      }
      for (int part = 0; part < KESTREL_RAGDOLL_BODIES && all; part++) all = sim->Asleep(d, part);
    }
    double joints = double(kRagdolls) * KESTREL_RAGDOLL_JOINTS;
    r.gapMean += gapSum / joints / kSteps;
    if (step == kSteps) {
      r.gapRest = gapSum / joints;
      r.overRest = overSum / joints * kToDegrees;
    }
    if (all && r.sleep < 0) r.sleep = step * kDt;
    if (step == kStillFrom) from = Positions(*sim);
  }
  std::vector<wqVector> to = Positions(*sim);
  for (size_t i = 0; i < to.size(); i++) r.speed += wqVec_Length3(to[i] - from[i]);
  r.speed /= double(to.size()) * (kSteps - kStillFrom) * kDt;
  for (int d = 0; d < kRagdolls; d++) {
    for (int part = 0; part < KESTREL_RAGDOLL_BODIES; part++) r.awake += !sim->Asleep(d, part);
  }
  r.msPerStep = 1000.0 * seconds / kSteps;
  return r;
}

std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}

enum Engine { KESTREL, KESTREL_WORKERS, KESTREL_DISCRETE, BULLET, BULLET_CONTINUOUS };
const char* const kEngineNames[] = {"Kestrel", "Kestrel, 4 workers", "Kestrel, no CCD", "Bullet",
                                    "Bullet, CCD"};

void BM_Ragdolls(benchmark::State& state) {
  Engine engine = Engine(state.range(0));
  std::vector<wqTransform> placements = Placements();
  Result r;
  for (auto _ : state) {
    std::unique_ptr<Sim> sim;
    if (engine == BULLET || engine == BULLET_CONTINUOUS) {
#ifdef Q7_BENCH_BULLET
      sim = std::make_unique<BulletSim>(placements, RagdollMasses(), engine == BULLET_CONTINUOUS);
#endif
    } else {
      sim = std::make_unique<KestrelSim>(placements, engine == KESTREL_WORKERS ? 4 : 0, engine != KESTREL_DISCRETE);
    }
    if (!sim) {
      state.SkipWithError("Bullet is not installed");
      return;
    }
    r = Run(sim.get());
    state.SetIterationTime(r.msPerStep * kSteps / 1000.0);
  }
  state.counters["ms_step"] = r.msPerStep;
  state.counters["gap_mean"] = r.gapMean;
  state.counters["gap_max"] = r.gapMax;
  state.counters["gap_rest"] = r.gapRest;
  state.counters["over_max"] = r.overMax;
  state.counters["over_rest"] = r.overRest;
  state.counters["speed"] = r.speed;
  state.counters["sleep_s"] = r.sleep;
  state.counters["awake"] = r.awake;
  state.SetLabel(kEngineNames[engine]);
  Results()[kEngineNames[engine]] = r;
}

BENCHMARK(BM_Ragdolls)
    ->ArgNames({"engine"})
    ->Arg(KESTREL)
    ->Arg(KESTREL_WORKERS)
    ->Arg(KESTREL_DISCRETE)
    ->Arg(BULLET)
    ->Arg(BULLET_CONTINUOUS)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);


// The hinge pendulum: the hinge's axis is y (the frame takes z onto y), the arm along x.
constexpr float kArm = 40.0f;
constexpr float kBob = 2.0f;
constexpr float kPendulumSeconds = 10.0f;

struct Bob {
  float mass;
  float inertia;  // about any axis: a ball
};

// A body of the type at the position, a ball of radius kBob and density 1 unless static.
wqBodyHandle PendulumBody(uint16_t world, int32_t type, const wqVector& at) {
  wqBodyDef def = {};
  def.rotation = wqQuat_Identity();
  def.inertiaScale = def.gravityScale = 1;
  def.active = 1;
  def.type = type;
  def.position = at;
  wqBodyHandle body = wqBody_Create(world, def);
  if (type == WQ_BODY_STATIC) return body;
  wqFixtureDef f = {};
  f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  f.density = 1.0f;
  f.updateMass = 1;
  f.shapeKind = WQ_FIXTURE_SPHERE;
  f.sphere.radius = kBob;
  wqFixture_Create(body, f);
  return body;
}

Bob KestrelBob() {
  uint16_t world = wqWorld_Create(Settings());
  wqBodyHandle ball = PendulumBody(world, WQ_BODY_DYNAMIC, wqVec(0, 0, 0));
  Bob bob = {wqBody_GetMass(ball), wqBody_GetInertia(ball).ex.x};
  wqWorld_Destroy(world);
  return bob;
}

// The energy above the lowest point over the energy at release.
double EnergyLeft(const Bob& bob, float z, const wqVector& v, const wqVector& w) {
  double e = bob.mass * kGravity * (z + kArm) + 0.5 * bob.mass * wqVec_LengthSq3(v) + 0.5 * bob.inertia * wqVec_LengthSq3(w);
  return e / (bob.mass * kGravity * kArm);
}

double KestrelPendulum(float dt) {
  uint16_t world = wqWorld_Create(Settings());
  wqJointDef j = {};
  j.type = WQ_JOINT_REVOLUTE;
  j.bodyA = PendulumBody(world, WQ_BODY_STATIC, wqVec(0, 0, 0));
  j.bodyB = PendulumBody(world, WQ_BODY_DYNAMIC, wqVec(kArm, 0, 0));
  j.revolute.localFrameA = j.revolute.localFrameB = {-0.70710678f, 0, 0, 0.70710678f};
  j.revolute.localAnchorB = wqVec(-kArm, 0, 0);
  wqJoint_Create(world, j);
  for (int i = 0; i < int(std::lround(kPendulumSeconds / dt)); i++) wqWorld_Step(world, dt, 8, 2, 1);
  double left = EnergyLeft(KestrelBob(), wqBody_GetPosition(j.bodyB).z, wqBody_GetLinearVelocity(j.bodyB),
                           wqBody_GetAngularVelocity(j.bodyB));
  wqWorld_Destroy(world);
  return left;
}

#ifdef Q7_BENCH_BULLET
double BulletPendulum(float dt) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, 0, -kGravity));
  world.getSolverInfo().m_numIterations = 8;
  const Bob bob = KestrelBob();
  btSphereShape shape(kBob);
  btRigidBody::btRigidBodyConstructionInfo info(bob.mass, nullptr, &shape,
                                                btVector3(bob.inertia, bob.inertia, bob.inertia));
  info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(kArm, 0, 0));
  btRigidBody ball(info);
  ball.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&ball);
  btHingeConstraint hinge(ball, btVector3(-kArm, 0, 0), btVector3(0, 1, 0));
  world.addConstraint(&hinge);
  for (int i = 0; i < int(std::lround(kPendulumSeconds / dt)); i++) world.stepSimulation(dt, 1, dt);
  const btVector3& p = ball.getWorldTransform().getOrigin();
  const btVector3& v = ball.getLinearVelocity();
  const btVector3& w = ball.getAngularVelocity();
  double left = EnergyLeft(bob, float(p.z()), wqVec(float(v.x()), float(v.y()), float(v.z())),
                           wqVec(float(w.x()), float(w.y()), float(w.z())));
  world.removeConstraint(&hinge);
  world.removeRigidBody(&ball);
  return left;
}
#endif

std::map<std::string, std::pair<double, double>>& PendulumResults() {
  static std::map<std::string, std::pair<double, double>> results;
  return results;
}

void BM_Pendulum(benchmark::State& state) {
  bool bullet = state.range(0) != 0;
  std::pair<double, double> left;
  for (auto _ : state) {
#ifdef Q7_BENCH_BULLET
    left = bullet ? std::make_pair(BulletPendulum(1.0f / 60.0f), BulletPendulum(1.0f / 120.0f))
                  : std::make_pair(KestrelPendulum(1.0f / 60.0f), KestrelPendulum(1.0f / 120.0f));
#else
    if (bullet) {
      state.SkipWithError("Bullet is not installed");
      return;
    }
    left = {KestrelPendulum(1.0f / 60.0f), KestrelPendulum(1.0f / 120.0f)};
#endif
  }
  state.counters["left_60hz"] = left.first;
  state.counters["left_120hz"] = left.second;
  state.SetLabel(bullet ? "Bullet" : "Kestrel");
  PendulumResults()[bullet ? "Bullet" : "Kestrel"] = left;
}
BENCHMARK(BM_Pendulum)->ArgNames({"bullet"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\n%-20s %9s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n", "100 ragdolls", "ms/step", "vs Bullet",
              "gap mean", "gap max", "gap rest", "over max", "over rest", "speed", "sleep s", "awake");
  auto bullet = Results().find(kEngineNames[BULLET]);
  for (const char* engine : kEngineNames) {
    auto it = Results().find(engine);
    if (it == Results().end()) continue;
    const Result& r = it->second;
    double ratio = bullet != Results().end() ? r.msPerStep / bullet->second.msPerStep : 0.0;
    std::printf("%-20s %9.3f %9.3f %9.4f %9.4f %9.4f %9.3f %9.3f %9.4f %9.2f %7d\n", engine,
                r.msPerStep, ratio, r.gapMean, r.gapMax, r.gapRest, r.overMax, r.overRest, r.speed,
                r.sleep, r.awake);
  }
  std::printf("\n%-20s %16s %16s\n", "hinge pendulum", "energy left 1/60", "energy left 1/120");
  for (const auto& [engine, left] : PendulumResults()) {
    std::printf("%-20s %16.3f %16.3f\n", engine.c_str(), left.first, left.second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
