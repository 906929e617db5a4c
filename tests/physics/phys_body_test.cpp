// Game bodies: creation with and without a preset, the pools' limits, shapes and their
// densities, mass properties, pushes, state round trips, transforms and the null handle.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "phys_game_test.h"
#include "physics/kestrel/kestrel_mesh_test.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/phys_step.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tests use the server world or the client worlds, where plain 0 and 1 as world numbers mean
// client worlds. Each test creates the worlds it needs before its first body.
class PhysBodyTest : public PhysGameTest {};

// The centre comes first and the half extents second: Cube(4) spans -4 to 4 on each axis.
PhysBox Cube(float half, float z = 0.0f) { return {{0.0f, 0.0f, z}, {half, half, half}}; }

TEST_F(PhysBodyTest, CreationWithAndWithoutAPreset) {
  Phys_CreateServerWorld();
  const PhysPreset preset = Preset(12.0f, 0.8f, 5, 0x11);
  // Without a preset the body is kinematic with zero mass and takes default friction, sound class
  // and contents; with one it is dynamic and takes the preset's values.
  const struct {
    const PhysPreset* preset;
    int type;
    float mass, friction, restitution;
    uint32_t sound, contents;
  } cases[] = {
      {nullptr, WQ_BODY_KINEMATIC, 0.0f, 0.6f, 0.0f, 128, 0x280E491},
      {&preset, WQ_BODY_DYNAMIC, 12.0f, 0.8f, 0.25f, 5, 0x11},
  };
  for (const auto& c : cases) {
    const wqBodyHandle body = At(PHYS_WORLD_SERVER, 1, 2, 3, c.preset);
    ASSERT_FALSE(Phys_IsNullBody(body));
    PhysBodyState s;
    Phys_ObjGetState(body, &s);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.mass, c.mass);
    EXPECT_EQ(s.friction, c.friction);
    EXPECT_EQ(s.restitution, c.restitution);
    EXPECT_EQ(s.impactSoundClass, c.sound);
    EXPECT_EQ(s.contentsMask, c.contents);
    EXPECT_EQ(s.position[2], 3.0f);
    EXPECT_EQ(s.angularVelocity[0], 0.0f);
    EXPECT_EQ(s.sleepAllowed, 1);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.asleep, 0);
    EXPECT_EQ(s.breaksGlass, 0);
    // Creation adds no shapes; callers add them afterwards.
    EXPECT_EQ(FixtureCount(body), 0);
    EXPECT_EQ(Phys_ObjIsKinematic(PHYS_WORLD_SERVER, body), c.type == WQ_BODY_KINEMATIC);
  }
}

TEST_F(PhysBodyTest, AFullPoolAndNonFinitePosesGiveNoBody) {
  Phys_CreateServerWorld();
  // The static body holds one of the 1544.
  for (int i = 1; i < Phys_GetMaxBodies(PHYS_WORLD_SERVER); i++) {
    ASSERT_FALSE(Phys_IsNullBody(At(PHYS_WORLD_SERVER, float(i), 0, 0, nullptr))) << i;
  }
  // The loop made 1543 bodies, which with the static body fill the pool, so one more gets the null
  // handle instead of an error.
  EXPECT_TRUE(Phys_IsNullBody(At(PHYS_WORLD_SERVER, 0, 0, 0, nullptr)));
  Phys_DestroyServerWorld();
  // A new world starts with an empty pool, so what follows counts from the beginning again.
  Phys_CreateServerWorld();
  const float nan = std::nanf("");
  // A NaN is refused in the position and in the rotation alike. If these two attempts kept their
  // data, the loop below would run out two bodies early.
  EXPECT_TRUE(Phys_IsNullBody(At(PHYS_WORLD_SERVER, nan, 0, 0, nullptr)));
  const float badRotation[4] = {0, 0, nan, 1};
  EXPECT_TRUE(Phys_IsNullBody(Phys_ObjCreate(PHYS_WORLD_SERVER, kOrigin, badRotation, kStill, nullptr, 0)));
  // A refused creation gives its game data back: the pool still fills to the same count.
  for (int i = 1; i < Phys_GetMaxBodies(PHYS_WORLD_SERVER); i++) {
    ASSERT_FALSE(Phys_IsNullBody(At(PHYS_WORLD_SERVER, float(i), 0, 0, nullptr))) << i;
  }
}

TEST_F(PhysBodyTest, DestroyingGivesTheDataBackOnceAndLeavesZeros) {
  Phys_CreateClientWorlds();
  const int world = PHYS_WORLD_FIRST_MODEL;
  wqBodyHandle last = {};
  // Fills the pool, so that one freed place can be counted exactly.
  for (int i = 1; i < Phys_GetMaxBodies(world); i++) last = At(world, float(i), 0, 0, nullptr);
  ASSERT_FALSE(Phys_IsNullBody(last));
  Phys_ObjDestroy(world, last);
  // The second call meets a dead handle and must do nothing. If it gave the data back again, both
  // creations at the end could succeed.
  Phys_ObjDestroy(world, last);
  // Starts at 9 to show that the getter writes zeros for a dead body and does not leave the output
  // untouched.
  float p[3] = {9, 9, 9};
  Phys_ObjGetPosition(world, last, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(Phys_ObjGetMass(world, last), 0.0f);
  // One place was freed: the first creation takes it and the second finds the pool full.
  EXPECT_FALSE(Phys_IsNullBody(At(world, 0, 0, 0, nullptr)));
  EXPECT_TRUE(Phys_IsNullBody(At(world, 0, 0, 0, nullptr)));
}

TEST_F(PhysBodyTest, TheNullHandleDoesNothing) {
  Phys_CreateServerWorld();
  const wqBodyHandle none = {0, 0, 0};
  const PhysBox box = Cube(4);
  Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, none, &box, false);
  Phys_ObjSetLinearVelocity(PHYS_WORLD_SERVER, none, kOrigin);
  Phys_ObjSetTransform(PHYS_WORLD_SERVER, none, kOrigin, kIdentity);
  Phys_ObjDestroy(PHYS_WORLD_SERVER, none);
  // Starts at 1, so the zero read below must come from the getter.
  float v[3] = {1, 1, 1};
  Phys_ObjGetLinearVelocity(PHYS_WORLD_SERVER, none, v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_FALSE(Phys_ObjIsKinematic(PHYS_WORLD_SERVER, none));
  EXPECT_EQ(Phys_GetBodyArchiveIndex(PHYS_WORLD_SERVER, none), -1);
  // Only the static body is there: nothing was created, and destroying the null handle removed
  // nothing.
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(PHYS_WORLD_SERVER)), 1);
}

TEST_F(PhysBodyTest, ACapsuleTakesItsDensityFromItsVolume) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(10.0f);
  const wqBodyHandle body = At(0, 0, 0, 0, &preset);
  const float r = 2.0f, h = 3.0f;
  Phys_ObjAddCapsule(0, body, 2, r, h, kOrigin, false);
  // h is half the length of the straight part, hence 2h in the cylinder's term. With r = 2 and h =
  // 3 the volume is 33.5 + 75.4 = 108.9 and the density for mass 10 about 0.092.
  const double volume = 4.0 / 3.0 * kPi * r * r * r + kPi * r * r * 2.0 * h;
  const wqFixture* f = FirstFixture(body);
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(f->density, 10.0 / volume, 1e-6);
  // The categories are all set, while the mask comes from the preset's contents.
  EXPECT_EQ(f->filter.categoryBits, 0xFFFFFFFFu);
  EXPECT_EQ(f->filter.maskBits, preset.contentsMask);
  EXPECT_EQ(f->friction, preset.friction);
  EXPECT_EQ(f->radiusFactor, 0.2f);
  const wqCapsule* capsule = static_cast<const wqCapsule*>(f->shape);
  EXPECT_EQ(capsule->type, WQ_SHAPE_CAPSULE);
  // Density times volume must lead back to the preset's mass.
  EXPECT_NEAR(Phys_ObjGetMass(0, body), 10.0f, 1e-3f);
}

TEST_F(PhysBodyTest, BoxesAndCylindersCarryTheBodyMass) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(6.0f);
  // Centre (1, 2, 3), half extents (4, 5, 6). All six differ, so swapped axes cannot go unnoticed.
  const PhysBox box = {{1, 2, 3}, {4, 5, 6}};
  // A quarter turn about z, which swaps the x and y half extents but leaves the centre where it
  // is.
  const Mat33 turned = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  // The aligned box spans 1 - 4 to 1 + 4 in x. Turned, it has half extents 5, 4 and 6. The
  // cylinder stands along z with half height 6 and takes the larger of 4 and 5 as its radius, so
  // it reaches 5 both ways in x and y.
  const struct {
    const char* what;
    void (*add)(wqBodyHandle, const PhysBox*, const Mat33);
    float lo[3], hi[3];  // the fixture's box less its skin
  } cases[] = {
      {"aligned box", [](wqBodyHandle b, const PhysBox* x, const Mat33) { Phys_ObjAddBoxAxisAligned(0, b, x, false); },
       {-3, -3, -3}, {5, 7, 9}},
      {"turned box", [](wqBodyHandle b, const PhysBox* x, const Mat33 m) { Phys_ObjAddBox(0, b, x, m, false); },
       {-4, -2, -3}, {6, 6, 9}},
      {"cylinder from a box", [](wqBodyHandle b, const PhysBox* x, const Mat33) { Phys_ObjAddCylinderFromBox(0, b, x, false); },
       {-4, -3, -3}, {6, 7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const wqBodyHandle body = At(0, 0, 0, 0, &preset);
    c.add(body, &box, turned);
    const wqFixture* f = FirstFixture(body);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(Phys_ObjGetMass(0, body), 6.0f, 1e-3f);
    // The box grows by the polytope's skin and the fat margin; its centre is the shape's.
    for (int k = 0; k < 3; k++) {
      // The three coordinates lie one after another, so x can be indexed as an array by axis.
      const float* lo = &f->box.min.x;
      const float* hi = &f->box.max.x;
      // For the aligned box in x the expected centre is 1 and the width 8, so a width from 7 to 9
      // passes.
      EXPECT_NEAR((lo[k] + hi[k]) * 0.5f, (c.lo[k] + c.hi[k]) * 0.5f, 0.6f) << k;
      EXPECT_GE(hi[k] - lo[k], c.hi[k] - c.lo[k] - 1.0f) << k;
      EXPECT_LE(hi[k] - lo[k], c.hi[k] - c.lo[k] + 1.0f) << k;
    }
  }
}

// Map collision models: shapes 0 and 1 form model 1, shape 2 with zero volume model 2; model 3
// reaches past the shape table, model 4's shape has a half-edge outside its vertices.
struct ModelFixture {
  // The shapes are owned here: the constructor fills them and the destructor releases them. The
  // table points into this object, so a copy's table would still point at the first one.
  wqPolytopeData shapes[4];
  // An entry is the first shape, the number of shapes and the mesh, with -1 for no mesh. Model 3
  // asks for shapes 2 to 6 of four.
  PhysCollisionModel models[5] = {{0, 0, -1}, {0, 2, -1}, {2, 1, -1}, {2, 5, -1}, {3, 1, -1}};
  PhysCollisionModels table = {};
  ModelFixture() {
    for (int i = 0; i < 4; i++) {
      wqPolytopeData_Init(&shapes[i]);
      // Half extents of 2 make a cube with sides of 4 and volume 64.
      wqPolytopeData_MakeBox(&shapes[i], wqVec(2.0f, 2.0f, 2.0f));
    }
    // The tags come back as the fixtures' category bits: 0x1 and 0x6 together give 0x7 for model
    // 1.
    shapes[0].tag = 0x1;
    shapes[1].tag = 0x6;
    shapes[2].tag = 0x8;
    shapes[2].volume = 0.0f;
    // A box has 8 vertices, so an origin of 200 points outside them and the shape must be refused.
    shapes[3].halfEdges[4].origin = 200;
    table = {5, models, 4, shapes, 0, nullptr};
  }
  ~ModelFixture() {
    for (wqPolytopeData& s : shapes) wqPolytopeData_Destroy(&s);
  }
};

TEST_F(PhysBodyTest, CollisionModelsTakeTheirShapesContentsAndDensity) {
  ModelFixture m;
  Phys_SetCollisionModels(&m.table);
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(64.0f);
  // Model 1 has two shapes of volume 64, so mass 64 spreads to a density of 64 / 128 = 0.5 on
  // both. Zero volume gives density 0 and avoids a division by zero. Numbers outside the table and
  // the two bad models add no fixtures.
  const struct {
    int model;
    int fixtures;
    float density;
    uint32_t categories;  // of all fixtures, ORed
  } cases[] = {{1, 2, 64.0f / 128.0f, 0x7}, {2, 1, 0.0f, 0x8}, {7, 0, 0.0f, 0}, {-1, 0, 0.0f, 0}, {3, 0, 0.0f, 0},
               {4, 0, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const wqBodyHandle body = At(0, 0, 0, 0, &preset);
    Phys_ObjAddCollisionModel(0, body, c.model, false);
    EXPECT_EQ(FixtureCount(body), c.fixtures);
    uint32_t categories = 0;
    wqWorld* w = nullptr;
    // Walks the body's fixture list until the invalid index; a body without fixtures skips the
    // loop and leaves the categories at 0.
    for (wqFixtureHandle h = wqBody_GetFirstFixture(body); h.index != WQ_INVALID_INDEX; h = wqFixture_GetNext(h)) {
      const wqFixture* f = wqFixture_FromHandle(h, &w);
      categories |= f->filter.categoryBits;
      EXPECT_FLOAT_EQ(f->density, c.density);
    }
    EXPECT_EQ(categories, c.categories);
  }
  // Setting a model replaces the fixtures; a sensor model makes sensors.
  const wqBodyHandle body = At(0, 0, 0, 0, &preset);
  Phys_ObjAddCollisionModel(0, body, 1, false);
  Phys_ObjSetCollisionModel(0, body, 2, true, false);
  // Had the old fixtures stayed there would be three: two of model 1 and one of model 2.
  ASSERT_EQ(FixtureCount(body), 1);
  EXPECT_EQ(FirstFixture(body)->isSensor, 1);
}

TEST_F(PhysBodyTest, TheMapGeometryGoesOnTheStaticBody) {
  ModelFixture m;
  // Model 0 is the map itself. It is given two shapes before the world is created, because
  // creating the server world is what puts them on the static body.
  m.models[0] = {0, 2, -1};
  Phys_SetCollisionModels(&m.table);
  Phys_CreateServerWorld();
  EXPECT_EQ(FixtureCount(Phys_GetWorldStaticBody(PHYS_WORLD_SERVER)), 2);
}

// The map's meshes are read in place at every step: setting collision models with a mesh whose
// indices lead outside its arrays is a drop error that names the mesh and sets nothing.
TEST_F(PhysBodyTest, TheMapsMeshesAreCheckedWhenTheyAreSet) {
  std::vector<wqVector> points;
  MeshTriangleSoup soup;
  Mesh_Sheet(&points, &soup, 3, 8.0f, [](float, float) { return 0.0f; });
  // Two meshes, so that the error must name the one at fault: only number 1 gets damaged.
  MeshTree meshes[2] = {Mesh_BuildTree(points, soup), Mesh_BuildTree(points, soup)};
  // The cases damage a vertex index in the triangle array, the triangle count in the descriptor,
  // or leave out the array of descriptors. A null error means the table must be accepted.
  const struct {
    const char* name;
    std::function<void(MeshTree*)> breakIt;
    bool meshArray;
    const char* error;
  } cases[] = {
      {"whole", [](MeshTree*) {}, true, nullptr},
      {"a vertex past the array", [](MeshTree* t) { t->triangles[2].vertex[0] = 0x7FFFFFFFu; }, true,
       "Physics mesh 1 of the map is invalid"},
      {"a leaf past the triangles", [](MeshTree* t) { t->desc.triangleCount = 1; }, true,
       "Physics mesh 1 of the map is invalid"},
      {"meshes without their array", [](MeshTree*) {}, false, "Physics meshes of the map are missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<wqTreeMeshDesc> descs;
    for (MeshTree& m : meshes) {
      m.Refresh();
      descs.push_back(m.desc);
    }
    // The damage goes into a copy, so the next case starts from whole meshes.
    MeshTree broken = meshes[1];
    broken.Refresh();
    c.breakIt(&broken);
    // Copied only after the damage, since one case changes the descriptor itself.
    descs[1] = broken.desc;
    PhysCollisionModel model = {0, 0, 1};
    const PhysCollisionModels table = {1, &model, 0, nullptr, 2, c.meshArray ? descs.data() : nullptr};
    // Clears the table first, so that the null expected after an error cannot be mistaken for an
    // older table that stayed.
    Phys_SetCollisionModels(nullptr);
    std::string error;
    try {
      // While the jump point is in place, a drop error arrives here as an exception. Its text is
      // fetched before the error state is reset for the next case.
      ComErrorJumpPoint jumpPoint;
      Phys_SetCollisionModels(&table);
    } catch (const ComErrorJump&) {
      error = Com_GetErrorText();
      Com_ResetErrorState();
    }
    EXPECT_EQ(error, c.error ? c.error : "");
    // The same pointer comes back: the table is kept by address and not copied.
    EXPECT_EQ(Phys_GetCollisionModels(), c.error ? nullptr : &table);
    // The table and its descriptors end with this pass of the loop, so the pointer must be taken
    // back first.
    Phys_SetCollisionModels(nullptr);
  }
}

// The factor moves the centre of mass only; the mass stays the preset's in all three cases.
TEST_F(PhysBodyTest, ModelShapesScaleTheCentreOfMassHeight) {
  wqPolytopeData raised;
  wqPolytopeData_Init(&raised);
  // The box is centred 10 units above the body's origin, which gives the factor something to
  // scale.
  wqPolytopeData_MakeTransformedBox(&raised, {wqQuat_Identity(), wqVec(0.0f, 0.0f, 10.0f)}, wqVec(2.0f, 2.0f, 2.0f));
  const wqPolytopeData* shapes[1] = {&raised};
  PhysCollmap list = {};
  list.shapeCount = 1;
  list.shapes = shapes;
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(3.0f);
  const struct {
    float factor, height;
  } cases[] = {{1.0f, 10.0f}, {0.5f, 5.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const wqBodyHandle body = At(0, 0, 0, 100, &preset);
    Phys_ObjAddModelShapes(0, body, &list, c.factor, false);
    float centre[3];
    Phys_ObjGetCentreOfMass(0, body, centre);
    // The body stands at height 100, so a factor of 0.5 puts the centre at 100 + 0.5 * 10 = 105,
    // and 0 puts it at the body's origin.
    EXPECT_NEAR(centre[2], 100.0f + c.height, 1e-3f);
    EXPECT_NEAR(Phys_ObjGetMass(0, body), 3.0f, 1e-3f);
  }
  wqPolytopeData_Destroy(&raised);
}

TEST_F(PhysBodyTest, DeferredShapesWaitForThePairSearchInTheServerWorldOnly) {
  Phys_CreateServerWorld();
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(6.0f);
  const PhysBox box = Cube(3);
  // Entries in the move buffer are what the pair search works from. A deferred shape adds none in
  // the server world, while a client world ignores the flag and adds its one entry.
  const struct {
    int world;
    bool defer;
    int moves;  // new move-buffer entries
  } cases[] = {{PHYS_WORLD_SERVER, true, 0}, {PHYS_WORLD_SERVER, false, 1}, {0, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    const wqBodyHandle body = At(c.world, 0, 0, 0, &preset);
    const wqBroadPhase& bp = wqWorld_Get(Phys_GetLibraryWorld(c.world))->broadPhase;
    // Only the difference is compared, because bodies from earlier cases may have left entries of
    // their own.
    const int before = bp.moveBuffer.count;
    Phys_ObjAddBoxAxisAligned(c.world, body, &box, c.defer);
    EXPECT_EQ(bp.moveBuffer.count - before, c.moves);
    // The server world's rebuild gives the mass from the fixtures deferred or not.
    EXPECT_NEAR(Phys_ObjGetMass(c.world, body), 6.0f, 1e-3f);
  }
}

TEST_F(PhysBodyTest, FrictionIsSetOnTheFixturesOnlyWhenItChanges) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(1.0f, 0.5f);
  const wqBodyHandle body = At(0, 0, 0, 0, &preset);
  const PhysBox box = Cube(4);
  Phys_ObjAddBoxAxisAligned(0, body, &box, false);
  wqFixture* f = FirstFixture(body);
  // Written past the body on purpose: the body still remembers 0.5, so the fixture's 0.9 reveals
  // whether a call touches the fixtures.
  f->friction = 0.9f;
  // Equal to the remembered friction, so the call returns without writing to the fixture.
  Phys_ObjSetFriction(0, body, 0.5f);
  EXPECT_EQ(f->friction, 0.9f);
  Phys_ObjSetFriction(0, body, 0.3f);
  EXPECT_EQ(f->friction, 0.3f);
  // The remembered value must change along with the fixtures, or the next comparison would be made
  // against an old one.
  EXPECT_EQ(Phys_ObjGetUserData(body)->friction, 0.3f);
}

TEST_F(PhysBodyTest, ContentsSetEveryFixtureFilter) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(1.0f);
  const float p[3] = {0, 0, 0};
  // The last argument, 7, is the collision group. It must still be in the filters after the
  // contents change.
  const wqBodyHandle body = Phys_ObjCreate(0, p, kIdentity, kStill, &preset, 7);
  const PhysBox box = Cube(4);
  Phys_ObjAddBoxAxisAligned(0, body, &box, false);
  Phys_ObjAddCapsule(0, body, 0, 1.0f, 2.0f, kOrigin, false);
  // The mask comes first and the categories second. Two fixtures of different shapes show that the
  // change does not stop at the first.
  Phys_ObjSetContents(0, body, 0x30, 0x5, false);
  wqWorld* w = nullptr;
  for (wqFixtureHandle h = wqBody_GetFirstFixture(body); h.index != WQ_INVALID_INDEX; h = wqFixture_GetNext(h)) {
    const wqFilter& filter = wqFixture_FromHandle(h, &w)->filter;
    EXPECT_EQ(filter.categoryBits, 0x5u);
    EXPECT_EQ(filter.maskBits, 0x30u);
    EXPECT_EQ(filter.groupIndex, 7u);
  }
}

TEST_F(PhysBodyTest, MassPropertiesMoveTheInertiaToTheCentreAndMassScalesIt) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(1.0f);
  const wqBodyHandle body = At(0, 10, 0, 0, &preset);
  // Mass 2 at (1, 0, 0), unit inertia about the origin diag(1, 2, 2): about the centre
  // 2 diag(1, 2, 2) - 2 (|c|^2 E - c c^T) = diag(2, 2, 2).
  const float props[9] = {1, 0, 0, 1, 2, 2, 0, 0, 0};
  Phys_ObjSetMassProperties(0, body, 2.0f, props);
  Mat33 inertia;
  Phys_ObjGetInertia(0, body, inertia);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(inertia[i][j], i == j ? 2.0f : 0.0f) << i << j;
  }
  float centre[3];
  Phys_ObjGetCentreOfMass(0, body, centre);
  // The centre is given in world space: the body's x of 10 plus the local 1.
  EXPECT_FLOAT_EQ(centre[0], 11.0f);
  Phys_ObjSetMass(0, body, 4.0f);
  Phys_ObjGetInertia(0, body, inertia);
  // Doubling the mass from 2 to 4 doubles the inertia from 2 to 4 and leaves the centre where it
  // was.
  EXPECT_FLOAT_EQ(inertia[1][1], 4.0f);
  EXPECT_EQ(Phys_ObjGetMass(0, body), 4.0f);
  EXPECT_EQ(Phys_ObjGetUserData(body)->mass, 4.0f);
  Phys_ObjGetCentreOfMass(0, body, centre);
  EXPECT_FLOAT_EQ(centre[0], 11.0f);
}

TEST_F(PhysBodyTest, PushTowardASpeed) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(10.0f);
  const PhysBox box = Cube(5);
  // The default upward bias 0.5 tilts the direction (1, 0, 0) up.
  const double n = std::sqrt(1.25);
  // The direction (1, 0, 0.5) brought to unit length, about (0.894, 0, 0.447).
  const double u[3] = {1 / n, 0, 0.5 / n};
  // From rest the gain is 100 * 1 / (10 + 0.5), about 9.52 along u. A body that already moves at
  // 200, above the wanted 100, keeps its speed: a push never brakes it here.
  const struct {
    const char* what;
    double start;  // speed along u before
    double after;  // and after
  } cases[] = {
      // Pushed at the centre of mass nothing turns: the speed gains k s / (m + 0.5).
      {"from rest", 0.0, 100.0 / 10.5},
      {"already faster", 200.0, 200.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const wqBodyHandle body = At(0, 0, 0, 100, &preset);
    Phys_ObjAddBoxAxisAligned(0, body, &box, false);
    // The start velocity lies along the tilted direction u, not along x, so that the whole speed
    // counts toward the wanted one.
    const float v0[3] = {float(u[0] * c.start), 0.0f, float(u[2] * c.start)};
    Phys_ObjSetLinearVelocity(0, body, v0);
    // The body's origin is also the centre of the box, so the push has no lever arm.
    const float point[3] = {0, 0, 100};
    const float direction[3] = {1, 0, 0};
    Phys_ObjPushToward(0, body, point, direction, 100.0f, 1.0f);
    float v[3];
    Phys_ObjGetLinearVelocity(0, body, v);
    EXPECT_NEAR(v[0], u[0] * c.after, 1e-3);
    EXPECT_NEAR(v[1], 0.0, 1e-3);
    EXPECT_NEAR(v[2], u[2] * c.after, 1e-3);
  }
}

TEST_F(PhysBodyTest, AStateCreatesTheSameBodyAgain) {
  Phys_CreateClientWorlds();
  Phys_CreateServerWorld();
  const PhysPreset preset = Preset(5.0f, 0.4f, 9, 0x21);
  const float p[3] = {3, -4, 50};
  // A quarter turn about z.
  const float q[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  const wqBodyHandle body = Phys_ObjCreate(PHYS_WORLD_SERVER, p, q, kStill, &preset, 4);
  const PhysBox box = {{0, 0, 2}, {3, 4, 5}};
  Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, body, &box, false);
  const float v[3] = {1, 2, 3};
  const float w[3] = {0.1f, 0.2f, 0.3f};
  Phys_ObjSetLinearVelocity(PHYS_WORLD_SERVER, body, v);
  Phys_ObjSetAngularVelocity(PHYS_WORLD_SERVER, body, w);
  Phys_ObjSetMaxLinearSpeed(PHYS_WORLD_SERVER, body, 900.0f);
  Phys_ObjSetBreaksGlass(PHYS_WORLD_SERVER, body);
  // A step with both velocities set makes the body move and turn, so the state that is saved
  // differs from the one at creation.
  Phys_RunWorld(PHYS_WORLD_SERVER, 0.05f);
  PhysBodyState saved;
  Phys_ObjGetState(body, &saved);
  // The speed limit set above is kept in motionA.
  EXPECT_EQ(saved.motionA, 900.0f);
  EXPECT_EQ(saved.breaksGlass, 1);
  EXPECT_EQ(saved.group, 4u);
  // The copy goes into client world 0 and gets no shapes, so its mass properties must come from
  // the state alone.
  const wqBodyHandle copy = Phys_CreateBodyFromState(0, &saved, true);
  ASSERT_NE(copy.index, WQ_INVALID_INDEX);
  PhysBodyState again;
  Phys_ObjGetState(copy, &again);
  // Compares the whole record byte for byte, which also covers fields that have no getter.
  EXPECT_EQ(std::memcmp(&saved, &again, sizeof(saved)), 0);
}

TEST_F(PhysBodyTest, BodyStatesThroughAMemoryFileRefuseBadRecords) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(5.0f);
  const wqBodyHandle body = At(1, 7, 8, 9, &preset);
  PhysBodyState bad;
  Phys_ObjGetState(body, &bad);
  static uint8_t buffer[1 << 14];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  Phys_WriteBodyState(1, body, &file);
  // Takes the good state and spoils one field at a time. The type is put back before the NaN goes
  // in, so the second bad record can be refused only for its rotation.
  bad.type = 3;
  // Written straight as a record, past the writer, and laid out so that Phys_ReadBodyState can
  // take it up right after the good one.
  MemFile_WriteData(&file, sizeof(bad), &bad);
  bad.type = WQ_BODY_DYNAMIC;
  bad.sweepRotation[1] = std::nanf("");
  MemFile_WriteData(&file, sizeof(bad), &bad);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  MemFile_InitForReading(&file, file.size, buffer, false);
  MemFile_BeginSegmentRead(&file, 0);
  const wqBodyHandle copy = Phys_ReadBodyState(1, &file);
  ASSERT_FALSE(Phys_IsNullBody(copy));
  float p[3];
  Phys_ObjGetPosition(1, copy, p);
  EXPECT_EQ(p[1], 8.0f);
  // Reads go in the order of writing: first the bad type, then the NaN. A refused record must
  // still be consumed in full, or the next read would start in the middle of it.
  EXPECT_TRUE(Phys_IsNullBody(Phys_ReadBodyState(1, &file)));
  EXPECT_TRUE(Phys_IsNullBody(Phys_ReadBodyState(1, &file)));
  // The static body, the original and one copy; the refused records left nothing behind.
  EXPECT_EQ(wqWorld_GetBodyCount(Phys_GetLibraryWorld(1)), 3);
  MemFile_BeginSegmentRead(&file, -1);
  // Ending the read gives back the compression lock, also after refused records.
  EXPECT_FALSE(Com_IsCompressionLockHeld());
}

TEST_F(PhysBodyTest, TransformsOverwriteThePreviousPose) {
  Phys_CreateClientWorlds();
  const wqBodyHandle body = At(0, 0, 0, 0, nullptr);
  // Halfway between the previous and the current pose. If SetTransform left the previous pose at
  // the origin, x would read 20 instead of 40.
  Phys_GetWorld(0)->interpolationFraction = 0.5f;
  const float p[3] = {40, 0, 0};
  const float q[4] = {0, 0, 1, 0};
  Phys_ObjSetTransform(0, body, p, q);
  float pos[3], rot[4];
  Phys_ObjGetInterpolatedPose(0, body, pos, rot);
  EXPECT_EQ(pos[0], 40.0f);
  // A half turn about z. A quaternion and its negative are the same rotation, so the sign is left
  // open.
  EXPECT_NEAR(std::fabs(rot[2]), 1.0f, 1e-6f);
  const Mat33 axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float p2[3] = {0, 8, 0};
  // The same check for the version that takes axes; a previous pose left over would show as y = 4
  // instead of 8.
  Phys_ObjSetTransformAxis(0, body, p2, axes);
  Phys_ObjGetInterpolatedPose(0, body, pos, rot);
  EXPECT_EQ(pos[1], 8.0f);
  EXPECT_NEAR(rot[3], 1.0f, 1e-6f);
  // Non-finite values from scripts are refused.
  const float bad[3] = {std::nanf(""), 0, 0};
  Phys_ObjSetPosition(0, body, bad);
  Phys_ObjGetPosition(0, body, pos);
  EXPECT_EQ(pos[1], 8.0f);
  const float v[3] = {5, 0, 0};
  Phys_ObjSetLinearVelocity(0, body, v);
  Phys_ObjSetLinearVelocity(0, body, bad);
  Phys_ObjSetAngularVelocity(0, body, bad);
  float now[3];
  Phys_ObjGetLinearVelocity(0, body, now);
  EXPECT_EQ(now[0], 5.0f);
  Phys_ObjGetAngularVelocity(0, body, now);
  // Never set with a finite value, so it is still the zero it was created with.
  EXPECT_EQ(now[0], 0.0f);
  // Both at once: each vector on its own, a non-finite or missing one leaving its velocity.
  const float v2[3] = {7, 0, 0};
  const float w2[3] = {0, 0, 2};
  // The good linear velocity is taken although the angular one beside it is refused.
  Phys_ObjSetVelocityInternal(0, body, v2, bad);
  Phys_ObjGetLinearVelocity(0, body, now);
  EXPECT_EQ(now[0], 7.0f);
  Phys_ObjGetAngularVelocity(0, body, now);
  EXPECT_EQ(now[2], 0.0f);
  Phys_ObjSetVelocityInternal(0, body, nullptr, w2);
  Phys_ObjGetLinearVelocity(0, body, now);
  EXPECT_EQ(now[0], 7.0f);
  Phys_ObjGetAngularVelocity(0, body, now);
  EXPECT_EQ(now[2], 2.0f);
}

TEST_F(PhysBodyTest, AGlassPieceIsAPrismWhicheverWayItWinds) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(8.0f);
  // A 4 x 4 square in 1/32 units, once counter-clockwise and once clockwise by bit order.
  GlassPieceRecord square = {};
  // The lowest four bits mark corners 0 to 3 as present.
  square.cornerMask = 0xF;
  square.halfThickness = 1.0f;
  // 128 / 32 = 4 units to a side.
  const int16_t ccw[4][2] = {{0, 0}, {128, 0}, {128, 128}, {0, 128}};
  for (int order = 0; order < 2; order++) {
    SCOPED_TRACE(order);
    for (int i = 0; i < 4; i++) {
      // Only the order of the corners changes: going up by bit number, the first pass runs
      // clockwise and the second counter-clockwise. The outline stays the same.
      const int bit = order ? i : 3 - i;
      square.corners[bit][0] = ccw[i][0];
      square.corners[bit][1] = ccw[i][1];
    }
    const wqBodyHandle body = At(1, 0, 0, 0, &preset);
    Phys_ObjAddGlassPiece(1, body, &square, false);
    const wqFixture* f = FirstFixture(body);
    ASSERT_NE(f, nullptr);
    const wqPolytope* prism = static_cast<const wqPolytope*>(f->shape);
    // 4 * 4 units of area times a thickness of 2 gives 32, so mass 8 means density 0.25. The
    // volume must come out positive for both windings.
    EXPECT_NEAR(prism->volume, 32.0f, 1e-3f);
    EXPECT_NEAR(f->density, 8.0f / 32.0f, 1e-5f);
    for (int v = 0; v < prism->vertexCount; v++) {
      // The corners lie half a thickness above or below the piece's plane, so z is 1 or -1.
      EXPECT_NEAR(std::fabs(prism->vertices[v].z), 1.0f, 1e-5f);
      EXPECT_GE(prism->vertices[v].x, -1e-5f);
      EXPECT_LE(prism->vertices[v].x, 4.0f + 1e-5f);
    }
  }
}

TEST_F(PhysBodyTest, SleepFlagsAndKinematicSwitch) {
  Phys_CreateClientWorlds();
  const PhysPreset preset = Preset(2.0f);
  const wqBodyHandle body = At(0, 0, 0, 0, &preset);
  const PhysBox box = Cube(2);
  Phys_ObjAddBoxAxisAligned(0, body, &box, false);
  Phys_ObjSetAsleep(0, body, true);
  EXPECT_TRUE(Phys_ObjIsAsleep(0, body));
  // A push wakes it.
  const float impulse[3] = {0, 0, 20};
  Phys_ObjApplyImpulse(0, body, kOrigin, impulse);
  EXPECT_FALSE(Phys_ObjIsAsleep(0, body));
  float v[3];
  Phys_ObjGetLinearVelocity(0, body, v);
  // An impulse of 20 on mass 2 gives a speed of 10, so the push that wakes the body is not lost.
  EXPECT_NEAR(v[2], 10.0f, 1e-3f);
  // Put to sleep once more, to show that disabling sleep also wakes a body that is asleep at the
  // time.
  Phys_ObjSetAsleep(0, body, true);
  Phys_ObjDisableSleep(0, body);
  EXPECT_FALSE(Phys_ObjIsAsleep(0, body));
  PhysBodyState s;
  Phys_ObjGetState(body, &s);
  EXPECT_EQ(s.sleepAllowed, 0);
  Phys_ObjMakeKinematic(0, body);
  EXPECT_TRUE(Phys_ObjIsKinematic(0, body));
  // A kinematic body has no mass, although this one was made with 2 from its preset.
  EXPECT_EQ(Phys_ObjGetMass(0, body), 0.0f);
}

TEST_F(PhysBodyTest, ArchiveIndicesNameLiveBodiesOnly) {
  Phys_CreateServerWorld();
  const wqBodyHandle body = At(PHYS_WORLD_SERVER, 0, 0, 0, nullptr);
  const int32_t index = Phys_GetBodyArchiveIndex(PHYS_WORLD_SERVER, body);
  // The index alone leads back to the full handle, generation included, while the body lives.
  EXPECT_TRUE(wqHandle_Equal(Phys_GetBodyFromArchiveIndex(PHYS_WORLD_SERVER, index), body));
  Phys_ObjDestroy(PHYS_WORLD_SERVER, body);
  EXPECT_TRUE(Phys_IsNullBody(Phys_GetBodyFromArchiveIndex(PHYS_WORLD_SERVER, index)));
  // -1 is what the null handle gives as its index, and 1 << 20 lies far past the pool. Both give
  // the null handle and no error.
  EXPECT_TRUE(Phys_IsNullBody(Phys_GetBodyFromArchiveIndex(PHYS_WORLD_SERVER, -1)));
  EXPECT_TRUE(Phys_IsNullBody(Phys_GetBodyFromArchiveIndex(PHYS_WORLD_SERVER, 1 << 20)));
}

}  // namespace
