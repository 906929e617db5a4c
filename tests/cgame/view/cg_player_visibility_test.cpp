// Who the local player may see and what the crosshair is on, over a small map: a wall between
// the eye and some players, humanoid players standing in the open and behind it.

#include "cgame/view/cg_player_visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_crosshair_weapon.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_shared_rules.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_overhead_names.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_view.h"
#include "client/cl_main.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "fx/fx_sight.h"
#include "fx/fx_system.h"
#include "fx/fx_view.h"
#include "script/scr_stringlist.h"
#include "support/humanoid_model.h"

namespace {

constexpr uint32_t kSolid = 1;
// A player-sized packed box: 15 to each side, 72 tall.
constexpr uint32_t kPlayerBox = 105u << 16 | 2u << 8 | 16u;
constexpr int kWeapon = 5;

class PlayerVisibilityTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    const float sceneOrigin[3] = {0, 0, 0};
    StartPosing(sceneOrigin);
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    CG_RegisterHudRuleDvars(BG_DVAR_BLOCK_FLAGS);
    Dvar_SetBoolByHash(CG_DVAR_OVERHEAD_ALWAYS, "cg_overheadAlways", false);
    // A wall across x = 500..516 reaching from y = 0 to y = 2000: players at y > 0 stand behind it.
    builder_.AddBox(500, 0, -100, 516, 2000, 300, kSolid);
    // A plate above the eye's height at x = 500 hides the head of a player at (900, -1200), not his root.
    builder_.AddBox(500, -1000, 50, 516, -500, 300, kSolid);
    builder_.AddBox(-9000, -9000, -200, 9000, 9000, -190, kSolid);
    CM_InstallMap(builder_.Build(), &checksum_);
    CG_InitEntitySectorTree(0);
    CG_ResetPlayerVisibility(0);
    ClientGameGlobals& cgs = cgameGlob[0];
    cgs.currentSnapshot = cgs.nextSnapshot = &cgs.snapshots[0];
    cgs.nextSnapshot->numEntities = 0;
    cgs.clientNum = 0;
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    frame->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) frame->scene.viewAxis[i][i] = 1.0f;
    frame->scene.viewOrigin[2] = 40.0f;
    *CG_GetViewState(0) = CgViewState{};
    *CG_ClientGameState(0) = CgClientGameState{};
    Info(0, 1);
  }
  void TearDown() override {
    CG_ResetPlayerVisibility(0);
    CG_InitEntitySectorTree(0);
    for (int n = 0; n < CG_CHARACTER_COUNT; n++) *CG_GetClientInfo(0, n) = CgClientInfo{};
    weapons_.reset();
    PosedEntityTest::TearDown();
  }
  static CgClientInfo* Info(int n, uint32_t team) {
    CgClientInfo* ci = CG_GetClientInfo(0, n);
    ci->valid = 1;
    ci->team = team;
    return ci;
  }
  ClientEntity* Player(int n, float x, float y, uint32_t team, const char* missingBone = nullptr) {
    ClientEntity* cent = CG_GetClientEntity(0, n);
    *cent = ClientEntity{};
    EntityState& es = cent->currentState;
    es.number = static_cast<uint16_t>(n);
    es.eType = ET_PLAYER;
    es.esMember13 = static_cast<int32_t>(kPlayerBox);
    cent->flags = CG_CENT_VALID;
    cent->lerpOrigin[0] = cent->pose.scene.origin[0] = x;
    cent->lerpOrigin[1] = cent->pose.scene.origin[1] = y;
    ClientObj(nullptr, n, BuildHumanoid(missingBone));
    CG_LinkEntity(0, n);
    ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
    snap->entities[snap->numEntities++] = es;
    Info(n, team);
    return cent;
  }
  CmMapBuilder builder_;
  std::unique_ptr<TestCrosshairWeapons> weapons_;
  uint32_t checksum_ = 0;
};

// A pair's queued trace is completed by its update: seen when it hit nothing or the target
// itself, into the flag its mode names; a pair with nothing pending keeps its flags.
TEST_F(PlayerVisibilityTest, APairsQueuedTraceIsCompletedIntoTheFlagOfItsMode) {
  Player(4, 300.0f, -300.0f, 2);
  Player(5, 900.0f, 100.0f, 2);  // behind the wall
  struct Case {
    const char* name;
    int target;
    float to[3];
    uint8_t mode;
    uint8_t flags;  // after the update
  };
  const Case cases[] = {
      {"into the open", 4, {300.0f, 0.0f, 40.0f}, 0, CG_PAIR_VISIBLE},
      {"onto the target itself", 4, {600.0f, -600.0f, 40.0f}, CG_PAIR_MODE, CG_PAIR_MODE | CG_PAIR_VISIBLE_IN_MODE},
      {"onto another player in the way", 5, {600.0f, -600.0f, 40.0f}, 0, 0},
      {"into the wall", 5, {900.0f, 100.0f, 40.0f}, 0, 0},
      {"into the wall, in the mode", 5, {900.0f, 100.0f, 40.0f}, CG_PAIR_MODE, CG_PAIR_MODE},
  };
  const float eye[3] = {0.0f, 0.0f, 40.0f};
  for (const Case& c : cases) {
    CgPairVisibility* pair = CG_GetPairVisibility(0, c.target);
    ASSERT_NE(pair, nullptr);
    // Seen before: the flag the trace decides is set, the other one is left as it was.
    pair->flags = static_cast<uint8_t>(CG_PAIR_PENDING | c.mode | CG_PAIR_VISIBLE_IN_MODE | CG_PAIR_VISIBLE);
    CG_QueueTrace(&pair->handle, &pair->result, 0, eye, c.to, 0, CG_VIS_CONTENTS);
    CG_UpdatePairVisibility(0, c.target);
    const uint8_t untouched = c.mode ? CG_PAIR_VISIBLE : CG_PAIR_VISIBLE_IN_MODE;
    EXPECT_EQ(pair->flags, c.flags | untouched) << c.name;
    pair->flags = c.mode;
    CG_UpdatePairVisibility(0, c.target);
    EXPECT_EQ(pair->flags, c.mode) << c.name << ": nothing pending, nothing changes";
  }
  EXPECT_EQ(CG_GetPairVisibility(0, CG_VIS_LIST_MAX), nullptr);
  EXPECT_EQ(CG_GetPairVisibility(-1, 0), nullptr);
  CG_UpdatePairVisibility(CG_VIS_LIST_MAX, 0);
}

// Behind the wall nothing is clear by the direct traces: the one queued trace of each frame goes
// to the players in turn, so each of eight gets one every eight frames, head and root by turns.
TEST_F(PlayerVisibilityTest, HiddenPlayersTakeTheQueuedTraceInTurn) {
  for (int n = 1; n <= 8; n++) Player(n, 900.0f, 100.0f * static_cast<float>(n), 2);
  std::vector<int> queued;
  for (int frame = 0; frame < 24; frame++) {
    for (int n = 1; n <= 8; n++) CG_GetPlayerVisibility(0, n)->flagsA &= ~CG_VIS_QUEUED;
    CG_UpdatePlayerVisibility(0);
    int count = 0;
    for (int n = 1; n <= 8; n++) {
      const CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, n);
      EXPECT_FALSE(vis->flagsB & CG_VIS_DIRECT_CLEAR) << n;
      if (vis->flagsA & CG_VIS_QUEUED) {
        queued.push_back(n);
        count++;
      }
    }
    EXPECT_EQ(count, 1) << "frame " << frame;
  }
  ASSERT_EQ(queued.size(), 24u);
  for (size_t i = 8; i < queued.size(); i++) EXPECT_EQ(queued[i], queued[i - 8]) << i;
  std::vector<int> firstRound(queued.begin(), queued.begin() + 8);
  std::sort(firstRound.begin(), firstRound.end());
  EXPECT_EQ(firstRound, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Three queued traces each: root, head, root; the next one is the head again.
  for (int n = 1; n <= 8; n++) EXPECT_TRUE(CG_GetPlayerVisibility(0, n)->flagsA & CG_VIS_NEXT_QUEUE_HEAD) << n;
  const CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, 1);
  EXPECT_TRUE(vis->flagsA & CG_VIS_HEAD_BLOCKED);
  EXPECT_TRUE(vis->flagsA & CG_VIS_ROOT_BLOCKED);
  EXPECT_GT(vis->lastResult, 0);
}

TEST_F(PlayerVisibilityTest, APlayerInTheOpenIsClearWithoutAQueuedTrace) {
  Player(3, 900.0f, -300.0f, 2);
  for (int frame = 0; frame < 2; frame++) CG_UpdatePlayerVisibility(0);
  const CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, 3);
  EXPECT_TRUE(vis->flagsB & CG_VIS_DIRECT_CLEAR);
  EXPECT_FALSE(vis->flagsA & (CG_VIS_QUEUED | CG_VIS_HEAD_BLOCKED | CG_VIS_ROOT_BLOCKED));
  EXPECT_EQ(vis->lastResult, 0) << "the player's own body is no obstacle";
}

// Each check hands its last answer (the wall's brush, or the body in the way as its number + 1)
// to the next as a hint: once the sight is open the hint answers nothing and the player is clear.
TEST_F(PlayerVisibilityTest, TheLastAnswerAsAHintNeverKeepsAClearPlayerBlocked) {
  struct Case {
    const char* what;
    float from[2];
    int blocker;  // the other player first in the way, 0 none
    float to[2];  // where the target, or the blocker when there is one, then goes
  };
  const Case cases[] = {
      {"out from behind the wall", {900.0f, 400.0f}, 0, {900.0f, -300.0f}},
      {"the player in the way steps aside", {900.0f, -300.0f}, 2, {450.0f, -600.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_ResetPlayerVisibility(0);
    cgameGlob[0].nextSnapshot->numEntities = 0;
    Player(3, c.from[0], c.from[1], 2);
    if (c.blocker) Player(c.blocker, 450.0f, -150.0f, 2);
    for (int frame = 0; frame < 2; frame++) CG_UpdatePlayerVisibility(0);
    const CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, 3);
    EXPECT_GT(vis->lastResult, 0);
    EXPECT_FALSE(vis->flagsB & CG_VIS_DIRECT_CLEAR);
    ClientEntity* moved = CG_GetClientEntity(0, c.blocker ? c.blocker : 3);
    moved->lerpOrigin[0] = moved->pose.scene.origin[0] = c.to[0];
    moved->lerpOrigin[1] = moved->pose.scene.origin[1] = c.to[1];
    CG_LinkEntity(0, c.blocker ? c.blocker : 3);
    CL_SkeletonFrameBegin();
    for (int frame = 0; frame < 2; frame++) CG_UpdatePlayerVisibility(0);
    EXPECT_EQ(vis->lastResult, 0);
    EXPECT_TRUE(vis->flagsB & CG_VIS_DIRECT_CLEAR);
    EXPECT_FALSE(vis->flagsA & (CG_VIS_HEAD_BLOCKED | CG_VIS_ROOT_BLOCKED));
    CG_UnlinkEntity(0, 3);
    if (c.blocker) CG_UnlinkEntity(0, c.blocker);
  }
}

// An opaque smoke cloud across the sight marks the player blocked by effects; once the effects'
// next frame holds no blocker, the mark goes.
TEST_F(PlayerVisibilityTest, ASmokeBlockerOnTheSightMarksThePlayerUntilItIsGone) {
  FX_InitSystem(0);
  Player(3, 900.0f, -300.0f, 2);
  const float smoke[3] = {450.0f, -150.0f, 45.0f};
  FX_AddSightBlocker(FX_GetSystem(0), smoke, 60.0f, 1.0f);
  FX_SwapSightBlockerLists(0);
  CG_UpdatePlayerVisibility(0);
  EXPECT_TRUE(CG_GetPlayerVisibility(0, 3)->flagsB & CG_VIS_EFFECT_BLOCKED);
  FX_SwapSightBlockerLists(0);
  CG_UpdatePlayerVisibility(0);
  EXPECT_FALSE(CG_GetPlayerVisibility(0, 3)->flagsB & CG_VIS_EFFECT_BLOCKED);
  FX_ShutdownSystem(0);
}

// The name sight looks at the head, then at the root, and never behind the view.
TEST_F(PlayerVisibilityTest, TheNameSightTriesTheHeadThenTheRootAndNeverBehindTheView) {
  const struct {
    const char* what;
    float x, y;
    bool seen;
  } cases[] = {
      {"in the open", 900.0f, -300.0f, true},
      {"head behind the plate, root in the open", 900.0f, -1200.0f, true},
      {"behind the wall", 900.0f, 400.0f, false},
      {"behind the view", -900.0f, -300.0f, false},
  };
  int n = 3;
  for (const auto& c : cases) {
    ClientEntity* cent = Player(n, c.x, c.y, 2);
    cent->currentState.clientNum = static_cast<int8_t>(n);
    EXPECT_EQ(CG_CanSeePlayer(0, cent, CG_NAME_SIGHT_MASK), c.seen) << c.what;
    n++;
  }
}

// The point a height above a named entity: seen in the open and over the plate's edge, not
// through the wall, not behind the view, and not without a model instance.
TEST_F(PlayerVisibilityTest, AnOverheadTargetIsSeenAtItsHeightAboveTheEntity) {
  const struct {
    const char* what;
    float x, y, height;
    bool instance;
    bool seen;
  } cases[] = {
      {"in the open", 900.0f, -300.0f, 24.0f, true, true},
      {"under the plate's height", 900.0f, -1200.0f, 0.0f, true, true},
      {"raised into the plate's shadow", 900.0f, -1200.0f, 80.0f, true, false},
      {"behind the wall", 900.0f, 400.0f, 24.0f, true, false},
      {"behind the view", -900.0f, -300.0f, 24.0f, true, false},
      {"no model instance", 900.0f, -300.0f, 24.0f, false, false},
  };
  int n = 3;
  for (const auto& c : cases) {
    ClientEntity* cent = Player(n, c.x, c.y, 2);
    if (!c.instance) Com_ClientDObjFree(n);
    EXPECT_EQ(CG_IsOverheadTargetVisible(0, cent, c.height), c.seen) << c.what;
    n++;
  }
}

// The name and aim-assist checks read a player's own body: asking the level-model setter for it
// would free the player's instance, since a player has no level model.
TEST_F(PlayerVisibilityTest, SightAndAimChecksReadAPlayersOwnBodyAndKeepIt) {
  ClientEntity* open = Player(3, 900.0f, -300.0f, 2);
  ClientEntity* hidden = Player(4, 900.0f, 400.0f, 2);
  DObj* openBody = Com_GetClientDObj(3);
  DObj* hiddenBody = Com_GetClientDObj(4);
  ASSERT_NE(openBody, nullptr);
  ASSERT_NE(hiddenBody, nullptr);
  open->currentState.clientNum = 3;
  open->currentState.otherEntityNum = 2047;

  EXPECT_TRUE(CG_CanSeePlayer(0, open, CG_NAME_SIGHT_MASK));
  EXPECT_FALSE(CG_CanSeePlayer(0, hidden, CG_NAME_SIGHT_MASK));
  EXPECT_TRUE(AimAssist_IsValidTarget(&cgameGlob[0], open));
  float head[3];
  AimAssist_GetTagPos(0, open, "j_head", head);
  EXPECT_NEAR(head[0], 900.0f, 1.0f);
  EXPECT_NEAR(head[1], -300.0f, 1.0f);
  EXPECT_NEAR(head[2], 70.0f, 1.0f);
  Bounds box;
  AimAssist_GetTargetBounds(0, hidden, &box);
  EXPECT_GT(box.half[2], 0.0f);

  EXPECT_EQ(Com_GetClientDObj(3), openBody);
  EXPECT_EQ(Com_GetClientDObj(4), hiddenBody);
}

TEST_F(PlayerVisibilityTest, ATeammateIsMarkedWithoutATraceWhileTheShortcutIsOn) {
  Player(4, 900.0f, 400.0f, 1);  // behind the wall
  Dvar_SetBoolByHash(CG_DVAR_OVERHEAD_ALWAYS, "cg_overheadAlways", true);
  CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, 4);
  vis->flagsA = CG_VIS_QUEUED | CG_VIS_HEAD_BLOCKED | CG_VIS_ROOT_BLOCKED;
  vis->flagsB = CG_VIS_EFFECT_BLOCKED;
  vis->lastResult = 9;
  CG_UpdatePlayerVisibility(0);
  EXPECT_EQ(vis->flagsA, CG_VIS_TEAMMATE);
  EXPECT_EQ(vis->flagsB, CG_VIS_DIRECT_CLEAR);
  EXPECT_EQ(vis->lastResult, 0);
  EXPECT_EQ(vis->handle.state.load(), 0u) << "no trace was queued";
  Dvar_SetBoolByHash(CG_DVAR_OVERHEAD_ALWAYS, "cg_overheadAlways", false);
  CG_UpdatePlayerVisibility(0);
  EXPECT_TRUE(vis->flagsA & CG_VIS_QUEUED) << "with the shortcut off the teammate is traced";
}

// Also when the same player was checked on a model with a head the frame before.
TEST_F(PlayerVisibilityTest, APlayerWithoutAHeadKeepsItsRecord) {
  for (const bool hadHead : {false, true}) {
    SCOPED_TRACE(hadHead ? "after a model with a head" : "never had one");
    CG_ResetPlayerVisibility(0);
    cgameGlob[0].nextSnapshot->numEntities = 0;
    if (hadHead) {
      Player(5, 900.0f, 500.0f, 2);
      CG_UpdatePlayerVisibility(0);
      cgameGlob[0].nextSnapshot->numEntities = 0;
    }
    Player(5, 900.0f, 500.0f, 2, "j_head");
    CgPlayerVisibility* vis = CG_GetPlayerVisibility(0, 5);
    vis->flagsA = CG_VIS_NEXT_CHECK_HEAD | CG_VIS_ROOT_BLOCKED;
    vis->flagsB = CG_VIS_DIRECT_CLEAR;
    vis->lastResult = 3;
    CG_UpdatePlayerVisibility(0);
    EXPECT_EQ(vis->flagsA, CG_VIS_NEXT_CHECK_HEAD | CG_VIS_ROOT_BLOCKED);
    EXPECT_EQ(vis->flagsB, CG_VIS_DIRECT_CLEAR);
    EXPECT_EQ(vis->lastResult, 3);
  }
}

TEST_F(PlayerVisibilityTest, OnlyDrawnPlayersInFrontOfTheViewAreListed) {
  Player(1, 900.0f, -300.0f, 2);
  Player(2, -900.0f, -300.0f, 2);  // behind the view
  ClientEntity* hidden = Player(3, 900.0f, -100.0f, 2);
  hidden->currentState.eFlags = CG_EF_NODRAW;
  cgameGlob[0].nextSnapshot->entities[2].eFlags = CG_EF_NODRAW;
  Player(6, 900.0f, -200.0f, 2);
  CG_GetClientEntity(0, 6)->flags = 0;  // not in the newest snapshot
  CG_BuildVisibilityList(0);
  const CgVisibilityList* list = CG_GetVisibilityList(0);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->entities[0], 1);
}

TEST_F(PlayerVisibilityTest, TheViewConeTakesTheCosineOfTheDirection) {
  const struct {
    float x, y, limit;
    bool inside;
  } cases[] = {
      {100, 0, 0.0f, true},     {0, 100, 0.0f, true},  // square to the view: the dot is 0
      {-100, 0, 0.0f, false},   {100, 100, 0.7f, true},  // 45 degrees off: cos 0.7071
      {100, 100, 0.71f, false}, {100, 5, 0.99f, true},
  };
  for (const auto& c : cases) {
    ClientEntity* cent = Player(9, c.x, c.y, 2);
    cent->lerpOrigin[2] = 40.0f;  // level with the eye
    EXPECT_EQ(CG_IsEntityInViewCone(0, cent, c.limit), c.inside) << c.x << " " << c.y << " " << c.limit;
    Com_ClientDObjFree(9);
    EXPECT_FALSE(CG_IsEntityInViewCone(0, cent, c.limit)) << "no model";
  }
}

class CrosshairTargetTest : public PlayerVisibilityTest {
 protected:
  void SetUp() override {
    PlayerVisibilityTest::SetUp();
    BgCrosshairFields fields{};
    fields.enemyCrosshairRange = 1000.0f;
    weapons_ = std::make_unique<TestCrosshairWeapons>(kWeapon);
    weapons_->Set(kWeapon, fields);
    cgameGlob[0].localPredictedState.weapon = kWeapon;
  }
  // The view looks along -y (open ground) at a player 300 away.
  ClientEntity* Target(uint32_t team, float distance = 300.0f) {
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    memset(frame->scene.viewAxis, 0, sizeof(frame->scene.viewAxis));
    frame->scene.viewAxis[0][1] = -1.0f;
    frame->scene.viewAxis[1][0] = -1.0f;
    frame->scene.viewAxis[2][2] = 1.0f;
    return Player(7, 0.0f, -distance, team);
  }
  static uint32_t Bits() { return cgameGlob[0].localPredictedState.weapFlags & 0x18; }
};

TEST_F(CrosshairTargetTest, TeamsAndRangeDecideTheBit) {
  const struct {
    uint32_t myTeam, team;
    float distance;
    int32_t eFlags;
    uint32_t characterWord;
    uint32_t bits;
    bool target;
    const char* why;
  } cases[] = {
      {1, 2, 300, 0, 0, CG_WEAPFLAG_CROSSHAIR_ENEMY, true, "an enemy in range"},
      {1, 1, 300, 0, 0, CG_WEAPFLAG_CROSSHAIR_FRIENDLY, true, "a teammate"},
      {0, 0, 300, 0, 0, CG_WEAPFLAG_CROSSHAIR_ENEMY, true, "no teams: everyone is an enemy"},
      {1, 2, 1500, 0, 0, 0, false, "an enemy beyond the weapon's range"},
      {1, 1, 1500, 0, 0, CG_WEAPFLAG_CROSSHAIR_FRIENDLY, true, "the range holds only for enemies"},
      {1, 2, 300, CG_EF_CROSSHAIR_HIDDEN, 0, 0, false, "a hidden entity"},
      {1, 2, 300, 0, CG_CHARACTER_HIDDEN_FROM_CROSSHAIR, 0, false, "an enemy hidden from crosshairs"},
      {3, 2, 300, 0, 0, 0, true, "a spectator sets only the target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CG_GetClientInfo(0, 0)->team = c.myTeam;
    ClientEntity* cent = Target(c.team, c.distance);
    cent->currentState.eFlags = c.eFlags;
    CG_GetClientInfo(0, 7)->characterWord = c.characterWord;
    cgameGlob[0].localPredictedState.weapFlags = 0x18;  // last frame's bits
    CG_UpdateCrosshairTarget(0);
    EXPECT_EQ(Bits(), c.bits);
    EXPECT_EQ(CG_ClientGameState(0)->crosshairFlags & 0x18, c.bits) << "the HUD's copy";
    EXPECT_EQ(CG_GetCrosshairState(0)->targetEntity, c.target ? 7 : CG_CROSSHAIR_NO_TARGET);
    // The hit is on the box's near face, 15 units short of the player's origin.
    EXPECT_NEAR(CG_ClientGameState(0)->crosshairTraceDistance, c.distance - 16.0f, 2.0f);
    Com_ClientDObjFree(7);
    CG_UnlinkEntity(0, 7);
    cgameGlob[0].nextSnapshot->numEntities = 0;
  }
}

TEST_F(CrosshairTargetTest, NothingWithinTheTraceLengthSetsNothing) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  memset(frame->scene.viewAxis, 0, sizeof(frame->scene.viewAxis));
  frame->scene.viewAxis[0][2] = 1.0f;  // straight up: open sky
  Player(7, 0.0f, 9000.0f, 2);         // an enemy, but not on the line
  cgameGlob[0].localPredictedState.weapFlags = 0x18;
  CG_UpdateCrosshairTarget(0);
  EXPECT_EQ(Bits(), 0u);
  EXPECT_EQ(CG_ClientGameState(0)->crosshairTraceDistance, 0);
  EXPECT_EQ(CG_GetCrosshairState(0)->targetEntity, CG_CROSSHAIR_NO_TARGET);
}

TEST_F(CrosshairTargetTest, TheMissileCameraAndBlindnessStopTheTest) {
  Target(2);
  CG_GetViewState(0)->missileCamera = 1;
  CG_UpdateCrosshairTarget(0);
  EXPECT_EQ(Bits(), 0u);
  EXPECT_EQ(CG_ClientGameState(0)->crosshairTraceDistance, 0);
  CG_GetViewState(0)->missileCamera = 0;
  CG_UpdateCrosshairTarget(0);
  EXPECT_EQ(Bits(), CG_WEAPFLAG_CROSSHAIR_ENEMY);
}

TEST(CrosshairFadeCurveTest, EasesFromOneToZero) {
  const struct {
    int32_t start, now, duration;
    float value;
  } cases[] = {
      {100, 100, 1000, 1.0f}, {100, 50, 1000, 1.0f}, {100, -5, 1000, 1.0f}, {100, 600, 1000, 0.5f},
      {100, 1100, 1000, 0.0f}, {100, 5000, 1000, 0.0f}, {100, 350, 1000, 0.896484375f},  // t = 0.75
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CG_FadeCurve(c.start, c.now, c.duration), c.value) << c.now;
}

}  // namespace
