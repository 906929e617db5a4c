// The engine's own frames run in this process as a player in the test map's room: the map's
// colour table (content/zones/src/gfx/clut_mp_testmap.json, the identity with blue lowered by up
// to a quarter) grades what the player sees, and a vision that turns grading off gives the
// picture back ungraded.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using q7test::ReadSettledScreen;
using q7test::ShowsMapTable;
using Picture = q7test::ScreenPicture;

int ColorGradingScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7grading", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunEngineFramesUntil(ShowsMapTable, 5000);
    Check(ShowsMapTable(), "the view's table is the map's");
    // Graded, plain, graded again: the two graded pictures agree when nothing but the grading
    // changed in between (the first may still be the loading screen).
    Picture graded, plain;
    bool same = false;
    for (int cycle = 0; cycle < 5 && !same; cycle++) {
      graded = ReadSettledScreen();
      CG_SetVisionClut(0, "disabled", 0);
      plain = ReadSettledScreen();
      CG_ResetMapClut(0);
      const Picture again = ReadSettledScreen();
      same = !graded.texels.empty() && graded.texels == again.texels && graded.texels.size() == plain.texels.size();
    }
    Check(same, "the graded screen read the same before and after the plain one");
    if (same) {
      // The table keeps red and green (within the lookup's rounding), never raises blue and
      // lowers it on the room's lit, bluish walls.
      size_t redGreenOff = 0, bluer = 0, lowered = 0, blue = 0;
      for (size_t i = 0; i < plain.texels.size(); i += 4) {
        for (int c = 0; c < 2; c++) redGreenOff += std::abs(graded.texels[i + c] - plain.texels[i + c]) > 2;
        bluer += graded.texels[i + 2] > plain.texels[i + 2] + 2;
        blue += plain.texels[i + 2] >= 64;
        lowered += plain.texels[i + 2] >= 64 && graded.texels[i + 2] + 8 <= plain.texels[i + 2];
      }
      const size_t pixels = plain.texels.size() / 4;
      Check(redGreenOff < pixels / 100, "red and green as they were: " + std::to_string(redGreenOff) + " off");
      Check(bluer < pixels / 100, "blue never raised: " + std::to_string(bluer) + " bluer");
      Check(blue > pixels / 10, "the room shows blue: " + std::to_string(blue) + " pixels");
      Check(lowered > blue / 2, "the map's table lowers blue: " + std::to_string(lowered) + " of " +
                                    std::to_string(blue) + " bluish pixels");
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineColorGradingRunTest, TheMapsTableGradesWhatThePlayerSees) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ColorGradingScenario), ::testing::ExitedWithCode(0), "");
}
