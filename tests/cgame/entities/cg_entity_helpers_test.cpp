// Per-entity helpers: links that turn an entity towards its parent, the relink of moved
// entities and brush movers, loop-effect spawn times, missile trails, enemy proximity and the aim marker.

#include "cgame/entities/cg_entity_helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cg_posed_entity_fixture.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "fx/fx_commands.h"
#include "fx/fx_create.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_system.h"
#include "render/frontend/r_cell_ents.h"
#include "game/g_entity_link.h"
#include "support/anim_test_assets.h"

namespace {

class EntityHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    cgameGlob[0].clientNum = 0;
    G_ResetEntityLinks();
  }
  void TearDown() override {
    G_ResetEntityLinks();
    BG_ClearWeaponTable();
  }
  static ClientEntity* Entity(int n, float x, float y, float z, uint8_t type = ET_GENERAL) {
    ClientEntity* cent = CG_GetClientEntity(0, n);
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = type;
    cent->flags = CG_CENT_VALID;
    cent->lerpOrigin[0] = x, cent->lerpOrigin[1] = y, cent->lerpOrigin[2] = z;
    return cent;
  }
  // The unit vector the entity's angles face.
  static void Facing(const ClientEntity* cent, float* forward) {
    float right[3], up[3];
    Math_AngleVectors(cent->lerpAngles, forward, right, up);
  }
  std::vector<std::unique_ptr<WeaponDef>> defs_;
};

TEST_F(EntityHelpersTest, ALinkAimsAtItsParentsEyeHeightByStance) {
  const struct {
    int32_t eFlags;
    float height;
  } cases[] = {{0, 50.0f}, {CG_EF_CROUCHING, 35.0f}, {CG_EF_PRONE, 10.0f}};
  for (const auto& c : cases) {
    Entity(100, 0, 0, 0);
    Entity(101, 200, 0, 0)->currentState.eFlags = c.eFlags;
    G_StoreEntityLink(100, 101, G_FOLLOW_STANCE, G_FOLLOW_NO_BONE, nullptr);
    CG_ApplyEntityLinks(0);
    float forward[3];
    Facing(CG_GetClientEntity(0, 100), forward);
    const float length = std::sqrt(200.0f * 200.0f + c.height * c.height);
    EXPECT_NEAR(forward[0], 200.0f / length, 1e-4f) << c.height;
    EXPECT_NEAR(forward[2], c.height / length, 1e-4f) << c.height;
    EXPECT_EQ(CG_GetClientEntity(0, 100)->prevLerpAngles[0], CG_GetClientEntity(0, 100)->lerpAngles[0]);
  }
  const float offset[3] = {0, 200, 0};
  G_StoreEntityLink(100, 101, G_FOLLOW_FIXED_OFFSET, G_FOLLOW_NO_BONE, offset);
  CG_ApplyEntityLinks(0);
  float forward[3];
  Facing(CG_GetClientEntity(0, 100), forward);
  EXPECT_NEAR(forward[0], std::sqrt(0.5f), 1e-4f) << "the offset moves the point 200 to the side";
  EXPECT_NEAR(forward[1], std::sqrt(0.5f), 1e-4f);
}

TEST_F(EntityHelpersTest, StaleLinksAreLeftAlone) {
  const float untouched = 12.0f;
  Entity(100, 0, 0, 0)->lerpAngles[1] = untouched;
  Entity(101, 200, 0, 0)->flags = 0;  // left the snapshot
  G_StoreEntityLink(100, 101, G_FOLLOW_STANCE, G_FOLLOW_NO_BONE, nullptr);
  G_StoreEntityLink(100, 2046, G_FOLLOW_STANCE, G_FOLLOW_NO_BONE, nullptr);
  CG_ApplyEntityLinks(0);
  EXPECT_EQ(CG_GetClientEntity(0, 100)->lerpAngles[1], untouched);
}

// The link table is outside input and may hold entries of an earlier snapshot: numbers past the
// entity table and a bone past the parent's model are skipped where the links are applied.
TEST_F(EntityHelpersTest, LinksOutsideTheTablesOrTheModelAreSkipped) {
  Com_InitDObjs();
  const float untouched = 12.0f;
  Entity(100, 0, 0, 0)->lerpAngles[1] = untouched;
  Entity(101, 200, 0, 0);
  G_StoreEntityLink(100, 3000, G_FOLLOW_STANCE, G_FOLLOW_NO_BONE, nullptr);
  G_StoreEntityLink(3000, 101, G_FOLLOW_STANCE, G_FOLLOW_NO_BONE, nullptr);
  CG_ApplyEntityLinks(0);
  EXPECT_EQ(CG_GetClientEntity(0, 100)->lerpAngles[1], untouched);
  // Two bones: index 7 names none, so the link aims at the parent's position itself.
  DObjModelEntry entry{};
  entry.model = TestBuildModel({"q7_link_parent", {"tag_origin", "j_head"}});
  Com_ClientDObjCreate(&entry, 1, nullptr, 101);
  Entity(101, 200, 0, 30);
  G_ResetEntityLinks();
  G_StoreEntityLink(100, 101, G_FOLLOW_BONE, 7, nullptr);
  CG_ApplyEntityLinks(0);
  float forward[3];
  Facing(CG_GetClientEntity(0, 100), forward);
  const float length = std::sqrt(200.0f * 200.0f + 30.0f * 30.0f);
  EXPECT_NEAR(forward[0], 200.0f / length, 1e-4f);
  EXPECT_NEAR(forward[2], 30.0f / length, 1e-4f);
  Com_ClientDObjFree(101);
}

TEST_F(EntityHelpersTest, AMovedEntityIsRelinkedOnlyPastSixteenUnits) {
  ClientEntity* cent = Entity(200, 0, 0, 0);
  memset(cent->lastLinkedPos, 0, sizeof(cent->lastLinkedPos));
  const struct {
    float x;
    float linkedX;
  } steps[] = {{10, 0}, {16, 0}, {16.5f, 16.5f}, {30, 16.5f}, {33, 33}};
  for (const auto& s : steps) {
    cent->lerpOrigin[0] = s.x;
    CG_RelinkMovedEntity(0, 200, false);
    EXPECT_EQ(cent->lastLinkedPos[0], s.linkedX) << s.x;
  }
}

TEST_F(EntityHelpersTest, ABrushMoverKeepsItsLinkedBoxUntilItLeavesItsMargin) {
  CmMapBuilder builder;
  builder.AddBox(-100, -100, -200, 100, 100, -190, 1);
  CmBrushDesc slab;
  const float mins[3] = {0, -50, -50}, maxs[3] = {16, 50, 50};
  memcpy(slab.mins, mins, sizeof(mins));
  memcpy(slab.maxs, maxs, sizeof(maxs));
  const uint32_t brushModel = builder.AddInlineModel({slab});
  uint32_t checksum = 0;
  CM_InstallMap(builder.Build(), &checksum);
  CG_InitEntitySectorTree(0);
  ClientEntity* cent = Entity(300, 0, 0, 0, ET_SCRIPTMOVER);
  cent->currentState.esMember13 = static_cast<int32_t>(CG_PACKED_BOX_BRUSH);
  cent->currentState.esMember14 = brushModel;
  EXPECT_EQ(CG_GetBrushModelBounds(0, 300), nullptr);
  CG_RelinkMovedEntity(0, 300, false);
  EXPECT_EQ(CG_GetBrushModelBounds(0, 300), nullptr) << "a brush mover that did not move is not linked";
  CG_ResetScriptMover(0, cent, true, false);
  // The slab's box (centre 8, half 8 on x; 50 across) grown by the margin.
  const struct {
    const char* name;
    float x, yaw;
    float centre[2], half[2];
  } steps[] = {
      {"linked where it appears", 0, 0, {8, 0}, {24, 66}},
      {"moved 10 inside the margin", 10, 0, {8, 0}, {24, 66}},
      {"its far side on the margin's edge", 16, 0, {8, 0}, {24, 66}},
      {"one unit past it: relinked where it is", 17, 0, {25, 0}, {24, 66}},
      {"turned a quarter: the box turns with it", 17, 90, {17, 8}, {66, 24}},
  };
  for (const auto& s : steps) {
    cent->lerpOrigin[0] = s.x;
    cent->lerpAngles[1] = s.yaw;
    CG_RelinkMovedEntity(0, 300, true);
    const GfxEntityBox* box = CG_GetBrushModelBounds(0, 300);
    ASSERT_NE(box, nullptr) << s.name;
    for (int i = 0; i < 2; i++) {
      EXPECT_NEAR(box->centre[i], s.centre[i], 1e-3f) << s.name;
      EXPECT_NEAR(box->halfSize[i], s.half[i], 1e-3f) << s.name;
    }
    // The client's collision tree follows every move, inside the margin too.
    const EntityTreeLink* link = CG_GetEntityLink(0, 300);
    ASSERT_TRUE(link && link->node) << s.name;
    EXPECT_FLOAT_EQ((link->mins[0] + link->maxs[0]) * 0.5f, s.x) << s.name << ": linked where it is";
  }
  // Back at its start, inside the linked box: a reset links it afresh all the same.
  cent->lerpOrigin[0] = 10.0f;
  cent->lerpAngles[1] = 90.0f;
  CG_ResetScriptMover(0, cent, true, false);
  EXPECT_NEAR(CG_GetBrushModelBounds(0, 300)->centre[0], 10.0f, 1e-3f);
  CG_InitEntitySectorTree(0);
}

// The level names one effect, in slot 5; an entity's effect is created by the effects' update.
class LoopEffectTest : public EntityHelpersTest {
 protected:
  void SetUp() override {
    EntityHelpersTest::SetUp();
    // The registry keeps the header for the rest of the program.
    static EffectDef loop{};
    loop.name = "q7_loop_entity_smoke";
    q7test::NameTestLevelEffect(&loop, {5});
    FX_InitSystem(0);
    sys_ = FX_GetSystem(0);
  }
  void TearDown() override {
    FX_ShutdownSystem(0);
    q7test::ForgetTestLevelEffects();
    EntityHelpersTest::TearDown();
  }
  static ClientEntity* LoopEntity(int n, uint32_t effect, uint32_t interval) {
    ClientEntity* cent = Entity(n, 0, 0, 0, ET_LOOP_FX);
    cent->currentState.typeData[CG_FX_EFFECT_WORD] = effect;
    cent->currentState.typeData[CG_LOOPFX_INTERVAL_DATA] = interval;
    return cent;
  }
  int32_t Refs(uint32_t handle) const { return FX_EffectFromHandle(sys_, handle)->status.load() & FX_STATUS_REF_MASK; }
  uint32_t Spawns() const { return sys_->pretriggerCounts[sys_->cmdCounts->setIndex & 1]; }
  EffectSystem* sys_ = nullptr;
};

TEST_F(LoopEffectTest, ALoopEffectCatchesUpAndReturnsTheNextTimeAfterNow) {
  ClientEntity* cent = LoopEntity(300, 5, 500);
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 1000, cent), 1500) << "started now, next one interval on";
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE) << "queued, not yet created";
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  const uint32_t handle = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(handle, FX_HANDLE_NONE) << "the created effect is handed to its entity";
  EXPECT_EQ(FX_EffectFromHandle(sys_, handle)->def, CG_GetEffectDef(0, 5));
  // A 1600 ms pause: the spawns of 1500, 2000 and 2500 are made up in one frame.
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 2600, cent), 3000);
  EXPECT_EQ(Spawns(), 3u);
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 2999, cent), 3000);
  EXPECT_EQ(Spawns(), 3u);
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 3000, cent), 3500);
  EXPECT_EQ(Spawns(), 4u);
  // Out of its cull distance nothing is spawned and the time stays.
  cent->currentState.typeData[CG_LOOPFX_CULL_DATA] = std::bit_cast<uint32_t>(100.0f);
  cgameGlob[0].localPredictedState.origin[0] = 100.0f;
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 9000, cent), 3500);
  EXPECT_EQ(Spawns(), 4u);
  cgameGlob[0].localPredictedState.origin[0] = 99.0f;
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 9000, cent), 9500);
  EXPECT_EQ(Spawns(), 4u + 12u);
  // An interval of 0 would never catch up.
  ClientEntity* broken = Entity(301, 0, 0, 0, ET_LOOP_FX);
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 1000, broken), 0);
  // An effect the level never named is never created: its respawns find no handle.
  ClientEntity* unnamed = LoopEntity(302, 6, 500);
  CG_UpdateLoopEffectEntity(0, 1000, unnamed);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  EXPECT_EQ(CG_UpdateLoopEffectEntity(0, 2600, unnamed), 3000);
  EXPECT_EQ(Spawns(), 16u);
}

TEST_F(LoopEffectTest, AKeptEffectReplacedOrDroppedLetsGoOfItsReference) {
  ClientEntity* cent = LoopEntity(300, 5, 500);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE) << "a cleared entity holds none";
  cent->typeWords[CG_EFFECT_HANDLE_WORD] = 0xFEFEFEFE;  // what a player's reset leaves there
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE) << "a word past the effect pool holds none";
  CG_UpdateLoopEffectEntity(0, 1000, cent);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  const uint32_t first = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(first, FX_HANDLE_NONE);
  EXPECT_EQ(Refs(first), 1) << "the entity holds the creator's reference";
  // A second effect for the same entity replaces the kept one, which must not stay referenced.
  CG_PlayEntityEffect(0, 1100, cent, 0, 0);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  const uint32_t second = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(second, first);
  EXPECT_EQ(Refs(first), 0) << "the replaced effect is let go";
  EXPECT_EQ(Refs(second), 1);
  // The entity is reset and starts again: the effect it kept goes with the next command pass.
  cent->typeWords[CG_LOOPFX_STARTED_WORD] = 0;
  CG_UpdateLoopEffectEntity(0, 2000, cent);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE);
  FX_ProcessDeadElemNotices(sys_, sys_->cmdCounts->setIndex);
  EXPECT_EQ(Refs(second), 0) << "the effect kept across the reset is let go";
  // Killing every effect makes the effect entities forget theirs.
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  ASSERT_NE(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE);
  FX_KillAllEffects(0);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE);
  EXPECT_EQ(cent->effectState, CG_POSE_NO_BONE);
}

// One frame of a one-shot effect entity, as the entity pass gives it, then the effects' update
// that creates what it asked for.
void OneShotFrame(EffectSystem* sys, ClientEntity* cent) {
  CG_UpdateEntityEffects(0, cent);
  CG_AddFxEntity(0, cent);
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
}

TEST_F(LoopEffectTest, AOneShotEffectEntityPlaysOnceForEachTriggerAndStopsWhenItGoes) {
  ClientEntity* cent = LoopEntity(310, 5, 0);
  cent->currentState.eType = ET_FX;
  OneShotFrame(sys_, cent);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE) << "not triggered: nothing plays";
  cent->currentState.time = 1500;
  OneShotFrame(sys_, cent);
  const uint32_t first = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(first, FX_HANDLE_NONE) << "the trigger plays the effect";
  EXPECT_EQ(FX_EffectFromHandle(sys_, first)->def, CG_GetEffectDef(0, 5));
  EXPECT_EQ(FX_EffectFromHandle(sys_, first)->beginTime, 1500) << "from the trigger's time";
  for (int frame = 0; frame < 3; frame++) OneShotFrame(sys_, cent);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), first) << "the same trigger plays it once";
  EXPECT_EQ(Refs(first), 1);
  // A second trigger plays it again; the first one is let go.
  cent->currentState.time = 2500;
  OneShotFrame(sys_, cent);
  const uint32_t second = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(second, first);
  EXPECT_EQ(Refs(first), 0);
  // Another effect in the state stops the running one; one the level never named plays nothing.
  cent->currentState.typeData[CG_FX_EFFECT_WORD] = 6;
  OneShotFrame(sys_, cent);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE);
  FX_ProcessDeadElemNotices(sys_, sys_->cmdCounts->setIndex);
  EXPECT_EQ(Refs(second), 0) << "the changed entity's effect is stopped";
  // Back to the named effect it plays at the same trigger; the entity leaving stops it.
  cent->currentState.typeData[CG_FX_EFFECT_WORD] = 5;
  OneShotFrame(sys_, cent);
  const uint32_t third = CG_GetEntityEffectHandle(cent);
  ASSERT_NE(third, FX_HANDLE_NONE) << "a new effect restarts at its trigger";
  cent->prevEType = ET_FX;
  CG_RemoveClientEntity(0, cent);
  EXPECT_EQ(CG_GetEntityEffectHandle(cent), FX_HANDLE_NONE) << "a departed entity keeps no effect";
  FX_ProcessDeadElemNotices(sys_, sys_->cmdCounts->setIndex);
  EXPECT_EQ(Refs(third), 0);
}

TEST_F(EntityHelpersTest, AGrenadeTrailStartsTheFrameAfterItsFuse) {
  defs_.push_back(std::make_unique<WeaponDef>());
  WeaponDef* def = defs_.back().get();
  def->internalName = def->ammoName = def->clipName = "q_frag";
  def->sharedAmmoCapName = def->altWeaponName = "";
  def->weapType = WEAPTYPE_GRENADE;
  def->fuseTime = 100;
  const uint32_t frag = BG_SetupWeaponDef(def, nullptr, true);
  ClientEntity* cent = Entity(400, 0, 0, 0, ET_MISSILE);
  cent->currentState.weapon = frag;
  cent->currentState.time = 1000;
  const struct {
    int32_t time;
    bool trail;
  } frames[] = {{990, false}, {1000, false}, {1100, false}, {1101, true}, {1200, true}};
  for (const auto& f : frames) {
    cgameGlob[0].time = f.time;
    CG_AddMissileEntity(0, cent);
    EXPECT_EQ((cent->typeWords[CG_MISSILE_FX_WORD] & CG_MISSILE_TRAIL_STARTED) != 0, f.trail) << f.time;
  }
  cent->currentState.eFlags = CG_EF_MISSILE_STOP;
  CG_AddMissileEntity(0, cent);
  EXPECT_FALSE(cent->typeWords[CG_MISSILE_FX_WORD] & CG_MISSILE_TRAIL_STARTED) << "stopped by the server";
  cent->currentState.eFlags = 0;
  CG_AddMissileEntity(0, cent);
  EXPECT_FALSE(cent->typeWords[CG_MISSILE_FX_WORD] & CG_MISSILE_TRAIL_STARTED) << "and not started again";
}

// While a missile of a special projectile weapon still hangs on the local player, the time is
// noted as his last held special projectile; a plain grenade or one held by another is not.
TEST_F(EntityHelpersTest, AHeldSpecialProjectileNotesTheTime) {
  const auto grenade = [this](const char* name, int32_t kind) {
    defs_.push_back(std::make_unique<WeaponDef>());
    WeaponDef* def = defs_.back().get();
    def->internalName = def->ammoName = def->clipName = name;
    def->sharedAmmoCapName = def->altWeaponName = "";
    def->weapType = WEAPTYPE_GRENADE;
    def->fuseTime = 100;
    memcpy(reinterpret_cast<uint8_t*>(def) + CG_FIELD_SPECIAL_PROJECTILE_KIND, &kind, sizeof(kind));
    return BG_SetupWeaponDef(def, nullptr, true);
  };
  const uint32_t special = grenade("q_special_throw", 1), plain = grenade("q_plain_throw", 5);
  const struct {
    const char* what;
    uint32_t weapon;
    int holder;
    bool noted;
  } cases[] = {{"a special projectile on the player", special, 0, true},
               {"a plain grenade on the player", plain, 0, false},
               {"a special projectile on another player", special, 3, false}};
  for (const auto& c : cases) {
    ClientEntity* cent = Entity(401, 0, 0, 0, ET_MISSILE);
    cent->typeWords[CG_MISSILE_FX_WORD] = 0;
    cent->currentState.weapon = c.weapon;
    cent->currentState.time = 1000;
    cent->currentState.linkWord = static_cast<uint32_t>(c.holder + 1);
    const int32_t before = CG_GetLastHeldSpecialProjectileTime(0);
    cgameGlob[0].time = 2000 + static_cast<int32_t>(&c - cases);
    CG_AddMissileEntity(0, cent);
    EXPECT_EQ(CG_GetLastHeldSpecialProjectileTime(0), c.noted ? cgameGlob[0].time : before) << c.what;
  }
}

TEST_F(EntityHelpersTest, OnlyAFlaggedScriptMoverCounts) {
  ClientEntity* mover = Entity(500, 0, 0, 0, ET_SCRIPTMOVER);
  EXPECT_FALSE(CG_EntityIsFlaggedScriptMover(0, 500));
  mover->currentState.esMember6 = 1;
  EXPECT_TRUE(CG_EntityIsFlaggedScriptMover(0, 500));
  mover->flags = 0;
  EXPECT_FALSE(CG_EntityIsFlaggedScriptMover(0, 500));
  Entity(501, 0, 0, 0, ET_GENERAL)->currentState.esMember6 = 1;
  EXPECT_FALSE(CG_EntityIsFlaggedScriptMover(0, 501));
  for (int n : {-1, 2048, 5000}) EXPECT_FALSE(CG_EntityIsFlaggedScriptMover(0, n));
}

class EnemyProximityTest : public EntityHelpersTest {
 protected:
  void SetUp() override {
    EntityHelpersTest::SetUp();
    CG_RegisterDvars();  // the distance settings, whatever an earlier test's fixture shut down
    *CG_GetEnemyProximity(0) = CgEnemyProximity{-1.0f, 0.0f, 0, false};
    for (int n = 0; n < 3; n++) {
      CgClientInfo* ci = CG_GetClientInfo(0, n);
      *ci = CgClientInfo{};
      ci->valid = 1;
      ci->team = n == 2 ? 2 : 1;
    }
  }
  void TearDown() override {
    for (int n = 0; n < 3; n++) *CG_GetClientInfo(0, n) = CgClientInfo{};
    EntityHelpersTest::TearDown();
  }
};

TEST_F(EnemyProximityTest, TheNearestEnemyDrivesTheIntensityTowardsItsTarget) {
  const float teammate[3] = {10, 0, 0}, far[3] = {800, 0, 0}, mid[3] = {575, 0, 0};
  CG_NoteEnemyDistance(0, 1, teammate);
  CG_NoteEnemyDistance(0, 0, teammate);
  EXPECT_LT(CG_GetEnemyProximity(0)->nearestDistance, 0.0f) << "teammates and oneself are no enemies";
  CG_NoteEnemyDistance(0, 2, far);
  CG_NoteEnemyDistance(0, 2, mid);
  EXPECT_FLOAT_EQ(CG_GetEnemyProximity(0)->nearestDistance, 575.0f);
  // Target 0.5 from an intensity of 0: a fifteenth of the way each frame.
  CG_UpdateEnemyProximity(0);
  EXPECT_NEAR(CG_GetEnemyProximity(0)->intensity, 0.5f / 15.0f, 1e-6f);
  CgEnemyProximity* p = CG_GetEnemyProximity(0);
  p->intensity = 0.45f;
  p->nearestDistance = 575.0f;
  CG_UpdateEnemyProximity(0);
  EXPECT_FLOAT_EQ(p->intensity, 0.5f) << "within 0.1 it takes the target";
  EXPECT_LT(p->nearestDistance, 0.0f) << "noted afresh every frame";
}

TEST_F(EnemyProximityTest, AZeroLengthRangeLeavesTheIntensity) {
  Dvar* nearDist = Dvar_FindByHash(CG_DVAR_ENEMY_NEAR_DISTANCE);
  Dvar* farDist = Dvar_FindByHash(CG_DVAR_ENEMY_FAR_DISTANCE);
  ASSERT_TRUE(nearDist && farDist);
  Dvar_SetFloatByHash(CG_DVAR_ENEMY_NEAR_DISTANCE, "cg_enemyNearDistance", 800.0f);
  CgEnemyProximity* p = CG_GetEnemyProximity(0);
  p->intensity = 0.4f;
  p->nearestDistance = 500.0f;
  CG_UpdateEnemyProximity(0);
  EXPECT_EQ(p->intensity, 0.4f);
  Dvar_SetFloatByHash(CG_DVAR_ENEMY_NEAR_DISTANCE, "cg_enemyNearDistance", 350.0f);
}

TEST_F(EntityHelpersTest, TheAimMarkerSitsJustShortOfTheFarEndWhenNothingIsHit) {
  CmMapBuilder builder;
  builder.AddBox(-100, -100, -200, 100, 100, -190, 1);
  uint32_t checksum = 0;
  CM_InstallMap(builder.Build(), &checksum);
  CG_InitEntitySectorTree(0);
  const float origin[3] = {0, 0, 0}, forward[3] = {0, 0, 1};
  float point[3], normal[3];
  uint32_t surface = 0;
  ASSERT_TRUE(CG_TraceAimMarker(0, origin, forward, point, normal, &surface));
  const float length = CG_AIM_MARKER_FAR - CG_AIM_MARKER_NEAR;
  EXPECT_NEAR(point[2], CG_AIM_MARKER_FAR - length / 8192.0f, 1e-2f);
  EXPECT_LT(point[2], CG_AIM_MARKER_FAR);
  const float down[3] = {0, 0, -1};
  ASSERT_TRUE(CG_TraceAimMarker(0, origin, down, point, normal, &surface));
  // On the floor, pulled back by 1/8192 of the trace (and the trace's own small margin).
  EXPECT_NEAR(point[2], -190.0f + length / 8192.0f, 0.2f);
}

}  // namespace
