// The client game's frame hub on one local client fed a snapshot by hand: its clock, the frames
// it ends early, what a built frame hands to the client and the renderer, and the scene's
// anti-aliasing block.

#include "cgame/cg_active_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "cg_test_process.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_usercmd.h"
#include "collision/cm_lighting.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream.h"
#include "net/omnvar.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_material.h"

namespace {

constexpr uint32_t kAntiAliasingHash = 0x2CF72D9E;
constexpr WeaponValue kRaised = 5, kOther = 9, kSentinel = 77;

TEST(ActiveFrameClockTest, AClockGoingBackGivesNoFrameTimeAndTheRewind) {
  struct Case {
    int32_t previous, next;
    int32_t frameTime, oldTime, rewound;
    bool wentBack;
  };
  const Case cases[] = {
      {100, 150, 50, 100, 0, false},
      {150, 150, 0, 150, 0, false},
      {200, 150, 0, 150, -50, true},  // a killcam's start or a restart: the effects rewind 50 ms
      {0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    CgActiveFrameState cg{};
    cg.time = c.previous;
    int32_t rewound = 1;
    EXPECT_EQ(CG_AdvanceClock(&cg, c.next, 1, 64, 0, 2, &rewound), c.wentBack);
    EXPECT_EQ(cg.time, c.next);
    EXPECT_EQ(cg.frameTime, c.frameTime);
    EXPECT_EQ(cg.oldTime, c.oldTime);
    EXPECT_EQ(rewound, c.rewound);
    EXPECT_EQ(cg.drawFrame, 1);
    EXPECT_EQ(cg.cubeFaceSize, 64);
    EXPECT_EQ(cg.cubeFace, 2);
  }
}

// No device and no connection: the frame's renderer and network steps find nothing to do, the
// rest runs as in the engine.
class ActiveFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hub registers its settings with its first frame, once for the process.
    q7test::CgTestProcess();
    memset(&g_clSnap[0], 0, sizeof(g_clSnap[0]));
    // A new connection starts the client game afresh.
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(&g_clInput[0], 0, sizeof(g_clInput[0]));
    g_clFlags.waitingForServerLoad = 0;
    g_clInput[0].cgWeapon = kSentinel;
    g_clInput[0].cgSensitivity = 0.5f;
  }
  // A frame run while an earlier test left the effect system open queued its effect passes;
  // they run now, while their tickets are this system's, as the next frame would run them.
  void TearDown() override {
    for (int type : {WRKCMD_FX_PASS_0, WRKCMD_FX_PASS_2, WRKCMD_FX_PASS_4, WRKCMD_FX_PASS_5}) R_FinishWorkerCmdType(type);
  }
  // The client's newest snapshot: a player at (x, 200, 0) with eyes 60 up, holding the weapons
  // given, kRaised raised.
  void PlaceSnapshot(int32_t serverTime, uint32_t snapFlags, const std::vector<WeaponValue>& weapons,
                     float x = 100.0f, uint8_t pmType = PM_TYPE_NORMAL, uint32_t statusFlags = 0) {
    ClientSnapshotState* st = &g_clSnap[0];
    ClientSnapshot* s = &st->snapshots[++messageNum_ & CL_PACKET_MASK];
    memset(s, 0, sizeof(*s));
    s->valid = 1;
    s->messageNum = messageNum_;
    s->serverTime = serverTime;
    s->snapFlags = static_cast<int>(snapFlags);
    s->ps.origin[0] = x;
    s->ps.origin[1] = 200.0f;
    s->ps.viewHeightCurrent = 60.0f;
    s->ps.weapon = kRaised;
    s->ps.pm_type = pmType;
    s->ps.statusFlags = statusFlags;
    int slot = 0;
    for (WeaponValue w : weapons) s->ps.weapons[slot++] = w;
    if (edit_) edit_(&s->ps);
    st->snap = *s;
  }
  // Changes to the player state of the snapshots placed from now on.
  void (*edit_)(PlayerState*) = nullptr;
  static int Run(int32_t serverTime, int drawFrame = 1) { return CG_RunActiveFrame(0, serverTime, 0, 0, 0, drawFrame, 3); }

  // Snapshot numbers only grow, as on one connection.
  static inline int messageNum_ = 0;
};

// A covered screen, no snapshot, one of a player not in the world, or a map load on its way: the
// snapshot step runs,
// the clock advances (a snapshot that starts play starts it at its own time), nothing reaches
// the view, and only the respawn of a snapshot that starts play reaches the user command. The restart bit (4) of a restarted map's snapshots does not
// stop the frame.
TEST_F(ActiveFrameTest, AFrameThatCannotBeBuiltEndsAfterTheSnapshotStep) {
  struct Case {
    const char* name;
    bool snapshot;
    uint32_t snapFlags;
    int drawFrame;
    bool mapLoad;
    int built;
  };
  const Case cases[] = {
      {"a menu covers the screen", true, 0, 0, false, 0},
      {"no snapshot yet", false, 0, 1, false, 0},
      {"not in the world", true, 0x2, 1, false, 0},
      {"a restarted map", true, 0x4, 1, false, 1},
      {"a local map start on its way", true, 0, 1, true, 0},
  };
  int32_t time = 1000;
  float x = 300.0f;  // a player somewhere new each time
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    x += 10.0f;
    if (c.snapshot) PlaceSnapshot(time, c.snapFlags, {kRaised}, x);
    g_clFlags.waitingForServerLoad = c.mapLoad;
    float before[3];
    CL_GetViewOrigin(0, before);
    time += 50;
    EXPECT_EQ(Run(time, c.drawFrame), c.built);
    EXPECT_EQ(BG_GetThreadGameContext(), nullptr);
    const bool starts = c.snapshot && !(c.snapFlags & 0x2);
    EXPECT_EQ(CG_GetActiveFrameState(0)->time, starts ? time - 50 : time);
    // The snapshot that starts play respawns the player, which hands his weapon to the commands.
    EXPECT_EQ(g_clInput[0].cgWeapon, starts ? kRaised : kSentinel);
    float after[3];
    CL_GetViewOrigin(0, after);
    if (c.built) {
      EXPECT_FLOAT_EQ(after[0], x);
      EXPECT_FLOAT_EQ(after[2], 60.0f);
    } else {
      EXPECT_EQ(memcmp(after, before, sizeof(after)), 0);
    }
  }
}

// A built frame keeps the view at the player's eye for the client, runs the materials on the
// client game's clock, gives the mouse its scale at the default field of view and clears the
// buttons it handed on.
TEST_F(ActiveFrameTest, ABuiltFrameHandsItsViewAndUserCommandValuesOn) {
  PlaceSnapshot(5000, 0, {kRaised});
  CG_GetActiveFrameState(0)->extraButtons = 0x10;
  ASSERT_EQ(Run(5000), 1);
  float view[3];
  CL_GetViewOrigin(0, view);
  EXPECT_FLOAT_EQ(view[0], 100.0f);
  EXPECT_FLOAT_EQ(view[1], 200.0f);
  EXPECT_FLOAT_EQ(view[2], 60.0f);
  EXPECT_EQ(R_GetMaterialTime(), 5000u);
  EXPECT_NEAR(g_clInput[0].cgSensitivity, 1.0f, 1e-5f);
  EXPECT_EQ(g_clInput[0].cgExtraButtons, 0x10u);
  EXPECT_EQ(CG_GetActiveFrameState(0)->extraButtons, 0u);
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  EXPECT_EQ(scene.time, 5000u);
  EXPECT_EQ(scene.viewport.width, 640);
  EXPECT_EQ(scene.viewport.height, 480);
}

// This client registered no weapons, so the selection always needs repair: the first weapon of
// the player's list that can be selected (here only the raised one), or none.
TEST_F(ActiveFrameTest, AnUnknownSelectionGivesWayToTheFirstSelectableWeaponOrNone) {
  struct Case {
    const char* name;
    std::vector<WeaponValue> weapons;
    WeaponValue selected;
  };
  const Case cases[] = {
      {"empty slots and an unselectable weapon first", {0, kOther, 0, kRaised}, kRaised},
      {"nothing selectable", {kOther, 0, kOther}, 0},
      {"an empty list", {}, 0},
  };
  int32_t time = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PlaceSnapshot(time, 0, c.weapons);
    ASSERT_EQ(Run(time), 1);
    EXPECT_EQ(g_clInput[0].cgWeapon, c.selected);
    EXPECT_EQ(CG_GetActiveFrameState(0)->weaponSelect, c.selected);
    time += 50;
  }
}

// The mode goes into the scene every frame; the tuning values only with a mode that uses them,
// so that "None" leaves the last ones in place.
TEST_F(ActiveFrameTest, AntiAliasingNoneKeepsTheLastTuningValues) {
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  Run(100);  // the tuning settings are there after the first frame
  Dvar_SetFloatByHash(Dvar_HashName("cg_antiAliasSharpness"), "", 0.33f);
  Dvar_SetIntByHash(kAntiAliasingHash, "", 1);
  Run(120);
  float sharpness;
  memcpy(&sharpness, scene.antiAliasing + 2, sizeof(sharpness));
  EXPECT_EQ(scene.antiAliasMode, 1);
  EXPECT_FLOAT_EQ(sharpness, 0.33f);
  float second[2];
  memcpy(second, scene.antiAliasExtra, sizeof(second));
  EXPECT_FLOAT_EQ(second[0], 0.4f);
  EXPECT_FLOAT_EQ(second[1], 0.8f);

  Dvar_SetFloatByHash(Dvar_HashName("cg_antiAliasSharpness"), "", 0.9f);
  Dvar_SetIntByHash(kAntiAliasingHash, "", 0);
  Run(150);
  memcpy(&sharpness, scene.antiAliasing + 2, sizeof(sharpness));
  EXPECT_EQ(scene.antiAliasMode, 0);
  EXPECT_FLOAT_EQ(sharpness, 0.33f);

  Dvar_SetIntByHash(kAntiAliasingHash, "", 3);
  Run(200);
  memcpy(&sharpness, scene.antiAliasing + 2, sizeof(sharpness));
  EXPECT_EQ(scene.antiAliasMode, 3);
  EXPECT_FLOAT_EQ(sharpness, 0.9f);
}

// The world's lighting state follows the global omnvar "lighting_state": 0 while no level
// defines it, looked for again every frame, then its minimum plus the stored value.
TEST_F(ActiveFrameTest, TheLightingStateIsZeroUntilItsOmnvarExistsThenItsMinimumPlusTheValue) {
  Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->lightingState = 7;
  PlaceSnapshot(1000, 0, {kRaised});
  Run(1000);
  EXPECT_EQ(cg->lightingState, 0);
  Run(1050);
  EXPECT_EQ(cg->lightingState, 0);

  OmnvarDef defs[2] = {};
  defs[0] = {"ui_other", 0, OMNVAR_TYPE_INT, {}, nullptr, 0, 4, 0, 10, 0};
  defs[1] = {"lighting_state", 0, OMNVAR_TYPE_INT, {}, nullptr, 2, 3, 2, 9, 1};
  Omnvar_SetDefinitionsForTest(defs, 2, 0, 0);
  Omnvar_GetValueForClient(0, 0)->value = 6;
  Omnvar_GetValueForClient(0, 1)->value = 3;
  Run(1100);
  EXPECT_EQ(cg->lightingState, 5);
  EXPECT_EQ(CM_GetLightingState(), 5) << "the world's queries read the same state";
  Omnvar_GetValueForClient(0, 1)->value = 0;
  Run(1150);
  EXPECT_EQ(cg->lightingState, 2);
  EXPECT_EQ(CM_GetLightingState(), 2);
  Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0);
}

// Streaming origins: the view every frame; the server's position ('Q') only for a player who is
// not moving normally in the world, and only once the server gave one. The player's eye stands
// at the view, so it adds no origin of its own.
TEST_F(ActiveFrameTest, TheViewStreamsAlwaysAndTheServersPositionOutsideNormalMovement) {
  struct Case {
    const char* name;
    uint8_t pmType;
    uint32_t status;
    bool serverGiven;
    bool serverPoint;
  };
  const Case cases[] = {
      {"moving normally", PM_TYPE_NORMAL, 0, true, false},
      {"held", PM_TYPE_HELD, 0, true, false},
      {"held with the status bit", PM_TYPE_HELD, 0x4000, true, true},
      {"in no-clip", PM_TYPE_NOCLIP, 0, true, true},
      {"in no-clip, no position given", PM_TYPE_NOCLIP, 0, false, false},
  };
  const float given[3] = {4000.0f, -3000.0f, 512.0f};
  int32_t time = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // What the streaming pass leaves: no flags.
    for (int group = 0; group < 3; group++) DB_StreamSetViewPoint(group, 0, false, nullptr);
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->serverStreamSet = c.serverGiven;
    memcpy(cg->serverStreamOrigin, given, sizeof(given));
    PlaceSnapshot(time, 0, {kRaised}, 100.0f, c.pmType, c.status);
    ASSERT_EQ(Run(time), 1);
    time += 50;
    float view[3];
    ASSERT_TRUE(DB_StreamGetViewPoint(1, 0, view));
    EXPECT_FLOAT_EQ(view[0], cg->scene.viewOrigin[0]);
    EXPECT_FLOAT_EQ(view[1], cg->scene.viewOrigin[1]);
    EXPECT_FLOAT_EQ(view[2], cg->scene.viewOrigin[2]);
    EXPECT_FALSE(DB_StreamGetViewPoint(2, 0, nullptr));
    float server[3] = {};
    EXPECT_EQ(DB_StreamGetViewPoint(0, 0, server), c.serverPoint);
    if (c.serverPoint) {
      for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(server[i], given[i]);
    }
  }
}

// The eye adds an origin of its own only when it is more than 2048 units from the view (a
// killcam's or a follow camera's view); the view's origin is there in every case.
TEST(ActiveFrameStreamTest, TheEyeStreamsOnlyPastTwoThousandAndFortyEightUnitsFromTheView) {
  struct Case {
    float viewX, viewZ;
    bool eye;
  };
  const Case cases[] = {
      {0.0f, 60.0f, false},
      {2048.0f, 60.0f, false},
      {0.0f, 60.0f - 2048.0f, false},
      {2049.0f, 60.0f, true},
      {-1500.0f, 1500.0f, true},  // 2102 units off in two axes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewX);
    for (int group = 0; group < 3; group++) DB_StreamSetViewPoint(group, 0, false, nullptr);
    CgActiveFrameState cg{};
    cg.scene.viewOrigin[0] = c.viewX;
    cg.scene.viewOrigin[2] = c.viewZ;
    PlayerState ps{};
    ps.viewHeightCurrent = 60.0f;
    CG_UpdateStreamOrigins(0, cg, ps);
    float view[3];
    ASSERT_TRUE(DB_StreamGetViewPoint(1, 0, view));
    EXPECT_FLOAT_EQ(view[0], c.viewX);
    EXPECT_FLOAT_EQ(view[2], c.viewZ);
    float eye[3] = {};
    ASSERT_EQ(DB_StreamGetViewPoint(2, 0, eye), c.eye);
    if (c.eye) {
      EXPECT_FLOAT_EQ(eye[0], 0.0f);
      EXPECT_FLOAT_EQ(eye[2], 60.0f);
    }
  }
}

// The turret shots that the player's own events count play afterwards on the turret he uses,
// one each: every shot shakes the view (a quake of scale 0.05 for 100 ms). With no turret in use
// nothing plays.
TEST_F(ActiveFrameTest, CountedTurretShotsPlayOnTheUsedTurretOncePerShot) {
  struct Case {
    const char* name;
    int16_t turret;
    int quakes;
  };
  const Case cases[] = {{"on a turret", 50, 2}, {"no turret in use", BG_ENTITY_NONE, 0}};
  int32_t time = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    static int16_t s_turret;
    s_turret = c.turret;
    edit_ = [](PlayerState* ps) { ps->usedEntityNum = s_turret; };
    PlaceSnapshot(time, 0, {kRaised});
    ASSERT_EQ(Run(time), 1);
    CG_ClearEarthquakes(0);
    time += 50;
    edit_ = [](PlayerState* ps) {
      ps->usedEntityNum = s_turret;
      ps->eventSequence = 2;
      ps->events[0] = {EV_SV_FIRE_TURRET, 0};
      ps->events[1] = {EV_SV_FIRE_TURRET, 0};
    };
    PlaceSnapshot(time, 0, {kRaised});
    ASSERT_EQ(Run(time), 1);
    int quakes = 0;
    const EarthquakeSlot* slots = CG_GetEarthquakeSlots(0);
    for (int i = 0; i < CG_MAX_EARTHQUAKES; i++) {
      if (slots[i].startTime == time && slots[i].scale == 0.05f && slots[i].duration == 100.0f) quakes++;
    }
    EXPECT_EQ(quakes, c.quakes);
    EXPECT_EQ(CG_GetActiveFrameState(0)->turretShotCount, 2);
    edit_ = nullptr;
    time += 50;
  }
}

}  // namespace
