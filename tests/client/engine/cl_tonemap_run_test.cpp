// The engine's own frames run in this process as a player in the test map's room. The map's
// light set (content/zones/src/maps/createart/mp_testmap_lightsets_hdr.csv: the linear operator
// at exposure value 10.33, an exposure of about 1) reaches the view as the tone-mapping settings
// that override it at the same value do, and one exposure value less doubles the exposure:
// every pixel the tonemap leaves unsaturated is twice as bright. The colour-grading table is turned off so that the
// screen shows the tonemap as it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "core/config/dvar.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;
using q7test::ReadSettledScreen;
using q7test::ShowsMapTable;
using Picture = q7test::ScreenPicture;

constexpr uint32_t kToneOverride = 0x307544A6;
constexpr uint32_t kToneOperator = 0x17CAE392;
constexpr uint32_t kToneExposure = 0xA764D6B1;
constexpr int kLinear = 3;

void SetToneSettings(bool override, float exposureValue) {
  Dvar_SetInt(Dvar_FindByHash(kToneOperator), kLinear);
  Dvar_SetFloat(Dvar_FindByHash(kToneExposure), exposureValue);
  Dvar_SetBool(Dvar_FindByHash(kToneOverride), override);
}

int TonemapScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7tonemap", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // The map's colour table shows once the player is in the room; then grading goes off.
    q7test::RunEngineFramesUntil(ShowsMapTable, q7test::kEngineStartPatienceMs);
    Check(ShowsMapTable(), "the player is in the map's room");
    CG_SetVisionClut(0, "disabled", 0);
    // The light set's picture, the settings' at the light set's exposure value and at two
    // others, and the light set's again: the two light-set pictures agree when nothing but the
    // exposure changed in between.
    Picture lightSet, settingsOfTheSet, settings11, settings12;
    bool same = false;
    for (int cycle = 0; cycle < 5 && !same; cycle++) {
      SetToneSettings(false, 10.0f);
      lightSet = ReadSettledScreen();
      SetToneSettings(true, 10.33f);
      settingsOfTheSet = ReadSettledScreen();
      SetToneSettings(true, 11.0f);
      settings11 = ReadSettledScreen();
      SetToneSettings(true, 12.0f);
      settings12 = ReadSettledScreen();
      SetToneSettings(false, 10.0f);
      const Picture again = ReadSettledScreen();
      same = !lightSet.texels.empty() && lightSet.texels == again.texels && lightSet.texels.size() == settings11.texels.size() &&
             lightSet.texels.size() == settings12.texels.size();
    }
    Check(same, "the light set's screen read the same before and after the settings' ones");
    if (same) {
      Check(lightSet.texels == settingsOfTheSet.texels, "the light set's exposure value draws as the setting's");
      // One exposure value less is twice the exposure: a channel value v at EV 12 (off black,
      // where rounding weighs most, and below half, where EV 11 saturates) reads 2v at EV 11,
      // within the rounding of both. The HUD, drawn after the tonemap, keeps its brightness.
      size_t lit = 0, doubled = 0;
      for (size_t i = 0; i < settings12.texels.size(); i += 4) {
        for (int c = 0; c < 3; c++) {
          const int v = settings12.texels[i + c], b = settings11.texels[i + c];
          if (v < 16 || v > 120) continue;
          lit++;
          doubled += std::abs(b - 2 * v) <= 3;
        }
      }
      Check(lit > settings12.texels.size() / 40, "the room is lit: " + std::to_string(lit) + " channel values");
      Check(doubled > lit * 9 / 10,
            "EV 11 is twice as bright as EV 12: " + std::to_string(doubled) + " of " + std::to_string(lit));
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineTonemapRunTest, TheLightSetsExposureReachesWhatThePlayerSees) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TonemapScenario), ::testing::ExitedWithCode(0), "");
}
