// Pyramids of boxes stepped in the physics library and in Bullet's btDiscreteDynamicsWorld with
// its btSequentialImpulseConstraintSolver: with n layers, layer k (0 at the bottom) is an
// (n - k) x (n - k) square of boxes, each 8 in on a side, stacked touching on a static 400 x 400
// x 8 in slab; 10 layers are 385 boxes, 14 layers 1015. A third scene drops 1000 of the same
// boxes onto the slab from a 10 x 10 x 10 lattice 2 in apart, each layer shifted by an inch and
// a half so that they land on the edges of the ones below and spill. Both run dt 1/60 s, 8
// velocity iterations, gravity 386.09 in/s^2, friction 0.6, no restitution and no sleeping (so that every step solves the whole
// stack); the library runs 2 position iterations, Bullet its default split-impulse correction. The
// library's boxes are cores of half extent 4 - skin inside their 0.0984 in skin, Bullet's boxes
// half extent 4, so both stand the same size. Kestrel runs with its inline dispatcher and with four
// worker threads. Each run is 10 s of simulated time (600 steps), measured as:
//   ms_step  wall time per step (only the step call is timed)
//   sink     how far the top box sank below where it started (in)
//   mean_dz  the boxes' mean drop below their start over the last second (in): how deep the
//            stack settles into itself
//   spread   the largest sideways drift of any box from its start (in): 0 for a pyramid that
//            stands, tens of inches for one that falls
//   jitter   the boxes' mean speed over the last second (in/s): how still the stack rests
// A table side by side with the ratios follows the benchmark lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_job_dispatcher.h"

#ifdef Q7_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 386.09f;
constexpr int kSteps = 600;
constexpr float kHalf = 4.0f;
constexpr float kSlabHalf = 4.0f;
constexpr float kFriction = 0.6f;

struct V3 {
  float x, y, z;
};

std::vector<V3> PyramidStarts(int layers) {
  std::vector<V3> starts;
  for (int k = 0; k < layers; k++) {
    int n = layers - k;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) {
        float x = (float(i) - 0.5f * float(n - 1)) * 2 * kHalf;
        float y = (float(j) - 0.5f * float(n - 1)) * 2 * kHalf;
        starts.push_back({x, y, kHalf + 2 * kHalf * float(k)});
      }
    }
  }
  return starts;
}

class Sim {
 public:
  virtual ~Sim() = default;
  virtual void Step() = 0;
  virtual V3 Position(int i) const = 0;
};

class KestrelSim : public Sim {
 public:
  KestrelSim(const std::vector<V3>& starts, int workers) {
    if (workers > 0) dispatcher = std::make_unique<PhysJobDispatcher>(workers);
    wqSetJobDispatcher(dispatcher.get());
    wqWorldSettings s = {};
    s.gravity = wqVec(0, 0, -kGravity);
    s.bodyCapacity = 1100;
    s.fixtureCapacity = 1100;
    s.contactCapacity = 16384;
    s.stackCapacity = 32 << 20;
    s.stackEntryCapacity = 8192;
    s.treeNodeCapacity = 4096;
    s.moveBufferCapacity = 2048;
    s.pairBufferCapacity = 16384;
    world = wqWorld_Create(s);
    wqSetJobDispatcher(nullptr);
    float core = kHalf - WQ_POLYTOPE_SKIN;
    wqPolytopeData_Init(&boxData);
    wqPolytopeData_MakeBox(&boxData, wqVec(core, core, core));
    wqPolytopeData_Init(&slabData);
    wqPolytopeData_MakeBox(&slabData, wqVec(200 - WQ_POLYTOPE_SKIN, 200 - WQ_POLYTOPE_SKIN,
                                            kSlabHalf - WQ_POLYTOPE_SKIN));

    wqBodyDef def = {};
    def.rotation = wqQuat_Identity();
    def.inertiaScale = def.gravityScale = 1;
    def.active = 1;
    def.sleepingAllowed = 0;
    def.type = WQ_BODY_STATIC;
    def.position = wqVec(0, 0, -kSlabHalf);
    wqBodyHandle ground = wqBody_Create(world, def);
    wqFixtureDef f = {};
    f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    f.friction = kFriction;
    f.density = 1;
    f.updateMass = 1;
    f.addToMoveBuffer = 1;
    f.shapeKind = WQ_FIXTURE_POLYTOPE;
    f.polytope.rotation = wqQuat_Identity();
    f.polytope.offset = wqVec(0, 0, 0);
    f.polytope.scale = 1.0f;
    f.polytope.shareData = 1;
    f.polytope.data = &slabData;
    wqFixture_Create(ground, f);
    f.polytope.data = &boxData;
    def.type = WQ_BODY_DYNAMIC;
    for (const V3& p : starts) {
      def.position = wqVec(p.x, p.y, p.z);
      wqBodyHandle b = wqBody_Create(world, def);
      wqFixture_Create(b, f);
      bodies.push_back(b);
    }
  }
  ~KestrelSim() override {
    wqWorld_Destroy(world);
    wqPolytopeData_Clear(&boxData);
    wqPolytopeData_Clear(&slabData);
  }
  void Step() override { wqWorld_Step(world, kDt, 8, 2, 1); }
  V3 Position(int i) const override {
    wqVector p = wqBody_GetPosition(bodies[i]);
    return {p.x, p.y, p.z};
  }

 private:
  std::unique_ptr<PhysJobDispatcher> dispatcher;
  uint16_t world;
  wqPolytopeData boxData, slabData;
  std::vector<wqBodyHandle> bodies;
};

#ifdef Q7_BENCH_BULLET
class BulletSim : public Sim {
 public:
  explicit BulletSim(const std::vector<V3>& starts)
      : dispatcher(&config),
        world(&dispatcher, &broadphase, &solver, &config),
        box(btVector3(kHalf, kHalf, kHalf)),
        slab(btVector3(200, 200, kSlabHalf)) {
    world.setGravity(btVector3(0, 0, -kGravity));
    world.getSolverInfo().m_numIterations = 8;
    Add(&slab, 0, {0, 0, -kSlabHalf});
    btVector3 inertia;
    float mass = 8 * kHalf * kHalf * kHalf;
    box.calculateLocalInertia(mass, inertia);
    for (const V3& p : starts) bodies.push_back(Add(&box, mass, p));
  }
  ~BulletSim() override {
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; i--) {
      btCollisionObject* o = world.getCollisionObjectArray()[i];
      world.removeCollisionObject(o);
      delete o;
    }
  }
  void Step() override { world.stepSimulation(kDt, 1, kDt); }
  V3 Position(int i) const override {
    const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
    return {float(p.x()), float(p.y()), float(p.z())};
  }

 private:
  btRigidBody* Add(btCollisionShape* shape, float mass, V3 p) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
    info.m_friction = kFriction;
    info.m_restitution = 0;
    auto* body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    return body;
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btBoxShape box, slab;
  std::vector<btRigidBody*> bodies;
};
#endif

struct Result {
  double msPerStep = 0, sink = 0, meanDrop = 0, spread = 0, jitter = 0;
};

Result Run(Sim* sim, const std::vector<V3>& starts) {
  Result r;
  int n = int(starts.size());
  double seconds = 0;
  int lastSecond = kSteps - int(1.0f / kDt);
  std::vector<V3> before(n);
  for (int step = 1; step <= kSteps; step++) {
    if (step > lastSecond) {
      for (int i = 0; i < n; i++) before[i] = sim->Position(i);
    }
    auto t0 = std::chrono::steady_clock::now();
    sim->Step();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (step > lastSecond) {
      double drop = 0, moved = 0;
      for (int i = 0; i < n; i++) {
        V3 p = sim->Position(i);
        drop += starts[i].z - p.z;
        moved += std::sqrt((p.x - before[i].x) * (p.x - before[i].x) +
                           (p.y - before[i].y) * (p.y - before[i].y) +
                           (p.z - before[i].z) * (p.z - before[i].z));
      }
      r.meanDrop += drop / n / (kSteps - lastSecond);
      r.jitter += moved / kDt / n / (kSteps - lastSecond);
    }
  }
  for (int i = 0; i < n; i++) {
    V3 p = sim->Position(i);
    r.spread = std::max(r.spread, double(std::hypot(p.x - starts[i].x, p.y - starts[i].y)));
  }
  r.sink = starts[n - 1].z - sim->Position(n - 1).z;
  r.msPerStep = 1000.0 * seconds / kSteps;
  return r;
}

std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}

enum Engine { KESTREL, KESTREL_WORKERS, BULLET };
const char* const kEngineNames[] = {"Kestrel", "Kestrel, 4 workers", "Bullet"};

// Scenes by their number: a pyramid of that many layers, or 0 for the 1000 dropped boxes.
std::vector<V3> SceneStarts(int layers) {
  if (layers > 0) return PyramidStarts(layers);
  std::vector<V3> starts;
  for (int k = 0; k < 10; k++) {
    float shift = (k % 2) * 1.5f;
    for (int i = 0; i < 10; i++) {
      for (int j = 0; j < 10; j++) {
        starts.push_back({(float(i) - 4.5f) * 10 + shift, (float(j) - 4.5f) * 10 + shift, kHalf + 2 + 10 * float(k)});
      }
    }
  }
  return starts;
}

std::string ResultKey(int layers, Engine engine) {
  return (layers > 0 ? std::to_string(layers) + " layers, " : std::string("1000 boxes, ")) + kEngineNames[engine];
}

void BM_Pyramid(benchmark::State& state) {
  Engine engine = Engine(state.range(0));
  int layers = int(state.range(1));
  std::vector<V3> starts = SceneStarts(layers);
  Result r;
  for (auto _ : state) {
    std::unique_ptr<Sim> sim;
    if (engine == BULLET) {
#ifdef Q7_BENCH_BULLET
      sim = std::make_unique<BulletSim>(starts);
#endif
    } else {
      sim = std::make_unique<KestrelSim>(starts, engine == KESTREL_WORKERS ? 4 : 0);
    }
    if (!sim) {
      state.SkipWithError("Bullet is not installed");
      return;
    }
    r = Run(sim.get(), starts);
    state.SetIterationTime(r.msPerStep * kSteps / 1000.0);
  }
  state.counters["ms_step"] = r.msPerStep;
  state.counters["sink"] = r.sink;
  state.counters["mean_dz"] = r.meanDrop;
  state.counters["spread"] = r.spread;
  state.counters["jitter"] = r.jitter;
  state.SetLabel(ResultKey(layers, engine));
  Results()[ResultKey(layers, engine)] = r;
}

BENCHMARK(BM_Pyramid)
    ->ArgNames({"engine", "layers"})
    ->ArgsProduct({{KESTREL, KESTREL_WORKERS, BULLET}, {10, 14, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\n%-30s %9s %9s %9s %9s %9s %9s\n", "scene, engine", "ms/step", "vs Bullet", "sink",
              "mean dz", "spread", "jitter");
  for (int layers : {10, 14, 0}) {
    auto bullet = Results().find(ResultKey(layers, BULLET));
    for (int engine = KESTREL; engine <= BULLET; engine++) {
      auto it = Results().find(ResultKey(layers, Engine(engine)));
      if (it == Results().end()) continue;
      const Result& r = it->second;
      double ratio = bullet != Results().end() ? r.msPerStep / bullet->second.msPerStep : 0.0;
      std::printf("%-30s %9.3f %9.3f %9.4f %9.4f %9.4f %9.4f\n", it->first.c_str(), r.msPerStep, ratio, r.sink,
                  r.meanDrop, r.spread, r.jitter);
    }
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
