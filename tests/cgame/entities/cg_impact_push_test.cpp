// The pushes explosions and hits give the physics parts of players' models and corpses'
// ragdolls: which part moves, how far the push reaches and how strong it is, on players linked
// into the client link tree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_bullets.h"
#include "collision/cm_builder.h"
#include "collision/cm_trace.h"
#include "core/math/math_vector.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "support/anim_test_assets.h"

namespace {

// x = 11, zd = 2, zu = 53: a box 10 wide on each side, from 0 to 20 above the origin.
constexpr uint32_t kSmallBox = 53u << 16 | 2u << 8 | 11u;
// Used both as the index into g_cgEntities and as the number the DObj is created under, so the
// entity and its model belong together.
constexpr int kTarget = 12;
// Besides being the model's radius, this is the distance a bullet model trace runs on past its end
// point.
constexpr float kModelRadius = 30.0f;
constexpr float kPartHalfSize = 3.0f;  // of the box each part carries when it has a shape

// Builds a client with physics worlds, a small map and an entity tree, then lets each test place
// one player model through Player(). The tests read a part's velocity before and after a push and
// compare the difference, so whatever speed the part already had does not count.
class ModelPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    q7test::CgFreshPhysics();
    Dvar_RegisterInt(PHYS_DVAR_PAUSE, "", 0, 0, 2, 0);
    db_.Start();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    Phys_CreateClientWorlds();
    DObjPhysics_Init(false);
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // The map's only box lies at x = 5000, far from the players, which stand between x = 0 and
    // 300, so no shot or push here comes near it.
    builder_.AddBox(5000, -10, -10, 5010, 10, 10, 1);
    CM_InstallMap(builder_.Build(), &checksum_);
    CG_InitEntitySectorTree(0);
    // These masses set the expected speeds. For an explosion the factor is 3 x 0.5 / 2 = 0.75; for
    // a bullet the explosion scale plays no part and the factor is 3 / 2 = 1.5.
    partPreset_.mass = 2.0f;
    modelPreset_.mass = 3.0f;
    modelPreset_.explosionPushScale = 0.5f;
  }
  void TearDown() override {
    if (boxMade_) wqPolytopeData_Destroy(&box_);
    // A test that stops at a failed ASSERT leaves its model behind, so it is freed here, before
    // the physics it uses is shut down. The remaining steps undo SetUp() in reverse: the physics
    // of the models, the worlds, then the asset database.
    Com_ClientDObjFree(kTarget);
    CG_InitEntitySectorTree(0);
    DObjPhysics_ShutdownAll();
    Phys_DestroyClientWorlds();
    db_.Stop();
  }

  // A player at x whose model is a chain of three bones with a part on each bone listed; a
  // kinematic part follows its bone.
  DObj* Player(float x, const std::vector<bool>& kinematicParts, PhysCollmap* shapes = nullptr) {
    // The model keeps a raw pointer into its part list. A deque does not move its elements when it
    // grows at the end, so the lists of earlier models stay where they are, and static storage
    // lets them outlive the fixture.
    static std::deque<std::vector<XModelPhysicsPart>> kept;
    // The counter gives each model of a test its own bone prefix, "p0_", "p1_" and so on, so
    // models built in a loop do not share bone names.
    XModel* model = BuildChainModel({"pushed", "p" + std::to_string(models_++) + "_", 3});
    auto& parts = kept.emplace_back();
    for (size_t i = 0; i < kinematicParts.size(); i++) {
      const bool kinematic = kinematicParts[i];
      // Part i sits on bone i. A free part takes its mass of 2 from partPreset_; a kinematic one
      // has no preset and 1.0 in the field where a free part has 0.
      parts.push_back({kinematic ? nullptr : &partPreset_, nullptr, shapes, kinematic ? 1.0f : 0.0f,
                       static_cast<uint8_t>(i), 255, {}});
    }
    // Taken only after the loop, since push_back can reallocate the vector and would leave an
    // earlier pointer dangling. Without parts the model gets null and a count of 0.
    model->physicsParts = parts.empty() ? nullptr : parts.data();
    model->physicsPartCount = static_cast<uint8_t>(parts.size());
    model->physPreset = &modelPreset_;
    model->radius = kModelRadius;
    ClientEntity* cent = &g_cgEntities[0][kTarget];
    cent->currentState.number = kTarget;
    cent->currentState.eType = ET_PLAYER;
    cent->currentState.esMember13 = static_cast<int32_t>(kSmallBox);
    cent->lerpOrigin[0] = x;
    // Linking comes after the number, type, box and position are filled in, because the entity is
    // entered in the tree from them.
    CG_LinkEntity(0, kTarget);
    DObjModelEntry entry = {};
    entry.model = model;
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, kTarget);
    skel_.Attach(obj, 1);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    // The bones are posed before the first physics update, which needs them to place the parts.
    DObj_CalcBaseSkel(obj, all);
    // The first update places the parts at their bones.
    DObjPhysics_AdvanceClock(10);
    DObjPhysics_Update(obj);
    return obj;
  }
  // A box about each part's bone, for the parts a bullet can meet.
  PhysCollmap* PartBox() {
    // The polytope is made once per fixture and shared by all parts and models of a test. The
    // returned collmap and the list it points to are members, so they stay valid for as long as
    // the models use them.
    if (!boxMade_) {
      wqPolytopeData_Init(&box_);
      wqPolytopeData_MakeBox(&box_, wqVec(kPartHalfSize, kPartHalfSize, kPartHalfSize));
      boxMade_ = true;
    }
    boxList_[0] = &box_;
    shapes_ = PhysCollmap{};
    shapes_.shapeCount = 1;
    shapes_.shapes = boxList_;
    return &shapes_;
  }
  // Reads obj->physics directly, so the model must have a physics record and part must be below
  // its part count.
  static void Velocity(const DObj* obj, int part, float* out) {
    Phys_ObjGetLinearVelocity(DObjPhysics_GetWorld(obj), obj->physics->partBodies[part], out);
  }

  TestAssetDatabase db_;
  CmMapBuilder builder_;
  uint32_t checksum_ = 0;
  PhysPreset partPreset_{}, modelPreset_{};
  SkelBuffer skel_;
  int models_ = 0;
  wqPolytopeData box_{};
  const wqPolytopeData* boxList_[1] = {};
  PhysCollmap shapes_{};
  // Tells TearDown() whether there is a polytope to destroy; tests that never call PartBox() have
  // none.
  bool boxMade_ = false;
};

TEST_F(ModelPushTest, AnExplosionPushesTheFirstFreePartOfEachModelInReach) {
  const float up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  // With no direction given the push goes along (1, 0, 0.5), whose length is sqrt(1.25). At half
  // strength, 187.5, that makes about 167.7 along x and 83.9 upward.
  const float r = 1.0f / std::sqrt(1.25f);
  struct Case {
    const char* what;
    int localClient;
    float x;
    std::vector<bool> parts;
    bool cylinder, jolt;
    const float* direction;
    int pushedPart;
    float speed[3];
  };
  // Inner radius 100, outer 300, strength 1; the model's mass 3 x its scale 0.5 over a part of
  // mass 2: 375 units a second at full strength (112.5 for a jolt).
  const Case cases[] = {
      {"full strength inside the inner radius", 0, 50, {false}, false, false, up, 0, {0, 0, 375}},
      {"half strength half way out", 0, 200, {false}, false, false, up, 0, {0, 0, 187.5f}},
      {"a jolt pushes less", 0, 200, {false}, false, true, up, 0, {0, 0, 56.25f}},
      {"no direction: away and a little up", 0, 200, {false}, false, false, none, 0, {187.5f * r, 0, 93.75f * r}},
      {"the part following its bone is passed over", 0, 50, {true, false}, false, false, up, 1, {0, 0, 375}},
      {"at the outer radius nothing", 0, 300, {false}, false, false, up, 0, {0, 0, 0}},
      {"only the first local client pushes", 1, 50, {false}, false, false, up, 0, {0, 0, 0}},
  };
  // Between the radii the push falls off linearly: at x = 200 it is (300 - 200) / (300 - 100) =
  // 0.5, so 375 becomes 187.5 and a jolt's 112.5 becomes 56.25. At x = 300 the factor reaches 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DObj* obj = Player(c.x, c.parts);
    // Velocity() goes through the physics record, so a model without one has to end the test here.
    ASSERT_TRUE(DObj_HasPhysicsRecord(obj));
    float before[3], after[3];
    Velocity(obj, c.pushedPart, before);
    const float origin[3] = {0, 0, 0};
    CG_ExplosionPushBodies(c.localClient, c.cylinder, origin, 100, 300, c.direction, 1.0f, c.jolt);
    Velocity(obj, c.pushedPart, after);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(after[i] - before[i], c.speed[i], 1e-2f) << i;
    // The next case creates its model under the same number, so this one has to go first.
    Com_ClientDObjFree(kTarget);
  }
}

TEST_F(ModelPushTest, AModelWithNoFreePartIsLeftAlone) {
  // Two different ways to have nothing to push: no parts at all, or two parts that both follow
  // their bones.
  for (const std::vector<bool>& parts : {std::vector<bool>{}, std::vector<bool>{true, true}}) {
    SCOPED_TRACE(parts.size());
    DObj* obj = Player(50, parts);
    int world;
    wqBodyHandle body;
    float mass, scale, position[3];
    EXPECT_FALSE(CG_GetEntityPhysicsBody(0, kTarget, &world, &body, &mass, &scale, position));
    // A model without parts may have no record to read a count from. With a count of 0 the loops
    // below do not run and the two empty vectors compare equal.
    const int count = DObj_HasPhysicsRecord(obj) ? obj->physics->partCount : 0;
    std::vector<float> before(3 * count), after(3 * count);
    for (int k = 0; k < count; k++) Velocity(obj, k, &before[3 * k]);
    const float origin[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    CG_ExplosionPushBodies(0, false, origin, 100, 300, up, 1.0f, false);
    for (int k = 0; k < count; k++) Velocity(obj, k, &after[3 * k]);
    EXPECT_EQ(before, after);
    Com_ClientDObjFree(kTarget);
  }
  int world;
  wqBodyHandle body;
  float mass, scale, position[3];
  // Numbers that cannot name a player's model, below and beyond the usable range, have to be
  // answered with false.
  for (int entity : {-1, 2048, 5000}) {
    EXPECT_FALSE(CG_GetEntityPhysicsBody(0, entity, &world, &body, &mass, &scale, position)) << entity;
  }
}

TEST_F(ModelPushTest, ABulletHitPushesThePartAlongTheShot) {
  struct Case {
    const char* what;
    int impact, localClient;
    float speed;  // along the shot
  };
  // 1000 x the model's mass 3 over the part's mass 2.
  const Case cases[] = {
      {"a hit of kind 1", 1, 0, 1500},
      {"another kind of hit", 2, 0, 0},
      {"a local client that does not own the view", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DObj* obj = Player(0, {false});
    float before[3], after[3];
    Velocity(obj, 0, before);
    const float start[3] = {-100, -100, 10}, end[3] = {0, 0, 10};
    CG_PushEntityBody(c.impact, c.localClient, kTarget, start, end, 0, false, 0);
    Velocity(obj, 0, after);
    // The shot runs from (-100, -100) to (0, 0) at a constant height, so its unit direction is
    // (0.707, 0.707, 0) and 1500 splits into about 1060.7 on x and on y, with nothing on z.
    const float along = std::sqrt(0.5f);
    EXPECT_NEAR(after[0] - before[0], c.speed * along, 1e-2f);
    EXPECT_NEAR(after[1] - before[1], c.speed * along, 1e-2f);
    EXPECT_NEAR(after[2] - before[2], 0.0f, 1e-2f);
    Com_ClientDObjFree(kTarget);
  }
}

// The chain's parts sit on its bones at x = 0, 10 and 20, each in a box 6 units wide.
TEST_F(ModelPushTest, ABulletModelTraceFindsTheNearestPartAndRunsOnByTheModelsRadius) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float start[3], end[3];
    int part;  // -1 none
    float hitDistance;
  };
  // Each box reaches 3 units from its bone, so a start 50 away meets it after 47. The first shot
  // is only 30 long and ends at y = -20; the extra 30 carry it to the box. The third starts at y =
  // -80 and even lengthened stops at y = -20, 17 short. At x = 5 the shot passes between boxes
  // covering -3 to 3 and 7 to 13.
  const Case cases[] = {
      {"across the last part", {20, -50, 0}, {20, -20, 0}, 2, 47},
      {"along the chain the nearest part", {-50, 0, 0}, {-20, 0, 0}, 0, 47},
      {"short of the part by more than the radius", {10, -80, 0}, {10, -50, 0}, -1, 0},
      {"between the parts", {5, -50, 0}, {5, 50, 0}, -1, 0},
      {"an end the server sent as NaN", {20, -50, 0}, {20, kNan, 0}, -1, 0},
  };
  // The last part is kinematic, which shows that the trace finds such parts as well as free ones.
  Player(0, {false, false, true}, PartBox());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TraceResult tr;
    ASSERT_EQ(CG_TraceBulletModel(0, 0, kTarget, c.start, c.end, &tr), c.part >= 0);
    if (c.part < 0) {
      EXPECT_EQ(tr.fraction, 1.0f);
      continue;
    }
    // The fraction is relative to the lengthened shot, not to start and end: 30 + 30 = 60 units,
    // so a hit at 47 is a fraction of about 0.783.
    const float reach = std::sqrt(Vec3_DistanceSquared(c.start, c.end)) + kModelRadius;
    EXPECT_EQ(tr.partIndex, c.part);
    EXPECT_EQ(tr.boneIndex, c.part) << "one part on each bone";
    EXPECT_EQ(tr.hitId, kTarget);
    EXPECT_NEAR(tr.fraction * reach, c.hitDistance, 0.75f);
  }
  const float start[3] = {20, -50, 0}, end[3] = {20, 50, 0};
  TraceResult tr;
  // This line would cross the last part of kTarget, so the result depends on the entity number
  // alone; none of these has a model here.
  for (int entity : {-1, 2046, 2047, kTarget + 1}) {
    EXPECT_FALSE(CG_TraceBulletModel(0, 0, entity, start, end, &tr)) << entity;
  }
  Com_ClientDObjFree(kTarget);
  Player(0, {}, nullptr);
  EXPECT_FALSE(CG_TraceBulletModel(0, 0, kTarget, start, end, &tr)) << "a model without parts";
}

// A bullet's hit on the model reaches the part it meets, not merely the model's first free one;
// a part that follows the animation hands the push to the first free part.
TEST_F(ModelPushTest, ABulletHitPushesThePartItMeets) {
  struct Case {
    const char* what;
    float x;
    int pushed;
  };
  const Case cases[] = {
      {"the last part", 20, 2},
      {"the middle part", 10, 1},
      {"the kinematic first part", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Part 0 follows its bone, so the first free part is 1. Only the shot at x = 20 can tell the
    // part that was hit from the first free one.
    DObj* obj = Player(0, {true, false, false}, PartBox());
    float before[3][3], after[3][3];
    for (int k = 0; k < 3; k++) Velocity(obj, k, before[k]);
    // The shot ends on the near face of the box, 3 units before the bone, with the normal pointing
    // back at the shooter.
    const float start[3] = {c.x, -100, 0}, end[3] = {c.x, -3, 0}, normal[3] = {0, -1, 0};
    CG_BulletHit(0, 5, kTarget, 0, false, 0, start, end, normal, 0, EV_BULLET_HIT, 0, 0);
    // All three parts are read, so a push that reached a second part as well would fail the test.
    for (int k = 0; k < 3; k++) Velocity(obj, k, after[k]);
    for (int k = 0; k < 3; k++) {
      // 1000 x the model's mass 3 over the part's mass 2, along +y.
      EXPECT_NEAR(after[k][1] - before[k][1], k == c.pushed ? 1500.0f : 0.0f, 1.0f) << "part " << k;
    }
    Com_ClientDObjFree(kTarget);
  }
}

// The numbers of a physics-explosion event come from the server: those that are not finite, or
// whose product overflows, move nothing and leave no push waiting.
TEST_F(ModelPushTest, AnExplosionOfNumbersBeyondAFloatPushesNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float origin[3];
    float inner, outer, strength;
    float direction[3];
  };
  const Case cases[] = {
      {"an origin of NaN", {nan, 0, 0}, 100, 300, 1, {0, 0, 1}},
      {"an endless outer radius", {0, 0, 0}, 100, inf, 1, {0, 0, 1}},
      {"an inner radius of NaN", {0, 0, 0}, nan, 300, 1, {0, 0, 1}},
      {"an endless strength", {0, 0, 0}, 100, 300, inf, {0, 0, 1}},
      {"a direction of NaN", {0, 0, 0}, 100, 300, 1, {0, nan, 1}},
      {"a strength whose push overflows", {0, 0, 0}, 100, 300, 3e38f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At x = 50 the model is within the inner radius of 100, where an ordinary push would give it
    // 375, so a velocity that stays the same comes from the bad number.
    DObj* obj = Player(50, {false});
    Ragdoll_ClearInstances();
    Ragdoll_ClearQueuedExplosions();
    RagdollInstance* ragdoll = Ragdoll_GetInstance(1);
    ragdoll->refCount = 1;
    ragdoll->localClient = 0;
    // In this state a ragdoll keeps a push for later, so one that got past the checks would show
    // up in the queue count.
    ragdoll->state = RAGDOLL_STATE_SAMPLE;
    float before[3], after[3];
    Velocity(obj, 0, before);
    CG_ExplosionPushBodies(0, false, c.origin, c.inner, c.outer, c.direction, c.strength, false);
    Velocity(obj, 0, after);
    // The comparison is exact on purpose: it also fails if the velocity has become NaN, which
    // equals nothing.
    for (int i = 0; i < 3; i++) EXPECT_EQ(after[i], before[i]) << i;
    if (c.strength != 3e38f) {
      EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), 0);
    }
    Com_ClientDObjFree(kTarget);
  }
  // Ragdoll instances and the queue are global and TearDown() does not touch them, so they are
  // cleared here for the next test.
  Ragdoll_ClearInstances();
  Ragdoll_ClearQueuedExplosions();
}

// A corpse whose ragdoll is still sampling its pose keeps the push until it simulates.
TEST_F(ModelPushTest, ExplosionsReachRagdollsThatDoNotSimulateYet) {
  struct Case {
    const char* what;
    int localClient;
    float outerRadius;
    int queued;
  };
  const Case cases[] = {
      {"an explosion of the first local client", 0, 300, 1},
      {"another local client's", 1, 300, 0},
      {"no reach", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are emptied for every case; otherwise the push queued by the first case would still be
    // counted in the following ones.
    Ragdoll_ClearInstances();
    Ragdoll_ClearQueuedExplosions();
    RagdollInstance* ragdoll = Ragdoll_GetInstance(1);
    ASSERT_NE(ragdoll, nullptr);
    ragdoll->refCount = 1;
    ragdoll->localClient = 0;
    ragdoll->state = RAGDOLL_STATE_SAMPLE;
    const float origin[3] = {0, 0, 0}, none[3] = {0, 0, 0};
    // No player model exists in this test, so the queue is the only place where the push can show.
    // The ragdoll belongs to local client 0, and an outer radius of 0 reaches nothing even though
    // the inner one is 100.
    CG_ExplosionPushBodies(c.localClient, false, origin, 100, c.outerRadius, none, 1.0f, false);
    EXPECT_EQ(Ragdoll_CountQueuedExplosions(0), c.queued);
  }
  Ragdoll_ClearInstances();
  Ragdoll_ClearQueuedExplosions();
}

}  // namespace
