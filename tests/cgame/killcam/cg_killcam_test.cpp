// The killcam from snapshots: its start and end, the camera kind chosen for what killed (a
// player, a missile, a turret, a helicopter), the freeze delay after a subject change, what the
// end leaves of the replayed entities; the cameras' rules; and the map restart's scores.

#include "cgame/killcam/cg_killcam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/hud/cg_overhead_names.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "client/cl_cgame.h"
#include "client/cl_usercmd.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"

namespace {

constexpr int kPlayer = 3, kMissile = 60, kTurret = 61, kHeli = 62, kOwnerless = 63;

class KillcamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterDvars();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    cgs_ = &cgameGlob[0];
    cgs_->currentSnapshot = cgs_->nextSnapshot = &cgs_->snapshots[0];
    *CG_GetKillcamState(0) = {};
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    Entity(kPlayer, 1, 100, 0, 0);
    Entity(kMissile, 4, 200, 0, 50).currentState.otherEntityNum = kPlayer;
    Entity(kTurret, 11, 300, 0, 40);
    Entity(kHeli, 12, 400, 0, 500);
    Entity(kOwnerless, 4, 500, 0, 50).currentState.otherEntityNum = 2047;
  }
  void TearDown() override { *CG_GetKillcamState(0) = {}; }

  ClientEntity& Entity(int n, uint8_t type, float x, float y, float z) {
    ClientEntity& c = g_cgEntities[0][n];
    c.currentState.number = static_cast<uint16_t>(n);
    c.currentState.eType = type;
    c.currentState.refEntityNum = 2047;
    c.prevEType = type;
    c.flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    c.lerpOrigin[0] = x, c.lerpOrigin[1] = y, c.lerpOrigin[2] = z;
    ClientGameSnapshot* s = cgs_->nextSnapshot;
    s->entities[s->numEntities++] = c.currentState;
    return c;
  }
  // A snapshot taken at server time t whose player state carries the killcam word and subject.
  void Snapshot(int32_t t, uint32_t word, int subject) {
    cgs_->nextSnapshot->serverTime = t;
    cgs_->time = t;
    PlayerState& ps = cgs_->nextSnapshot->ps;
    BG_KillcamTime(&ps) = word;
    BG_KillcamEntity(&ps) = static_cast<int16_t>(subject);
    CG_UpdateKillcamTracking(0);
  }
  const KillcamState& K() const { return *CG_GetKillcamState(0); }
  ClientGameGlobals* cgs_ = nullptr;
};

TEST_F(KillcamTest, TheFreezeDelaysAreRegisteredByHash) {
  const struct {
    uint32_t hash;
    int value;
  } cases[] = {{CG_KILLCAM_TIME_A_HASH, 300}, {CG_KILLCAM_TIME_B_HASH, 900}};
  for (const auto& c : cases) {
    const Dvar* d = Dvar_FindByHash(c.hash);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Dvar_GetInt(d), c.value);
  }
}

TEST_F(KillcamTest, TheCameraKindFollowsWhatKilled) {
  const struct {
    int subject;
    uint32_t kind, subKind;
    int remembered;
  } cases[] = {
      {kPlayer, CG_KILLCAM_PLAYER, 0, 2047},
      {kMissile, CG_KILLCAM_PROJECTILE, 4, kMissile},  // a player's missile is remembered
      {kOwnerless, CG_KILLCAM_PROJECTILE, 0, 2047},
      {kTurret, CG_KILLCAM_TURRET, 0, 2047},
      {kHeli, CG_KILLCAM_HELICOPTER, 0, 2047},
  };
  for (const auto& c : cases) {
    *CG_GetKillcamState(0) = {};
    Snapshot(10000, 4000, c.subject);
    EXPECT_TRUE(K().active);
    EXPECT_EQ(K().kind, c.kind) << c.subject;
    EXPECT_EQ(K().subKind, c.subKind) << c.subject;
    EXPECT_EQ(K().rememberedEntity, c.remembered) << c.subject;
    EXPECT_TRUE(CG_IsKillCamEntityActive(0));
  }
  g_cgEntities[0][kTurret].turretLinked = 1;
  *CG_GetKillcamState(0) = {};
  Snapshot(10000, 4000, kTurret);
  EXPECT_EQ(K().kind, CG_KILLCAM_NONE) << "a linked turret keeps the player's view";
  EXPECT_FALSE(CG_IsKillCamEntityActive(0));
}

// The helicopter, projectile, mover, turret and player cameras keep night vision off; the others
// and an ended killcam do not.
TEST_F(KillcamTest, FiveCameraKindsAreExcluded) {
  for (uint32_t kind = 0; kind < CG_KILLCAM_KIND_COUNT; kind++) {
    SCOPED_TRACE(kind);
    KillcamState* k = CG_GetKillcamState(0);
    *k = {};
    k->active = 1;
    k->kind = kind;
    EXPECT_EQ(CG_IsExcludedKillcam(0), kind == 1 || kind == 3 || kind == 5 || kind == 8 || kind == 11);
    k->active = 0;
    EXPECT_FALSE(CG_IsExcludedKillcam(0));
  }
}

TEST_F(KillcamTest, ASubjectChangeSetsTheFreezeTimeButNotAtTheStart) {
  Snapshot(10000, 4000, kPlayer);
  EXPECT_EQ(K().freezeTime, 0) << "the update that starts the killcam sets no freeze time";
  Snapshot(10050, 4000, kTurret);
  EXPECT_EQ(K().freezeTime, 10050 + 900);
  Snapshot(10100, 4000, kHeli);
  EXPECT_EQ(K().freezeTime, 10100 + 300);
  Snapshot(10150, 4000, kHeli);
  EXPECT_EQ(K().freezeTime, 10100 + 300) << "no change, no new freeze time";
}

// Its start and its end each take the weapon attachments with their side effects: the entity's
// attachment flags are cleared, not left as an eviction would leave them.
TEST_F(KillcamTest, TheStartAndTheEndRemoveTheAttachments) {
  ClientEntity& p = g_cgEntities[0][kPlayer];
  for (const auto& [t, word] : {std::pair{10000, 4000u}, std::pair{14000, 0u}}) {
    SCOPED_TRACE(word);
    CG_InitLocalEntities(0);
    CG_GetWeaponAttachment(0, kPlayer);
    p.flags |= CG_ENTITY_ATTACHMENT_FLAGS;
    Snapshot(t, word, word ? kPlayer : 2047);
    EXPECT_EQ(p.flags & CG_ENTITY_ATTACHMENT_FLAGS, 0u);
    EXPECT_EQ(CG_FindLocalEntity(0, kPlayer, CG_LE_WEAPON_ATTACHMENT), nullptr);
  }
}

TEST_F(KillcamTest, TheEndReplaysNoEventAgain) {
  // Two event entities still in the snapshot: the replay raised one, the other not yet.
  constexpr int kRaised = 64, kPending = 65;
  Entity(kRaised, ET_EVENTS + 1, 0, 0, 0).flags |= CG_CENT_EVENT_HANDLED;
  Entity(kPending, ET_EVENTS + 1, 0, 0, 0);
  Snapshot(10000, 4000, kPlayer);
  ClientEntity& p = g_cgEntities[0][kPlayer];
  p.currentState.eventCounter = 7;
  cgs_->nextSnapshot->entities[0].eventCounter = 7;
  p.lastEventSequence = 3;
  Snapshot(14000, 0, 2047);
  EXPECT_FALSE(K().active);
  EXPECT_EQ(K().endTime, 14000);
  EXPECT_EQ(p.lastEventSequence, 7u);
  EXPECT_FALSE(CG_IsKillCamEntityActive(0));
  EXPECT_TRUE(g_cgEntities[0][kRaised].flags & CG_CENT_EVENT_HANDLED) << "its event is not raised again";
  EXPECT_FALSE(g_cgEntities[0][kPending].flags & CG_CENT_EVENT_HANDLED) << "its event is still to be raised";
}

TEST_F(KillcamTest, ModesZeroAndTwelveOnLeaveTheView) {
  CgViewState* V = CG_GetViewState(0);
  const float before[3] = {1, 2, 3};
  memcpy(V->origin, before, sizeof(before));
  for (int mode : {0, 12, 200}) {
    CG_KillcamCamera(mode, 0);
    EXPECT_EQ(memcmp(V->origin, before, sizeof(before)), 0) << mode;
  }
}

// The cameras over an active killcam with E, A and T set by hand.
class KillcamCameraTest : public KillcamTest {
 protected:
  void SetUp() override {
    KillcamTest::SetUp();
    // The cameras clip against the world: no walls that an earlier test installed.
    CM_UninstallMap();
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    frame->scene.viewport = {0, 0, 640, 480};
    KillcamState* k = CG_GetKillcamState(0);
    k->active = 1;
    k->currentSubject = kMissile;
  }
};

TEST_F(KillcamCameraTest, TheMissileCameraStopsRisingAtThreeAndThreeQuarterSeconds) {
  KillcamState* k = CG_GetKillcamState(0);
  k->kind = CG_KILLCAM_MISSILE;
  k->angles[0] = -45.0f;  // climbing
  k->lookAt[2] = -1000.0f;
  g_cgEntities[0][kMissile].currentState.pos.trType = 2;
  g_cgEntities[0][kMissile].currentState.pos.trTime = 1000;
  CgViewState* V = CG_GetViewState(0);
  float at[3][3];
  for (int i = 0; i < 3; i++) {
    cgs_->time = 1000 + 3750 + i * 1000;
    CG_KillcamCamera(CG_KILLCAM_MISSILE, 0);
    memcpy(at[i], V->origin, sizeof(at[i]));
  }
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(at[0][c], at[1][c], 1e-3f);
    EXPECT_NEAR(at[0][c], at[2][c], 1e-3f);
  }
  // There the camera is the range ahead of the missile along its forward direction.
  const float f[3] = {std::cos(45.0f * 3.14159265f / 180.0f), 0.0f, std::sin(45.0f * 3.14159265f / 180.0f)};
  for (int c = 0; c < 3; c++) EXPECT_NEAR(at[0][c], k->position[c] + f[c] * 200.0f, 1e-2f) << c;
}

TEST_F(KillcamCameraTest, AFreezeAtAZeroFrameTimeStopsTheCameraDead) {
  KillcamState* k = CG_GetKillcamState(0);
  k->kind = CG_KILLCAM_ROCKET;
  k->previousValid = 1;
  k->position[0] = 100.0f;
  k->previousPosition[0] = 90.0f;
  k->lookAt[0] = 200.0f;  // within the freeze distance
  CG_GetActiveFrameState(0)->frameTime = 0;
  cgs_->time = 5000;
  CG_KillcamCamera(CG_KILLCAM_ROCKET, 0);
  EXPECT_EQ(k->freezeStart, 5000);
  EXPECT_EQ(k->freezeDuration, 0.0f);
  EXPECT_EQ(k->freezeVelocity[0], 0.0f);
  EXPECT_EQ(k->frozenPosition[0], 100.0f);
  // The subject moves on; the camera's follow point stays at the frozen one.
  k->position[0] = 150.0f;
  cgs_->time = 5100;
  CG_KillcamCamera(CG_KILLCAM_ROCKET, 0);
  const float* o = CG_GetViewState(0)->origin;
  EXPECT_NEAR(o[0], 100.0f - 70.0f, 1e-3f) << "the chase distance behind the frozen point";
}

TEST_F(KillcamCameraTest, AFollowCameraStaysLevelBehindForATargetAboveIt) {
  KillcamState* k = CG_GetKillcamState(0);
  k->position[0] = 0.0f;
  k->lookAt[0] = 100.0f;
  k->lookAt[2] = 500.0f;
  CG_KillcamCamera(CG_KILLCAM_PROJECTILE, 0);
  // The direction to the target loses its climb: 35 straight back and 5 straight up.
  const float* o = CG_GetViewState(0)->origin;
  EXPECT_NEAR(o[0], -35.0f, 1e-4f);
  EXPECT_NEAR(o[1], 0.0f, 1e-4f);
  EXPECT_NEAR(o[2], 5.0f, 1e-4f);
}

TEST_F(KillcamTest, KKeepsTheScoresAndVClearsThem) {
  CG_SetTeamScore(0, 1, 40);
  CG_RestartLevel(0, 1);
  EXPECT_EQ(CG_GetTeamScore(0, 1), 40);
  EXPECT_EQ(cgs_->levelRestartPending, 1);
  CG_RestartLevel(0, 0);
  EXPECT_EQ(CG_GetTeamScore(0, 1), 0);
}

// A restart leaves no centre print on screen, no overhead name half faded and no weapon switch
// about to be sent from before it.
TEST_F(KillcamTest, ARestartClearsTheCentrePrintTheNameFadesAndThePendingSwitch) {
  for (int keepScores : {0, 1}) {
    CL_SetWeapons(0, 0x1234, 0x56, 1);
    CgCenterPrint* cp = CG_GetCenterPrint(0);
    cp->startTime = 1234;
    std::strcpy(cp->text, "Round over");
    CgNameRecord* name = CG_GetNameRecord(0, 7);
    *name = {900, 400, CG_NAME_SEEN | CG_NAME_TRACE_CLEAR, CG_NAME_DRAWN_BEFORE};
    CgNameRecord* last = CG_GetNameRecord(0, CG_NAME_CLIENTS - 1);
    last->lastSeen = 55;
    CG_RestartLevel(0, keepScores);
    EXPECT_EQ(cp->startTime, 0) << keepScores;
    for (const CgNameRecord* r : {name, last}) {
      EXPECT_EQ(r->lastSeen, 0) << keepScores;
      EXPECT_EQ(r->firstSeen, 0) << keepScores;
      EXPECT_EQ(r->state, 0) << keepScores;
      EXPECT_EQ(r->second, 0) << keepScores;
    }
    EXPECT_EQ(g_clInput[0].cgWeapon, 0u) << keepScores;
    EXPECT_EQ(g_clInput[0].cgOffhand, 0u) << keepScores;
    EXPECT_EQ(g_clInput[0].cgWeaponSelectFlag, 0) << keepScores;
  }
}

}  // namespace
