// Whole world steps of the physics library against Bullet's btDiscreteDynamicsWorld with its
// btSequentialImpulseConstraintSolver, on the same scenes: 1000 spheres, then 200 capsules,
// released in a lattice just above the floor of a box made of static capsules (a floor of crossed logs and walls
// of rails; the library has no boxes or planes yet). Both run dt 0.05, 8 velocity iterations,
// gravity 386.09 in/s^2, friction 0.5, no restitution and the same sleep tolerances (1.9685039
// in/s, 0.08726647 rad/s, 0.5 s); the library runs 2 position iterations, Bullet its default
// split-impulse correction. Kestrel runs with its own inline dispatcher and with four worker
// threads. Each run is 30 s of simulated time (600 steps), measured as:
//   ms_step   wall time per step (only the step call is timed)
//   max_pen   deepest overlap of any two shapes after any step, in inches
//   mean_pen  the deepest overlap after a step, averaged over the steps
//   rest_pen  deepest overlap after the last step
//   drift     mean speed of the bodies over the last 5 s (in/s): how still the pile rests
//   sleep_s   when every body was asleep (s); -1 when some were still awake at the end
//   awake     bodies still awake at the end
//   first_sleep  the step after which a body was first asleep (0 when none slept)
// The engines put bodies to sleep at different times, and a sleeping body costs nothing: the
// table's "awake" columns time only the steps before the first body of either engine slept, the
// same work in both.
// Overlaps are measured here, from the shapes' cores, the same way for both engines. A table
// side by side with the ratios follows the benchmark lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physics/kestrel/wq_world.h"
#include "physics/phys_job_dispatcher.h"

#ifdef Q7_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float kDt = 0.05f;
constexpr float kGravity = 386.09f;
constexpr int kSteps = 600;
constexpr int kDriftFrom = 500;
constexpr float kFriction = 0.5f;
constexpr float kLinearSleep = 1.9685039f;
constexpr float kAngularSleep = 0.08726647f;
constexpr float kPi = 3.14159265f;

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A shape by its core: a segment (both ends equal for a sphere) and a radius.
struct Core {
  V3 a, b;
  float r;
};

// Closest distance between two segments, clamped to both.
float SegmentDistance(const Core& p, const Core& q) {
  V3 d1 = p.b - p.a, d2 = q.b - q.a, r = p.a - q.a;
  float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s = 0, t = 0;
  if (a <= 1e-12f && e <= 1e-12f) {
  } else if (a <= 1e-12f) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = Dot(d1, r);
    if (e <= 1e-12f) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = Dot(d1, d2), denom = a * e - b * b;
      s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  V3 g = (p.a + d1 * s) - (q.a + d2 * t);
  return std::sqrt(Dot(g, g));
}

// The scene both engines build.
struct Scene {
  std::vector<Core> statics;
  std::vector<Core> bodies;  // start poses, in world space
  bool capsules;
};

float Jitter(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return float((*seed >> 8) & 0xFFFF) / 65535.0f - 0.5f;
}

Scene MakeScene(bool capsules) {
  Scene s;
  s.capsules = capsules;
  // Floor: logs of radius 8 side by side both ways; walls: rails stacked on each side.
  for (int i = -6; i <= 6; i++) {
    float c = 16.0f * float(i);
    s.statics.push_back({{-104, c, 0}, {104, c, 0}, 8});
    s.statics.push_back({{c, -104, 0}, {c, 104, 0}, 8});
  }
  for (int level = 1; level <= 5; level++) {
    float z = 16.0f * float(level);
    for (float side : {-104.0f, 104.0f}) {
      s.statics.push_back({{-112, side, z}, {112, side, z}, 8});
      s.statics.push_back({{side, -112, z}, {side, 112, z}, 8});
    }
  }
  uint32_t seed = 7;
  if (!capsules) {
    for (int i = 0; i < 1000; i++) {
      int layer = i / 400, k = i % 400;
      V3 p = {-85.5f + 9.0f * float(k % 20) + Jitter(&seed), -85.5f + 9.0f * float(k / 20) + Jitter(&seed),
              13.0f + 9.0f * float(layer)};
      s.bodies.push_back({p, p, 4});
    }
  } else {
    for (int i = 0; i < 200; i++) {
      int layer = i / 100, k = i % 100;
      V3 p = {-81.0f + 18.0f * float(k % 10), -81.0f + 18.0f * float(k / 10), 12.0f + 7.0f * float(layer)};
      float angle = kPi * (Jitter(&seed) + 0.5f), tilt = 0.2f * Jitter(&seed);
      V3 half = {6 * std::cos(angle), 6 * std::sin(angle), 6 * tilt};
      s.bodies.push_back({p - half, p + half, 3});
    }
  }
  return s;
}

// What every engine answers after each step.
class Sim {
 public:
  virtual ~Sim() = default;
  virtual void Step() = 0;
  virtual Core Pose(int i) const = 0;
  virtual bool Asleep(int i) const = 0;
};

struct Result {
  double msPerStep = 0, maxPen = 0, meanPen = 0, restPen = 0, drift = 0, sleep = -1;
  int awake = 0;
  int firstSleep = 0;
  std::vector<double> stepSeconds;
};

// The mean time of the first `steps` steps, in ms.
double MsOver(const Result& r, int steps) {
  double sum = 0;
  for (int i = 0; i < steps; i++) sum += r.stepSeconds[size_t(i)];
  return steps > 0 ? 1000.0 * sum / steps : 0.0;
}

[[maybe_unused]] float Volume(const Core& c) {
  V3 d = c.b - c.a;
  return kPi * c.r * c.r * std::sqrt(Dot(d, d)) + 4.0f / 3.0f * kPi * c.r * c.r * c.r;
}

// Half the segment and the midpoint, for building bodies whose frame has the axis along x.
void Frame(const Core& c, V3* centre, V3* axis, float* half) {
  *centre = (c.a + c.b) * 0.5f;
  V3 d = c.b - c.a;
  *half = 0.5f * std::sqrt(Dot(d, d));
  *axis = *half > 0 ? d * (0.5f / *half) : V3{1, 0, 0};
}

// The rotation turning x onto the unit axis.
void RotationFromX(V3 axis, float q[4]) {
  V3 h = {1 + axis.x, axis.y, axis.z};
  float len = std::sqrt(Dot(h, h));
  if (len < 1e-6f) {
    // Straight back along -x: a half turn about z.
    q[0] = q[1] = q[3] = 0;
    q[2] = 1;
    return;
  }
  h = h * (1.0f / len);
  // q = (x cross h, x . h)
  q[0] = 0;
  q[1] = -h.z;
  q[2] = h.y;
  q[3] = h.x;
}

class KestrelSim : public Sim {
 public:
  KestrelSim(const Scene& scene, int workers) : capsules(scene.capsules) {
    if (workers > 0) dispatcher = std::make_unique<PhysJobDispatcher>(workers);
    wqSetJobDispatcher(dispatcher.get());
    wqWorldSettings s = {};
    s.gravity = wqVec(0, 0, -kGravity);
    s.bodyCapacity = 1100;
    s.fixtureCapacity = 1200;
    s.contactCapacity = 32768;
    s.stackCapacity = 32 << 20;
    s.stackEntryCapacity = 8192;
    s.treeNodeCapacity = 4096;
    s.moveBufferCapacity = 2048;
    s.pairBufferCapacity = 16384;
    world = wqWorld_Create(s);
    wqSetJobDispatcher(nullptr);
    wqBodyDef def = {};
    def.rotation = wqQuat_Identity();
    def.inertiaScale = def.gravityScale = 1;
    def.sleepingAllowed = def.active = 1;
    def.type = WQ_BODY_STATIC;
    wqBodyHandle box = wqBody_Create(world, def);
    wqFixtureDef f = {};
    f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    f.friction = kFriction;
    f.density = 1;
    f.updateMass = 1;
    f.addToMoveBuffer = 1;
    f.shapeKind = WQ_FIXTURE_CAPSULE;
    for (const Core& c : scene.statics) {
      f.capsule = {wqVec(c.a.x, c.a.y, c.a.z), wqVec(c.b.x, c.b.y, c.b.z), c.r};
      wqFixture_Create(box, f);
    }
    wqBody_RefreshProxyKeys(box);
    def.type = WQ_BODY_DYNAMIC;
    for (const Core& c : scene.bodies) {
      V3 centre, axis;
      float half, q[4];
      Frame(c, &centre, &axis, &half);
      RotationFromX(axis, q);
      def.position = wqVec(centre.x, centre.y, centre.z);
      def.rotation = {q[0], q[1], q[2], q[3]};
      wqBodyHandle b = wqBody_Create(world, def);
      if (capsules) {
        f.shapeKind = WQ_FIXTURE_CAPSULE;
        f.capsule = {wqVec(-half, 0, 0), wqVec(half, 0, 0), c.r};
      } else {
        f.shapeKind = WQ_FIXTURE_SPHERE;
        f.sphere.center = wqVec(0, 0, 0);
        f.sphere.radius = c.r;
      }
      wqFixture_Create(b, f);
      wqBody_RefreshProxyKeys(b);
      bodies.push_back(b);
      halves.push_back(half);
      radii.push_back(c.r);
    }
  }
  ~KestrelSim() override { wqWorld_Destroy(world); }
  void Step() override { wqWorld_Step(world, kDt, 8, 2, 1); }
  Core Pose(int i) const override {
    wqVector p = wqBody_GetPosition(bodies[i]);
    wqVector e = wqQuat_Rotate(wqBody_GetRotation(bodies[i]), wqVec(halves[i], 0, 0));
    return {{p.x - e.x, p.y - e.y, p.z - e.z}, {p.x + e.x, p.y + e.y, p.z + e.z}, radii[i]};
  }
  bool Asleep(int i) const override { return wqBody_IsAsleep(bodies[i]); }

 private:
  bool capsules;
  std::unique_ptr<PhysJobDispatcher> dispatcher;
  uint16_t world;
  std::vector<wqBodyHandle> bodies;
  std::vector<float> halves, radii;
};

#ifdef Q7_BENCH_BULLET
class BulletSim : public Sim {
 public:
  explicit BulletSim(const Scene& scene)
      : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    world.setGravity(btVector3(0, 0, -kGravity));
    world.getSolverInfo().m_numIterations = 8;
    gDeactivationTime = 0.5f;
    for (const Core& c : scene.statics) Add(c, 0.0f);
    for (const Core& c : scene.bodies) {
      bodies.push_back(Add(c, Volume(c)));
      V3 centre, axis;
      float half;
      Frame(c, &centre, &axis, &half);
      halves.push_back(half);
      radii.push_back(c.r);
    }
  }
  ~BulletSim() override {
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; i--) {
      btCollisionObject* o = world.getCollisionObjectArray()[i];
      world.removeCollisionObject(o);
      delete o;
    }
  }
  void Step() override { world.stepSimulation(kDt, 1, kDt); }
  Core Pose(int i) const override {
    const btTransform& t = bodies[i]->getWorldTransform();
    btVector3 e = t.getBasis() * btVector3(halves[i], 0, 0);
    btVector3 p = t.getOrigin();
    return {{float(p.x() - e.x()), float(p.y() - e.y()), float(p.z() - e.z())},
            {float(p.x() + e.x()), float(p.y() + e.y()), float(p.z() + e.z())}, radii[i]};
  }
  bool Asleep(int i) const override { return bodies[i]->getActivationState() == ISLAND_SLEEPING; }

 private:
  btRigidBody* Add(const Core& c, float mass) {
    V3 centre, axis;
    float half, q[4];
    Frame(c, &centre, &axis, &half);
    RotationFromX(axis, q);
    btCollisionShape* shape;
    if (half > 0) {
      shape = new btCapsuleShapeX(c.r, 2 * half);
    } else {
      shape = new btSphereShape(c.r);
    }
    shapes.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btTransform t(btQuaternion(q[0], q[1], q[2], q[3]), btVector3(centre.x, centre.y, centre.z));
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = t;
    info.m_friction = kFriction;
    info.m_restitution = 0;
    info.m_linearSleepingThreshold = kLinearSleep;
    info.m_angularSleepingThreshold = kAngularSleep;
    auto* body = new btRigidBody(info);
    world.addRigidBody(body);
    return body;
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<btRigidBody*> bodies;
  std::vector<float> halves, radii;
};
#endif

// The deepest overlap among the bodies and between bodies and the box.
double DeepestOverlap(const Sim& sim, const Scene& scene) {
  int n = int(scene.bodies.size());
  std::vector<Core> poses(n);
  for (int i = 0; i < n; i++) poses[i] = sim.Pose(i);
  double deepest = 0;
  for (int i = 0; i < n; i++) {
    const Core& a = poses[i];
    for (int j = i + 1; j < n; j++) {
      const Core& b = poses[j];
      // Centres farther apart than both reaches cannot overlap.
      V3 d = (a.a + a.b) * 0.5f - (b.a + b.b) * 0.5f;
      float reach = a.r + b.r + 12;
      if (Dot(d, d) > reach * reach) continue;
      deepest = std::max(deepest, double(a.r + b.r - SegmentDistance(a, b)));
    }
    for (const Core& s : scene.statics) deepest = std::max(deepest, double(a.r + s.r - SegmentDistance(a, s)));
  }
  return deepest;
}

Result Run(Sim* sim, const Scene& scene) {
  Result r;
  int n = int(scene.bodies.size());
  std::vector<Core> from;
  double seconds = 0, drift = 0;
  for (int step = 1; step <= kSteps; step++) {
    auto t0 = std::chrono::steady_clock::now();
    sim->Step();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += took;
    r.stepSeconds.push_back(took);
    double pen = DeepestOverlap(*sim, scene);
    r.maxPen = std::max(r.maxPen, pen);
    r.meanPen += pen / kSteps;
    if (step == kSteps) r.restPen = pen;
    bool all = true, any = false;
    for (int i = 0; i < n; i++) {
      bool asleep = sim->Asleep(i);
      all = all && asleep;
      any = any || asleep;
    }
    if (any && r.firstSleep == 0) r.firstSleep = step;
    if (all && r.sleep < 0) r.sleep = step * kDt;
    if (step == kDriftFrom) {
      for (int i = 0; i < n; i++) from.push_back(sim->Pose(i));
    }
  }
  for (int i = 0; i < n; i++) {
    r.awake += !sim->Asleep(i);
    Core now = sim->Pose(i);
    V3 d = (now.a + now.b) * 0.5f - (from[i].a + from[i].b) * 0.5f;
    drift += std::sqrt(Dot(d, d));
  }
  r.drift = drift / n / (double(kSteps - kDriftFrom) * kDt);
  r.msPerStep = 1000.0 * seconds / kSteps;
  return r;
}

std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}

enum Engine { KESTREL, KESTREL_WORKERS, BULLET };
const char* const kEngineNames[] = {"Kestrel", "Kestrel, 4 workers", "Bullet"};
const char* const kSceneNames[] = {"1000 spheres", "200 capsules"};

void BM_Step(benchmark::State& state) {
  bool capsules = state.range(0) != 0;
  Engine engine = Engine(state.range(1));
  Scene scene = MakeScene(capsules);
  Result r;
  for (auto _ : state) {
    std::unique_ptr<Sim> sim;
    if (engine == BULLET) {
#ifdef Q7_BENCH_BULLET
      sim = std::make_unique<BulletSim>(scene);
#endif
    } else {
      sim = std::make_unique<KestrelSim>(scene, engine == KESTREL_WORKERS ? 4 : 0);
    }
    if (!sim) {
      state.SkipWithError("Bullet is not installed");
      return;
    }
    r = Run(sim.get(), scene);
    state.SetIterationTime(r.msPerStep * kSteps / 1000.0);
  }
  state.counters["ms_step"] = r.msPerStep;
  state.counters["max_pen"] = r.maxPen;
  state.counters["mean_pen"] = r.meanPen;
  state.counters["rest_pen"] = r.restPen;
  state.counters["drift"] = r.drift;
  state.counters["sleep_s"] = r.sleep;
  state.counters["awake"] = r.awake;
  state.counters["first_sleep"] = r.firstSleep;
  state.SetLabel(std::string(kSceneNames[capsules]) + ", " + kEngineNames[engine]);
  Results()[std::string(kSceneNames[capsules]) + "/" + kEngineNames[engine]] = r;
}

BENCHMARK(BM_Step)
    ->ArgNames({"capsules", "engine"})
    ->ArgsProduct({{0, 1}, {KESTREL, KESTREL_WORKERS, BULLET}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\n%-14s %-20s %9s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n", "scene", "engine", "ms/step",
              "vs Bullet", "awake ms", "vs Bullet", "max pen", "mean pen", "rest pen", "drift", "sleep s",
              "awake");
  for (const char* scene : kSceneNames) {
    auto bullet = Results().find(std::string(scene) + "/" + kEngineNames[BULLET]);
    // The steps before a body of any engine slept.
    int awakeSteps = kSteps;
    for (const char* engine : kEngineNames) {
      auto it = Results().find(std::string(scene) + "/" + engine);
      if (it != Results().end() && it->second.firstSleep > 0) awakeSteps = std::min(awakeSteps, it->second.firstSleep - 1);
    }
    for (const char* engine : kEngineNames) {
      auto it = Results().find(std::string(scene) + "/" + engine);
      if (it == Results().end()) continue;
      const Result& r = it->second;
      bool baseline = bullet != Results().end();
      double ratio = baseline ? r.msPerStep / bullet->second.msPerStep : 0.0;
      double awakeMs = MsOver(r, awakeSteps);
      double awakeRatio = baseline && awakeSteps > 0 ? awakeMs / MsOver(bullet->second, awakeSteps) : 0.0;
      std::printf("%-14s %-20s %9.3f %9.3f %9.3f %9.3f %9.4f %9.4f %9.4f %9.4f %9.2f %7d\n", scene, engine,
                  r.msPerStep, ratio, awakeMs, awakeRatio, r.maxPen, r.meanPen, r.restPen, r.drift, r.sleep,
                  r.awake);
    }
    std::printf("%-14s awake columns over the first %d steps\n", scene, awakeSteps);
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
