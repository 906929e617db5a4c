// The motion tracker: the screen frame from its three corners, a ping's fade and place, its
// segments, the arcs widening as the view turns, the enemies counted for the ping volume, and
// the quads one frame writes into a code-mesh batch.

#include "cgame/hud/cg_motion_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/hud/cg_compass.h"
#include "database/db_registry.h"
#include "fx/fx_types.h"
#include "render/draw/r_code_mesh.h"
#include "sound/snd.h"

namespace {

// A code-mesh batch of its own, as a claimed stream hands it out.
struct TestMesh {
  TestMesh() {
    mesh.vertices = vertices.data();
    mesh.indices = indices.data();
    mesh.surfs = surfs.data();
    mesh.surfCounter = &counter;
    mesh.maxSurfs = static_cast<uint32_t>(surfs.size());
    mesh.maxVerts = static_cast<uint32_t>(vertices.size() / R_CODE_MESH_VERTEX_SIZE);
    mesh.maxIndices = static_cast<uint32_t>(indices.size());
    mesh.maxArgs = 0;
    mesh.stream = CG_MOTION_TRACKER_STREAM;
  }
  // One line per quad: its centre and its alpha in 255ths; a colour that is not white in four
  // floats (the code-mesh vertex's colour) is written out too.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (uint32_t q = 0; q < mesh.surfCount; q++) {
      const auto* v = reinterpret_cast<const GfxCodeMeshVertex*>(vertices.data()) + surfs[q].baseVertex + 4 * q;
      float c[3] = {};
      for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 3; i++) c[i] += v[k].xyzw[i] / 4;
      }
      float rgba[4];
      std::memcpy(rgba, v[0].color, sizeof(rgba));
      char line[160];
      int n = snprintf(line, sizeof(line), "%.3f %.3f %.3f a%d", c[0] + 0.0f, c[1] + 0.0f, c[2] + 0.0f,
                       static_cast<int>(rgba[3] * 255.0f + 0.5f));
      if (!(rgba[0] == 1.0f && rgba[1] == 1.0f && rgba[2] == 1.0f)) {
        snprintf(line + n, sizeof(line) - n, " colour %g %g %g", rgba[0], rgba[1], rgba[2]);
      }
      out.push_back(line);
    }
    return out;
  }
  // The quad's bounds along world axis i: {min, max}.
  std::pair<float, float> Extent(uint32_t q, int i) const {
    const auto* v = reinterpret_cast<const GfxCodeMeshVertex*>(vertices.data()) + surfs[q].baseVertex + 4 * q;
    std::pair<float, float> e{v[0].xyzw[i], v[0].xyzw[i]};
    for (int k = 1; k < 4; k++) e = {std::fmin(e.first, v[k].xyzw[i]), std::fmax(e.second, v[k].xyzw[i])};
    return e;
  }
  std::vector<uint8_t> vertices = std::vector<uint8_t>(R_CODE_MESH_VERTEX_SIZE * 4 * 200);
  std::vector<uint16_t> indices = std::vector<uint16_t>(6 * 200);
  std::vector<GfxCodeMeshSurf> surfs = std::vector<GfxCodeMeshSurf>(200);
  uint32_t counter = 0;
  GfxCodeMesh mesh{};
};

class MotionTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterCompassDvars();
    CG_ResetCompassRecords(0);
    cg = CG_GetActiveFrameState(0);
    cg->time = 50000;
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // facing +x
    tracker = CG_GetMotionTracker(0);
    tracker->state = {1, cg->time - 1000, 0, 1.0f};
    // A screen 2 wide and 1 high in the y-z plane, facing +x, centred at (0, -1, 0.5).
    const float tl[3] = {0, 0, 1}, bl[3] = {0, 0, 0}, br[3] = {0, -2, 0};
    CG_MotionTrackerScreenFromCorners(tl, bl, br, &screen);
  }
  void Ping(int slot, float distance, float start, float end, int32_t age, int array = 0) {
    tracker->pings[array][slot] = {distance, 0, start, end, static_cast<uint32_t>(cg->time - age)};
  }

  CgActiveFrameState* cg = nullptr;
  CgMotionTracker* tracker = nullptr;
  CgMotionTrackerScreen screen{};
};

TEST_F(MotionTrackerTest, TheScreenFrameComesFromItsThreeCorners) {
  EXPECT_FLOAT_EQ(screen.width, 2.0f);
  EXPECT_FLOAT_EQ(screen.height, 1.0f);
  const float centre[3] = {0, -1, 0.5f};
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // normal, left, up
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(screen.centre[i], centre[i]) << i;
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(screen.axis[i][k], axis[i][k]) << i << k;
  }
}

TEST_F(MotionTrackerTest, APingFadesInOverATenthOfASecondThenOutOverTheFadeTime) {
  struct Case {
    int32_t age;
    float alpha;
  };
  const Case cases[] = {{0, 0.0f}, {50, 0.5f * (1 - 50 / 3000.0f)}, {100, 1 - 100 / 3000.0f},
                        {1500, 0.5f}, {3000, 0.0f}, {-5, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(CG_MotionTrackerPingAlpha(c.age, 3.0f, 1.0f), c.alpha, 1e-6f) << c.age;
}

TEST_F(MotionTrackerTest, TargetsLandInTheScreenSquareAndOnlyEnemiesInsideAreCounted) {
  float x, y;
  CG_MotionTrackerPingPoint(0, 650, 1, &x, &y);
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, 0.13f, 1e-6f);
  CG_MotionTrackerPingPoint(-90, 700, 1, &x, &y);  // to the right
  EXPECT_NEAR(x, 700 / 1300.0f, 1e-5f);
  CgCompassGlobals* g = CG_GetCompassGlobals(0);
  struct Case {
    float pos[2];
    uint32_t flags;
    int32_t age;
  };
  const Case actors[] = {
      {{650, 0}, CG_ACTOR_ENEMY, 0},                          // ahead: counted
      {{0, -700}, CG_ACTOR_ENEMY, 0},                         // 700 to the right: x = 0.54, outside
      {{300, 0}, CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE, 0},     // dead
      {{300, 0}, 0, 0},                                       // a friend
      {{300, 0}, CG_ACTOR_ENEMY, 501},                        // stale
      {{-100, 0}, CG_ACTOR_ENEMY, 0},                         // just behind, still inside (y = -0.45)
  };
  for (size_t i = 0; i < std::size(actors); i++) {
    CompassActor& a = g->actors[i];
    a.position[0] = actors[i].pos[0];
    a.position[1] = actors[i].pos[1];
    a.flags = actors[i].flags;
    a.updateTime = cg->time - actors[i].age;
  }
  EXPECT_EQ(CG_CountMotionTrackerEnemies(0, 1.0f), 2);
}

TEST_F(MotionTrackerTest, ArcsAreCutIntoAtMostThirtyTwoSegments) {
  struct Case {
    const char* what;
    float distance, arc;
    size_t quads;
  };
  const Case cases[] = {
      {"no arc: one segment at its bearing", 650, 0, 1},
      {"a short arc still takes three", 650, 1, 3},
      {"a long arc is held to 32", 650, 350, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMesh m;
    MotionTrackerPing p = {c.distance, 0, -c.arc / 2, c.arc / 2, static_cast<uint32_t>(cg->time - 500)};
    float transform[3][3];
    for (int k = 0; k < 3; k++) {
      transform[0][k] = screen.centre[k];
      transform[1][k] = screen.axis[1][k] * screen.width;
      transform[2][k] = screen.axis[2][k] * screen.height;
    }
    CG_DrawMotionTrackerPing(0, &m.mesh, &p, CG_MOTION_TRACKER_MAX_SEGMENTS, screen.axis, transform, screen.width,
                             screen.height, 1.0f, nullptr);
    // Segments off the screen square are skipped: count what is drawn against the limit.
    EXPECT_LE(m.mesh.surfCount, c.quads);
    if (c.quads < 32) {
      EXPECT_EQ(m.mesh.surfCount, c.quads);
    }
  }
}

TEST_F(MotionTrackerTest, TurningTheViewWidensTheNewestArcOnTheNearerSide) {
  CgCompassGlobals* g = CG_GetCompassGlobals(0);
  g->actors[3].updateTime = cg->time;
  Ping(3, 650, 0, 0, 100);
  const float yaw = -30.0f * static_cast<float>(M_PI) / 180;  // 30 degrees to the right
  cg->scene.viewAxis[0][0] = std::cos(yaw);
  cg->scene.viewAxis[0][1] = std::sin(yaw);
  CG_UpdateMotionTrackerPingArcs(0);
  EXPECT_NEAR(tracker->pings[0][3].arcStart, 0.0f, 1e-4f);
  EXPECT_NEAR(tracker->pings[0][3].arcEnd, 30.0f, 1e-4f);
  // Back inside the arc: nothing changes.
  cg->scene.viewAxis[0][0] = std::cos(yaw / 2);
  cg->scene.viewAxis[0][1] = std::sin(yaw / 2);
  CG_UpdateMotionTrackerPingArcs(0);
  EXPECT_NEAR(tracker->pings[0][3].arcEnd, 30.0f, 1e-4f);
}

TEST_F(MotionTrackerTest, AFrameWritesTheBackgroundThenEachPingOfBothArrays) {
  Ping(2, 650, 0, 0, 500);       // straight ahead: y = 0.13 on the screen
  Ping(2, 650, 90, 90, 1500, 1);  // the previous ping, 90 degrees to the left: x = -0.5
  Ping(4, 650, 0, 0, 0);          // made this frame: alpha 0
  TestMesh m;
  ASSERT_TRUE(CG_DrawMotionTrackerOnScreen(0, &m.mesh, screen));
  EXPECT_FLOAT_EQ(tracker->state.aspect, 2.0f);
  // Screen units to the world: left (0, 1, 0) x 2 wide, up (0, 0, 1) x 1 high, about (0, -1, 0.5).
  const std::vector<std::string> expected = {
      "0.000 -1.000 0.500 a255",  // the background
      "0.000 -1.000 0.630 a213",  // 0.833 of full
      "0.000 -0.500 0.130 a128",  // x = -0.5 / 2 (aspect 2), y = -0.37: half a screen left, low
      "0.000 -1.000 0.630 a0",
      // The sweep at fraction 0: last sweep's tail at 1 (radius 7000 / 1300 = 5.385 screen units,
      // centred half of it above the centre offset: 0.5 + 2.692 - 0.37), then the new one at 0.
      "0.000 -1.000 2.822 a255",
      "0.000 -1.000 0.130 a255",
  };
  EXPECT_EQ(m.Log(), expected);
}

TEST_F(MotionTrackerTest, TheSweepsEdgeRunsThroughThePingsAtItsRadius) {
  // A screen 2 wide and 0.5 high (aspect 4), centred at (0, -1, 0.25).
  const float tl[3] = {0, 0, 0.5f}, bl[3] = {0, 0, 0}, br[3] = {0, -2, 0};
  CG_MotionTrackerScreenFromCorners(tl, bl, br, &screen);
  for (const float fraction : {0.05f, 0.1f, 0.15f}) {
    const float radius = fraction * 7000.0f;
    Ping(1, radius, 0, 0, 500);   // straight ahead
    Ping(2, radius, 90, 90, 500);  // to the left
    tracker->sweepFraction = fraction;
    TestMesh m;
    ASSERT_TRUE(CG_DrawMotionTrackerOnScreen(0, &m.mesh, screen));
    // Background, the two pings, the last sweep's tail, then this sweep.
    ASSERT_EQ(m.mesh.surfCount, 5u) << fraction;
    const float ahead = (m.Extent(1, 2).first + m.Extent(1, 2).second) * 0.5f;
    const float left = (m.Extent(2, 1).first + m.Extent(2, 1).second) * 0.5f;
    EXPECT_NEAR(m.Extent(4, 2).second, ahead, 1e-4f) << fraction;
    EXPECT_NEAR(m.Extent(4, 1).second, left, 1e-4f) << fraction;
    EXPECT_NEAR(m.Extent(4, 1).first, -2.0f - left, 1e-4f) << "centred on the player, " << fraction;
  }
}

TEST_F(MotionTrackerTest, WhileSwitchedOffTheTrackerFadesOutOverHalfASecond) {
  struct Case {
    uint32_t on;
    int32_t since;
    unsigned alpha;
  };
  const Case cases[] = {{1, 250, 128}, {1, 600, 255}, {0, 250, 128}, {0, 600, 0}};
  for (const Case& c : cases) {
    tracker->state.on = c.on;
    tracker->state.switchTime = cg->time - c.since;
    TestMesh m;
    ASSERT_TRUE(CG_DrawMotionTrackerOnScreen(0, &m.mesh, screen));
    ASSERT_FALSE(m.Log().empty());
    EXPECT_EQ(m.Log()[0], "0.000 -1.000 0.500 a" + std::to_string(c.alpha)) << c.on << " " << c.since;
  }
}

TEST_F(MotionTrackerTest, AFullBatchEndsTheFrameAtTheBackground) {
  TestMesh m;
  m.mesh.maxVerts = 3;
  EXPECT_FALSE(CG_DrawMotionTrackerOnScreen(0, &m.mesh, screen));
  EXPECT_EQ(m.mesh.surfCount, 0u);
}

// The sweep: the tracker forced on, the player at the origin facing +x, tracked enemies placed
// around him, frames of a given length.
struct SweepRig {
  void Start(bool mediaRegistered) {
    q7test::CgTestProcess();
    CG_RegisterCompassDvars();
    CG_ResetCompassRecords(0);
    cg = CG_GetActiveFrameState(0);
    cg->time = 50000;
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // facing +x
    cgameGlob[0].localPredictedState = PlayerState{};
    tracker = CG_GetMotionTracker(0);
    tracker->state = {};
    tracker->sweepFraction = 0.0f;
    tracker->state.aspect = 1.0f;
    tracker->mediaRegistered = mediaRegistered ? 1 : 0;
    cg->motionTrackerOn = 1;
  }
  void Enemy(int slot, float distance, float degrees) {
    CompassActor& a = CG_GetCompassGlobals(0)->actors[slot];
    a = {};
    a.flags = CG_ACTOR_ENEMY;
    a.position[0] = distance * std::cos(degrees * static_cast<float>(M_PI) / 180);
    a.position[1] = distance * std::sin(degrees * static_cast<float>(M_PI) / 180);
  }
  // Runs frames of `ms` for `total` ms, the actors seen every frame; the times each slot's blip was made.
  std::vector<std::vector<int32_t>> Sweep(int ms, int total, int slots) {
    std::vector<std::vector<int32_t>> made(static_cast<size_t>(slots));
    for (int t = 0; t < total; t += ms) {
      cg->time += ms;
      cg->frameTime = ms;
      for (int i = 0; i < slots; i++) CG_GetCompassGlobals(0)->actors[i].updateTime = cg->time;
      CG_UpdateTrackerSweep(0);
      for (int i = 0; i < slots; i++) {
        if (tracker->pings[0][i].time == static_cast<uint32_t>(cg->time)) made[i].push_back(cg->time);
      }
    }
    return made;
  }

  CgActiveFrameState* cg = nullptr;
  CgMotionTracker* tracker = nullptr;
};

class TrackerSweepTest : public ::testing::Test, protected SweepRig {
 protected:
  void SetUp() override { Start(true); }  // no effects or sounds in this process
};

TEST_F(TrackerSweepTest, AStillPlayerAheadIsRevealedOnceASweepAndOneBehindNever) {
  Enemy(0, 3500, 0);    // half the sweep's reach, straight ahead
  Enemy(1, 3500, 69);   // just inside the 70 degrees
  Enemy(2, 3500, 71);   // just outside
  Enemy(3, 3500, 180);  // behind
  const int32_t start = cg->time;
  const auto made = Sweep(50, 7000, 4);
  // Covered once the radius fraction x 7000 reaches 3500: at 1750 ms of each 3500 ms sweep.
  EXPECT_EQ(made[0], (std::vector<int32_t>{start + 1750, start + 5250}));
  EXPECT_EQ(made[1].size(), 2u);
  EXPECT_TRUE(made[2].empty());
  EXPECT_TRUE(made[3].empty());
  const MotionTrackerPing& blip = tracker->pings[0][0];
  EXPECT_NEAR(blip.distance, 3500.0f, 0.01f);
  EXPECT_NEAR(blip.arcStart, 0.0f, 1e-3f);
}

TEST_F(TrackerSweepTest, ASevenSecondFrameWrapsOnceAndKeepsTheRest) {
  Sweep(875, 875, 0);  // fraction 0.25
  ASSERT_NEAR(tracker->sweepFraction, 0.25f, 1e-6f);
  tracker->state.sweepPingPlayed = 1;
  Sweep(7000, 7000, 0);
  EXPECT_NEAR(tracker->sweepFraction, 0.25f, 1e-5f);
  EXPECT_EQ(tracker->state.sweepPingPlayed, 0) << "a new sweep may ping again";
}

TEST_F(TrackerSweepTest, SwitchedOffTheSweepRunsOnForHalfASecondThenStops) {
  Sweep(100, 1000, 0);
  cg->motionTrackerOn = 0;
  Sweep(100, 600, 0);  // the first of these frames finds it off
  const float running = tracker->sweepFraction;
  EXPECT_NEAR(running, 1600.0f / 3500.0f, 1e-5f) << "still advancing for 500 ms after that frame";
  Sweep(100, 300, 0);
  EXPECT_FLOAT_EQ(tracker->sweepFraction, running) << "then it stops";
  EXPECT_EQ(tracker->state.on, 0u);
}

// The ping's sound, heard through a sound system of the test's own: the world's, at the view,
// at full volume and at the rate of the first blip's distance.
class TrackerPingTest : public q7test::CgSoundTest, protected SweepRig {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    List("motiontracker_pong", &Alias("motiontracker_pong"), 1);
    light_.name = "vfx/lights/global/light_motion_tracker";
    XAssetHeader header = &light_;
    DB_AddXAsset(ASSET_TYPE_FX, &header);
    Start(false);  // the media are found once the tracker is first wanted
  }
  alignas(8) EffectDef light_{};
  // The pitch of the world's voice playing the pong, or -1.
  float PongPitch() const {
    for (const SndVoice& v : g_snd.voices) {
      if (v.state != SND_VOICE_FREE && v.entityNumber == 2046 && v.alias && !strcmp(v.alias->name, "motiontracker_pong")) {
        return v.pitchFade.current;
      }
    }
    return -1.0f;
  }
};

TEST_F(TrackerPingTest, TheFirstBlipOfASweepPingsAtItsDistancesRate) {
  struct Case {
    const char* what;
    float distance;
    float rate;
  };
  // The screen's corner lies sqrt(0.5^2 + 0.87^2) x 1300 away: rate 2 at the player, 1 there.
  const float reach = std::sqrt(0.25f + 0.87f * 0.87f) * 1300.0f;
  const float at = 0.37f * 1300.0f;  // the tracker screen's centre, ahead of the player
  const Case cases[] = {
      {"at the player", 1.0f, 2.0f - 1.0f / reach},
      {"at the screen centre", at, 2.0f - at / reach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SND_StopSounds(0);
    Start(false);
    Enemy(0, c.distance, 0);
    Enemy(1, c.distance + 1.0f, 0);  // a second blip: no change with the per-blip rate 0
    Sweep(50, 1000, 2);
    EXPECT_NEAR(PongPitch(), c.rate, 1e-3f);
    EXPECT_EQ(tracker->state.sweepPingPlayed, 1);
  }
}

}  // namespace
