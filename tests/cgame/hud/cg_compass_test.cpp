// The compass and the full map: rectangle fitting and the world-to-compass transform, the
// radar sweeps against a brute-force crossing rule, slot eviction, the player icons' colours and
// fades, the radar items' windows, the map frame from configstrings, and the texts of the
// heading tape, grid readouts and location selector.

#include "cgame/hud/cg_compass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bgame/bg_state.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "net/net_const_strings.h"
#include "render/backend/r_cmd_list.h"
#include "support/expect_error.h"
#include "support/test_fonts.h"
#include "ui/menus/ui_main.h"

namespace {

// One drawn command: its kind, the centre of its corners in pixels, its alpha byte, its text.
struct Drawn {
  // The RC_ id from the command's header. Commands that DrawnCommands does not decode still carry
  // it, with zero geometry, so counting commands works for those kinds as well.
  int id;
  float x, y, w, h;
  // The colour's alpha as a byte, 0 to 255; the fade checks compare against it, so a factor of
  // 0.25 reads as 64.
  int alpha;
  const Material* material;
  std::string text;
};

// Walks the current command list in the order it was written and turns each record into a Drawn.
// Records have different sizes, so the walk reads the common header first, copies the full struct
// by id and then steps on by the header's own size. The copies go through memcpy because the list
// is raw bytes.
std::vector<Drawn> DrawnCommands() {
  std::vector<Drawn> out;
  const GfxCmdList* list = R_GetCurrentCommandList();
  // The bound requires a whole header inside the used bytes, so an empty list gives an empty
  // vector and no partial header is read.
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    // A size of 0 would leave the position where it is and loop forever.
    if (header.size == 0) break;
    const uint8_t* p = list->base + at;
    Drawn d{header.id, 0, 0, 0, 0, 0, nullptr, {}};
    // Takes the bounding box of four corners. The stride counts floats from one corner to the
    // next: 2 for plain x, y pairs, 4 where two more floats follow each pair. For a turned quad
    // the width and height are therefore those of the enclosing upright box, larger than the
    // quad's own sides, while the centre stays right.
    auto corners = [&d](const float* xy, int stride) {
      float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
      for (int i = 1; i < 4; i++) {
        x0 = std::fmin(x0, xy[i * stride]), x1 = std::fmax(x1, xy[i * stride]);
        y0 = std::fmin(y0, xy[i * stride + 1]), y1 = std::fmax(y1, xy[i * stride + 1]);
      }
      d.x = (x0 + x1) / 2, d.y = (y0 + y1) / 2, d.w = x1 - x0, d.h = y1 - y0;
    };
    if (header.id == RC_DRAW_PIC) {
      GfxCmdDrawPic c;
      memcpy(&c, p, sizeof(c));
      // A picture stores its top-left corner, so half the size is added to make its centre
      // comparable with the quads' centres.
      d.x = c.x + c.w / 2, d.y = c.y + c.h / 2, d.w = c.w, d.h = c.h, d.alpha = c.color[3], d.material = c.material;
    } else if (header.id == RC_DRAW_QUAD) {
      GfxCmdDrawQuad c;
      memcpy(&c, p, sizeof(c));
      corners(&c.xy[0][0], 2);
      d.alpha = c.color[3], d.material = c.material;
    } else if (header.id == RC_DRAW_QUAD_EX) {
      GfxCmdDrawQuadEx c;
      memcpy(&c, p, sizeof(c));
      corners(&c.xy[0][0], 2);
      d.alpha = c.color[3], d.material = c.material;
    } else if (header.id == RC_DRAW_TEXTURED_QUAD_ROTATED) {
      GfxCmdDrawTexturedQuadRotated c;
      memcpy(&c, p, sizeof(c));
      corners(&c.corners[0][0], 4);
      d.alpha = c.color[3], d.material = c.material;
    } else if (header.id == RC_DRAW_TEXT) {
      GfxCmdDrawText c;
      memcpy(&c, p, sizeof(c));
      // For text the position is the one stored in the command, not a centre. Width and height
      // stay 0 and the material stays null.
      d.x = c.x, d.y = c.y, d.alpha = c.color[3];
      // The characters follow the fixed part of the command directly and end with a zero byte, so
      // they are read from the list itself and not from the copied struct.
      d.text = reinterpret_cast<const char*>(p + GFX_CMD_TEXT_FIXED_SIZE);
    }
    out.push_back(d);
    at += header.size;
  }
  return out;
}

// The registered dvars are reachable through const pointers, while the setters want a mutable one.
Dvar* Mutable(const Dvar* d) { return const_cast<Dvar*>(d); }

// Puts local client 0 into a known state before each test: view at the origin facing +x, client 0
// on the axis team, a 1500 unit range and one pixel per virtual unit. The records, player state
// and dvars live outside the fixture and outlast a test, so a test that changes something SetUp
// does not set has to put it back itself.
class CompassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterCompassDvars();
    Dvar_SetFloat(Mutable(g_compassDvars.scale), 1.0f);
    Dvar_SetBool(Mutable(g_compassDvars.rotate), false);
    Dvar_SetBool(Mutable(g_compassDvars.clampIcons), true);
    Dvar_SetFloat(Mutable(g_compassDvars.range), 1500.0f);
    R_InitCommandLists();
    // Virtual and real size are equal, so item rectangles can be read directly as pixels in the
    // expected positions.
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    CG_ResetCompassRecords(0);
    cg = CG_GetActiveFrameState(0);
    // Far enough from 0 that times several seconds in the past stay positive. The tests store 0
    // for a shot or radar hit that did not happen, so a real time must not reach it.
    cg->time = 100000;
    // The sweep advances by this many milliseconds per update: 50 / 4000 = 0.0125 of a slow sweep,
    // 0.025 of a fast one.
    cg->frameTime = 50;
    cg->killCamState = 0;
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // facing +x
    ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->clientNum = 0;
    CG_ResetClientInfos(0);
    CG_SetCasterView(0, false);
    Client(0, CG_TEAM_AXIS);
    *CG_GetCompassPlayerFields(0) = CgCompassPlayerFields{};
    // Set to -1 after the clearing because 0 is itself a usable entity number, that of client 0.
    CG_GetCompassPlayerFields(0)->remoteEntity = -1;
    // Stands for a compass that was not shown yet. With a fade time of 0 it is drawn all the same;
    // with a fade time above 0 this value hides it, which the grid strip test uses.
    CG_GetHudSetTimes()->compass = 0;
    g = CG_GetCompassGlobals(0);
    // North along +x: the full map's top-left at (0, 0), its size 4000 x 2000 in the north frame.
    Level(0.0f, 0, 0, 4000, 2000);
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  // Sets the map frame. The yaw in degrees and the north vector must agree, so the vector is
  // derived here. The map's right is (north.y, -north.x) and its down is -north: with yaw 0,
  // corner (0, 0) and size 4000 x 2000 the map covers y from 0 to -4000 and x from 0 to -2000.
  void Level(float northYaw, float x0, float y0, float w, float h) {
    CgCompassLevel& l = g->level;
    l.northYaw = northYaw;
    l.north[0] = std::cos(northYaw * static_cast<float>(M_PI) / 180);
    l.north[1] = std::sin(northYaw * static_cast<float>(M_PI) / 180);
    l.corner[0] = x0;
    l.corner[1] = y0;
    l.size[0] = w;
    l.size[1] = h;
  }
  // Fills a client slot that SetUp has cleared. The team decides the relation to client 0, who is
  // on the axis team by default: allies are enemies and axis players are friends. If client 0 is
  // moved to the free team, the others on that team count as enemies.
  static void Client(int num, uint32_t team) {
    CgClientInfo* ci = CG_GetClientInfo(0, num);
    ci->valid = 1;
    ci->team = team;
  }
  // Makes an actor record current at this frame's time. It overwrites the flags but leaves the
  // shot time, radar time and revealed position alone, so those keep what an earlier case wrote.
  // The returned reference points into the shared records and lets the caller change them further.
  CompassActor& Actor(int num, float x, float y, bool enemy) {
    CompassActor& a = g->actors[num];
    a.updateTime = cg->time;
    a.position[0] = x;
    a.position[1] = y;
    a.flags = enemy ? CG_ACTOR_ENEMY : 0;
    return a;
  }
  // Empties the list between draws, so that DrawnCommands sees just what the next call writes.
  void Clear() { R_ResetCommandList(R_GetCurrentCommandList()); }

  // These three point into local client 0's own state, so a write through them is what the compass
  // code reads next.
  CgActiveFrameState* cg = nullptr;
  PlayerState* ps = nullptr;
  CgCompassGlobals* g = nullptr;
};

// The world's aspect is fitted into the item, centred, and then inset by 2 on each side. For 4000
// x 2000 in 200 x 200 the fit is 200 x 100 at (0, 50), which the inset turns into 196 x 96 at (2,
// 52). In the 8 x 4 item the fit is 4 x 4 at (2, 0), and a quarter of that, 1, replaces the 2.
TEST_F(CompassTest, TheFullMapFitsTheWorldsAspectThenInsets) {
  struct Case {
    float worldW, worldH, itemW, itemH;
    float x, y, w, h;
  };
  const Case cases[] = {
      {4000, 2000, 200, 200, 2, 52, 196, 96},    // wider than the item: full width, centred vertically
      {2000, 4000, 200, 200, 52, 2, 96, 196},    // taller: full height, centred horizontally
      {1000, 1000, 8, 4, 3, 1, 2, 2},            // the inset is at most a quarter of the fitted size
      {1000, 1000, 300, 100, 102, 2, 96, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.worldW << "x" << c.worldH << " in " << c.itemW << "x" << c.itemH);
    Level(0, 0, 0, c.worldW, c.worldH);
    const UIRectDef rect = {0, 0, c.itemW, c.itemH, 0, 0};
    float x, y, w, h;
    CG_CompassCalcDimensions(CG_COMPASS_KIND_FULLMAP, &rect, nullptr, &x, &y, &w, &h);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
    EXPECT_FLOAT_EQ(w, c.w);
    EXPECT_FLOAT_EQ(h, c.h);
  }
}

// Results are offsets from the compass centre with y growing downwards, so ahead is negative. With
// 100 pixels for 1500 units a pixel is 15 units: 3000 ahead gives -200. Clamping scales both axes
// by the same factor to keep the bearing: (100, -200) has to come down to 50, a factor of 0.25,
// which gives (25, -50).
TEST_F(CompassTest, WorldPointsLandOnTheCompassAndClampToItsEdge) {
  struct Case {
    const char* what;
    int kind;
    bool longRange;
    float world[2];
    float raw[2], clamped[2];
    bool isClamped;
  };
  // North +x; the view at the origin facing +x; compass 100 x 100 with range 1500.
  const Case cases[] = {
      {"3000 ahead", 0, false, {3000, 0}, {0, -200}, {0, -50}, true},
      {"3000 ahead, doubled range", 0, true, {3000, 0}, {0, -100}, {0, -50}, true},
      {"375 ahead", 0, false, {375, 0}, {0, -25}, {0, -25}, false},
      {"600 to the left", 0, false, {0, 600}, {-40, 0}, {-40, 0}, false},
      {"far ahead and right: both axes scale", 0, false, {3000, -1500}, {100, -200}, {25, -50}, true},
      {"the map's middle", 1, false, {-1000, -2000}, {0, 0}, {0, 0}, false},
      {"the map's top-left corner", 1, false, {0, 0}, {-50, -50}, {-50, -50}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Full map: north +x, so the map's right is -y and its down -x.
    Level(0, 0, 0, 4000, 2000);
    // The long range flag sits in the client's info, which keeps its value between cases, so it is
    // written for both outcomes.
    CG_GetClientInfo(0, 0)->appearance[2] = c.longRange ? CG_ACTOR_KIND_LONG_RANGE : 0;
    const float rect[4] = {0, 0, 100, 100};
    // The world direction that points up on the compass, here the same as north and as the view.
    const float up[2] = {1, 0};
    const float view[3] = {0, 0, 0};
    const float world[3] = {c.world[0], c.world[1], 0};
    float raw[2], clamped[2];
    EXPECT_EQ(CG_WorldPosToCompass(0, c.kind, rect, up, view, world, raw, clamped), c.isClamped);
    EXPECT_NEAR(raw[0], c.raw[0], 1e-3f);
    EXPECT_NEAR(raw[1], c.raw[1], 1e-3f);
    EXPECT_NEAR(clamped[0], c.clamped[0], 1e-3f);
    EXPECT_NEAR(clamped[1], c.clamped[1], 1e-3f);
  }
}

// The size check runs on the final compass size, so a scale of 0 is caught although the item
// itself is 100 x 100. The drawing functions reach the same error through the shared dimension
// code.
TEST_F(CompassTest, AnEmptyCompassIsFatalAfterScalingAndTheFullMapBeforeFitting) {
  const UIRectDef item = {0, 0, 100, 100, 0, 0};
  const UIRectDef flat = {0, 0, 100, 0, 0, 0};
  float x, y, w, h;
  // The scale stays at 0 through the rest of this test, which is what shows that the full map does
  // not use it. SetUp sets it to 1 again for the next one.
  Dvar_SetFloat(Mutable(g_compassDvars.scale), 0.0f);
  Q7_EXPECT_COM_ERROR(CG_CompassCalcDimensions(CG_COMPASS_KIND_COMPASS, &item, nullptr, &x, &y, &w, &h), ERR_FATAL,
                      "Compass ownerdraw had width or height of 0");
  const float white[4] = {1, 1, 1, 1};
  Q7_EXPECT_COM_ERROR(CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr), ERR_FATAL,
                      "Compass ownerdraw had width or height of 0");
  // The full map ignores the compass scale.
  CG_CompassCalcDimensions(CG_COMPASS_KIND_FULLMAP, &item, nullptr, &x, &y, &w, &h);
  EXPECT_GT(w, 0.0f);
  Q7_EXPECT_COM_ERROR(CG_CompassCalcDimensions(CG_COMPASS_KIND_FULLMAP, &flat, nullptr, &x, &y, &w, &h), ERR_FATAL,
                      "Compass ownerdraw had width or height of 0");
}

// The warp corners run top-left, top-right, bottom-right, bottom-left. The point's fraction of the
// rectangle weighs them: (60, 45) is half way on both axes, so the result is their average, x = (0
// + 200 + 220 - 20) / 4 = 100 and y = (0 + 0 + 120 + 100) / 4 = 55.
TEST_F(CompassTest, TheWarpBlendsTheFourCornersBilinearly) {
  const float rect[4] = {10, 20, 100, 50};
  const float warp[4][2] = {{0, 0}, {200, 0}, {220, 120}, {-20, 100}};
  struct Case {
    float in[2], out[2];
  };
  const Case cases[] = {{{10, 20}, {0, 0}}, {{110, 20}, {200, 0}}, {{110, 70}, {220, 120}},
                        {{10, 70}, {-20, 100}}, {{60, 45}, {100, 55}}};
  for (const Case& c : cases) {
    float x = c.in[0], y = c.in[1];
    // The point is replaced in place, so the input has to be copied into locals first.
    CG_WarpCompassPoint(&x, &y, rect, warp);
    EXPECT_NEAR(x, c.out[0], 1e-3f) << c.in[0] << "," << c.in[1];
    EXPECT_NEAR(y, c.out[1], 1e-3f) << c.in[0] << "," << c.in[1];
  }
}

TEST_F(CompassTest, TheArrowTurnsAgainstTheViewAndBlinksWhileFiring) {
  // A negative angle comes back into the range from 0 up to but not including 360: -10 becomes
  // 350, and two full turns become 0.
  EXPECT_FLOAT_EQ(CG_CompassWrap360(90.0f - 100.0f), 350.0f);
  EXPECT_FLOAT_EQ(CG_CompassWrap360(720.0f), 0.0f);
  for (int32_t t : {1040, 1080}) EXPECT_TRUE(CG_CompassArrowBlinkOff(t)) << t;
  EXPECT_FALSE(CG_CompassArrowBlinkOff(1081));
  // North 90, view yaw 100, no rotation: the drawn arrow's command carries no more than itself.
  Level(90, 0, 0, 4000, 2000);
  const float yaw = 100.0f * static_cast<float>(M_PI) / 180;
  cg->scene.viewAxis[0][0] = std::cos(yaw);
  cg->scene.viewAxis[0][1] = std::sin(yaw);
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  // In this weapon state the arrow follows the blink rule above: no command at 1040 and 1080, one
  // at 1081.
  ps->hands[0].weaponState = 6;
  for (int32_t t : {1040, 1080, 1081}) {
    Clear();
    cg->time = t;
    CG_DrawCompassPlayer(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
    EXPECT_EQ(DrawnCommands().size(), t == 1081 ? 1u : 0u) << t;
  }
}

// The sweep line at a phase as the brute-force rule: offset(p) = a . c0 - M + (W + 2M) p.
float SweepOffset(float range, float mapW, float axisCorner, float phase) {
  // Half the width the line needs beyond the map on either side. For range 1500 and a map 5000
  // wide, 600 + 2121.3 = 2721.3 beats 5000 x 0.15 = 750, so m is about 1360.7.
  const float m = std::fmax(range * 0.4f + range * std::sqrt(2.0f), mapW * 0.15f) / 2;
  // At phase 0 the line stands m before the map's corner and at phase 1 it stands m past the far
  // edge, so points somewhat outside the map are swept too.
  return axisCorner - m + (mapW + 2 * m) * phase;
}

// Runs the sweep frame by frame beside an independent model. The model keeps its own phase and
// expects a reveal when an enemy's side of the line changes between two frames; the counts per
// actor must agree at the end.
TEST_F(CompassTest, SweepsRevealEachStillEnemyOnceAsTheLinePassesIt) {
  // A fixed seed keeps the positions the same from run to run, so a failing actor can be
  // reproduced.
  std::mt19937 rng(107);
  std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f);
  for (int trial = 0; trial < 6; trial++) {
    SCOPED_TRACE(trial);
    CG_ResetCompassRecords(0);
    Level(trial * 50.0f, -2000, 1500, 5000, 3000);
    // The two remainders together cover all four mixes of free-for-all or teams with a fast or
    // slow sweep within the six trials, each at another north yaw.
    const bool freeForAll = trial % 2 == 0;
    const bool fast = trial % 3 == 0;
    Client(0, freeForAll ? CG_TEAM_FREE : CG_TEAM_AXIS);
    // In the team trials odd clients are allies, hence enemies of client 0, and even ones are team
    // mates the sweep must leave alone.
    for (int i = 1; i < 18; i++) Client(i, freeForAll ? CG_TEAM_FREE : (i % 2 ? CG_TEAM_ALLIES : CG_TEAM_AXIS));
    CgCompassPlayerFields* f = CG_GetCompassPlayerFields(0);
    f->ownRadar = 1;
    f->ownFastSweep = fast;
    float pos[18][2];
    for (int i = 1; i < 18; i++) {
      pos[i][0] = coord(rng);
      pos[i][1] = coord(rng);
    }
    const CgCompassLevel& l = g->level;
    // The corner projected on the map's right axis. The actors' positions are projected the same
    // way below, so both are comparable with the line's offset at any north yaw.
    const float axisCorner = l.north[1] * l.corner[0] - l.north[0] * l.corner[1];
    int reveals[18] = {}, expected[18] = {};
    float phase = 0;
    // That is 167 frames or 8350 ms. The seven extra frames carry the test past the last wrap.
    const int frames = 4000 / 50 * 2 + 7;  // two slow sweeps, four fast ones
    for (int frame = 0; frame < frames; frame++) {
      cg->time += 50;
      for (int i = 1; i < 18; i++) {
        CompassActor& a = g->actors[i];
        // Refreshed each frame because an actor not updated within 500 ms is not revealed.
        a.updateTime = cg->time;
        a.position[0] = pos[i][0];
        a.position[1] = pos[i][1];
        // Cleared before the update, so a radar time equal to the current time below can come from
        // this frame's sweep alone.
        a.radarTime = 0;
      }
      CG_UpdateRadarSweep(0);
      float next = phase + 50.0f / (fast ? 2000.0f : 4000.0f);
      // Keeps the model's phase below 1, wrapping it as the compass does.
      next -= std::floor(next);
      for (int i = 1; i < 18; i++) {
        const bool enemy = freeForAll || i % 2 == 1;
        // The test does not write this flag itself: the records were reset at the start of the
        // trial, so from the second frame on it has to have been set from the teams.
        if (frame > 0) {
          EXPECT_EQ((g->actors[i].flags & CG_ACTOR_ENEMY) != 0, enemy) << i;
        }
        const float along = l.north[1] * pos[i][0] - l.north[0] * pos[i][1];
        // The signs differ exactly when the line moved across the actor between the two phases.
        const bool crossed = (along - SweepOffset(1500, l.size[0], axisCorner, phase) < 0) !=
                             (along - SweepOffset(1500, l.size[0], axisCorner, next) < 0);
        // In the wrap frame the line jumps from the far end back to the start, which would count
        // as crossing everything in between. Requiring a growing phase leaves that frame out.
        if (enemy && next > phase && crossed) expected[i]++;
        if (g->actors[i].radarTime == cg->time) reveals[i]++;
      }
      phase = next;
      EXPECT_NEAR(g->ownSweep, phase, 1e-4f);
    }
    for (int i = 1; i < 18; i++) {
      EXPECT_EQ(reveals[i], expected[i]) << "actor " << i;
      // Inside the swept band a still enemy is met exactly once a sweep.
      const bool enemy = freeForAll || i % 2 == 1;
      if (enemy) {
        // An upper bound and not an equality, because an actor outside the swept band is not met
        // at all. Over 8350 ms it allows 5 reveals for fast sweeps and 3 for slow ones.
        EXPECT_LE(reveals[i], static_cast<int>(std::ceil(frames * 50.0 / (fast ? 2000 : 4000)))) << "actor " << i;
      }
    }
  }
}

TEST_F(CompassTest, TheSweepTakesTwoSecondsFastAndFourOtherwiseAndItsWrapFrameRevealsNothing) {
  CgCompassPlayerFields* f = CG_GetCompassPlayerFields(0);
  f->ownRadar = 1;
  Client(5, CG_TEAM_ALLIES);
  // The steps become 100 / 2000 = 0.05 and 100 / 4000 = 0.025, hence about 20 and 40 frames for a
  // sweep.
  cg->frameTime = 100;
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    g->ownSweep = 0;
    f->ownFastSweep = fast;
    int frames = 0;
    for (;;) {
      // Remembered because a phase smaller than the one before is how the loop recognises the
      // wrap.
      const float before = g->ownSweep;
      // An enemy the line would pass in this frame if it did not wrap: (north +x: along = -y).
      const float between = (before + 1.0f) * 0.5f;
      // The enemy is placed half way between the line's present phase and the end of the sweep.
      // With north +x the right axis is -y, so the offset becomes a negative y.
      CompassActor& a = Actor(5, 0, -CG_RadarSweepOffset(0, between), true);
      a.radarTime = 0;
      cg->time += 100;
      // Actor stamped the record with the time before the step, so it is brought up to the new
      // frame.
      a.updateTime = cg->time;
      CG_UpdateRadarSweep(0);
      frames++;
      if (g->ownSweep < before) {
        EXPECT_EQ(a.radarTime, 0);  // the wrap frame reveals nothing
        break;
      }
      // Ends the loop if the phase does not wrap at all.
      ASSERT_LT(frames, 100);
    }
    // 100 ms frames: the twentieth (fast) or fortieth wraps, give or take float rounding.
    EXPECT_NEAR(frames, fast ? 20 : 40, 1);
  }
  // Without a radar the phase goes back to 0, so a later sweep starts from the map's edge and not
  // from where the last one stopped.
  f->ownRadar = 0;
  g->ownSweep = 0.5f;
  CG_UpdateRadarSweep(0);
  EXPECT_EQ(g->ownSweep, 0.0f);
}

// Calls the reveal on a record of its own, outside the actor array. Either the call refuses and
// leaves the radar time at 0, or it stamps the time and copies the position. Both ends of the age
// are checked: 501 ms is too old, and an update time after the present is refused as well.
TEST_F(CompassTest, RadarHidingNeedsTheCounterPerkAndOldActorsAreNotRevealed) {
  struct Case {
    const char* what;
    uint32_t hidden, counter;
    int32_t age;
    bool revealed;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, true},
      {"radar-hidden", CG_ACTOR_RADAR_HIDDEN, 0, 0, false},
      {"radar-hidden, counter-perk", CG_ACTOR_RADAR_HIDDEN, 1u << 11, 0, true},
      {"older than 500 ms", 0, 0, 501, false},
      {"updated in the future", 0, 0, -10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompassActor a{};
    a.updateTime = cg->time - c.age;
    // The hidden flag lives in the actor's second word, while the perk that cancels it is bit 11
    // of the viewing player's third perk word.
    a.words[1] = c.hidden;
    a.position[0] = 10;
    ps->perks[2] = c.counter;
    EXPECT_EQ(CG_RevealCompassActor(0, &a, cg->time), c.revealed);
    EXPECT_EQ(a.radarTime, c.revealed ? cg->time : 0);
    if (c.revealed) {
      // The position is copied at the hit, so the enemy can later be drawn where the radar found
      // it even after it has moved.
      EXPECT_EQ(a.revealedPosition[0], 10);
    }
  }
}

TEST_F(CompassTest, FullSlotArraysEvictTheLeastRecentlySeen) {
  ps->perks[2] = 1;  // sees missiles
  for (int i = 0; i < CG_COMPASS_MISSILE_COUNT; i++) {
    ClientEntity* cent = CG_GetClientEntity(0, 100 + i);
    cent->currentState.number = static_cast<uint16_t>(100 + i);
    cent->currentState.eType = 4;
    // The fourth missile is seen at time 500 and the others from 1000 on. The slot to give up is
    // thus neither the first nor the last one filled, which tells eviction by time from eviction
    // by order.
    cg->time = 1000 + (i == 3 ? -500 : i * 10);
    CG_TrackCompassMissile(0, cent);
  }
  cg->time = 2000;
  ClientEntity* late = CG_GetClientEntity(0, 200);
  late->currentState.number = 200;
  late->currentState.eType = 4;
  CG_TrackCompassMissile(0, late);
  int found = -1;
  for (int i = 0; i < CG_COMPASS_MISSILE_COUNT; i++) {
    if (g->missiles[i].entityNum == 200) found = i;
    // Entity 103 is the missile that was seen at 500; its slot must now belong to entity 200.
    EXPECT_NE(g->missiles[i].entityNum, 103);
  }
  EXPECT_EQ(found, 3);
  // Seen again: the same slot.
  CG_TrackCompassMissile(0, late);
  int copies = 0;
  for (const CgCompassMissile& m : g->missiles) copies += m.entityNum == 200;
  EXPECT_EQ(copies, 1);
}

// A shot and a radar hit fade separately and can each draw an icon. In the first case the radar
// hit is 1 s old of 4, 0.75 x 255 = 191, and the shot 1.5 s old of 2, 0.25 x 255 = 64. At the full
// fade time nothing is drawn, not an icon with alpha 0.
TEST_F(CompassTest, EnemiesShowWhileTheirShotOrRadarHitFades) {
  Dvar_SetFloat(Mutable(g_compassDvars.shotTime), 2.0f);
  Dvar_SetFloat(Mutable(g_compassDvars.radarHitTime), 4.0f);
  Client(3, CG_TEAM_ALLIES);
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    const char* what;
    // Milliseconds before now, with -1 for none. A radar value of 0 beside a shot means a hit 1 s
    // ago, as set up in the loop.
    int32_t firedAgo, radarAgo;
    std::vector<int> alphas;  // of the drawn icons
  };
  const Case cases[] = {
      {"fired 1.5 s ago", 1500, 0, {191, 64}},  // r drawn from the revealed copy, then f = 0.25
      {"fired 2.0 s ago, no radar hit", 2000, -1, {}},
      {"radar hit 1 s ago", -1, 1000, {191}},
      {"radar hit 4 s ago", -1, 4000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    // The live position is far off the compass, so an icon at the expected place can come from the
    // revealed position alone.
    CompassActor& a = Actor(3, 9999, 9999, true);
    a.updateTime = 0;  // not current: drawn at its revealed position
    a.revealedPosition[0] = 375;
    a.fireTime = c.firedAgo >= 0 ? cg->time - c.firedAgo : 0;
    a.radarTime = c.radarAgo >= 0 ? cg->time - c.radarAgo : 0;
    if (c.firedAgo >= 0 && c.radarAgo == 0) a.radarTime = cg->time - 1000;
    CG_DrawCompassEnemies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
    const std::vector<Drawn> drawn = DrawnCommands();
    ASSERT_EQ(drawn.size(), c.alphas.size());
    for (size_t i = 0; i < drawn.size(); i++) {
      EXPECT_NEAR(drawn[i].alpha, c.alphas[i], 1) << i;
      // 375 ahead of the view on a compass of height 100: 25 above the centre (150, 150).
      EXPECT_NEAR(drawn[i].x, 150, 0.5f);
      EXPECT_NEAR(drawn[i].y, 125, 0.5f);
    }
  }
}

TEST_F(CompassTest, FriendsAreColouredByPartyAndCasterViewAndNeverTheLocalPlayer) {
  Client(2, CG_TEAM_AXIS);
  Client(4, CG_TEAM_ALLIES);
  Actor(0, 100, 0, false);  // the local player's own slot
  Actor(2, 100, 0, false);
  Actor(4, 200, 0, true);
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  std::vector<Drawn> drawn = DrawnCommands();
  ASSERT_EQ(drawn.size(), 1u);  // the friend only: not the local player, not the enemy
  EXPECT_EQ(drawn[0].alpha, 255);
  Clear();
  CG_SetCasterView(0, true);
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  EXPECT_EQ(DrawnCommands().size(), 2u);  // the caster view draws enemies too
  // The spectator's highlighted player gets its mark under the arrow.
  Clear();
  // Three commands now: the two arrows and one mark.
  CG_SetHighlightedClient(4);
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  EXPECT_EQ(DrawnCommands().size(), 3u);
  // SetUp does not set the highlighted client directly, so it is put back to none here.
  CG_SetHighlightedClient(-1);
  CG_SetCasterView(0, false);
}

// The duration passed in is added to the present time, so the shot time lies 1500 ms ahead. For an
// enemy the position of the shot is stored as well; a team mate gets the time alone.
TEST_F(CompassTest, ShotsMarkTheShooterAndRevealAnEnemyWhereItFired) {
  Client(6, CG_TEAM_ALLIES);
  Client(7, CG_TEAM_AXIS);
  for (int num : {6, 7}) {
    ClientEntity* cent = CG_GetClientEntity(0, num);
    cent->currentState.number = static_cast<uint16_t>(num);
    cent->currentState.clientNum = static_cast<int8_t>(num);
    cent->currentState.eType = 1;
    cent->lerpOrigin[0] = 321;
    CG_CompassWeaponFired(0, cent, 1500);
  }
  EXPECT_EQ(g->actors[6].fireTime, cg->time + 1500);
  EXPECT_EQ(g->actors[6].revealedPosition[0], 321);
  EXPECT_TRUE(g->actors[6].flags & CG_ACTOR_ENEMY);
  EXPECT_EQ(g->actors[7].fireTime, cg->time + 1500);
  EXPECT_EQ(g->actors[7].revealedPosition[0], 0);  // a team mate is not moved
  CG_GetCompassPlayerFields(0)->firePingSuppressed = 1;
  // Cleared so that a write by the suppressed call would show.
  g->actors[6].fireTime = 0;
  CG_CompassWeaponFired(0, CG_GetClientEntity(0, 6), 1500);
  EXPECT_EQ(g->actors[6].fireTime, 0);
}

TEST_F(CompassTest, PlanesVanishAfterHalfASecondAndPingedSentriesFadeWhereTheyWerePinged) {
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  ClientEntity* plane = CG_GetClientEntity(0, 300);
  plane->currentState.number = 300;
  plane->currentState.eType = 13;
  plane->currentState.otherEntityNum = 0;  // the local player's
  // Seen exactly 500 ms ago is still drawn; one millisecond more, below, and the plane is gone.
  g->planes[0] = {300, cg->time - 500, {0, 0, 0}, 0, 0, CG_CompassMaterial(CG_COMPASS_MAT_ARROW), nullptr};
  CG_DrawCompassPlanes(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  EXPECT_EQ(DrawnCommands().size(), 1u);
  Clear();
  g->planes[0].lastSeen = cg->time - 501;
  CG_DrawCompassPlanes(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  EXPECT_TRUE(DrawnCommands().empty());

  ClientEntity* sentry = CG_GetClientEntity(0, 400);
  sentry->currentState.number = 400;
  sentry->currentState.eType = 11;
  CgCompassSentry& s = g->sentries[0];
  s = CgCompassSentry{};
  s.entityNum = 400;
  s.lastSeen = cg->time;  // live at 750 ahead, pinged at 375 ahead
  // At 15 units a pixel the live position would be 50 pixels up, at y 100, and the pinged one 25
  // pixels up, at y 125. The difference shows which of them was used.
  s.position[0] = 750;
  s.shownPosition[0] = 375;
  // The alphas go 255, 191, 64 and then no command at all once the 4000 ms have passed.
  for (int32_t ago : {0, 1000, 3000, 4001}) {
    SCOPED_TRACE(ago);
    Clear();
    s.pingedTime = cg->time - ago;
    CG_DrawCompassSentries(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
    const std::vector<Drawn> drawn = DrawnCommands();
    if (ago > 4000) {
      EXPECT_TRUE(drawn.empty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].alpha, 255.0f * (1.0f - ago / 4000.0f), 1);
    EXPECT_NEAR(drawn[0].y, 125, 0.5f);  // at the pinged position, not the live one
  }
}

// The server names a plane's owner in its first type word; the related entity means nothing
// for a plane.
TEST_F(CompassTest, APlanesOwnerComesFromItsFirstTypeWord) {
  struct Case {
    uint32_t typeWord;
    int32_t related, owner;
  };
  // Words up to 41 come back as the owner; 42 and the all-ones word give -1. The related entity
  // differs from the expected owner in each row, so using it by mistake would fail.
  const Case cases[] = {{5, 2047, 5}, {0, 6, 0}, {41, 0, 41}, {42, 3, -1}, {0xFFFFFFFFu, 3, -1}};
  ClientEntity* plane = CG_GetClientEntity(0, 300);
  plane->currentState.number = 300;
  plane->currentState.eType = 13;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeWord);
    // Empties the plane slots, so the plane takes slot 0 again and does not keep the owner of the
    // case before.
    CG_ResetCompassRecords(0);
    plane->currentState.typeData[0] = c.typeWord;
    plane->currentState.otherEntityNum = c.related;
    CG_UpdatePlaneRecord(0, plane);
    EXPECT_EQ(g->planes[0].entityNum, 300);
    EXPECT_EQ(g->planes[0].ownerClient, c.owner);
  }
}

// A configstring as the game state holds it.
void SetConfigstring(int index, const std::string& text) {
  // Appends the text to the shared buffer and points the index at it. An earlier text of the same
  // index stays in the buffer unused, so repeated calls consume space, and the check keeps room
  // for the closing zero byte.
  Configstrings& cs = g_clConfigstrings[0];
  ASSERT_LT(cs.dataCount + text.size() + 1, sizeof(cs.text));
  cs.offsets[index] = cs.dataCount;
  memcpy(cs.text + cs.dataCount, text.c_str(), text.size() + 1);
  cs.dataCount += static_cast<int32_t>(text.size() + 1);
}

// The map string holds a material name and two opposite corners. Their difference is projected on
// the map's right and down axes: with north +y, from (-100, 50) to (1900, -950) is 2000 right and
// 1000 down. Corners that coincide fall back to a size of 1000 x 1000 but keep the corner;
// unusable numbers lose the corner too.
TEST_F(CompassTest, TheMapFrameComesFromConfigstringsWithChecks) {
  NetConstStrings_Reset();
  CL_ClearConfigstrings(0);
  struct Case {
    const char* what;
    const char* north;
    const char* map;
    float size[2];
    float corner[2];
  };
  const Case cases[] = {
      {"north +x: right is -y, down is -x", "0", "compass_map_test 0 0 -2000 -4000", {4000, 2000}, {0, 0}},
      {"north +y: right is +x, down is -y", "90", "compass_map_test -100 50 1900 -950", {2000, 1000}, {-100, 50}},
      {"the game script's quoted form", "0", "\"compass_map_test\" 10.5 20 -1989.5 -3980", {4000, 2000}, {10.5f, 20}},
      {"a degenerate map", "0", "compass_map_test 5 5 5 5", {1000, 1000}, {5, 5}},
      {"numbers out of range", "0", "compass_map_test nan 1e30 x inf", {1000, 1000}, {0, 0}},
      {"nothing", "", "", {1000, 1000}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetConfigstring(CG_CS_COMPASS_NORTH, c.north);
    SetConfigstring(CG_CS_COMPASS_MAP, c.map);
    // This one call also brings the map's corner and size up to date, since they depend on north.
    // Both strings must therefore be in place before it.
    CG_ParseCompassNorth(0);
    const CgCompassLevel& l = CG_GetCompassGlobals(0)->level;
    EXPECT_NEAR(l.size[0], c.size[0], 1e-2f);
    EXPECT_NEAR(l.size[1], c.size[1], 1e-2f);
    EXPECT_FLOAT_EQ(l.corner[0], c.corner[0]);
    EXPECT_FLOAT_EQ(l.corner[1], c.corner[1]);
  }
  // A material name of 64 characters or more is not looked up.
  SetConfigstring(CG_CS_COMPASS_MAP, std::string(64, 'm') + " 0 0 10 10");
  CG_ParseCompassMap(0);
  EXPECT_EQ(CG_GetCompassGlobals(0)->level.map, nullptr);
}

TEST_F(CompassTest, ACompassFrameWritesTheMapThenTheIconsThenTheArrow) {
  // North +x, no rotation, a 100 x 100 compass at (100, 100) with range 1500 (15 units a pixel).
  Client(2, CG_TEAM_AXIS);
  Client(3, CG_TEAM_ALLIES);
  Actor(2, 375, 0, false);           // a friend 25 pixels up
  // 300 units to the right at 15 units a pixel is 20 pixels. The two second old radar hit would
  // draw a faded icon; the flag set on the next line has it drawn at full alpha instead.
  Actor(3, 0, -300, true).radarTime = cg->time - 2000;  // a current enemy, 20 pixels right
  g->actors[3].words[2] = CG_ACTOR_KIND_SHOWN_A;
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  CG_DrawCompassMap(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  CG_DrawCompassEnemies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  CG_DrawCompassPlayer(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  std::vector<std::string> log;
  for (const Drawn& d : DrawnCommands()) {
    char line[96];
    // One decimal hides float noise while still catching a shift of a tenth of a pixel.
    snprintf(line, sizeof(line), "%d %.1f %.1f %.1f %.1f a%d", d.id, d.x, d.y, d.w, d.h, d.alpha);
    log.push_back(line);
  }
  const std::vector<std::string> expected = {
      "17 150.0 150.0 100.0 100.0 a255",  // the map window
      "15 150.0 125.0 16.0 16.0 a255",    // the friend's arrow
      "15 170.0 150.0 16.0 16.0 a255",    // the enemy, shown while current
      "15 150.0 150.0 16.9 16.9 a255",    // the player's arrow
  };
  EXPECT_EQ(log, expected);
}

// A readout splits one coordinate into three texts: 740.5 gives the hundreds 7, the remaining cell
// 40 and the fraction 5000. A strip instead labels the cells across its width.
TEST_F(CompassTest, GridReadoutsAndStripsWriteTheirCellsWhereTheViewIs) {
  ASSERT_TRUE(q7test::RegisterTestFonts());
  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  ASSERT_NE(font, nullptr);
  const float white[4] = {1, 1, 1, 1};
  // North +x: grid x = -y / 400 + 740, so y = -200 puts the view at grid x 740.5.
  cg->scene.viewOrigin[1] = -200;
  const UIRectDef readout = {100, 100, 100, 20, 0, 0};
  CG_DrawCompassGridX(0, nullptr, &readout, font, white, 0);
  std::vector<Drawn> drawn = DrawnCommands();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].text, "7 ");
  EXPECT_EQ(drawn[1].text, "40 ");
  EXPECT_EQ(drawn[2].text, "5000");
  EXPECT_FLOAT_EQ(drawn[0].y, 117);  // the small parts sit higher
  EXPECT_FLOAT_EQ(drawn[1].y, 120);
  EXPECT_LT(drawn[0].x, drawn[1].x);
  EXPECT_LT(drawn[1].x, drawn[2].x);
  // Grid x -1.625: the strip's left edge is cell -3.5, so its first label is cell -3.
  Clear();
  // Turns the grid formula round: y = (740 + 1.625) x 400 gives grid x -1.625. A 300 wide strip
  // holds 300 / 80 = 3.75 cells, half of them, 1.875, on either side of the view, so its left edge
  // is -3.5.
  cg->scene.viewOrigin[1] = (740 + 1.625f) * 400;
  const UIRectDef strip = {100, 100, 300, 20, 0, 0};
  CG_DrawCompassGridColumns(0, nullptr, &strip, font, white, 0);
  drawn = DrawnCommands();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].text, "-3");
  EXPECT_NEAR(drawn[0].x, 140, 0.01f);  // half a cell (80 / 2) in from the left edge
  if (drawn.size() > 1) {
    EXPECT_EQ(drawn[1].text, "-2");
  }
  // Faded out (a fade time, never shown): nothing.
  Clear();
  Dvar_SetFloat(Mutable(g_compassDvars.fadeTime), 1.0f);
  CG_DrawCompassGridColumns(0, nullptr, &strip, font, white, 0);
  EXPECT_TRUE(DrawnCommands().empty());
  // SetUp does not set the fade time, so leaving it at 1 would hide the compass in later tests.
  Dvar_SetFloat(Mutable(g_compassDvars.fadeTime), 0.0f);
}

// At 900 ahead the square's centre is 60 pixels up, at y 90, and it spans 66.67 to 113.33. The
// compass begins at 100, so 13.33 pixels remain, centred at 106.67, and 33.33 / 46.67 = 0.714 of
// the texture is cut from its top.
TEST_F(CompassTest, ARadarWaveOffTheCompassStillDrawsThePartThatOverlapsIt) {
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    const char* what;
    float ahead;
    bool drawn;
    float y, h, t0;
  };
  // Radius 700 half way through: a square of 2 x 700 x 0.5 world units, 46.67 pixels.
  const Case cases[] = {
      {"centred on the player", 0, true, 150, 46.667f, 0},
      {"900 ahead: the square's lower part", 900, true, 106.667f, 13.333f, 0.714f},
      {"3000 ahead: wholly outside", 3000, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    CG_ResetCompassRecords(0);
    Level(0, 0, 0, 4000, 2000);
    const float origin[3] = {c.ahead, 0, 0};
    // A life of 2000 ms and a final radius of 700; one second later the wave is half grown.
    CG_SpawnRadarWave(0, origin, 2000, 700);
    cg->time += 1000;
    CG_DrawCompassRadarWaves(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white);
    const std::vector<Drawn> drawn = DrawnCommands();
    ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
    // Turned back before the continue, so the next case spawns its wave at the same time whether
    // or not this one drew anything.
    cg->time -= 1000;
    if (!c.drawn) continue;
    EXPECT_NEAR(drawn[0].x, 150, 0.01f);
    EXPECT_NEAR(drawn[0].w, 46.667f, 0.01f);
    EXPECT_NEAR(drawn[0].y, c.y, 0.01f);
    EXPECT_NEAR(drawn[0].h, c.h, 0.01f);
    EXPECT_NEAR(drawn[0].alpha, 128, 1);  // half faded
    GfxCmdDrawPic pic;
    // Reading the list's start as a picture works because the wave is the one command in it.
    memcpy(&pic, R_GetCurrentCommandList()->base, sizeof(pic));
    EXPECT_NEAR(pic.t0, c.t0, 1e-3f);  // the texture cut by the same fraction
  }
}

TEST_F(CompassTest, ObjectivesDrawGuideLinesOnlyWhileTheirIconOverlapsTheCompass) {
  const UIRectDef item = {100, 100, 100, 100, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    const char* what;
    uint32_t state;
    float left;  // world units to the left of the view
    size_t commands;
    float iconX;
  };
  // Icons 17 wide; 15 world units a pixel.
  const Case cases[] = {
      {"inside, state 4: two guide lines and the icon", 4, 300, 3, 130},
      {"inside, state 1: the icon only", 1, 300, 1, 130},
      {"one icon width past the left edge: clamped, no lines", 4, 877.5f, 1, 100},
      {"state 2: not shown", 2, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    ObjectiveSlot& o = ps->subRecords[0];
    o = ObjectiveSlot{};
    o.type = c.state;
    o.entityNum = 2047;
    o.origin[1] = c.left;
    CG_DrawCompassObjectives(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, nullptr, white, nullptr);
    const std::vector<Drawn> drawn = DrawnCommands();
    ASSERT_EQ(drawn.size(), c.commands);
    if (c.commands == 0) continue;
    // The icon is the last command because the guide lines are written first and lie under it.
    EXPECT_NEAR(drawn.back().x, c.iconX, 0.01f);
    EXPECT_NEAR(drawn.back().y, 150, 0.01f);
    EXPECT_EQ(drawn.back().alpha, 255);  // within the compass range: no distance fade
    if (c.commands == 3) {
      EXPECT_NEAR(drawn[0].y, 150, 0.01f);  // the horizontal line through the icon's centre
      EXPECT_NEAR(drawn[0].w, 100, 0.01f);
    }
  }
  ps->subRecords[0] = ObjectiveSlot{};
}

TEST_F(CompassTest, InTheCasterViewTheFullMapNamesTheFollowedPlayerAndDrawsHisViewCone) {
  ASSERT_TRUE(q7test::RegisterTestFonts());
  const UIRectDef item = {0, 0, 200, 200, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
  cgs->clientNum = 0;
  // The name is looked up by the followed client's number, so slot 3 must be filled before the
  // cases that follow client 3.
  strcpy(cgs->netInfo[3].name, "Follow");
  struct Case {
    bool caster;
    int followed;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {false, 3, {RC_DRAW_QUAD_EX}},                             // the arrow alone
      {true, 0, {RC_DRAW_QUAD_EX, RC_DRAW_QUAD_EX}},             // own player: arrow and cone
      {true, 3, {RC_DRAW_QUAD_EX, RC_DRAW_TEXT, RC_DRAW_QUAD_EX}},  // the name between them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caster << " " << c.followed);
    Clear();
    CG_SetCasterView(0, c.caster);
    // The followed player is the one in the predicted player state. A name is drawn when it
    // differs from the client's own number, 0.
    ps->clientNum = static_cast<int8_t>(c.followed);
    CG_DrawCompassPlayer(0, CG_COMPASS_KIND_FULLMAP, nullptr, &item, white, nullptr);
    std::vector<int> kinds;
    for (const Drawn& d : DrawnCommands()) {
      kinds.push_back(d.id);
      if (d.id == RC_DRAW_TEXT) {
        EXPECT_EQ(d.text, "Follow");
      }
    }
    EXPECT_EQ(kinds, c.kinds);
  }
  CG_SetCasterView(0, false);
  ps->clientNum = 0;
}

TEST_F(CompassTest, TheHeadingTapeScrollsWithTheViewAndMarksObjectivesWithTheirDistance) {
  ASSERT_TRUE(q7test::RegisterTestFonts());
  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  // The tape now covers half the circle, 90 degrees to either side of the heading, over its 200
  // pixels.
  Dvar_SetFloat(Mutable(g_compassDvars.tickerFraction), 0.5f);
  g->ticker = {};
  const UIRectDef tape = {100, 100, 200, 20, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  // North 90 (+y), the view facing north: heading 0; an objective behind (off the tape: held at
  // the right edge, where the shared marker record last was), one 1000 ahead, one 90 degrees to
  // the left (the tape shows 90 either side).
  Level(90, 0, 0, 4000, 2000);
  cg->scene.viewAxis[0][0] = 0;
  cg->scene.viewAxis[0][1] = 1;
  // The marker record is shared by the objectives. Starting it at the right edge lets the
  // objective behind stay there without beginning a slide from one edge to the other.
  g->ticker.lastPosition = 1.0f;
  const float at[3][2] = {{0, -200}, {0, 1000}, {-500, 0}};
  for (int i = 0; i < 3; i++) {
    ObjectiveSlot& o = ps->subRecords[i];
    o = ObjectiveSlot{};
    o.type = 1;
    o.entityNum = 2047;
    o.origin[0] = at[i][0];
    o.origin[1] = at[i][1];
  }
  CG_DrawCompassTicker(0, CG_COMPASS_KIND_COMPASS, nullptr, &tape, nullptr, white, font, 0.25f, 0, true, nullptr);
  const std::vector<Drawn> drawn = DrawnCommands();
  ASSERT_EQ(drawn.size(), 7u);  // the strip, then an icon and its distance per objective
  // The strip is the first command, so its texture window can be read from the start of the list.
  GfxCmdDrawPic strip;
  memcpy(&strip, R_GetCurrentCommandList()->base, sizeof(strip));
  EXPECT_FLOAT_EQ(strip.s0, -0.25f);  // the window half the circle wide around heading 0
  EXPECT_FLOAT_EQ(strip.s1, 0.25f);
  EXPECT_NEAR(drawn[1].x, 300, 0.01f);  // behind: the right edge
  EXPECT_EQ(drawn[2].text, "5.0m");     // 200 units
  EXPECT_NEAR(drawn[3].x, 200, 0.01f);  // ahead: the tape's middle
  EXPECT_NEAR(drawn[3].y, 107, 0.01f);  // on the marker line, 3 above the middle
  EXPECT_EQ(drawn[4].text, "25m");      // 1000 units
  EXPECT_NEAR(drawn[5].x, 100, 0.01f);  // 90 to the left: the left edge
  EXPECT_EQ(drawn[6].text, "12m");
  EXPECT_EQ(g->ticker.startTime, 0);  // nobody wrapped past an edge
  for (int i = 0; i < 3; i++) ps->subRecords[i] = ObjectiveSlot{};
  // SetUp does not set the fraction, so the full circle is restored for the tests that follow.
  Dvar_SetFloat(Mutable(g_compassDvars.tickerFraction), 1.0f);
}

TEST_F(CompassTest, TheFullMapCarriesTheSweepLineAtItsPhase) {
  const UIRectDef item = {0, 0, 204, 102, 0, 0};  // fitted 204 x 102, inset: 200 x 98
  const float white[4] = {1, 1, 1, 1};
  CgCompassPlayerFields* f = CG_GetCompassPlayerFields(0);
  CG_DrawCompassMap(0, CG_COMPASS_KIND_FULLMAP, nullptr, &item, white, nullptr);
  EXPECT_EQ(DrawnCommands().size(), 1u);  // the radar off: the map only
  Clear();
  f->ownRadar = 1;
  g->ownSweep = 0.5f;
  CG_DrawCompassMap(0, CG_COMPASS_KIND_FULLMAP, nullptr, &item, white, nullptr);
  const std::vector<Drawn> drawn = DrawnCommands();
  ASSERT_EQ(drawn.size(), 2u);
  GfxCmdDrawPic line;
  const GfxCmdList* list = R_GetCurrentCommandList();
  GfxCmdHeader first;
  memcpy(&first, list->base, sizeof(first));
  // The second command begins as many bytes after the first as the first one's header says,
  // whatever kind it is.
  memcpy(&line, list->base + first.size, sizeof(line));
  // Half way the line is on the map's middle: the texture's middle there, repeated 1 / 0.15 times.
  const float k = 0.15f;
  EXPECT_NEAR(line.s0, 0.5f - 0.5f / k, 1e-4f);
  EXPECT_NEAR(line.s1, 0.5f / k + 0.5f, 1e-4f);
  // One repeat is 0.15 x 200 = 30 pixels wide, so the 98 pixel height takes 98 / 30 = 3.267 of
  // them.
  EXPECT_NEAR(line.t1, 1.0f / (k * 200.0f / 98.0f), 1e-4f);  // square repeats down the map
  EXPECT_NEAR(drawn[1].w, 200, 0.01f);
  EXPECT_NEAR(drawn[1].h, 98, 0.01f);
  f->ownRadar = 0;
}

TEST(CompassTextTest, DistancesGridCellsAndSelectorCoordinates) {
  q7test::CgTestProcess();
  CG_RegisterCompassDvars();
  char text[64];
  const struct {
    float metres;
    // Decimals are cut and not rounded: 9.96 gives 9.9m and not 10.0m. From 10 metres on the
    // decimal is left out.
    const char* text;
  } distances[] = {{9.96f, "9.9m"}, {10.0f, "10m"}, {123.7f, "123m"}, {0.0f, "0.0m"}};
  for (const auto& d : distances) {
    CG_FormatCompassDistance(d.metres, text, sizeof(text));
    EXPECT_STREQ(text, d.text) << d.metres;
  }
  const struct {
    int n;
    const char* text;
  } cells[] = {{-3, "-3"}, {7, " 7"}, {740, "40"}, {-140, "-40"}};
  for (const auto& c : cells) {
    // A cell shows its last two digits with the sign kept, and a single digit is padded on the
    // left to two places.
    CG_FormatGridCell(c.n, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.n;
  }
  char parts[3][16];
  CG_FormatGridReadout(740.5f, parts);
  EXPECT_STREQ(parts[0], "7 ");
  EXPECT_STREQ(parts[1], "40 ");
  EXPECT_STREQ(parts[2], "5000");
  // Eight bytes hold the six characters of a coordinate and its closing zero.
  char su[8], sv[8];
  CG_FormatLocationCoords(0, 0, su, sv);
  // Each axis starts at its own base and gains 2 over the map: 1.2730 to 3.2730 across, 0.6450 to
  // 2.6450 down.
  EXPECT_STREQ(su, "1.2730");
  EXPECT_STREQ(sv, "0.6450");
  CG_FormatLocationCoords(1, 1, su, sv);
  EXPECT_STREQ(su, "3.2730");
  EXPECT_STREQ(sv, "2.6450");
}

TEST_F(CompassTest, TheLocationSelectorDrawsNothingWithoutASize) {
  const UIRectDef item = {0, 0, 200, 200, 0, 0};
  const float white[4] = {1, 1, 1, 1};
  CgCompassPlayerFields* f = CG_GetCompassPlayerFields(0);
  struct Case {
    uint8_t selection;
    size_t pictures;
  };
  // The high bit asks for a direction and the 0x7C bits carry the size. With 0x80 alone the player
  // is selecting and a direction is needed, but without a size nothing is drawn. With both parts
  // set there are two pictures.
  const Case cases[] = {{0x00, 0}, {0x80, 0}, {0x7C, 1}, {0xFC, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.selection));
    Clear();
    f->locationSelection = c.selection;
    CG_DrawLocationSelector(0, nullptr, &item, white);
    size_t pictures = 0;
    for (const Drawn& d : DrawnCommands()) pictures += d.id != RC_DRAW_TEXT;
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(CG_IsSelectingLocation(0), c.selection != 0);
    EXPECT_EQ(CG_LocationSelectionNeedsDirection(0), (c.selection & 0x80) != 0);
  }
  f->locationSelection = 0;
}

// A position is a fraction of the tape: 170 degrees with 180 to either side gives (170 + 180) /
// 360. When a marker kept at one edge turns up at the other, it slides out past the old edge and
// then comes in at the new one, over 0.25 s.
TEST_F(CompassTest, TheTickerMarkerSlidesOutAndBackInOneSharedTransition) {
  Dvar_SetFloat(Mutable(g_compassDvars.tickerTransition), 0.25f);
  g->ticker = {};
  float p;
  CG_CompassTickerMarkerSlide(0, &p, 170, 180, 42.666668f);
  EXPECT_NEAR(p, 350.0f / 360.0f, 1e-5f);
  g->ticker.lastPosition = 1.0f;
  CG_CompassTickerMarkerSlide(0, &p, -190, 180, 42.666668f);  // wrapped to the left edge
  const int32_t start = cg->time;
  EXPECT_EQ(g->ticker.startTime, start);
  EXPECT_NEAR(p, 1.0f, 1e-5f);  // u = 0: still at the right edge
  cg->time = start + 62;
  CG_CompassTickerMarkerSlide(0, &p, -190, 180, 42.666668f);
  // 62 of 250 ms is u = 0.248. The first half of the time covers the way out, so the marker has
  // gone 2 x 0.248 = 0.496 of one part in 42.67 of the tape.
  EXPECT_NEAR(p, 1.0f + 0.496f / 42.666668f, 1e-4f);  // moving out past the right edge
  // A second marker crossing meanwhile starts nothing new.
  CG_CompassTickerMarkerSlide(0, &p, 190, 180, 42.666668f);
  EXPECT_EQ(g->ticker.startTime, start);
  cg->time = start + 250;
  CG_CompassTickerMarkerSlide(0, &p, -190, 180, 42.666668f);
  // At the end of the time the marker rests on the left edge, and the start time is cleared so
  // that a new slide can begin.
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(g->ticker.startTime, 0);
}

}  // namespace
