// The level's dynamic entities over small collision maps built in code: sector trees against a
// brute-force model, the level start's flags, and how explosions, bullets and the player's
// approach reach them (the client physics world stays unmade here, so no body can be created).

#include "cgame/dynent/cg_dynent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../collision/cm_builder.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/dynent/cg_hinge.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/predict/cg_predict.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "physics/phys_body.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "render/frontend/r_dyn_brush.h"
#include "render/frontend/r_scene_buffers.h"
#include "support/xmodel_coll_builder.h"

namespace {

// Builds a small collision map for a test, starts the dynamic entities on it, and checks their
// links, queries, damage, pushes and hinges against worked values or a brute-force search. A test
// describes its level first, with World, BrushModel where it needs one, and Add; it may then edit
// builder_.dynEntDefs, and Start installs the map and initialises the entities. Definitions must
// be complete before Start. List 0 holds entities drawn as models, list 1 those made of brushes,
// and an index counts within its own list.
class DynEntTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    // The dvar outlives a test, so it is registered once. It is still switched on each time,
    // because the bullet test leaves it off.
    if (!Dvar_FindByHash(DYNENT_DVAR_ENABLE)) DynEnt_RegisterDvars();
    Dvar_SetBool(Dvar_FindByHash(DYNENT_DVAR_ENABLE), true);
    CmInitOnce();
  }
  // The entities are shut down while their map is still installed. This runs even after a test
  // that never called Start or has already shut them down.
  void TearDown() override {
    DynEnt_Shutdown(0);
    CM_UninstallMap();
  }
  // A floor; the world's box (inline model 0) is this wide about the origin.
  void World(float half) {
    // The floor's top is at z 0 and it reaches at most 4000 units from the origin, however wide
    // the world. World(65536) therefore has entities far beyond its floor; only the box that Start
    // writes is that wide.
    builder_.AddBox(-std::min(half, 4000.0f), -std::min(half, 4000.0f), -16, std::min(half, 4000.0f), std::min(half, 4000.0f), 0);
    worldHalf_ = half;
  }
  // Returns the entity's index in its list. The definition takes whatever brush_ holds at this
  // moment, so BrushModel must be called before the Add that uses it.
  uint16_t Add(int list, uint32_t kind, float x, float y, float z = 8.0f, uint16_t health = 100, uint32_t contents = 1) {
    DynEntityDef def{};
    def.kind = kind;
    // With the other three parts zero this is the identity rotation; an all-zero quaternion would
    // be no rotation at all.
    def.restQuat[3] = 1.0f;
    def.restOrigin[0] = x;
    def.restOrigin[1] = y;
    def.restOrigin[2] = z;
    def.health = health;
    def.contents = contents;
    def.brushModel = brush_;
    return builder_.AddDynEnt(list, def);
  }
  void Start() {
    CollisionMap* map = builder_.Build();
    // Written after Build and before the map is installed, so that the level starts with the
    // wanted world box. Bounds are a centre and half sizes: World(256) gives x and y from -256 to
    // 256.
    builder_.inlineModels[0].bounds = Bounds{{0, 0, 0}, {worldHalf_, worldHalf_, 4096}};
    uint32_t checksum = 0;
    CM_InstallMap(map, &checksum);
    DynEnt_InitForLevel(0);
  }
  // A brush model for list 1: by default 16 units about its own origin.
  void BrushModel(const float (&mins)[3] = {-8, -8, -8}, const float (&maxs)[3] = {8, 8, 8}) {
    CmBrushDesc b{};
    std::memcpy(b.mins, mins, sizeof(mins));
    std::memcpy(b.maxs, maxs, sizeof(maxs));
    // The returned inline model index goes into the definitions that later Add calls make. The box
    // is relative to the model's own origin, which an entity's pose then places in the world.
    brush_ = static_cast<uint16_t>(builder_.AddInlineModel({b}));
  }
  // Counts the free list, which is chained through the sectors' parent fields and ends at index 0.
  // The bound on n ends the walk even if the chain loops, and the count then comes out too large
  // for the expected value.
  static int FreeSectors(int list) {
    const DynEntSectorTree* tree = DynEnt_GetSectorTree(list);
    int n = 0;
    for (uint16_t s = tree->freeHead; s && n <= DYNENT_SECTOR_COUNT; s = tree->sectors[s].parent) n++;
    return n;
  }
  // The reference answer for the queries: entities that are present, share a contents bit with the
  // mask and have their origin strictly closer than r. A cylinder leaves height out of the
  // distance. No sector is consulted, so a fault in the tree cannot hide here.
  static std::set<uint16_t> Brute(int list, const float* c, float r, bool cylinder, uint32_t mask) {
    std::set<uint16_t> out;
    for (uint16_t i = 0; i < DynEnt_GetCount(list); i++) {
      const DynEntityClient* cl = DynEnt_GetClient(list, i);
      if (!(cl->flags & DYNENT_CLIENT_PRESENT) || !(cl->contents & mask)) continue;
      const float* o = DynEnt_GetPose(list, i)->origin;
      const float dx = o[0] - c[0], dy = o[1] - c[1], dz = cylinder ? 0.0f : o[2] - c[2];
      if (dx * dx + dy * dy + dz * dz < r * r) out.insert(i);
    }
    return out;
  }
  void ExpectQueriesMatchBruteForce(int list, float half, int queries) {
    uint32_t seed = 12345;
    auto rnd = [&seed](float lo, float hi) {
      // A linear congruential step from a fixed seed, so each run makes the same queries. The top
      // 24 bits divided by 2 to the 24th give a fraction from 0 up to but not including 1, which
      // is then scaled into the range.
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    static uint16_t out[DYNENT_QUERY_MAX];
    for (int q = 0; q < queries; q++) {
      const float c[3] = {rnd(-half, half), rnd(-half, half), rnd(-64, 64)};
      const float r = rnd(1, half / 2);
      // Every third query asks for contents bit 2 alone, the others for bits 1 and 2. Among
      // entities of contents 1 and 4, mask 2 must find none and mask 3 only those with 1.
      const uint32_t mask = q % 3 == 0 ? 2u : 3u;
      for (bool cylinder : {false, true}) {
        const int n = cylinder ? DynEnt_QueryCylinder(list, c, r, mask, DYNENT_QUERY_MAX, out)
                               : DynEnt_QuerySphere(list, c, r, mask, DYNENT_QUERY_MAX, out);
        // The brute-force set has no limit, so a query that stopped at DYNENT_QUERY_MAX with
        // matches left over would fail here.
        EXPECT_EQ(std::set<uint16_t>(out, out + n), Brute(list, c, r, cylinder, mask)) << "query " << q;
        // A set swallows repeats, so the raw count is compared as well: an entity reported twice
        // would pass the line above.
        EXPECT_EQ(static_cast<size_t>(n), std::set<uint16_t>(out, out + n).size()) << "no entity twice";
      }
    }
  }
  CmMapBuilder builder_;
  uint16_t brush_ = 0;
  float worldHalf_ = 4096;
};

TEST_F(DynEntTest, TheKindTableGivesEachKindItsAttributes) {
  const struct {
    uint32_t kind;
    const char* name;
    bool physics, damage, onDemand;
  } rows[] = {{0, "invalid", false, false, false},        {1, "clutter", true, false, false},
              {2, "destruct", true, true, false},         {3, "hinge", true, false, false},
              {4, "scriptableinst", false, true, false},  {5, "scriptablephys", true, false, true},
              {6, "linked", false, false, false},         {7, "linked_noshadow", false, false, false}};
  for (const auto& r : rows) {
    const DynEntKind* k = DynEnt_GetKindInfo(r.kind);
    EXPECT_STREQ(k->name, r.name);
    EXPECT_EQ(k->physics, r.physics) << r.name;
    EXPECT_EQ(k->takesDamage, r.damage) << r.name;
    EXPECT_EQ(k->onDemand, r.onDemand) << r.name;
    // No kind blocks world traces, which agrees with the trace test at the end, where a brush
    // entity in the way leaves the trace alone.
    EXPECT_FALSE(k->blocksWorldTraces) << r.name;
    EXPECT_EQ(k->valid, r.kind != 0);
  }
}

TEST_F(DynEntTest, LevelStartSetsEachKindsFlagsAndLinksThem) {
  World(2048);
  Add(0, DYNENT_KIND_CLUTTER, 100, 100);
  Add(0, DYNENT_KIND_SCRIPTABLE_PHYS, 200, 100);
  Add(0, DYNENT_KIND_LINKED, 300, 100);                       // no link parameters
  Add(0, DYNENT_KIND_LINKED_NOSHADOW, 400, 100, 8, 100, 0);  // contents 0
  Add(0, DYNENT_KIND_INVALID, 500, 100);
  Start();
  // Present and linked are separate states. The on-demand physics kind starts with no flags, the
  // entity without contents is present but unlinked, and the invalid one is linked but not
  // present.
  const struct {
    uint16_t index;
    uint16_t flags;
  } cases[] = {
      {0, DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE | DYNENT_CLIENT_LINKED},
      {1, 0},
      {2, DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE | DYNENT_CLIENT_LINKED},
      {3, DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE | DYNENT_CLIENT_NO_SHADOW},
      {4, DYNENT_CLIENT_IMPACT_DAMAGE | DYNENT_CLIENT_LINKED},
  };
  for (const auto& c : cases) EXPECT_EQ(DynEnt_GetClient(0, c.index)->flags, c.flags) << c.index;
  EXPECT_EQ(DynEnt_GetLink(0, 3)->sector, 0) << "a linked entity without contents is in no tree";
  const float at[3] = {400, 100, 8};
  uint16_t out[8];
  // With every contents bit asked for, only the missing link can keep entity 3 out. Its neighbours
  // at x 300 and 500 are 100 units away, beyond the radius of 50.
  EXPECT_EQ(DynEnt_QuerySphere(0, at, 50, 0xFFFFFFFFu, 8, out), 0);
  EXPECT_EQ(DynEnt_GetClient(0, 0)->health, 100);
  // Index 0 stands for no sector and 1 is the root, so the first free sector of an untouched tree
  // is 2.
  EXPECT_EQ(DynEnt_GetSectorTree(1)->freeHead, 2) << "an empty list still gets its tree";
}

TEST_F(DynEntTest, TheScriptablesSwapAndPlaceTheirEntitiesModelsButNotThoseOfPhysicsKinds) {
  World(4096);
  const uint16_t prop = Add(0, DYNENT_KIND_SCRIPTABLE_INST, 100, 0);
  const uint16_t clutter = Add(0, DYNENT_KIND_CLUTTER, -100, 0);
  Start();
  static XModel ghost{};  // a box of 32 units whose contents no longer match the definition's 1
  ghost.radius = 16.0f;
  ghost.bounds = {{0, 0, 16}, {16, 16, 16}};
  ghost.contents = 4;
  const float at[3] = {100, 0, 8};
  uint16_t out[4];
  // Swapping the model must also renew the pose's radius, the contents and the tree's link. The
  // two queries below show it: the old mask 1 no longer finds the entity, the model's 4 does.
  DynEnt_SetModel(0, prop, &ghost);
  EXPECT_EQ(DynEnt_GetClient(0, prop)->model, &ghost);
  EXPECT_EQ(DynEnt_GetPose(0, prop)->radius, 16.0f);
  EXPECT_EQ(DynEnt_QuerySphere(0, at, 32, 1, 4, out), 0) << "the new model's contents miss the old mask";
  EXPECT_EQ(DynEnt_QuerySphere(0, at, 32, 4, 4, out), 1);
  // The new place is about 283 units from the old one, so a query of radius 32 at either point
  // cannot reach the other.
  const float to[3] = {300, 200, 8}, angles[3] = {0, 90, 0};
  DynEnt_SetPose(0, prop, to, angles);
  EXPECT_EQ(DynEnt_QuerySphere(0, at, 32, 4, 4, out), 0) << "gone from where it stood";
  EXPECT_EQ(DynEnt_QuerySphere(0, to, 32, 4, 4, out), 1) << "linked where it went";
  // A turn of 90 degrees about z has the sine of half the angle, sin 45 or about 0.7071, in the
  // quaternion's z.
  EXPECT_NEAR(DynEnt_GetPose(0, prop)->quat[2], std::sqrt(0.5f), 1e-5f) << "turned a quarter about z";
  DynEnt_SetModel(0, clutter, &ghost);
  EXPECT_EQ(DynEnt_GetClient(0, clutter)->model, nullptr) << "physics moves clutter, the scriptables do not";
  EXPECT_EQ(DynEnt_GetClient(0, clutter)->contents, 1u);
}

// The renderer draws the level's model entities from their poses while their collision map is
// installed; once it goes, the world's rows and the records it held are let go.
TEST_F(DynEntTest, TheRendererHoldsTheModelEntitiesOnlyWhileTheirCollisionMapStays) {
  World(1000);
  Add(0, DYNENT_KIND_CLUTTER, 10, 10);
  Add(0, DYNENT_KIND_CLUTTER, 20, 20);
  // One row for each of the four cells, each a single 32-bit word with one bit for an entity.
  std::vector<uint32_t> rows(4, 0);
  GfxSceneMapBuffers map{};
  map.cellCount = 4;
  map.dynModelCellWords = 1;
  map.dynModelCount = 32;
  map.dynModelCellBits = rows.data();
  // Handed over before Start, because starting the level is what fills in the poses, clients and
  // record count checked below.
  R_SetSceneMapBuffers(&map);
  Start();
  EXPECT_EQ(map.dynModelPoses, DynEnt_GetPose(0, 0));
  EXPECT_EQ(map.dynModelClients, DynEnt_GetClient(0, 0));
  EXPECT_EQ(map.dynModelRecordCount, 2u);
  // Bits run from the highest down: entity 0 is bit 31 and entity 1 is bit 30.
  rows[2] = 0xC0000000u;  // both linked into cell 2
  // While the map is installed this clear must leave the world's rows alone; the same call after
  // the map has gone must find or leave them empty.
  R_ClearFrameVisibility();
  EXPECT_EQ(rows[2], 0xC0000000u);
  CM_UninstallMap();
  R_ClearFrameVisibility();
  EXPECT_EQ(map.dynModelPoses, nullptr);
  EXPECT_EQ(map.dynModelRecordCount, 0u);
  EXPECT_EQ(rows[2], 0u);
  // The map and its rows are locals of this test, so the renderer has to let go of them before
  // they go out of scope.
  R_SetSceneMapBuffers(nullptr);
}

TEST_F(DynEntTest, ASmallWorldNeverSplitsAndAStraddlingBoxStaysInTheRoot) {
  World(256);  // 512 units across
  for (int i = 0; i < 20; i++) Add(0, DYNENT_KIND_CLUTTER, -200.0f + 20.0f * i, 100);
  Start();
  for (uint16_t i = 0; i < 20; i++) EXPECT_EQ(DynEnt_GetLink(0, i)->sector, 1) << i;
  EXPECT_EQ(FreeSectors(0), DYNENT_SECTOR_COUNT - 2);

  // The installed map came from builder_, so it is uninstalled before the builder is destroyed and
  // made again in place. brush_ and worldHalf_ are not reset by this.
  CM_UninstallMap();
  builder_.~CmMapBuilder();
  new (&builder_) CmMapBuilder();
  World(4096);
  Add(0, DYNENT_KIND_CLUTTER, 0, 0);     // on the root's plane
  Add(0, DYNENT_KIND_CLUTTER, 0, 3000);  // well to one side of the y split
  Start();
  EXPECT_EQ(DynEnt_GetLink(0, 0)->sector, 1);
  EXPECT_NE(DynEnt_GetLink(0, 1)->sector, 1);
  const int freeBefore = FreeSectors(0);
  // A link's box has only x and y. This one runs from -4 to 4 on both axes and still crosses the
  // root's plane, so no sector is taken or given back.
  const float mins[2] = {-4, -4}, maxs[2] = {4, 4};
  DynEnt_Link(0, 0, mins, maxs);
  EXPECT_EQ(DynEnt_GetLink(0, 0)->sector, 1) << "moving inside its own straddling sector";
  EXPECT_EQ(DynEnt_GetLink(0, 0)->mins[0], -4.0f) << "only the stored box changes";
  EXPECT_EQ(FreeSectors(0), freeBefore);
}

TEST_F(DynEntTest, SectorsRunOutIntoTheDeepestAndQueriesStillMatchBruteForce) {
  World(65536);
  for (int i = 0; i < 4096; i++) {
    // A 64 by 64 grid with 2031.25 units between neighbours, from -65000 to 62968.75 on both axes,
    // so every entity lies within the world's box.
    const float x = -65000.0f + 2031.25f * static_cast<float>(i % 64), y = -65000.0f + 2031.25f * static_cast<float>(i / 64);
    // Neighbours along x alternate between contents 2 and 1, so the queries that ask for bit 2
    // alone must pass over half the grid.
    Add(0, DYNENT_KIND_CLUTTER, x, y, 8, 100, i % 2 ? 1u : 2u);
  }
  Start();
  EXPECT_EQ(FreeSectors(0), 0) << "all 1022 sectors in use";
  ExpectQueriesMatchBruteForce(0, 65536, 200);
  // Unlinking every entity gives every sector back.
  for (uint16_t i = 0; i < 4096; i++) DynEnt_Unlink(0, i);
  EXPECT_EQ(FreeSectors(0), DYNENT_SECTOR_COUNT - 2);
  // Unlinking has to clear the contents gathered in the root too, or later queries would still
  // descend for entities that are gone.
  EXPECT_EQ(DynEnt_GetSector(0, 1)->contents, 0u);
  EXPECT_EQ(DynEnt_GetSector(0, 1)->child[0] | DynEnt_GetSector(0, 1)->child[1], 0);
}

TEST_F(DynEntTest, QueriesPruneByContentsAndStopAtTheirMaximum) {
  World(4096);
  // The first 150 entities, x -3000 to -20, carry contents 1; the other 150, x 0 to 2980, carry 4.
  for (int i = 0; i < 300; i++) Add(0, DYNENT_KIND_CLUTTER, -3000.0f + 20.0f * i, 50, 8, 100, i < 150 ? 1u : 4u);
  Start();
  ExpectQueriesMatchBruteForce(0, 4096, 100);
  const float c[3] = {0, 50, 8};
  uint16_t out[DYNENT_QUERY_MAX];
  // The radius covers all 300 entities, so the limit of 7 alone ends the search. The number
  // returned is what was written, not how many would match.
  EXPECT_EQ(DynEnt_QueryCylinder(0, c, 10000, 0xFFFFFFFFu, 7, out), 7);
  EXPECT_EQ(DynEnt_QueryCylinder(0, c, 10000, 8u, DYNENT_QUERY_MAX, out), 0) << "no entity carries 8";
  EXPECT_EQ(DynEnt_QueryCylinder(0, c, 10000, 4u, DYNENT_QUERY_MAX, out), 150);
}

TEST_F(DynEntTest, ExplosionsDamageTheNearestWithinTheirRadius) {
  World(4096);
  // 33 destructibles on a line, one unit apart from 100 on.
  for (int i = 0; i < 33; i++) Add(0, DYNENT_KIND_DESTRUCT, 100.0f + static_cast<float>(i), 0, 8, 1000);
  Start();
  const float origin[3] = {0, 0, 8}, zero[3] = {};
  // Full damage and a push scale of 1, but an outer radius of 0: nothing may be reached, not even
  // with the inner radius equal to the outer.
  DynEnt_Explosion(0, 5, false, origin, 0, 0, zero, 1, 500, 500, false);
  for (uint16_t i = 0; i < 33; i++) ASSERT_EQ(DynEnt_GetClient(0, i)->health, 1000) << "outer radius 0";
  // Both damage figures are 100, so distance makes no difference and each entity reached goes from
  // 1000 to 900. Which ones lost health then shows which were picked.
  DynEnt_Explosion(0, 5, false, origin, 0, 400, zero, 0, 100, 100, false);
  for (uint16_t i = 0; i < 32; i++) EXPECT_EQ(DynEnt_GetClient(0, i)->health, 900) << i;
  EXPECT_EQ(DynEnt_GetClient(0, 32)->health, 1000) << "the 33rd is beyond the 32 nearest";
  // An explosive bullet reaches its 5 nearest.
  DynEnt_Explosion(0, 5, false, origin, 0, 400, zero, 0, 100, 100, true);
  // The first five entities are hit a second time, 900 to 800, while the sixth keeps its 900.
  EXPECT_EQ(DynEnt_GetClient(0, 4)->health, 800);
  EXPECT_EQ(DynEnt_GetClient(0, 5)->health, 900);
}

TEST_F(DynEntTest, DamageFallsOffBetweenTheRadiiAndDestroysAtZeroHealth) {
  World(4096);
  const struct {
    float x;
    int health;
  } cases[] = {{50, 0}, {150, 50}, {300, 100}};  // inner 100 full, outer 200 none
  for (const auto& c : cases) Add(0, DYNENT_KIND_DESTRUCT, c.x, 0, 8, 100);
  Add(0, DYNENT_KIND_CLUTTER, 60, 0, 8, 100);
  Start();
  const float origin[3] = {0, 0, 8}, zero[3] = {};
  DynEnt_Explosion(0, 5, false, origin, 100, 200, zero, 0, 100, 0, false);
  for (uint16_t i = 0; i < 3; i++) EXPECT_EQ(DynEnt_GetClient(0, i)->health, cases[i].health) << i;
  const DynEntityClient* gone = DynEnt_GetClient(0, 0);
  // Reaching zero health takes the entity out of the world as well: it is no longer present, takes
  // no impacts and has left its sector.
  EXPECT_EQ(gone->flags & (DYNENT_CLIENT_PRESENT | DYNENT_CLIENT_IMPACT_DAMAGE | DYNENT_CLIENT_LINKED), 0);
  EXPECT_EQ(DynEnt_GetLink(0, 0)->sector, 0);
  uint16_t out[8];
  EXPECT_EQ(DynEnt_QuerySphere(0, origin, 100, 0xFFFFFFFFu, 8, out), 1) << "only the clutter is left near";
  EXPECT_EQ(DynEnt_GetClient(0, 3)->health, 100) << "clutter takes no damage";
}

TEST_F(DynEntTest, RadiusDamageEventsDamageAndPhysicsExplosionsDoNot) {
  World(4096);
  Add(0, DYNENT_KIND_DESTRUCT, 100, 0, 8, 100);
  Start();
  auto event = [](int ev, float radius, int minDamage, int maxDamage) {
    ClientEntity cent{};
    cent.currentState.number = 300;
    // The event carries the radius as the bits of a float in an integer field, so it is copied
    // bytewise; a cast would store a converted number instead.
    std::memcpy(&cent.currentState.typeData[0], &radius, sizeof(radius));
    cent.currentState.typeData[1] = static_cast<uint32_t>(minDamage);
    cent.currentState.typeData[2] = static_cast<uint32_t>(maxDamage);
    // Puts the centre at the entity's own height, which leaves a distance of exactly 100 along x.
    cent.lerpOrigin[2] = 8.0f;
    CG_DynEntEvent(0, &cent, ev);
  };
  event(EV_PHYS_EXPLOSION_SPHERE, 300, 0, 0);
  EXPECT_EQ(DynEnt_GetClient(0, 0)->health, 100) << "a physics explosion pushes only";
  // 100 units into a range of 300: two thirds of the way from 10 to 50, cut to 36.
  event(EV_RADIUSDAMAGE, 300, 10, 50);
  EXPECT_EQ(DynEnt_GetClient(0, 0)->health, 64);
}

// A destructible brush box with a preset in a made client world: each push changes its velocity
// by impulse / mass, wherever the jittered point lies. Worked from the explosion rules: falloff
// f = (outer - d) / outer with inner 0, d the distance less the pose radius; magnitude
// f x scale x explosive scale x 12500; direction away (flat for a cylinder), +0.5 up, normalised.
TEST_F(DynEntTest, PushesFollowThePresetAndRadiusDamageOnlyDamages) {
  // The worlds are made before Start and before the first push, since a push needs a world to
  // create the body in.
  q7test::CgFreshPhysics();
  Phys_CreateClientWorlds();
  PhysPreset preset{};
  preset.mass = 10.0f;
  preset.pushStrength = 0.2f;
  preset.explosionPushScale = 0.01f;
  World(4096);
  BrushModel();
  const uint16_t box = Add(1, DYNENT_KIND_DESTRUCT, 200, 0, 8, 10000);
  builder_.dynEntDefs[1][box].physPreset = &preset;
  Start();
  // The box reaches 8 units each way from its origin, so the radius is the square root of 192,
  // about 13.86.
  const float r = DynEnt_GetPose(1, box)->radius;
  ASSERT_GT(r, 0.0f);
  auto expected = [&](const float* origin, bool cylinder, float outer, float scale, float* out) {
    float dir[3] = {200 - origin[0], 0 - origin[1], cylinder ? 0.0f : 8 - origin[2]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const float d = std::max(0.0f, len - r);
    // First case: the distance is 111.8, less the radius 97.95, so the falloff is about 0.755 and
    // the magnitude 0.755 x 125 = 94.4. Over the mass of 10 along the lifted direction that is
    // about 6.5 in x and 6.9 in z.
    const float m = (outer - d) / outer * scale * 0.01f * 12500.0f;
    for (float& v : dir) v /= len;
    dir[2] += 0.5f;
    const float n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // A magnitude below 20 gives no push at all. The last case has a falloff of about 0.16, and
    // 0.16 x 0.3 x 125 is only about 6.
    for (int k = 0; k < 3; k++) out[k] = m < 20.0f ? 0.0f : dir[k] / n * m / preset.mass;
  };
  auto velocity = [&](float* out) {
    const uint64_t body = DynEnt_GetClient(1, box)->body;
    ASSERT_NE(body, 0u);
    // The client stores the body handle as a plain 64-bit value, so its bytes are copied into the
    // handle type the physics calls take.
    wqBodyHandle h;
    std::memcpy(&h, &body, sizeof(h));
    Phys_ObjGetLinearVelocity(PHYS_WORLD_CLIENT_OBJECTS, h, out);
  };
  const float zero[3] = {};
  struct Case {
    const char* name;
    float origin[3];
    bool cylinder;
    float outer, scale;
  } cases[] = {
      {"sphere below and behind", {100, 0, -42}, false, 400, 1},
      {"cylinder: flat then lifted", {100, 0, -42}, true, 400, 1},
      {"sphere beside, twice the scale", {200, -150, 8}, false, 300, 2},
      {"too weak: below the minimum push", {200, 350, 8}, false, 400, 0.3f},
  };
  for (const Case& c : cases) {
    float before[3] = {}, after[3], want[3];
    // The body comes into being with the first push, so before that the velocity counts as zero.
    // Later cases add to what the body already has, which is why differences are compared. The
    // world is never stepped in between, so the box stays at its rest place.
    if (DynEnt_GetClient(1, box)->body) velocity(before);
    DynEnt_Explosion(0, 5, c.cylinder, c.origin, 0, c.outer, zero, c.scale, 0, 0, false);
    velocity(after);
    expected(c.origin, c.cylinder, c.outer, c.scale, want);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(after[k] - before[k], want[k], 1e-3f) << c.name << " axis " << k;
  }
  float want[3];
  expected(cases[3].origin, false, 400, 0.3f, want);
  EXPECT_EQ(want[0] + want[1] + want[2], 0.0f) << "the last row must fall below the minimum";

  // A radius-damage event has scale 0: the body keeps its velocity and still takes the damage.
  ClientEntity cent{};
  cent.currentState.number = 300;
  const float radius = 300.0f;
  std::memcpy(&cent.currentState.typeData[0], &radius, sizeof(radius));
  // Equal minimum and maximum take the falloff out of the damage: exactly 40 is lost at whatever
  // distance.
  cent.currentState.typeData[1] = 40;  // minimum damage
  cent.currentState.typeData[2] = 40;  // maximum damage
  cent.lerpOrigin[0] = 100.0f;
  cent.lerpOrigin[2] = 8.0f;
  float before[3], after[3];
  velocity(before);
  CG_DynEntEvent(0, &cent, EV_RADIUSDAMAGE);
  velocity(after);
  for (int k = 0; k < 3; k++) EXPECT_EQ(after[k], before[k]) << "radius damage pushed, axis " << k;
  EXPECT_EQ(DynEnt_GetClient(1, box)->health, 10000 - 40);

  // A bullet along +y: direction x 1000 x the bullet scale, over the mass.
  const float start[3] = {200, -300, 8}, end[3] = {200, 300, 8};
  velocity(before);
  EXPECT_TRUE(DynEnt_BulletHit(0, 1, start, end, 0, 2, 0, false, false));
  velocity(after);
  // 1000 x 0.2 / 10 = 20 units a second along y. The bullet uses pushStrength, not the explosion
  // scale, and has no upward lift.
  const float bullet[3] = {0, 1000 * 0.2f / 10.0f, 0};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(after[k] - before[k], bullet[k], 1e-3f) << "bullet axis " << k;
  // Done here and not left to TearDown, because the entity's body must be released while the
  // physics world that holds it still exists.
  DynEnt_Shutdown(0);
  Phys_DestroyClientWorlds();
}

TEST_F(DynEntTest, AHingeWithoutAFreeSlotIsTriedAgainAtTheNextPush) {
  World(4096);
  DynEntityHinge hinge{};
  hinge.axis[2] = 1.0f;
  hinge.minAngle = -90.0f;
  hinge.maxAngle = 90.0f;
  // One more than there are slots, standing a unit apart at x 0 to 64, all sharing one hinge
  // description.
  for (int i = 0; i < 65; i++) {
    const uint16_t at = Add(0, DYNENT_KIND_HINGE, static_cast<float>(i), 0);
    builder_.dynEntDefs[0][at].hinge = &hinge;
  }
  Start();
  const float origin[3] = {32, 0, 8};
  DynEnt_WakeNear(origin, 1000);
  int with = 0;
  for (uint16_t i = 0; i < 65; i++) with += DynEnt_GetClient(0, i)->hinge != nullptr;
  EXPECT_EQ(with, 64) << "64 hinges at most";
  uint16_t left = 0;
  while (DynEnt_GetClient(0, left)->hinge) left++;
  const float near[3] = {static_cast<float>(left), 0, 8};
  // With neighbours a unit apart, a radius of 0.5 wakes only the entity that was left without a
  // hinge.
  DynEnt_WakeNear(near, 0.5f);
  EXPECT_EQ(DynEnt_GetClient(0, left)->hinge, nullptr) << "still no free slot";
  const uint16_t other = left == 0 ? 1 : 0;
  Hinge_Stop(static_cast<HingeSwing*>(DynEnt_GetClient(0, other)->hinge));
  // Hinge_Stop is given the swing and not its entity, so the entity's pointer is cleared by hand;
  // otherwise it would still name a slot that another entity may take.
  DynEnt_GetClient(0, other)->hinge = nullptr;
  DynEnt_WakeNear(near, 0.5f);
  EXPECT_NE(DynEnt_GetClient(0, left)->hinge, nullptr) << "tried again once a slot is free";
}

TEST_F(DynEntTest, ABulletDamagesABrushEntityEvenWithoutABody) {
  // No physics world here, whatever an earlier test left.
  Phys_DestroyClientWorlds();
  World(4096);
  BrushModel();
  // With 30 health, shots of 20 leave 10 and then nothing: the first must wound and the second
  // destroy.
  Add(1, DYNENT_KIND_DESTRUCT, 200, 0, 8, 30);
  Add(1, DYNENT_KIND_CLUTTER, 400, 0, 8, 30);
  Start();
  const float start[3] = {0, 0, 8}, end[3] = {1000, 0, 8}, miss[3] = {0, 500, 8};
  EXPECT_FALSE(DynEnt_BulletHit(0, 1, start, miss, 20, 2, 0, false, false));
  EXPECT_TRUE(DynEnt_BulletHit(0, 1, start, end, 20, 2, 0, false, false));
  EXPECT_EQ(DynEnt_GetClient(1, 0)->health, 10) << "the nearer one";
  EXPECT_EQ(DynEnt_GetClient(1, 0)->body, 0u) << "no physics world here";
  EXPECT_TRUE(DynEnt_BulletHit(0, 1, start, end, 20, 2, 0, false, false));
  EXPECT_EQ(DynEnt_GetClient(1, 0)->flags & DYNENT_CLIENT_PRESENT, 0) << "destroyed";
  EXPECT_TRUE(DynEnt_BulletHit(0, 1, start, end, 20, 2, 0, false, false)) << "the shot now reaches the clutter";
  // The clutter stops the shot and counts as a hit, but its kind takes no damage.
  EXPECT_EQ(DynEnt_GetClient(1, 1)->health, 30);
  Dvar_SetBool(Dvar_FindByHash(DYNENT_DVAR_ENABLE), false);
  EXPECT_FALSE(DynEnt_BulletHit(0, 1, start, end, 20, 2, 0, false, false)) << "switched off";
}

TEST_F(DynEntTest, ABrushEntitysRendererRecordAndSectorBoxFollowItsPose) {
  World(4096);
  // A bar 32 long along its own x from its origin: turned, its box swings round the origin.
  BrushModel({0, -8, -8}, {32, 8, 8});
  Add(1, DYNENT_KIND_CLUTTER, 100, 0, 8);
  Start();
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* name;
    float quat[4];
    float origin[3];
    // The box's centre is the origin plus the turned vector (16, 0, 0). In the third case that
    // vector points down z, so 30 becomes 14. At 45 degrees each flat half size is 16 x 0.7071 + 8
    // x 0.7071, about 16.97.
    float centre[3], half[3];
  } cases[] = {
      {"at rest", {0, 0, 0, 1}, {100, 0, 8}, {116, 0, 8}, {16, 8, 8}},
      {"turned 90 degrees about z", {0, 0, s, s}, {100, 0, 8}, {100, 16, 8}, {8, 16, 8}},
      {"tipped 90 degrees about y, moved", {0, s, 0, s}, {-50, 20, 30}, {-50, 20, 14}, {8, 8, 16}},
      {"turned 45 degrees about z", {0, 0, std::sin(0.3926991f), std::cos(0.3926991f)}, {0, 0, 0},
       {16 * s, 16 * s, 0}, {16 * s + 8 * s, 16 * s + 8 * s, 8}},
  };
  for (const Case& c : cases) {
    DynEntityPose* pose = DynEnt_GetPose(1, 0);
    std::memcpy(pose->quat, c.quat, sizeof(c.quat));
    std::memcpy(pose->origin, c.origin, sizeof(c.origin));
    // The pose is written directly above, and nothing follows it until this call renews the render
    // record, the box and the sector link together.
    DynEnt_RelinkBrush(0);
    const GfxDynBrushRecord* r = R_GetDynBrushRecord(0);
    const GfxEntityBox& box = R_GetDynBrushBoxes()[0];
    const DynEntitySectorLink* link = DynEnt_GetLink(1, 0);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(box.centre[k], c.centre[k], 1e-4f) << c.name << " axis " << k;
      EXPECT_NEAR(box.halfSize[k], c.half[k], 1e-4f) << c.name << " axis " << k;
      EXPECT_EQ(r->origin[k], c.origin[k]) << c.name;
      // The local centre stays in the model's own space, (16, 0, 0) under every turn; only the
      // world box moves.
      EXPECT_EQ(r->localCentre[k], (k == 0 ? 16.0f : 0.0f)) << c.name;
    }
    EXPECT_EQ(std::memcmp(r->quat, c.quat, sizeof(c.quat)), 0) << c.name;
    EXPECT_EQ(r->brushModel, brush_) << c.name;
    for (int k = 0; k < 2; k++) {
      EXPECT_NEAR(link->mins[k], c.centre[k] - c.half[k], 1e-4f) << c.name << " the sector box";
      EXPECT_NEAR(link->maxs[k], c.centre[k] + c.half[k], 1e-4f) << c.name << " the sector box";
    }
    // About the origin, whatever the turn: (|16| + 16, 8, 8).
    EXPECT_NEAR(pose->radius, std::sqrt(32.0f * 32.0f + 8.0f * 8.0f + 8.0f * 8.0f), 1e-4f) << c.name;
  }
}

TEST_F(DynEntTest, ABulletMeetsAModelsCollisionInItsPoseNotItsBounds) {
  World(4096);
  // The model's collision is one block 20 to 28 along its own x; its bounds are far wider.
  const float lo[3] = {20, -4, 0}, hi[3] = {28, 4, 16};
  XModelCollBuilder models;
  XModel* model = models.Build({{BoxTriangles(lo, hi)}});
  model->radius = 40.0f;
  model->bounds = {{0, 0, 8}, {32, 32, 8}};
  const uint16_t plain = Add(0, DYNENT_KIND_DESTRUCT, 0, 1000, 0);
  const uint16_t turned = Add(0, DYNENT_KIND_DESTRUCT, 0, -1000, 0);  // a quarter turn about z
  for (uint16_t i : {plain, turned}) builder_.dynEntDefs[0][i].model = model;
  // Without collision geometry a model is met at its bounds box, the box its body would get.
  static XModel bare{};
  bare.radius = 40.0f;
  bare.bounds = {{0, 0, 8}, {32, 32, 8}};
  const uint16_t boxed = Add(0, DYNENT_KIND_DESTRUCT, 1000, 0, 0);
  builder_.dynEntDefs[0][boxed].model = &bare;
  // A quarter turn about z carries the block from x 20 to 28 onto world y -980 to -972, so the
  // shot along y -976 passes through its middle.
  builder_.dynEntDefs[0][turned].restQuat[2] = builder_.dynEntDefs[0][turned].restQuat[3] = std::sqrt(0.5f);
  Start();
  const struct {
    float from[3], to[3];
    int hit;  // -1 none
  } cases[] = {
      {{24, 1100, 8}, {24, 900, 8}, plain},      // through the block
      {{0, 1100, 8}, {0, 900, 8}, -1},           // inside the bounds, beside the block
      {{24, 1100, 20}, {24, 900, 20}, -1},       // over it
      {{-100, -976, 8}, {100, -976, 8}, turned},  // the turned block lies along the world's y
      {{24, -900, 8}, {24, -1100, 8}, -1},       // where it would lie unturned
      {{1000, 100, 8}, {1000, -100, 8}, boxed},  // through the bare model's middle
      {{1000, 100, 20}, {1000, -100, 20}, -1},   // over its box
  };
  for (const auto& c : cases) {
    // Indexed by entity number. That works because these three are the only entities of the list,
    // added as 0, 1 and 2.
    const uint16_t before[3] = {DynEnt_GetClient(0, plain)->health, DynEnt_GetClient(0, turned)->health,
                                DynEnt_GetClient(0, boxed)->health};
    EXPECT_EQ(DynEnt_BulletHit(0, 1, c.from, c.to, 10, 2, 0, false, false), c.hit >= 0) << c.from[0] << " " << c.from[1];
    for (uint16_t i : {plain, turned, boxed}) {
      EXPECT_EQ(before[i] - DynEnt_GetClient(0, i)->health, c.hit == i ? 10 : 0) << "entity " << i;
    }
  }
}

// A small-bullet hit plays the effect of slot 0 + the hit surface's type, the surface type
// being bits 20 to 25 of the model's collision flags; flag 16 keeps the effect away.
TEST_F(DynEntTest, ABulletsImpactEffectIsTheHitSurfacesSlot) {
  const struct {
    int surface;
    uint32_t extra;
    bool effect;
  } cases[] = {{3, 0, true}, {7, 0, true}, {7, 16, false}, {59, 0, true}};
  static EffectDef effects[60];
  static std::vector<std::string> names(60);
  FX_InitSystem(0);
  CgImpactMedia* media = CG_GetImpactMedia();
  // The media table is shared by the whole process, so it is copied here and put back after the
  // cases.
  const CgImpactMedia saved = *media;
  for (int i = 0; i < 60; i++) {
    names[i] = "fx/slot" + std::to_string(i);
    effects[i].name = names[i].c_str();
    media->effects[i] = &effects[i];
  }
  // The observer is a lambda without captures, so what it fills has to be static.
  static std::vector<std::string> played;
  CG_SetEventObserver([](const CgEventOutput& o) {
    if (o.kind == CG_OUT_EFFECT && o.name) played.push_back(o.name);
  });
  for (const auto& c : cases) {
    CM_UninstallMap();
    builder_.~CmMapBuilder();
    new (&builder_) CmMapBuilder();
    World(4096);
    const float lo[3] = {-8, -8, 0}, hi[3] = {8, 8, 16};
    XModelCollBuilder models;
    CollPartSpec part{BoxTriangles(lo, hi)};
    // Type 7 with flag 16 gives 0x700010: the type sits above bit 20 and the flag below it, so
    // neither disturbs the other. Type 59 is the last of the 60 slots.
    part.surfaceFlags = (static_cast<uint32_t>(c.surface) << 20) | c.extra;
    XModel* model = models.Build({part});
    model->radius = 16.0f;
    model->bounds = {{0, 0, 8}, {8, 8, 8}};
    builder_.dynEntDefs[0][Add(0, DYNENT_KIND_DESTRUCT, 200, 0, 0)].model = model;
    Start();
    played.clear();
    const float start[3] = {0, 0, 8}, end[3] = {1000, 0, 8};
    // The shot carries no damage, and the flag that silences the effect must not turn the hit into
    // a miss.
    EXPECT_TRUE(DynEnt_BulletHit(0, 1, start, end, 0, 2, 0, false, false)) << c.surface;
    const std::vector<std::string> want = c.effect ? std::vector<std::string>{names[c.surface]} : std::vector<std::string>{};
    EXPECT_EQ(played, want) << "surface " << c.surface << " flags " << c.extra;
    // The collision model belongs to this round of the loop, so the entities that point at it are
    // shut down before it goes.
    DynEnt_Shutdown(0);
  }
  CG_SetEventObserver(nullptr);
  *media = saved;
  // A later test's frame would queue effect passes on this system.
  FX_ShutdownSystem(0);
}

TEST_F(DynEntTest, AWorldTraceNeverStopsAtADynamicEntity) {
  World(4096);
  BrushModel();
  Add(1, DYNENT_KIND_DESTRUCT, 200, 0);
  Start();
  TraceJobRequest request{};
  const float start[3] = {0, 0, 8}, end[3] = {1000, 0, 8};
  std::memcpy(request.start, start, sizeof(start));
  std::memcpy(request.end, end, sizeof(end));
  request.contents = 0xFFFFFFFFu;
  TraceResult result{};
  // A fraction of 1 means the trace has run its full length. The box lies squarely on the line, x
  // 192 to 208, so if brush entities were clipped the value would drop to about 0.19.
  result.fraction = 1.0f;
  DynEnt_ClipWorldTrace(&request, &result);
  EXPECT_EQ(result.fraction, 1.0f);
}

}  // namespace
