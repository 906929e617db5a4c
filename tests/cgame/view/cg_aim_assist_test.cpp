// Aim assist: the target set's order of preference and its limit, the boxes and reaches that
// pick a target, the stick response with and without its curve, the slowdown, lock-on, melee
// turn and melee charge of a command; and the sight-traced candidates of a snapshot.

#include "cgame/view/cg_aim_assist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_aim_keys.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_linked_weapon.h"
#include "client/cl_gamer_profile.h"
#include "collision/cm_builder.h"
#include "collision/cm_trace.h"
#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "fx/fx_system.h"
#include "render/frontend/r_workers.h"
#include "support/anim_test_assets.h"

namespace {

AimTarget Target(int entity, float distSq, float screenDistSq, bool character = true) {
  AimTarget t{};
  t.entityNum = static_cast<int16_t>(entity);
  t.distSq = distSq;
  t.screenDistSq = screenDistSq;
  t.character = character ? 1 : 0;
  t.box[0] = t.box[1] = -0.05f;
  t.box[2] = t.box[3] = 0.05f;
  return t;
}

TEST(AimAssistTargetsTest, PreferenceByDistanceThenScreenCentre) {
  const struct {
    AimTarget a, b;
    bool aBetter;
    const char* why;
  } cases[] = {
      {Target(1, 1000, 0.2f), Target(2, 1100, 0.1f), false, "within 21 %: nearer the centre wins"},
      {Target(1, 1000, 0.1f), Target(2, 1100, 0.2f), true, "within 21 %: nearer the centre wins"},
      {Target(1, 1000, 0.1f, false), Target(2, 1100, 0.3f), false, "a non-character pays 0.25"},
      {Target(1, 1000, 0.5f), Target(2, 2000, 0.45f), true, "far apart, screens close: nearer wins"},
      {Target(1, 1000, 0.9f), Target(2, 2000, 0.1f), false, "both far apart: the screen decides"},
      {Target(1, 1000, 0.1f), Target(2, 1000, 0.1f), false, "equal: arrival order"},
  };
  for (const auto& c : cases) EXPECT_EQ(AimAssist_CompareScreenTargets(&c.a, &c.b), c.aBetter) << c.why;
}

TEST(AimAssistTargetsTest, ASixtyFifthWorseTargetIsDroppedAndABetterOnePushesTheLastOut) {
  AimAssistTargetSet set{};
  // Distances far apart so that nearer is better: entity i at (i + 1)² × 100.
  for (int i = 0; i < AIM_ASSIST_MAX_TARGETS; i++) {
    AimTarget t = Target(i, static_cast<float>((i + 1) * (i + 1)) * 100.0f, 0.0f);
    AimAssist_AddScreenTarget(&set, &t);
  }
  ASSERT_EQ(set.count, AIM_ASSIST_MAX_TARGETS);
  AimTarget worse = Target(500, 1e9f, 0.0f);
  AimAssist_AddScreenTarget(&set, &worse);
  EXPECT_EQ(set.count, AIM_ASSIST_MAX_TARGETS);
  EXPECT_EQ(AimAssist_FindTargetByEntity(&set, 500), nullptr);
  AimTarget better = Target(501, 1.0f, 0.0f);
  AimAssist_AddScreenTarget(&set, &better);
  EXPECT_EQ(set.count, AIM_ASSIST_MAX_TARGETS);
  EXPECT_EQ(set.targets[0].entityNum, 501);
  EXPECT_EQ(set.targets[1].entityNum, 0);
  EXPECT_EQ(AimAssist_FindTargetByEntity(&set, AIM_ASSIST_MAX_TARGETS - 1), nullptr) << "the former last fell out";
  EXPECT_EQ(AimAssist_FindTargetByEntity(&set, 2047), nullptr);
}

TEST(AimAssistTargetsTest, FindInBoxTakesTheFirstWithinReachWhoseBoxOverlaps) {
  AimAssistTargetSet set{};
  AimTarget off = Target(1, 100, 0.0f);
  off.box[0] = 0.3f, off.box[2] = 0.4f;  // right of a 0.2 box
  AimTarget far = Target(2, 10000, 0.0f);
  AimTarget edge = Target(3, 400, 0.0f);
  edge.box[0] = 0.2f, edge.box[2] = 0.5f;  // touches the box's edge
  set.targets[0] = off, set.targets[1] = far, set.targets[2] = edge;
  set.count = 3;
  EXPECT_EQ(AimAssist_FindTargetInBox(&set, 20.0f, 0.2f, 0.2f)->entityNum, 3) << "reach² 400 reaches 400";
  EXPECT_EQ(AimAssist_FindTargetInBox(&set, 19.9f, 0.2f, 0.2f), nullptr);
  EXPECT_EQ(AimAssist_FindTargetInBox(&set, 200.0f, 0.2f, 0.2f)->entityNum, 2);
}

// A command's fixture: an initialised state, one local client with a predicted player holding a
// weapon that reaches 2000 at the hip and 4000 aimed, a profile with slowdown and lock-on on.
class AimAssistCommandTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    weapon_ = Add(WeaponBuilder("q7_aim_rifle_mp")
                      .Float(WEAPON_KEY_AIM_ASSIST_RANGE, kHipReach)
                      .Float(WEAPON_KEY_AIM_ASSIST_RANGE_ADS, 2.0f * kHipReach));
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    ps_ = CG_PredictedPlayerState(0);
    *ps_ = PlayerState{};
    ps_->weapon = weapon_;
    AimAssist_Reset(0, ps_);
    st_ = AimAssist_GetState(0);
    st_->player.weapon = weapon_;
    st_->player.canFire = 1;
    st_->screenWidth = 640, st_->screenHeight = 480;
    GamerProfile* profile = GamerProfile_Get(0);
    profile->aimAssistSlowdown = 1;
    profile->aimAssistLockon = 1;
    profile->viewSensitivityPitch = profile->viewSensitivityYaw = 1.0f;
  }
  AimAssistInput Input(float pitchAxis, float yawAxis, uint32_t buttons = 0) const {
    AimAssistInput in{};
    in.frameTime = in.unscaledFrameTime = 0.05f;
    in.pitchAxis = pitchAxis;
    in.yawAxis = yawAxis;
    in.buttons = buttons;
    in.meleeChargeEnt = 2047;
    return in;
  }
  void Only(const AimTarget& t) {
    st_->set.targets[0] = t;
    st_->set.count = 1;
  }
  static constexpr float kHipReach = 2000.0f;
  uint32_t weapon_ = 0;
  PlayerState* ps_ = nullptr;
  AimAssistState* st_ = nullptr;
};

TEST_F(AimAssistCommandTest, WithoutItsCurveTheStickTurnsAtFullRateAndDiagonalsAreNotClamped) {
  // The content has no view-input graphs: the curve is left out, the stick passes unchanged.
  AimAssist_Init(0);
  AimAssist_Reset(0, ps_);
  st_->player.weapon = weapon_;
  AimAssistOutput out{};
  // Hip: yaw at most 260 °/s; the rate ramps at 1200 °/s², 60° in the first 50 ms.
  AimAssistInput in = Input(0.0f, 1.0f);
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(out.yaw, 60.0f * 0.05f, 1e-3f);
  EXPECT_EQ(out.pitch, 0.0f);
  // A diagonal of magnitude 1.41: equal components keep each other (the curve read at 1).
  for (int i = 0; i < 10; i++) AimAssist_UpdateGamepadInput(&in, &out);
  in = Input(1.0f, 1.0f);
  st_->pitchRate = 90.0f, st_->yawRate = 260.0f;
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(st_->pitchRate, 90.0f, 1e-3f);
  EXPECT_NEAR(st_->yawRate, 260.0f, 1e-3f);
}

// The stick curve as a level's content carries it: 0.5 × the stick's magnitude.
class AimAssistCurveTest : public DatabaseTest {};

TEST_F(AimAssistCurveTest, AStickBeyondOneReadsTheCurveAtOne) {
  q7test::CgTestProcess();
  BeginZone(1, "common_mp", 0x4);
  for (int i = 0; i < AIM_ASSIST_GRAPH_COUNT; i++) {
    const std::string name = "aim_assist/view_input_" + std::to_string(i) + ".graph";
    TestRegisterRawFile(name.c_str(), "GRAPH_FLOAT_FILE\n2\n0 0\n1 0.5\n");
  }
  ASSERT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, "aim_assist/view_input_3.graph"));
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  PlayerState* ps = CG_PredictedPlayerState(0);
  *ps = PlayerState{};
  AimAssist_Init(0);
  AimAssist_Reset(0, ps);
  AimAssistState* st = AimAssist_GetState(0);
  st->player.weapon = 1;
  GamerProfile_Get(0)->viewSensitivityPitch = GamerProfile_Get(0)->viewSensitivityYaw = 1.0f;
  const struct {
    float pitchAxis, yawAxis, pitchRate, yawRate;
  } cases[] = {
      {0.0f, 0.6f, 0.0f, 0.3f * 0.6f * 260.0f},  // the curve times the stick
      {1.0f, 1.0f, 0.5f * 90.0f, 0.5f * 260.0f},  // magnitude 1.41 reads g(1); not clamped to the circle
      {-1.0f, 0.0f, 0.5f * 90.0f, 0.0f},
  };
  for (const auto& c : cases) {
    st->pitchRate = st->yawRate = 10000.0f;  // above what is wanted: the rates drop to it at once
    AimAssistInput in{};
    in.frameTime = in.unscaledFrameTime = 0.05f;
    in.pitchAxis = c.pitchAxis;
    in.yawAxis = c.yawAxis;
    AimAssistOutput out{};
    AimAssist_UpdateGamepadInput(&in, &out);
    EXPECT_NEAR(st->pitchRate, c.pitchRate, 1e-3f) << c.pitchAxis << " " << c.yawAxis;
    EXPECT_NEAR(st->yawRate, c.yawRate, 1e-3f) << c.pitchAxis << " " << c.yawAxis;
  }
  ResetDatabase();
  AimAssist_Init(0);
}

// A turret weapon that is always fully aimed aims the command fully, whatever the player's own
// aim.
TEST_F(AimAssistCommandTest, AnAlwaysAimedMountAimsTheCommandFully) {
  constexpr int kTurret = 300;
  const uint32_t mounted = Add(WeaponBuilder("q7_aim_mount_mp").Byte(CG_FIELD_ALWAYS_AIMED, 1));
  ClientEntity* turret = CG_GetClientEntity(0, kTurret);
  ps_->eFlags = 0x3800;
  ps_->usedEntityNum = kTurret;
  AimAssistInput in = Input(0.0f, 0.0f);
  AimAssistOutput out{};
  for (const uint32_t weapon : {mounted, weapon_}) {
    turret->currentState.weapon = weapon;
    AimAssist_UpdateGamepadInput(&in, &out);
    EXPECT_EQ(st_->adsFraction, weapon == mounted ? 1.0f : 0.0f) << weapon;
  }
  turret->currentState.weapon = 0;
}

TEST_F(AimAssistCommandTest, SlowdownUnderATargetAndTheOverrideWithoutOne) {
  st_->set.slowdownBox[0] = st_->set.slowdownBox[1] = 0.2f;
  st_->pitchRate = 0.0f, st_->yawRate = 1000.0f;  // a rate above the cap drops to it at once
  AimAssistInput in = Input(0.0f, 1.0f);
  AimAssistOutput out{};
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(st_->yawRate, 260.0f, 1e-3f);
  Only(Target(5, 100.0f, 0.0f));
  st_->yawRate = 1000.0f;
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(st_->yawRate, 260.0f * 0.4f, 1e-3f) << "0.4 at the hip";
  // An offhand that is no throwing knife keeps only the yaw factor.
  st_->player.weaponFlags = 0x2;
  st_->pitchRate = st_->yawRate = 1000.0f;
  in = Input(1.0f, 1.0f);
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(st_->pitchRate, 90.0f, 1e-3f);
  EXPECT_NEAR(st_->yawRate, 104.0f, 1e-3f);
  st_->player.weaponFlags = 0;
  // The override applies with no target and the profile's slowdown off.
  st_->set.count = 0;
  GamerProfile_Get(0)->aimAssistSlowdown = 0;
  const float factors[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  AimAssist_SetSlowdownOverride(0, factors);
  st_->pitchRate = st_->yawRate = 1000.0f;
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_NEAR(st_->pitchRate, 90.0f * 0.25f, 1e-3f);
  EXPECT_NEAR(st_->yawRate, 260.0f * 0.5f, 1e-3f);
  AimAssist_ClearSlowdownOverride(0);
  EXPECT_EQ(st_->overrideActive, 0);
}

TEST_F(AimAssistCommandTest, LockOnKeepsAPreviousTargetOnlyStrictlyInsideTheReach) {
  const float reachSq = kHipReach * kHipReach;
  st_->set.lockonBox[0] = st_->set.lockonBox[1] = 0.2f;
  st_->set.targets[0] = Target(7, reachSq * 0.5f, 0.0f);
  st_->set.targets[1] = Target(8, reachSq, 0.0f);
  st_->set.count = 2;
  AimAssistInput in = Input(0.0f, 0.5f);
  AimAssistOutput out{};
  st_->lockonTarget = 8;  // exactly at reach: dropped for the best in the box
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_EQ(st_->lockonTarget, 7);
  st_->set.targets[0] = Target(8, reachSq, 0.0f);
  st_->set.count = 1;
  st_->lockonTarget = 2047;  // a new target exactly at reach is taken
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_EQ(st_->lockonTarget, 8);
  in = Input(0.0f, 0.0f);  // sticks at rest: no lock-on
  AimAssist_UpdateGamepadInput(&in, &out);
  EXPECT_EQ(st_->lockonTarget, 2047);
}

TEST_F(AimAssistCommandTest, TheMeleeTurnAcquiresOncePerMeleeAndNotWhileLeaning) {
  AimAssistTargetSet* set = &st_->set;
  set->meleeBox[0] = set->meleeBox[1] = 0.3f;
  AimTarget t = Target(9, 50.0f * 50.0f, 0.0f);
  t.aimPoint[0] = 100.0f, t.aimPoint[1] = 100.0f;  // 45° to the left of an eye at the origin
  st_->player.handState = 14;
  AimAssistInput in = Input(0.0f, 0.0f);
  AimAssistOutput out{};
  ps_->lean = 0.5f;
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  EXPECT_EQ(set->melee.state, 0u) << "leaning: nothing is acquired";
  ps_->lean = 0.0f;
  Only(t);
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  EXPECT_EQ(set->melee.state, 1u);
  EXPECT_EQ(set->melee.target, 9);
  EXPECT_GT(out.yaw, 0.0f);
  // The target leaves the set: the turn ends and is not acquired again in this melee.
  set->count = 0;
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  Only(t);
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  EXPECT_EQ(set->melee.state, 0u);
  EXPECT_EQ(set->melee.acquired, 1);
  // A new melee acquires again.
  st_->player.handState = 0;
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  st_->player.handState = 15;
  AimAssist_UpdateMeleeTurn(&in, &out, ps_, set, &st_->player);
  EXPECT_EQ(set->melee.state, 1u);
}

TEST_F(AimAssistCommandTest, AMeleeChargeNamesATargetFromPlainMeleeReachOn) {
  AimAssistTargetSet* set = &st_->set;
  set->meleeBox[0] = set->meleeBox[1] = 0.3f;
  const float plain = BG_GetWeaponMeleeRange(ps_->perks, ps_->weapon, false);
  const struct {
    float distance;
    bool charges;
  } cases[] = {{plain, true}, {plain - 1.0f, false}, {100.0f, true}, {129.0f, false}};
  for (const auto& c : cases) {
    Only(Target(11, c.distance * c.distance, 0.0f));
    AimAssistInput in = Input(0.0f, 0.0f, 0x4);
    AimAssistOutput out{0, 0, 2047, 99};
    AimAssist_UpdateMeleeCharge(&in, &out, ps_, set, &st_->player);
    EXPECT_EQ(out.meleeChargeEnt, c.charges ? 11 : 2047) << c.distance;
    EXPECT_EQ(out.meleeChargeDist, c.charges ? static_cast<uint8_t>(c.distance) : 0) << c.distance;
  }
}

TEST_F(AimAssistCommandTest, AMissingSpineTagDropsTheLevelWithItsMessage) {
  ClientEntity* cent = &g_cgEntities[0][4];
  memset(cent, 0, sizeof(*cent));
  cent->currentState.number = 4;
  float out[3];
  bool dropped = false;
  try {
    ComErrorJumpPoint jump;
    AimAssist_GetTagPos(0, cent, "j_spine4", out);
  } catch (const ComErrorJump&) {
    dropped = true;
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    EXPECT_STREQ(Com_GetErrorText(), "AimAssist_GetTagPos: Cannot find tag [j_spine4] on entity 4.\n");
    Com_ResetErrorState();
  }
  EXPECT_TRUE(dropped);
}

// Candidates: brush-model script movers in front of a player at the origin looking along +x,
// in a world with one wall across x = 200.
class AimAssistCandidateTest : public AimAssistCommandTest {
 protected:
  void SetUp() override {
    AimAssistCommandTest::SetUp();
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    // Whether a character has a record decides whether it is a target: none starts with one.
    for (int c = 0; c < MAX_CHARACTERS; c++) *CG_GetClientInfo(0, c) = {};
    builder_.AddBox(200, -1000, -100, 216, 1000, 100, kSolid);
    CmBrushDesc slab;
    const float mins[3] = {-8, -8, -8}, maxs[3] = {8, 8, 8};
    memcpy(slab.mins, mins, sizeof(mins));
    memcpy(slab.maxs, maxs, sizeof(maxs));
    brushModel_ = builder_.AddInlineModel({slab});
    CM_InstallMap(builder_.Build(), &checksum_);
    CG_InitEntitySectorTree(0);
    AimAssist_InitCandidates(0);
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    frame->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) frame->scene.viewAxis[i][i] = 1.0f;
    frame->scene.viewOrigin[2] = 10.0f;
    cgameGlob[0].localClientNum = 0;
    cgameGlob[0].clientNum = 0;
    snap_ = cgameGlob[0].nextSnapshot;
    snap_->numEntities = 0;
  }
  void TearDown() override {
    for (int client = 0; client < 3; client++) *CG_GetClientInfo(0, client) = {};
    AimAssist_InitCandidates(0);
    CG_InitEntitySectorTree(0);
    AimAssistCommandTest::TearDown();
  }
  // The local player (client 0) and a teammate (1) on team 1, an enemy (2) on team 2.
  static void SetTeams() {
    for (int client = 0; client < 3; client++) {
      CgClientInfo* info = CG_GetClientInfo(0, client);
      info->valid = 1;
      info->team = client == 2 ? 2 : 1;
    }
  }
  ClientEntity* Mover(int n, float x, float y, float z = 10.0f) {
    ClientEntity* cent = &g_cgEntities[0][n];
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = 6;
    cent->currentState.esMember13 = static_cast<int32_t>(CG_PACKED_BOX_BRUSH);
    cent->currentState.esMember14 = brushModel_;
    cent->currentState.eFlags = CG_EF_AIM_TRACKED;
    cent->flags = CG_CENT_VALID | CG_ENTITY_IN_NEXT_SNAPSHOT;
    cent->lerpOrigin[0] = x, cent->lerpOrigin[1] = y, cent->lerpOrigin[2] = z;
    cent->currentState.pos.trBase[0] = x, cent->currentState.pos.trBase[1] = y;
    cent->prevState.pos = cent->currentState.pos;
    CG_LinkEntity(0, n);
    snap_->entities[snap_->numEntities++] = cent->currentState;
    return cent;
  }
  static constexpr uint32_t kSolid = 1;
  CmMapBuilder builder_;
  uint32_t checksum_ = 0;
  uint32_t brushModel_ = 0;
  ClientGameSnapshot* snap_ = nullptr;
};

TEST_F(AimAssistCandidateTest, VisibleTargetsBecomeCandidatesNearestFirst) {
  Mover(100, 150, 0);
  Mover(101, 60, 20);
  Mover(102, 300, 0);   // behind the wall
  Mover(103, -300, 0);  // behind the player
  ClientEntity* hidden = Mover(104, 80, -20);
  hidden->currentState.eFlags = 0;  // not tracked by aim assist
  AimAssist_QueueSightTraces(0);
  EXPECT_EQ(AimAssist_GetSightTraces(0)->count, 3) << "the one behind the player is not traced";
  AimAssist_AddVisibleCandidates(0);
  ASSERT_EQ(st_->candidateCount, 2);
  EXPECT_EQ(st_->candidates[0].entityNum, 101);
  EXPECT_EQ(st_->candidates[1].entityNum, 100);
  EXPECT_NEAR(st_->candidates[1].distSq, 150.0f * 150.0f + 100.0f, 1e-2f);
  EXPECT_EQ(st_->candidates[1].bounds.half[0], 8.0f);
}

TEST_F(AimAssistCandidateTest, OnlyTheFirstSixtyFourInSnapshotOrderAreTraced) {
  // A wall of targets 40 apart across the view: none stands in front of another.
  for (int i = 0; i < 70; i++) {
    Mover(100 + i, 100.0f, static_cast<float>(i % 8) * 40.0f - 140.0f, static_cast<float>(i / 8) * 40.0f - 150.0f);
  }
  AimAssist_QueueSightTraces(0);
  const AimAssistSightTraceList* list = AimAssist_GetSightTraces(0);
  ASSERT_EQ(list->count, AIM_ASSIST_MAX_SIGHT_TRACES);
  for (int i = 0; i < list->count; i++) EXPECT_EQ(list->traces[i].cent->currentState.number, 100 + i);
  AimAssist_AddVisibleCandidates(0);
  EXPECT_EQ(st_->candidateCount, AIM_ASSIST_MAX_CANDIDATES);
}

TEST_F(AimAssistCandidateTest, AnOwnOrTeammatesVehicleIsNoTarget) {
  SetTeams();
  const struct {
    int owner;
    bool target;
  } cases[] = {{2, true}, {1, false}, {0, false}, {42, false}};
  for (const auto& c : cases) {
    ClientEntity* heli = Mover(200, 100, 0);
    heli->currentState.eType = 12;
    heli->currentState.esMember13 = 0;
    heli->currentState.otherEntityNum = static_cast<int16_t>(c.owner);
    EXPECT_EQ(AimAssist_IsValidTarget(&cgameGlob[0], heli), c.target) << c.owner;
  }
}

TEST_F(AimAssistCandidateTest, TwoSnapshotsAtTheSameTimeGiveZeroVelocity) {
  ClientEntity* cent = Mover(100, 150, 0);
  cent->currentState.pos.trType = 2;  // linear
  cent->currentState.pos.trDelta[1] = 50.0f;
  cent->prevState.pos = cent->currentState.pos;
  ClientGameSnapshot* cur = &cgameGlob[0].snapshots[1];
  cgameGlob[0].currentSnapshot = cur;
  cur->serverTime = snap_->serverTime = 1000;
  AimAssistCandidate c;
  AimAssist_AddCandidate(0, cent, &c);
  EXPECT_EQ(c.velocity[0], 0.0f);
  EXPECT_EQ(c.velocity[1], 0.0f);
  snap_->serverTime = 1050;
  AimAssist_AddCandidate(0, cent, &c);
  EXPECT_NEAR(c.velocity[1], 50.0f, 1e-3f);
  cgameGlob[0].currentSnapshot = snap_;
}

// The renderer's workers run the sight traces while the main thread goes on; each record is
// read only after its wait, in list order.
TEST_F(AimAssistCandidateTest, QueuedSightTracesRunOnWorkerThreads) {
  R_InitWorkerCmdQueues();
  R_EnsureWorkerThreads(3);
  for (int i = 0; i < 64; i++) Mover(100 + i, 40.0f + 2.0f * static_cast<float>(i), static_cast<float>(i % 5) * 4.0f);
  for (int round = 0; round < 4; round++) {
    AimAssist_QueueSightTraces(0);
    AimAssist_AddVisibleCandidates(0);
    EXPECT_GT(st_->candidateCount, 0);
    for (int i = 1; i < st_->candidateCount; i++) EXPECT_LE(st_->candidates[i - 1].distSq, st_->candidates[i].distSq);
  }
  R_FinishAllWorkerCmds();
}

TEST_F(AimAssistCandidateTest, ProjectedCandidatesGetZeroVelocityOnAMoverWithoutFrameTime) {
  Mover(100, 150, 0);
  AimAssist_QueueSightTraces(0);
  AimAssist_AddVisibleCandidates(0);
  ASSERT_EQ(st_->candidateCount, 1);
  st_->candidates[0].velocity[1] = 30.0f;
  AimAssist_StorePreviousPosition(0, 100);
  g_cgEntities[0][100].lerpOrigin[1] = 5.0f;
  st_->player.moverEntity = 300;  // riding a mover
  st_->player.frameTime = 0.0f;
  const float eye[3] = {0, 0, 10}, angles[3] = {0, 0, 0};
  AimAssist_UpdateScreenTargets(0, eye, eye, angles, 0.75f, 0.5625f);
  ASSERT_EQ(st_->set.count, 1);
  EXPECT_EQ(st_->set.targets[0].velocity[1], 0.0f);
  st_->player.frameTime = 0.05f;
  AimAssist_UpdateScreenTargets(0, eye, eye, angles, 0.75f, 0.5625f);
  EXPECT_NEAR(st_->set.targets[0].velocity[1], 100.0f, 1e-3f) << "5 units in 50 ms";
  st_->player.moverEntity = 2047;
  AimAssist_UpdateScreenTargets(0, eye, eye, angles, 0.75f, 0.5625f);
  EXPECT_EQ(st_->set.targets[0].velocity[1], 30.0f) << "off the mover: the candidate's velocity";
}

// The frame's target update looks from the player's eye along the scene's view: a target ahead
// is on screen, and turning the view away leaves none.
TEST_F(AimAssistCandidateTest, TheFramesTargetUpdateLooksAlongTheScenesView) {
  Mover(100, 150, 0);
  AimAssist_QueueSightTraces(0);
  AimAssist_AddVisibleCandidates(0);
  ASSERT_EQ(st_->candidateCount, 1);
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  frame->scene.tanHalfFovX = 0.75f;
  frame->scene.tanHalfFovY = 0.5625f;
  ps_->viewHeightCurrent = 10.0f;
  struct Case {
    const char* name;
    float forward;
    int targets;
  };
  for (const Case c : {Case{"looking at the target", 1.0f, 1}, Case{"looking away", -1.0f, 0}}) {
    frame->scene.viewAxis[0][0] = c.forward;
    frame->scene.viewAxis[1][1] = c.forward;
    st_->set.count = -1;
    CG_UpdateAimAssistTargets(0);
    EXPECT_EQ(st_->set.count, c.targets) << c.name;
    if (c.targets) {
      EXPECT_EQ(st_->set.targets[0].entityNum, 100) << c.name;
    }
  }
}

// Who may be a candidate: an enemy character with a model is; a teammate, one's own agent, a
// character without a model or valid client record and the local player himself are not; a
// target behind smoke whose transmittance is below 0.0001 is not either.
TEST_F(AimAssistCandidateTest, TeammatesOwnAgentsTheLocalPlayerAndThickSmokeGiveNoCandidate) {
  SetTeams();
  XModel* body = TestBuildModel({"aim_candidate_body", {"tag_origin"}});
  DObjModelEntry entry{};
  entry.model = body;
  constexpr uint8_t kPlayer = 1, kAgent = 18;
  const struct {
    const char* name;
    uint8_t type;
    int clientNum, owner;
    bool model, target;
  } cases[] = {
      {"an enemy", kPlayer, 2, 2047, true, true},
      {"a teammate", kPlayer, 1, 2047, true, false},
      {"an enemy's agent", kAgent, 2, 2, true, true},
      {"one's own agent", kAgent, 2, 0, true, false},
      {"an enemy without a model", kPlayer, 2, 2047, false, false},
      {"no client record", kPlayer, 5, 2047, true, false},
  };
  for (const auto& c : cases) {
    ClientEntity* cent = Mover(30, 120, 0);
    cent->currentState.eType = c.type;
    cent->currentState.eFlags = 0;
    cent->currentState.clientNum = static_cast<int8_t>(c.clientNum);
    cent->currentState.otherEntityNum = static_cast<int16_t>(c.owner);
    Com_ClientDObjFree(30);
    if (c.model) Com_ClientDObjCreate(&entry, 1, nullptr, 30);
    EXPECT_EQ(AimAssist_IsValidTarget(&cgameGlob[0], cent), c.target) << c.name;
  }
  Com_ClientDObjFree(30);

  // The local player's own entity is never traced.
  snap_->numEntities = 0;
  Mover(0, 150, 0);
  Mover(100, 150, 20);
  AimAssist_QueueSightTraces(0);
  ASSERT_EQ(AimAssist_GetSightTraces(0)->count, 1);
  EXPECT_EQ(AimAssist_GetSightTraces(0)->traces[0].cent->currentState.number, 100);
  AimAssist_AddVisibleCandidates(0);

  // Smoke halfway along the sight line.
  EffectSystem* fx = FX_GetSystem(0);
  FxSightBlockerList* kept = fx->sightBlockersRead;
  FxSightBlockerList smoke{};
  smoke.count = 1;
  smoke.blockers[0].origin[0] = 75.0f;
  smoke.blockers[0].origin[1] = 10.0f;
  smoke.blockers[0].origin[2] = 10.0f;
  smoke.blockers[0].radius16 = 20 * 16;
  fx->sightBlockersRead = &smoke;
  const struct {
    uint16_t transmittance16;  // x 65536
    int candidates;
  } smokes[] = {{6, 0}, {7, 1}, {65535, 1}};
  for (const auto& c : smokes) {
    smoke.blockers[0].transmittance16 = c.transmittance16;
    snap_->numEntities = 0;
    Mover(100, 150, 20);
    AimAssist_QueueSightTraces(0);
    AimAssist_AddVisibleCandidates(0);
    EXPECT_EQ(st_->candidateCount, c.candidates) << c.transmittance16;
  }
  fx->sightBlockersRead = kept;
}

}  // namespace
