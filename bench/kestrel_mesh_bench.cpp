// The physics library's meshes and continuous collision against Bullet's on the same scenes:
//   field rays  2000 rays from above a 129 x 129 height field (spacing 2, rolling heights)
//               down at a slant across up to 60 cells: wqHeightField's grid walk against
//               btHeightfieldTerrainShape::performRaycast (zigzag cells, its own grid walk);
//   tree rays   2000 such rays onto a bumpy sheet of 64 x 64 quads (8192 triangles):
//               wqTreeMesh (leaves of up to 4) against btBvhTriangleMeshShape (quantised BVH);
//   bumps       16 boxes sliding without friction at (20, 7) in/s over a flat tree mesh of
//               2-unit quads for 120 steps of 1/60 s: the library's mesh contacts against
//               Bullet with btInternalEdgeUtility (and without it, for scale); besides the
//               time per step, the largest upward speed any box reached (a bump) and the speed
//               the boxes kept;
//   plates      16 balls (radius 0.5) fired down at a static plate 0.2 thick from 40 above,
//               at 500, 2000 and 4000 in/s, one 0.05 s step: the library's continuous phase
//               against Bullet's (motion threshold a quarter of the radius, swept sphere 0.45),
//               with the share of balls that went through.
// Each line reports its time and what both found; a table of ratios follows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/physics/kestrel/kestrel_mesh_test.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_world.h"

#ifdef Q7_BENCH_BULLET
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

// Both the number of rays Rays() makes and the units handed to Time, so the two ray scenes come
// out in ns per ray whatever its value.
constexpr int kRays = 2000;
constexpr float kGravity = 386.09f;

// The shapes are cast against untransformed, so ray coordinates are also the shape's own.
const wqTransform kIdentity = {wqQuat_Identity(), wqVec_Zero()};

struct Ray {
  wqVector from, to;
};

// Rays from above the surface (everything lies below top) down to below it, drifting up to
// reach across the x-y range.
std::vector<Ray> Rays(float lo, float hi, float top, float reach, uint32_t seed) {
  // A fixed seed, and each scene keeps the rays it made, so both engines are given the very same
  // set.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> at(lo, hi), drift(-reach, reach);
  std::vector<Ray> rays;
  for (int i = 0; i < kRays; i++) {
    wqVector s = wqVec(at(rng), at(rng), top + 5.0f);
    // Only the start is kept inside lo to hi. With hi 256 and reach 60, a ray starting at x = 250
    // may end at 310, so some rays can leave the surface sideways and miss. With top 30 it runs
    // from z = 35 to z = -35.
    rays.push_back({s, wqVec(s.x + drift(rng), s.y + drift(rng), -top - 5.0f)});
  }
  return rays;
}

struct Figure {
  double time = 0;  // ns per ray, per step or per scene
  std::string found;
};
// Shared by all benchmarks: each run writes its line here and PrintTable reads them at the end.
// Keys have the form scene/engine, and the part before the slash must be spelt alike for both
// engines or no ratio is found. The map sorts by text, so a scene's engines stand together, but
// plate 500 comes after plate 4000.
std::map<std::string, Figure>& Figures() {
  static std::map<std::string, Figure> figures;
  return figures;
}
// Indexed by Engine, so the two lists must keep the same order. The name "Bullet" is also what
// PrintTable searches for as the baseline.
const char* const kEngineNames[] = {"Kestrel", "Bullet", "Bullet, no edge util"};
enum Engine { KESTREL, BULLET, BULLET_PLAIN };

// Runs pass once per iteration and divides the whole loop's wall time by passes times units: 10
// passes of 2000 rays in 0.02 s give 1000 ns. Whatever the caller builds beforehand is not timed.
// Google Benchmark may call a benchmark again with more iterations; each call overwrites the
// entry, so the last and longest run stands, with the findings of its last pass.
template <class Pass>
void Time(benchmark::State& state, const std::string& name, int64_t units, Pass pass) {
  std::string found;
  auto t0 = std::chrono::steady_clock::now();
  int64_t passes = 0;
  for (auto _ : state) {
    found = pass();
    passes++;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Figure& f = Figures()[name];
  f.time = 1e9 * seconds / double(passes * units);
  f.found = found;
  state.SetLabel(name + ": " + found);
}

// The mean is over the rays that hit; with no hits it prints 0 rather than dividing by zero. Equal
// counts and close means are the sign that two engines saw the same surface.
std::string Hits(int hits, double fractions) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d hits, mean fraction %.4f", hits, hits ? fractions / hits : 0.0);
  return text;
}

#ifdef Q7_BENCH_BULLET
btVector3 Bt(const wqVector& v) { return btVector3(v.x, v.y, v.z); }

// Flags of 0 leave back faces in, so triangles count from either side. The returned fraction
// becomes m_hitFraction, which ends as the nearest hit.
struct NearestHit : btTriangleRaycastCallback {
  NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, 0) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    hit = true;
    return fraction;  // later hits must be nearer
  }
  bool hit = false;
};

// The rays through a Bullet shape, placed in its frame by local.
template <class Shape, class Local>
std::string BulletRays(const std::vector<Ray>& rays, Shape& shape, Local local) {
  int hits = 0;
  double sum = 0;
  for (const Ray& r : rays) {
    // A new callback for each ray, since m_hitFraction has to start from 1 again. It keeps the
    // converted end points, which the next line reuses.
    NearestHit cb(local(r.from), local(r.to));
    shape.performRaycast(&cb, cb.m_from, cb.m_to);
    if (cb.hit) {
      hits++;
      sum += cb.m_hitFraction;
    }
  }
  return Hits(hits, sum);
}
#endif

// Rays.

struct FieldScene {
  static constexpr int kSize = 129;
  MeshHeightGrid grid = Mesh_HeightGrid(kSize, kSize, 2.0f);
  alignas(16) unsigned char memory[sizeof(wqHeightField)];
  wqHeightField* field;
  // 129 samples 2 apart span 128 x 2 = 256. A drift of 60 is 30 cells along each axis, so a
  // slanting ray crosses up to about 60.
  std::vector<Ray> rays = Rays(0.0f, 256.0f, 30.0f, 60.0f, 114);
  FieldScene() {
    field = wqHeightField_Construct(memory);
    wqHeightField_Init(field, grid.desc);
  }
  ~FieldScene() { field->~wqHeightField(); }
};

// The same arrangement for the triangle sheet. The points and triangles stay as members because
// BM_TreeRays also builds Bullet's mesh from them.
struct TreeScene {
  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  MeshTree tree;
  alignas(16) unsigned char memory[sizeof(wqTreeMesh)];
  wqTreeMesh* mesh;
  std::vector<Ray> rays;
  TreeScene() {
    Mesh_Sheet(&points, &soup, 64, 2.0f, [](float x, float y) {
      // The heights stay within 6 + 2 = 8 of zero, under the top of 10 given to Rays below, so
      // rays start above the sheet and end beneath it.
      return 6.0f * std::sin(0.15f * x) * std::cos(0.11f * y) + 2.0f * std::sin(0.9f * x + 0.7f * y);
    });
    tree = Mesh_BuildTree(points, soup, 4);
    mesh = wqTreeMesh_Construct(memory);
    wqTreeMesh_Init(mesh, tree.desc, wqVec(1, 1, 1, 1));
    rays = Rays(0.0f, 128.0f, 10.0f, 60.0f, 115);
  }
  ~TreeScene() { mesh->~wqTreeMesh(); }
};

// Counterpart of BulletRays: same loop, same sums, same text, so the labels can be compared
// directly.
template <class Scene>
std::string KestrelRays(const Scene& scene, const wqShape* shape) {
  int hits = 0;
  double sum = 0;
  for (const Ray& r : scene.rays) {
    wqRayCastResult out;
    wqRayCastInput in = {r.from, r.to, wqVec_Splat(1.0f), wqVec_Zero(), ~0u};
    if (shape->RayCast(&out, in, kIdentity)) {
      hits++;
      sum += out.fraction.x;
    }
  }
  return Hits(hits, sum);
}

void BM_FieldRays(benchmark::State& state) {
  // Built on the first call and kept, so repeated calls and both engines share one scene.
  static FieldScene scene;
  if (state.range(0) == KESTREL) {
    Time(state, "field rays/Kestrel", kRays, [&] { return KestrelRays(scene, scene.field); });
    return;
  }
#ifdef Q7_BENCH_BULLET
  // Bullet's columns run along its x and its origin is the grid's centre: its point (x, y) is
  // the library's (y, x), shifted.
  const int n = FieldScene::kSize;
  std::vector<short> heights(size_t(n) * n);
  // Bullet centres a height field vertically on the middle of the range it is told, so the true
  // lowest and highest samples are needed, both for the constructor and for mid below.
  short lo = 32767, hi = -32768;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      short h = scene.grid.samples[size_t(i) * n + size_t(j)].height;
      heights[size_t(i) * n + size_t(j)] = h;
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  const float scale = scene.grid.desc.heightScale, offset = scene.grid.desc.heightOffset;
  // The shape keeps the pointer to the samples instead of copying them, so heights has to outlive
  // it. The 2 makes z the up axis.
  btHeightfieldTerrainShape shape(n, n, heights.data(), scale, lo * scale, hi * scale, 2, false);
  shape.setUseZigzagSubdivision(true);
  shape.setLocalScaling(btVector3(2.0f, 2.0f, 1.0f));
  shape.buildAccelerator();
  // Half is 0.5 x 128 x 2 = 128, so the library's (10, 250) becomes Bullet's (122, -118). For mid,
  // take lo -100, hi 300, scale 0.1 and offset 5: mid is 15, and the highest sample, at 35 in the
  // library, lies at 20 in Bullet's frame. A shift and a swap of axes leave hit fractions
  // unchanged.
  const float half = 0.5f * float(n - 1) * 2.0f, mid = 0.5f * (lo + hi) * scale + offset;
  auto local = [&](const wqVector& p) { return btVector3(p.y - half, p.x - half, p.z - mid); };
  Time(state, "field rays/Bullet", kRays, [&] { return BulletRays(scene.rays, shape, local); });
#else
  // Nothing is entered in Figures() here, so the table has no Bullet row for this scene and its
  // ratio prints as 0.
  state.SkipWithError("Bullet is not installed");
#endif
}
BENCHMARK(BM_FieldRays)->ArgName("engine")->Arg(KESTREL)->Arg(BULLET)->Unit(benchmark::kMicrosecond);

void BM_TreeRays(benchmark::State& state) {
  static TreeScene scene;
  if (state.range(0) == KESTREL) {
    Time(state, "tree rays/Kestrel", kRays, [&] { return KestrelRays(scene, scene.mesh); });
    return;
  }
#ifdef Q7_BENCH_BULLET
  // Bullet reads packed triples of floats and ints by stride, hence the flat copies. The vertex
  // array holds only pointers to them and the shape a pointer to the array, so all three must live
  // until the rays are done.
  std::vector<float> vertices;
  for (const wqVector& p : scene.points) vertices.insert(vertices.end(), {p.x, p.y, p.z});
  std::vector<int> indices;
  for (const auto& t : scene.soup) indices.insert(indices.end(), {int(t[0]), int(t[1]), int(t[2])});
  btTriangleIndexVertexArray array(int(scene.soup.size()), indices.data(), 3 * sizeof(int),
                                   int(scene.points.size()), vertices.data(), 3 * sizeof(float));
  btBvhTriangleMeshShape shape(&array, true);
  // The mesh keeps the library's coordinates, so points are converted without any shift.
  Time(state, "tree rays/Bullet", kRays, [&] { return BulletRays(scene.rays, shape, Bt); });
#else
  state.SkipWithError("Bullet is not installed");
#endif
}
BENCHMARK(BM_TreeRays)->ArgName("engine")->Arg(KESTREL)->Arg(BULLET)->Unit(benchmark::kMicrosecond);

// Worlds.

wqFixtureDef Frictionless(wqFixtureDef def) {
  def.friction = 0.0f;
  return def;
}

constexpr int kBoxes = 16, kBumpSteps = 120;
// In 120 steps, 2 s, a box travels 40 in x and 14 in y. The farthest start at (22.3, 21.1) and end
// near (62.3, 35.1), on a sheet 40 x 2 = 80 units across. All boxes share this velocity and start
// 6 apart, so they keep their distance.
const wqVector kSlide = wqVec(20, 7, 0);

// maxUp starts at 0, so boxes that only sink report 0. kept is a fraction of the starting speed, 1
// when none was lost.
struct Slide {
  double maxUp = 0, kept = 0;
  std::string Text() const {
    char text[96];
    std::snprintf(text, sizeof(text), "largest upward speed %.3f, speed kept %.4f", maxUp, kept);
    return text;
  }
};

// Builds a new world for each pass and adds only the stepping loop's time to *seconds. The caller
// keeps ownership of slab.
Slide KestrelSlide(const MeshTree& sheet, wqPolytopeData* slab, double* seconds) {
  uint16_t world = wqWorld_Create(Mesh_WorldSettings());
  wqWorld_SetGravity(world, wqVec(0, 0, -kGravity));
  wqBodyHandle ground = wqBody_Create(world, [] {
    wqBodyDef d = {};
    // Zeroing the def leaves an all-zero quaternion, which is no rotation, so the identity has to
    // be set.
    d.rotation = wqQuat_Identity();
    d.type = WQ_BODY_STATIC;
    d.active = 1;
    return d;
  }());
  wqFixture_Create(ground, Frictionless(Mesh_TreeDef(sheet)));
  std::vector<wqBodyHandle> boxes;
  for (int i = 0; i < kBoxes; i++) {
    wqBodyDef d = {};
    // A 4 x 4 grid. The height is the half height plus two skins, less 0.05, so the boxes begin
    // slightly pressed into the skins.
    d.position = wqVec(4.3f + 6.0f * float(i % 4), 3.1f + 6.0f * float(i / 4), 0.5f + 2 * WQ_POLYTOPE_SKIN - 0.05f);
    d.rotation = wqQuat_Identity();
    d.type = WQ_BODY_DYNAMIC;
    d.inertiaScale = 1.0f;
    d.gravityScale = 1.0f;
    d.active = 1;
    wqBodyHandle b = wqBody_Create(world, d);
    wqFixture_Create(b, Frictionless(Mesh_PolytopeDef(slab, 1.0f)));
    wqBody_SetLinearVelocity(b, kSlide);
    boxes.push_back(b);
  }
  Slide s;
  auto t0 = std::chrono::steady_clock::now();
  // The first ten steps are timed but not searched for bumps. Reading the velocities falls inside
  // the timed span in BulletSlide too, so the comparison stays even.
  for (int step = 0; step < kBumpSteps; step++) {
    wqWorld_Step(world, 1.0f / 60.0f, 8, 2, 1);
    // Settling onto the sheet takes a few steps; bumps are looked for after that.
    if (step < 10) continue;
    for (wqBodyHandle b : boxes) s.maxUp = std::max(s.maxUp, double(wqBody_GetLinearVelocity(b).z));
  }
  *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (wqBodyHandle b : boxes) {
    wqVector v = wqBody_GetLinearVelocity(b);
    // Each box adds its final horizontal speed over the starting 21.19, divided by 16. If one box
    // had stopped and the others kept all their speed, the sum would be 15/16 = 0.9375.
    s.kept += std::sqrt(double(v.x) * v.x + double(v.y) * v.y) / wqVec_Length3(kSlide) / kBoxes;
  }
  wqWorld_Destroy(world);
  return s;
}

#ifdef Q7_BENCH_BULLET
bool AdjustInternalEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                         const btCollisionObjectWrapper* b, int partB, int indexB) {
  // Bullet's helper wants the triangle's object first, while here the mesh is taken as the second,
  // so the two are passed in swapped order with the mesh's part and triangle index.
  btAdjustInternalEdgeContacts(cp, b, a, partB, indexB);
  return true;
}

// The members are declared in the order they depend on one another, since world is built from
// pointers to the four before it.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  // Matches the 8 velocity iterations passed to wqWorld_Step.
  BulletWorld() { world.getSolverInfo().m_numIterations = 8; }
  ~BulletWorld() {
    // Removing an object shrinks the array, so the walk goes from the end. Each object leaves the
    // world before it is deleted, and the pointers Add returned are dead afterwards.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; i--) {
      btCollisionObject* o = world.getCollisionObjectArray()[i];
      world.removeCollisionObject(o);
      delete o;
    }
  }
  // A mass of 0 makes the body static and leaves its inertia zero. There is no motion state, so
  // positions are read from the body's world transform. The world's destructor deletes the body;
  // the shape stays the caller's.
  btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, float friction) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setIdentity();
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = friction;
    auto* body = new btRigidBody(info);
    world.addRigidBody(body);
    return body;
  }
};

Slide BulletSlide(const std::vector<wqVector>& points, const MeshTriangleSoup& soup,
                  bool edgeUtility, double* seconds) {
  BulletWorld w;
  w.world.setGravity(btVector3(0, 0, -kGravity));
  std::vector<float> vertices;
  for (const wqVector& p : points) vertices.insert(vertices.end(), {p.x, p.y, p.z});
  std::vector<int> indices;
  for (const auto& t : soup) indices.insert(indices.end(), {int(t[0]), int(t[1]), int(t[2])});
  btTriangleIndexVertexArray array(int(soup.size()), indices.data(), 3 * sizeof(int), int(points.size()),
                                   vertices.data(), 3 * sizeof(float));
  btBvhTriangleMeshShape mesh(&array, true);
  btTriangleInfoMap info;
  btRigidBody* ground = w.Add(&mesh, 0.0f, btVector3(0, 0, 0), 0.0f);
  if (edgeUtility) {
    // The edge data is attached to the mesh by pointer, so info must last as long as the stepping.
    // The callback runs only for bodies carrying the custom material flag, so both settings are
    // needed.
    btGenerateInternalEdgeInfo(&mesh, &info);
    ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    gContactAddedCallback = AdjustInternalEdges;
  } else {
    gContactAddedCallback = nullptr;
  }
  // The library's half extents exclude the skin and Bullet's include everything, so the skin is
  // added here for boxes of equal outer size.
  btBoxShape box(btVector3(1.0f + WQ_POLYTOPE_SKIN, 1.0f + WQ_POLYTOPE_SKIN, 0.5f + WQ_POLYTOPE_SKIN));
  std::vector<btRigidBody*> boxes;
  for (int i = 0; i < kBoxes; i++) {
    // The bottom faces start 0.01 above the sheet.
    btVector3 at(4.3f + 6.0f * float(i % 4), 3.1f + 6.0f * float(i / 4), 0.5f + WQ_POLYTOPE_SKIN + 0.01f);
    btRigidBody* b = w.Add(&box, 8.0f, at, 0.0f);
    b->setLinearVelocity(Bt(kSlide));
    b->setActivationState(DISABLE_DEACTIVATION);
    boxes.push_back(b);
  }
  Slide s;
  auto t0 = std::chrono::steady_clock::now();
  for (int step = 0; step < kBumpSteps; step++) {
    // With 0 substeps Bullet takes exactly one step of the given length, without its internal
    // fixed-step clock.
    w.world.stepSimulation(1.0f / 60.0f, 0);
    if (step < 10) continue;
    for (btRigidBody* b : boxes) s.maxUp = std::max(s.maxUp, double(b->getLinearVelocity().z()));
  }
  *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (btRigidBody* b : boxes) {
    btVector3 v = b->getLinearVelocity();
    s.kept += std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y()) / wqVec_Length3(kSlide) / kBoxes;
  }
  // The callback is global to Bullet, so it is cleared before other worlds are stepped.
  gContactAddedCallback = nullptr;
  return s;
}
#endif

// Does not go through Time, because each pass also builds and destroys a world; the slide
// functions add up the stepping time themselves.
void BM_Bumps(benchmark::State& state) {
  static std::vector<wqVector> points;
  static MeshTriangleSoup soup;
  // The initialiser also fills points and soup, which must therefore be declared first.
  // BulletSlide builds its mesh from those same lists.
  static MeshTree sheet = [] {
    Mesh_Sheet(&points, &soup, 40, 2.0f, [](float, float) { return 0.0f; });
    return Mesh_BuildTree(points, soup, 4);
  }();
  wqPolytopeData slab;
  wqPolytopeData_Init(&slab);
  wqPolytopeData_MakeBox(&slab, wqVec(1, 1, 0.5f));
  int engine = int(state.range(0));
  double seconds = 0;
  int64_t passes = 0;
  Slide s;
  for (auto _ : state) {
    if (engine == KESTREL) {
      s = KestrelSlide(sheet, &slab, &seconds);
    } else {
#ifdef Q7_BENCH_BULLET
      s = BulletSlide(points, soup, engine == BULLET, &seconds);
#else
      state.SkipWithError("Bullet is not installed");
      // Leaves passes at 0, so a row with time 0 is still entered below. PrintTable tests for a
      // time above 0 before dividing for this reason.
      break;
#endif
    }
    passes++;
  }
  std::string name = std::string("bumps/") + kEngineNames[engine];
  Figure& f = Figures()[name];
  // Time per step: 5 passes taking 0.06 s are 600 steps, or 100000 ns each. The benchmark's own
  // time column includes building the worlds.
  f.time = passes ? 1e9 * seconds / double(passes * kBumpSteps) : 0;
  f.found = s.Text();
  state.SetLabel(name + ": " + f.found);
  wqPolytopeData_Clear(&slab);
}
BENCHMARK(BM_Bumps)->ArgName("engine")->Arg(KESTREL)->Arg(BULLET)->Arg(BULLET_PLAIN)->Unit(benchmark::kMillisecond);

// Thin plates.

constexpr int kBalls = 16;

// Centres run from -6 to 6 in both directions, well within the plate's half width of 10, and 4
// apart, so balls of radius 0.5 falling straight do not touch one another.
wqVector BallStart(int i) { return wqVec(-6.0f + 4.0f * float(i % 4), -6.0f + 4.0f * float(i / 4), 40.0f); }

std::string Through(int through) {
  char text[48];
  std::snprintf(text, sizeof(text), "%d of %d went through", through, kBalls);
  return text;
}

// In the single 0.05 s step a ball covers 25, 100 or 200 units. From 40 up, the two faster ones
// would end at -60 and -160 if nothing stopped them.
void BM_Plates(benchmark::State& state) {
  float speed = float(state.range(1));
  int engine = int(state.range(0));
  std::string name = std::string("plate ") + std::to_string(int(speed)) + "/" + kEngineNames[engine];
  if (engine == KESTREL) {
    uint16_t world = wqWorld_Create(Mesh_WorldSettings());
    wqPolytopeData plate;
    wqPolytopeData_Init(&plate);
    wqPolytopeData_MakeBox(&plate, wqVec(10, 10, 0.1f));
    wqBodyDef sd = {};
    sd.rotation = wqQuat_Identity();
    sd.type = WQ_BODY_STATIC;
    sd.active = 1;
    wqFixture_Create(wqBody_Create(world, sd), Mesh_PolytopeDef(&plate));
    std::vector<wqBodyHandle> balls;
    for (int i = 0; i < kBalls; i++) {
      // Takes the identity rotation and active flag from the static def; the type, position and
      // scales are then replaced.
      wqBodyDef d = sd;
      d.type = WQ_BODY_DYNAMIC;
      d.position = BallStart(i);
      d.inertiaScale = d.gravityScale = 1.0f;
      wqBodyHandle b = wqBody_Create(world, d);
      wqFixtureDef f = Mesh_FixtureDef(WQ_FIXTURE_SPHERE, 1.0f);
      f.sphere.center = wqVec_Zero();
      f.sphere.radius = 0.5f;
      wqFixture_Create(b, f);
      balls.push_back(b);
    }
    Time(state, name, 1, [&] {
      // One world serves all passes, so every ball is put back with its velocity and spin reset.
      // This is part of the measured time for both engines.
      for (int i = 0; i < kBalls; i++) {
        wqBody_SetTransform(balls[i], {wqQuat_Identity(), BallStart(i)});
        wqBody_SetLinearVelocity(balls[i], wqVec(0, 0, -speed));
        wqBody_SetAngularVelocity(balls[i], wqVec_Zero());
      }
      wqWorld_Step(world, 0.05f, 8, 2, 1);
      int through = 0;
      // A ball counts as through when its centre is below the plate's middle plane, z = 0.
      for (wqBodyHandle b : balls) through += wqBody_GetPosition(b).z < 0.0f;
      return Through(through);
    });
    // The plate's data goes last, since its fixture was made from a pointer to it.
    wqWorld_Destroy(world);
    wqPolytopeData_Clear(&plate);
    return;
  }
#ifdef Q7_BENCH_BULLET
  BulletWorld w;
  w.world.setGravity(btVector3(0, 0, 0));
  btBoxShape plate(btVector3(10, 10, 0.1f + WQ_POLYTOPE_SKIN));
  w.Add(&plate, 0.0f, btVector3(0, 0, 0), 0.5f);
  btSphereShape ball(0.5f);
  std::vector<btRigidBody*> balls;
  for (int i = 0; i < kBalls; i++) {
    // The mass is about the volume of the ball, 4/3 pi x 0.125 = 0.5236, that is a density of 1.
    btRigidBody* b = w.Add(&ball, 0.52f, Bt(BallStart(i)), 0.5f);
    // Even the slowest ball moves 25 in the step, 200 times this threshold, so the sweep applies
    // at every speed.
    b->setCcdMotionThreshold(0.125f);
    b->setCcdSweptSphereRadius(0.45f);
    b->setActivationState(DISABLE_DEACTIVATION);
    balls.push_back(b);
  }
  Time(state, name, 1, [&] {
    for (int i = 0; i < kBalls; i++) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(Bt(BallStart(i)));
      // Both transforms are set, so no trace of the previous pass's end position is left in the
      // body.
      balls[i]->setWorldTransform(t);
      balls[i]->setInterpolationWorldTransform(t);
      balls[i]->setLinearVelocity(btVector3(0, 0, -speed));
      balls[i]->setAngularVelocity(btVector3(0, 0, 0));
    }
    // The 0 matters here: the 0.05 s must be one step, not several of 1/60 s.
    w.world.stepSimulation(0.05f, 0);
    int through = 0;
    for (btRigidBody* b : balls) through += b->getWorldTransform().getOrigin().z() < 0.0f;
    return Through(through);
  });
#else
  state.SkipWithError("Bullet is not installed");
#endif
}
BENCHMARK(BM_Plates)
    ->ArgNames({"engine", "speed"})
    ->ArgsProduct({{KESTREL, BULLET}, {500, 2000, 4000}})
    ->Unit(benchmark::kMicrosecond);

void PrintTable() {
  std::printf("\n%-30s %12s %10s  %s\n", "scene/engine", "ns", "vs Bullet", "found");
  for (const auto& [name, f] : Figures()) {
    std::string scene = name.substr(0, name.find('/'));
    auto bullet = Figures().find(scene + "/Bullet");
    // Time over Bullet's time: 150 ns against 300 gives 0.500, so below 1 is faster than Bullet.
    // The variant without the edge utility is measured against plain Bullet too. A ratio of 0
    // means there was no Bullet time to compare with.
    double ratio = bullet != Figures().end() && bullet->second.time > 0 ? f.time / bullet->second.time : 0.0;
    std::printf("%-30s %12.1f %10.3f  %s\n", name.c_str(), f.time, ratio, f.found.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the flags it knows from argv, so whatever the next line still finds is a mistake and
  // ends the program before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Has to follow the runs, which fill Figures(). If a filter was given, only the scenes that ran
  // are listed.
  PrintTable();
  return 0;
}
