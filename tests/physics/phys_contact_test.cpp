// The game's contact hooks: the pair filter with glass, and the contact listener's callbacks,
// best impact and impact sounds, fed with contact reports built here.
#include <cstring>
#include <vector>

#include "cgame/cg_small_services.h"
#include "phys_game_test.h"
#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_sat.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_triangle.h"
#include "physics/phys_local.h"
#include "physics/phys_step.h"

namespace {

// The position is copied out of the caller's pointer, so a record stays readable after the call
// has returned.
struct SoundCall {
  float position[3];
  uint32_t soundClass;
  float impulse;
  int surface;
};
std::vector<SoundCall> s_sounds;

struct WorldCall {
  wqBodyHandle bodyB, bodyA;
  float point[3];
  float impulse, second;
  bool bothDynamic;
  int surfaceA;
};
std::vector<WorldCall> s_worldCalls;
int s_pointCalls;

struct BodyCall {
  wqBodyHandle self, other;
  float impulse;
  int surfaceSelf, surfaceOther;
  void* context;
};
std::vector<BodyCall> s_bodyCalls;

// Index of the one glass piece that counts as broken. 0xFFFFFFFF stands for none, since no piece
// index used here reaches it.
uint32_t s_brokenGlass = 0xFFFFFFFFu;
// Returns true while the piece is solid. Glass state is read live from s_brokenGlass, so a test
// breaks a piece by assigning its index.
bool GlassTest(uint32_t index) { return index != s_brokenGlass; }

// Body B comes before body A in this callback's arguments, and the record keeps that order.
void OnWorldContact(wqBodyHandle b, wqBodyHandle a, const float* p, const float*, float impulse, float second,
                    bool bothDynamic, int surfaceA) {
  s_worldCalls.push_back({b, a, {p[0], p[1], p[2]}, impulse, second, bothDynamic, surfaceA});
}
void OnPointContact(const float*, const float*) { s_pointCalls++; }
void OnBodyContact(wqBodyHandle self, wqBodyHandle other, const float*, const float*, float impulse, float,
                   int surfaceSelf, int surfaceOther, void* context) {
  s_bodyCalls.push_back({self, other, impulse, surfaceSelf, surfaceOther, context});
}

}  // namespace

// The client's impact sound, observed here.
void CG_PlayCollisionSound(const float* position, uint32_t soundClass, float impulse, int surfaceType) {
  // Defined between the two unnamed namespaces because it needs external linkage. Inside one it
  // would be a separate function, and calls from other source files would not reach it.
  s_sounds.push_back({{position[0], position[1], position[2]}, soundClass, impulse, surfaceType});
}

namespace {

// Feeds the listener hand-made reports and reads the results from the recorder globals. Those
// globals outlive a test, so SetUp must clear them before each one.
class PhysContactTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    s_sounds.clear();
    s_worldCalls.clear();
    s_bodyCalls.clear();
    s_pointCalls = 0;
    s_brokenGlass = 0xFFFFFFFFu;
    // The same function serves as both glass tests, so s_brokenGlass breaks a piece for the server
    // world and the client worlds alike.
    Phys_SetGlassTests(GlassTest, GlassTest);
    // A map shape whose faces are all glass (surface 9), piece 4 of the glass.
    wqPolytopeData_Init(&glass);
    wqPolytopeData_MakeBox(&glass, wqVec(8.0f, 8.0f, 8.0f));
    for (uint8_t& m : materials) m = 9;
    glass.faceMaterials = materials;
    glass.tag = 0x10;
    // The number is the piece index plus one, leaving 0 for "no glass": 5 here means piece 4.
    glass.number = 5;
    models[0] = {0, 0, -1};
    models[1] = {0, 1, -1};
    // The table points into this fixture's own members, so they have to stay in place while the
    // physics can still look models up.
    table = {2, models, 1, &glass, 0, nullptr};
    Phys_SetCollisionModels(&table);
  }
  void TearDown() override {
    // The base tears down first, while the glass shape is still intact; destroying the shape
    // earlier would leave anything that refers to it dangling.
    PhysGameTest::TearDown();
    // The materials array is a member of the fixture, not an allocation of the shape, so it is
    // detached before the shape is destroyed.
    glass.faceMaterials = nullptr;
    wqPolytopeData_Destroy(&glass);
  }
  wqBodyHandle Box(int world, const PhysPreset* preset, float x) {
    const wqBodyHandle body = At(world, x, 0, 0, preset);
    const PhysBox box = {{0, 0, 0}, {4, 4, 4}};
    Phys_ObjAddBoxAxisAligned(world, body, &box, false);
    return body;
  }
  wqBodyHandle GlassBody(int world) {
    const wqBodyHandle body = At(world, 0, 0, 0, nullptr);
    Phys_ObjAddCollisionModel(world, body, 1, false);
    return body;
  }
  // Calls the world's contact listener directly, without a step, so the bodies need not touch.
  // Each pair is a point's normal impulse and its flags, where 1 marks an impact. Both bodies need
  // a fixture already, and the points must fit the report's array.
  static void Report(int world, wqBodyHandle a, wqBodyHandle b, const std::vector<std::pair<float, uint8_t>>& points) {
    wqContactReport report = {};
    report.fixtureA = wqBody_GetFirstFixture(a);
    report.fixtureB = wqBody_GetFirstFixture(b);
    report.normal = wqVec(0.0f, 0.0f, 1.0f);
    report.count = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < points.size(); i++) {
      // Position and approach velocity both encode the point's index, so a test can tell which
      // point was chosen: point 1 has x = 1 and velocity 11.
      report.points[i].position = wqVec(float(i), 0.0f, 0.0f);
      report.points[i].normalImpulse = points[i].first;
      report.points[i].flags = points[i].second;
      report.points[i].approachVelocity = 10.0f + float(i);
      // Feature index 0 on both sides makes surface lookups use face 0 of each shape.
      report.points[i].key = wqContactKey_Make(0, 0, WQ_FEATURE_FACE, WQ_FEATURE_FACE);
    }
    wqWorld_Get(Phys_GetLibraryWorld(world))->contactListener->OnContact(&report);
  }
  wqPolytopeData glass;
  uint8_t materials[16] = {};
  PhysCollisionModel models[2];
  PhysCollisionModels table;
};

TEST_F(PhysContactTest, TheFilterCutsCategoriesAndStopsBrokenGlass) {
  Phys_CreateServerWorld();
  Phys_CreateClientWorlds();
  wqTriangle triangle;
  triangle.categoryBits = 0x30;
  wqSphere sphere;
  const struct {
    const char* what;
    int world;
    uint16_t glassNumber;  // piece + 1
    uint32_t broken;
    uint32_t category, mask;  // after the filter, from {0xFF, 0xF0F0}
  } cases[] = {
      {"no glass: category cut", PHYS_WORLD_SERVER, 0, 3, 0x30, 0xF0F0},
      {"solid glass", PHYS_WORLD_SERVER, 4, 7, 0x30, 0xF0F0},
      {"broken glass, server", PHYS_WORLD_SERVER, 4, 3, 0x30, 0},
      {"broken glass, client", 1, 8, 7, 0x30, 0},
  };
  // The filter is rebuilt for each case because it is changed in place. The category becomes 0xFF
  // & 0x30 = 0x30. The mask drops to 0 when glassNumber - 1 equals the broken piece, as with 4 and
  // 3; number 0 matches no piece.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_brokenGlass = c.broken;
    triangle.extra = c.glassNumber;
    wqFilter filter = {0xFF, 0xF0F0, 6};
    Phys_ContactFilter(wqWorld_Get(Phys_GetLibraryWorld(c.world)), &triangle, &filter);
    EXPECT_EQ(filter.categoryBits, c.category);
    EXPECT_EQ(filter.maskBits, c.mask);
    EXPECT_EQ(filter.groupIndex, 6u);
  }
  // A sphere passes through unchanged: the same starting bits keep their full category.
  wqFilter untouched = {0xFF, 0xF0F0, 6};
  Phys_ContactFilter(wqWorld_Get(Phys_GetLibraryWorld(0)), &sphere, &untouched);
  EXPECT_EQ(untouched.categoryBits, 0xFFu);
  EXPECT_EQ(untouched.maskBits, 0xF0F0u);
}

TEST_F(PhysContactTest, BrokenGlassOnABodyCollidesWithNothing) {
  Phys_CreateServerWorld();
  const wqBodyHandle pane = GlassBody(PHYS_WORLD_SERVER);
  wqWorld* w = nullptr;
  const wqFixture* f = wqFixture_FromHandle(wqBody_GetFirstFixture(pane), &w);
  ASSERT_NE(f, nullptr);
  wqFilter filter;
  wqFixture_GetFilter(w, f, &filter);
  // The category comes from the shape's tag, 0x10.
  EXPECT_EQ(filter.categoryBits, 0x10u);
  EXPECT_NE(filter.maskBits, 0u);
  // Piece 4 is the fixture's glass number 5 less one. The same fixture is read again without being
  // rebuilt, so the filter must consult the glass state on each read.
  s_brokenGlass = 4;
  wqFixture_GetFilter(w, f, &filter);
  EXPECT_EQ(filter.maskBits, 0u);
}

TEST_F(PhysContactTest, TheStrongestImpactReachesTheWorldCallbackAndTheSounds) {
  Phys_CreateClientWorlds();
  Phys_SetContactCallback(0, OnWorldContact);
  const PhysPreset loud = Preset(1.0f, 0.5f, 7);
  const PhysPreset silent = Preset(1.0f, 0.5f, PHYS_NO_IMPACT_SOUND);
  const wqBodyHandle a = Box(0, &loud, 0);
  const wqBodyHandle b = Box(0, &silent, 20);
  int context = 0;
  Phys_ObjSetContactCallback(0, a, OnBodyContact, &context);
  // Point 1 is the strongest impact; point 2 is stronger but not an impact.
  Report(0, a, b, {{5.0f, 1}, {-8.0f, 1}, {9.0f, 0}});
  ASSERT_EQ(s_worldCalls.size(), 1u);
  const WorldCall& call = s_worldCalls[0];
  EXPECT_TRUE(wqHandle_Equal(call.bodyB, b));
  EXPECT_TRUE(wqHandle_Equal(call.bodyA, a));
  // Impacts are compared and reported by magnitude, so -8 beats 5 and arrives as 8. The 9 is
  // passed over because its flags are 0.
  EXPECT_EQ(call.impulse, 8.0f);
  EXPECT_EQ(call.point[0], 1.0f);
  // The second value is the chosen point's approach velocity, 10 + 1.
  EXPECT_EQ(call.second, 11.0f);
  EXPECT_TRUE(call.bothDynamic);
  // Only the body with a sound class plays.
  ASSERT_EQ(s_sounds.size(), 1u);
  EXPECT_EQ(s_sounds[0].soundClass, 7u);
  EXPECT_EQ(s_sounds[0].impulse, 8.0f);
  EXPECT_EQ(s_sounds[0].position[0], 1.0f);
  // The per-body callback runs for every point, on body A's side only.
  ASSERT_EQ(s_bodyCalls.size(), 3u);
  EXPECT_EQ(s_bodyCalls[1].impulse, 8.0f);
  EXPECT_TRUE(wqHandle_Equal(s_bodyCalls[0].other, b));
  EXPECT_EQ(s_bodyCalls[0].context, &context);
}

// Per-body callbacks have no such condition: they run once per point even with zero impulse or no
// impact flag.
TEST_F(PhysContactTest, NoImpactCallsNoWorldCallbackAndPlaysNothing) {
  Phys_CreateClientWorlds();
  Phys_CreateServerWorld();
  const PhysPreset loud = Preset(1.0f, 0.5f, 7);
  const struct {
    const char* what;
    int world;
    std::vector<std::pair<float, uint8_t>> points;
    size_t worldCalls, sounds;
  } cases[] = {
      {"impulses of 0", 0, {{0.0f, 1}, {0.0f, 1}}, 0, 0},
      {"no impact flags", 0, {{4.0f, 0}}, 0, 0},
      {"the server world plays no sound", PHYS_WORLD_SERVER, {{4.0f, 1}}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so records must be cleared between cases or the counts
    // would add up.
    s_sounds.clear();
    s_worldCalls.clear();
    s_bodyCalls.clear();
    Phys_SetContactCallback(c.world, OnWorldContact);
    const wqBodyHandle a = Box(c.world, &loud, 0);
    const wqBodyHandle b = Box(c.world, &loud, 20);
    // The callback sits on body B here, which covers the side the strongest-impact test leaves
    // out.
    Phys_ObjSetContactCallback(c.world, b, OnBodyContact, nullptr);
    Report(c.world, a, b, c.points);
    EXPECT_EQ(s_worldCalls.size(), c.worldCalls);
    EXPECT_EQ(s_sounds.size(), c.sounds);
    EXPECT_EQ(s_bodyCalls.size(), c.points.size());
  }
}

TEST_F(PhysContactTest, GlassPointsReachThePointCallbackOnlyForGlassBreakers) {
  Phys_CreateServerWorld();
  Phys_SetPointContactCallback(PHYS_WORLD_SERVER, OnPointContact);
  const wqBodyHandle pane = GlassBody(PHYS_WORLD_SERVER);
  const PhysPreset preset = Preset(1.0f);
  const wqBodyHandle mover = Box(PHYS_WORLD_SERVER, &preset, 30);
  Phys_ObjSetContactCallback(PHYS_WORLD_SERVER, pane, OnBodyContact, nullptr);
  Report(PHYS_WORLD_SERVER, pane, mover, {{3.0f, 1}, {2.0f, 1}});
  EXPECT_EQ(s_pointCalls, 0);
  ASSERT_EQ(s_bodyCalls.size(), 2u);
  // The pane's faces carry material 9; the box was given no materials and reports 0.
  EXPECT_EQ(s_bodyCalls[0].surfaceSelf, 9);
  EXPECT_EQ(s_bodyCalls[0].surfaceOther, 0);
  // The same report is sent again with the mover now marked, so the flag alone accounts for the
  // two point calls.
  Phys_ObjSetBreaksGlass(PHYS_WORLD_SERVER, mover);
  Report(PHYS_WORLD_SERVER, pane, mover, {{3.0f, 1}, {2.0f, 1}});
  EXPECT_EQ(s_pointCalls, 2);
}

TEST_F(PhysContactTest, CallbacksCannotDestroyBodiesDuringTheStep) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(1.0f);
  const wqBodyHandle a = Box(0, &preset, 0);
  // The boxes reach 4 units each way, so centres 6 apart overlap by 2 and the step produces a real
  // contact.
  const wqBodyHandle b = Box(0, &preset, 6);
  // Static so that the lambda can use them without a capture; a capturing lambda would not convert
  // to a plain function pointer. They are assigned anew below because statics keep their values if
  // the test is repeated.
  static wqBodyHandle s_victim;
  static int s_calls;
  s_victim = b;
  s_calls = 0;
  Phys_ObjSetContactCallback(0, a, [](wqBodyHandle, wqBodyHandle, const float*, const float*, float, float, int, int,
                                      void*) {
    s_calls++;
    Phys_ObjDestroy(0, s_victim);
  }, nullptr);
  Phys_RunWorld(0, 0.017f);
  // Without at least one call, the survival checks below would pass though no destruction had been
  // tried.
  ASSERT_GT(s_calls, 0);
  EXPECT_NE(Phys_ObjGetUserData(b), nullptr);
  // The count includes one body besides the two boxes. After the step has returned, the same
  // destroy call takes effect and leaves 2.
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(0)), 3);
  Phys_ObjDestroy(0, b);
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(0)), 2);
}

TEST_F(PhysContactTest, SurfaceTypesByFeature) {
  wqPolytopeData box;
  wqPolytopeData_Init(&box);
  wqPolytopeData_MakeBox(&box, wqVec(1.0f, 1.0f, 1.0f));
  // Materials take two bytes per face or corner, with the surface in the first. Face 2 is read
  // from faces[4] = 22 and corner 3 from corners[6] = 43.
  uint8_t faces[12] = {};
  uint8_t corners[16] = {};
  for (int i = 0; i < 6; i++) faces[i * 2] = uint8_t(20 + i);
  for (int i = 0; i < 8; i++) corners[i * 2] = uint8_t(40 + i);
  box.faceMaterials = faces;
  box.vertexMaterials = corners;
  wqPolytope shared;
  wqPolytope_CopyFromData(&shared, &box, {wqQuat_Identity(), wqVec_Zero()}, 1.0f, nullptr, true);
  // An edge takes the surface of the face its half-edge belongs to, so the expected value is
  // looked up from the box instead of assuming its layout.
  const int edgeFace = box.halfEdges[5].face;
  const struct {
    int index, kind, surface;
  } cases[] = {{2, WQ_FEATURE_FACE, 22}, {5, WQ_FEATURE_EDGE, 20 + edgeFace}, {3, WQ_FEATURE_VERTEX, 43},
               {1, WQ_FEATURE_EDGE_UNMATCHED, 0}, {6, WQ_FEATURE_FACE, 0}, {200, WQ_FEATURE_EDGE, 0}};
  // The last three cases must give 0: an unmatched edge has no surface, a box's faces end at 5,
  // and half-edge 200 is past its 24.
  for (const auto& c : cases) {
    EXPECT_EQ(Phys_GetSurfaceTypeOfPolytope(&shared, c.index, c.kind), c.surface) << c.index << " " << c.kind;
  }
  // The polytope shares the box's data instead of copying it, so clearing the pointer here changes
  // what the lookup through it sees.
  box.faceMaterials = nullptr;
  EXPECT_EQ(Phys_GetSurfaceTypeOfPolytope(&shared, 2, WQ_FEATURE_FACE), 0);
  // Both material arrays are locals, so they are detached before the box is destroyed, and the
  // polytope goes before the data it refers to.
  box.vertexMaterials = nullptr;
  wqPolytope_Destruct(&shared);
  wqPolytopeData_Destroy(&box);
}

}  // namespace
