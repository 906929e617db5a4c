// The engine's own frames run in this process as a player of a listen server on the test map:
// a HUD map-icon widget on the player's UI root draws the compass's icons every frame (a
// scrambler marker set for one frame is drawn, and so used up, by the next), and the own radar
// sweep advances across the map while the radar is on. The map's level script gives the compass
// the room's overhead picture (four tinted quarters, content/zones/src/gfx/
// compass_map_mp_testmap_image.json) and its corners: a full-map widget shows the whole picture,
// north up, with the player's arrow where the player stands, and a compass widget shows the
// picture around the player, turned with the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_material_types.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "support/reference_picture.h"
#include "ui/lui/lui.h"

namespace {

using q7test::Check;

// A map-icon widget of the compass kind over 200 x 200 units of the player's root.
constexpr char kWidget[] = R"(
local root = LUI.roots.UIRoot0
if not root then error("no player root") end
local M = getmetatable(LUI.UIElement).__index
local e = ConstructLUIElement()
M.addElementToC(root, e)
M.setLeftRightInC(e, true, false, 100, 300)
M.setTopBottomInC(e, true, false, 100, 300)
M.setupMinimapIcons(e, 0)
)";

bool Playing() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->stats[0] > 0;
}

// On the root's left, a full map over 200 x 200 units with its icons (the player's arrow) over
// it; on its right, a compass map of the same size.
constexpr char kMapWidgets[] = R"(
local root = LUI.roots.UIRoot0
if not root then error("no player root") end
local M = getmetatable(LUI.UIElement).__index
local function add(left, setup, mode)
  local e = ConstructLUIElement()
  M.addElementToC(root, e)
  M.setLeftRightInC(e, true, false, left, left + 200)
  M.setTopBottomInC(e, true, false, 200, 400)
  M[setup](e, mode)
end
add(100, "setupMinimap", 1)
add(100, "setupMinimapIcons", 1)
add(900, "setupMinimap", 0)
)";

// A war match on the test map with this process as its player: the listen server (none when it
// did not start) and whether the player spawned.
std::unique_ptr<q7test::EngineProcess> JoinWarMatch(const char* folder, bool* playing) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return server;
  }
  q7test::StartEngineInProcess(folder, "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  *playing = q7test::RunEngineFramesUntil(Playing, q7test::kEngineStartPatienceMs);
  Check(*playing, "the player spawns");
  return server;
}

std::string RunLua(const char* chunk) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return "no Lua state";
  LUI_Lock("compass test");
  std::string error;
  if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
  }
  LUI_Unlock();
  return error;
}

int CompassScenario() {
  bool playing = false;
  auto server = JoinWarMatch("q7compass", &playing);
  if (!server) return 1;
  if (playing) {
    const std::string error = RunLua(kWidget);
    Check(error.empty(), "the widget is made: " + error);
    CgCompassGlobals* g = CG_GetCompassGlobals(0);
    const float at[3] = {100, 0, 0};
    CG_SetScramblerMarker(0, 1, at);
    Check(g->scramblers[1].active != 0, "the marker is set");
    q7test::RunEngineFramesUntil([&]() { return g->scramblers[1].active == 0; }, 10000);
    Check(g->scramblers[1].active == 0, "the frame's compass drew the marker");
    // The own radar on: the frames' sweep moves on.
    CG_GetCompassPlayerFields(0)->ownRadar = 1;
    const float before = g->ownSweep;
    q7test::RunEngineFramesUntil([&]() { return g->ownSweep > before + 0.05f; }, 10000);
    Check(g->ownSweep > before + 0.05f, "the sweep advances: " + std::to_string(g->ownSweep));
    CG_GetCompassPlayerFields(0)->ownRadar = 0;
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The picture's quarters as the 2-D pass draws them: north-west, north-east, south-west,
// south-east (rows of the picture run from north to south, columns from west to east).
constexpr uint8_t kQuarter[4][3] = {{200, 70, 70}, {70, 170, 70}, {70, 90, 210}, {210, 190, 60}};
constexpr uint8_t kWhite[3] = {255, 255, 255};

struct Box {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  double sumX = 0, sumY = 0;
  void Add(int x, int y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    sumX += x, sumY += y, count++;
  }
  std::string Text() const {
    return std::to_string(count) + " px in (" + std::to_string(minX) + ", " + std::to_string(minY) + ") - (" +
           std::to_string(maxX) + ", " + std::to_string(maxY) + ")";
  }
};

bool IsColor(const uint8_t* t, const uint8_t (&c)[3]) {
  for (int k = 0; k < 3; k++) {
    if (std::abs(t[k] - c[k]) > 3) return false;
  }
  return true;
}

// The pixels of one colour in the columns [x0, x1) of the screen.
Box Find(const q7test::TargetRead& screen, int x0, int x1, const uint8_t (&c)[3], const Box* within = nullptr) {
  Box box;
  for (int y = 0; y < static_cast<int>(screen.height); y++) {
    for (int x = x0; x < x1; x++) {
      if (within && (x < within->minX || x > within->maxX || y < within->minY || y > within->maxY)) continue;
      if (IsColor(&screen.texels[(size_t(y) * screen.width + x) * 4], c)) box.Add(x, y);
    }
  }
  return box;
}

Box Union(const Box (&boxes)[4]) {
  Box u;
  for (const Box& b : boxes) {
    if (!b.count) continue;
    u.Add(b.minX, b.minY);
    u.Add(b.maxX, b.maxY);
  }
  return u;
}

// The quarter of the picture a world point lies in (north is +x, west is +y).
int QuarterOf(const float* origin) { return (origin[0] > 0 ? 0 : 2) + (origin[1] > 0 ? 0 : 1); }

int OverheadMapScenario() {
  bool playing = false;
  auto server = JoinWarMatch("q7overhead", &playing);
  if (!server) return 1;
  if (playing) {
    // The level script gave the room's overhead picture, loaded from the map's zone, and its
    // corners: the room's inside, 1024 units each way, from (512, 512).
    const CgCompassLevel& level = CG_GetCompassGlobals(0)->level;
    const std::string map = level.map && level.map->info.name ? level.map->info.name : "";
    Check(map == "compass_map_mp_testmap" && !DB_IsXAssetDefault(ASSET_TYPE_MATERIAL, map.c_str()),
          "the map's overhead picture: " + map);
    Check(level.corner[0] == 512 && level.corner[1] == 512 && level.size[0] == 1024 && level.size[1] == 1024,
          "the map's corners: " + std::to_string(level.corner[0]) + " " + std::to_string(level.corner[1]) + ", size " +
              std::to_string(level.size[0]) + " x " + std::to_string(level.size[1]));
    const std::string error = RunLua(kMapWidgets);
    Check(error.empty(), "the widgets are made: " + error);
    // The view turned to a yaw whose turn of the compass the other way round would differ (the
    // spawn's 180 would not).
    const PlayerState* ps = CG_PredictedPlayerState(0);
    const float angles[3] = {-ps->deltaAngles[0], 150.0f - ps->deltaAngles[1], 0.0f};
    CL_SetViewAngles(0, angles);
    // The turn reaches the view with the next predicted frames; the picture is read after it.
    q7test::RunEngineFramesUntil([] { return std::fabs(CG_CompassViewYaw(0) - 150.0f) < 1.0f; }, 10000);
    const q7test::TargetRead screen =
        q7test::ReadSettled([] { return q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4); });
    Check(!screen.texels.empty(), "the screen was read");
    if (!screen.texels.empty()) {
      if (getenv("Q7_KEEP_PICTURES")) {
        q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_overhead_map.ppm",
                         q7test::RgbFromRgba(screen.texels, screen.width, screen.height));
      }
      const int half = static_cast<int>(screen.width / 2);
      const float* at = CG_PredictedPlayerState(0)->origin;
      // The full map: the four quarters in their places, together a square (the room is square).
      Box full[4];
      for (int q = 0; q < 4; q++) full[q] = Find(screen, 0, half, kQuarter[q]);
      const Box whole = Union(full);
      std::string seen;
      for (const Box& b : full) seen += " [" + b.Text() + "]";
      const int w = whole.maxX - whole.minX + 1, h = whole.maxY - whole.minY + 1;
      Check(full[0].count > 100 && full[1].count > 100 && full[2].count > 100 && full[3].count > 100 &&
                std::abs(w - h) <= 2 && w > 40,
            "the full map shows the whole square picture:" + seen);
      Check(full[0].maxX < full[1].minX && full[2].maxX < full[3].minX && full[0].maxY < full[2].minY &&
                full[1].maxY < full[3].minY,
            "north is up and west is left on the full map:" + seen);
      // The player's arrow lies where the player stands on the map.
      const Box arrow = Find(screen, 0, half, kWhite, &whole);
      const float u = (512.0f - at[1]) / 1024.0f, v = (512.0f - at[0]) / 1024.0f;
      const double wantX = whole.minX + u * w, wantY = whole.minY + v * h;
      const double gotX = arrow.count ? arrow.sumX / arrow.count : -1, gotY = arrow.count ? arrow.sumY / arrow.count : -1;
      Check(arrow.count > 4 && std::fabs(gotX - wantX) < 0.04 * w && std::fabs(gotY - wantY) < 0.04 * h,
            "the player's arrow lies at the player's place (" + std::to_string(at[0]) + ", " + std::to_string(at[1]) +
                "): at " + std::to_string(gotX) + ", " + std::to_string(gotY) + " for " + std::to_string(wantX) +
                ", " + std::to_string(wantY) + " (" + arrow.Text() + ")");
      // The compass: the picture around the player, turned with the view (its up is the view's
      // forward), the compass range (1500 units) across its height; past the room the picture's
      // clamping sampler holds its edge, so that the room's other side does not show there.
      // Points of a grid over the compass must show the quarter of the world point under them,
      // taken to the room's edge; points near the quarters' borders are left out. The compass
      // stands beside the full map, on its rows (the full map is inset a little).
      Box rows;
      rows.Add(half, whole.minY - h / 8);
      rows.Add(static_cast<int>(screen.width) - 1, whole.maxY + h / 8);
      Box compass[4];
      for (int q = 0; q < 4; q++) compass[q] = Find(screen, half, static_cast<int>(screen.width), kQuarter[q], &rows);
      const Box around = Union(compass);
      const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
      const float* f = scene.viewAxis[0];
      const float len = std::sqrt(f[0] * f[0] + f[1] * f[1]);
      const float fwd[2] = {f[0] / len, f[1] / len}, right[2] = {fwd[1], -fwd[0]};
      const int cw = around.maxX - around.minX + 1, ch = around.maxY - around.minY + 1;
      const double cx = around.minX + cw / 2.0, cy = around.minY + ch / 2.0;
      const double unitsPerPixel = 1500.0 / ch;
      int tried = 0, wrong = 0, quarters = 0, outside = 0;
      std::string wrongText;
      for (int gy = 1; gy < 24; gy++) {
        for (int gx = 1; gx < 24; gx++) {
          const int px = around.minX + cw * gx / 24, py = around.minY + ch * gy / 24;
          const double ox = (px + 0.5 - cx) * unitsPerPixel, oy = (py + 0.5 - cy) * unitsPerPixel;
          float world[2] = {static_cast<float>(scene.viewOrigin[0] + ox * right[0] - oy * fwd[0]),
                            static_cast<float>(scene.viewOrigin[1] + ox * right[1] - oy * fwd[1])};
          bool nearBorder = false, beyond = false;
          for (const float c : world) {
            nearBorder |= std::fabs(c) < 120;
            beyond |= std::fabs(c) > 512 + 60;
          }
          if (nearBorder) continue;
          tried++;
          outside += beyond;
          const int q = QuarterOf(world);
          quarters |= 1 << q;
          if (!IsColor(&screen.texels[(size_t(py) * screen.width + px) * 4], kQuarter[q])) {
            if (!wrong++) {
              const uint8_t* t = &screen.texels[(size_t(py) * screen.width + px) * 4];
              wrongText = " first at (" + std::to_string(px) + ", " + std::to_string(py) + "), world (" +
                          std::to_string(world[0]) + ", " + std::to_string(world[1]) + "): " + std::to_string(t[0]) +
                          " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
            }
          }
        }
      }
      Check(std::abs(cw - ch) <= 2 && ch > 40, "the compass is square: " + around.Text());
      const float yaw = std::atan2(fwd[1], fwd[0]) * 180.0f / static_cast<float>(M_PI);
      Check(std::fabs(yaw - 150.0f) < 1.0f, "the view turned to 150: " + std::to_string(yaw));
      Check(tried > 100 && quarters == 15 && wrong == 0 && outside > 20,
            "the compass shows the picture around the player, turned with the view and held at its edge: " +
                std::to_string(wrong) + " of " + std::to_string(tried) + " points wrong (" + std::to_string(outside) +
                " past the room), quarters seen " + std::to_string(quarters) + wrongText);
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineCompassRunTest, AMatchsHudMapDrawsTheCompassIconsAndTheSweepRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CompassScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineCompassRunTest, TheTestMapsOverheadPictureFillsTheFullMapAndTheCompassAroundThePlayer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(OverheadMapScenario), ::testing::ExitedWithCode(0), "");
}
