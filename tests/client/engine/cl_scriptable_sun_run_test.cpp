// The engine's own frames run in this process as a player on the scriptables' test map: the
// map's client-only sun scriptable starts with the level, and the sun event of its one state
// sets the renderer's sun at once: its colour (255, 204, 153), intensity 2 and the direction of
// pitch 330 and yaw 90 (up at 30 degrees towards +y).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "render/frontend/r_sun_override.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;

std::string Three(const float* v) {
  char text[96];
  snprintf(text, sizeof(text), "%.3f %.3f %.3f", v[0], v[1], v[2]);
  return text;
}

int ScriptableSunScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testbarrel");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7scriptsun", port)) {
    float dir[3] = {0, 0, 0};
    const bool set = q7test::RunEngineFramesUntil([&]() { return R_GetSunDirectionOverride(0, dir) == 1; }, 10000);
    Check(set, "the sun scriptable set the sun's direction");
    const float up30[3] = {0.0f, 0.8660254f, 0.5f};
    Check(std::fabs(dir[0] - up30[0]) < 1e-3f && std::fabs(dir[1] - up30[1]) < 1e-3f &&
              std::fabs(dir[2] - up30[2]) < 1e-3f,
          "the direction is pitch 330, yaw 90: " + Three(dir));
    float color[3] = {0, 0, 0}, intensity = 0;
    const float orange[3] = {1.0f, 0.8f, 0.6f};
    Check(R_GetSunColorOverride(color) == 1 && std::fabs(color[0] - orange[0]) < 1e-3f &&
              std::fabs(color[1] - orange[1]) < 1e-3f && std::fabs(color[2] - orange[2]) < 1e-3f,
          "the colour is the event's: " + Three(color));
    Check(R_GetSunIntensityOverride(&intensity) == 1 && std::fabs(intensity - 2.0f) < 1e-4f,
          "the intensity is the event's: " + std::to_string(intensity));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineScriptableSunRunTest, TheMapsSunScriptableSetsTheRenderersSun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ScriptableSunScenario), ::testing::ExitedWithCode(0), "");
}
