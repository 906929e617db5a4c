// Small client-game helpers: the sniper breath hold's sounds and cooldown, the water depth
// levels by stance, the HDR colour split and the short-text copy.

#include "cgame/cg_client_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound_fixture.h"

namespace {

// The bit that Run sets in the predicted player's weapFlags to simulate a held breath; with the
// flags at 0 the breath counts as released.
constexpr uint32_t kHoldingBreath = 0x4;
// Names of the sounds played, in order. The observer lambda captures nothing, so it needs a list
// at namespace scope, and SetUp empties it for each test.
std::vector<std::string> g_sounds;

class BreathHoldTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    for (const char* name : {"weap_sniper_breathin", "weap_sniper_heartbeat", "weap_sniper_breathgasp",
                             "weap_sniper_breathout"}) {
      List(name, &Alias(name, SND_ALIAS_2D), 1);
    }
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ResetHeartbeatState();
    g_sounds.clear();
    CG_SetEventObserver([](const CgEventOutput& o) {
      // Only named sound events count; building a string from a null name would be undefined.
      if (o.kind == CG_OUT_SOUND && o.name) g_sounds.push_back(o.name);
    });
  }
  void TearDown() override {
    // The observer goes before the sound fixture is torn down, so nothing is recorded after the
    // test.
    CG_SetEventObserver(nullptr);
    CgSoundTest::TearDown();
  }
  // ms of frames of 50 ms, holding or not.
  static void Run(bool holding, int ms) {
    // The breath state carries over between calls, so a test chains holds and releases into one
    // timeline. Run(true, 200) makes four updates of 50 ms each.
    cgameGlob[0].localPredictedState.weapFlags = holding ? kHoldingBreath : 0;
    CG_GetActiveFrameState(0)->frameTime = 50;
    for (int t = 0; t < ms; t += 50) CG_UpdateBreathHold(0);
  }
  static int Count(const std::string& name) {
    int n = 0;
    for (const std::string& s : g_sounds) n += s == name;
    return n;
  }
};

TEST_F(BreathHoldTest, AHoldBreathesInAndAShortReleaseBreathesOutAfterTheCooldown) {
  Run(true, 200);
  EXPECT_EQ(Count("weap_sniper_breathin"), 1);
  EXPECT_GT(CG_GetBreathHold()->strength, 0.0f);
  Run(false, 50);
  // Released within the cooldown (1 s from the breath-in): no breath out.
  EXPECT_EQ(Count("weap_sniper_breathout"), 0);
  // A release puts the timer back to -1 and drops the strength to 0 within a single frame.
  EXPECT_EQ(CG_GetBreathHold()->holdTimer, -1);
  EXPECT_EQ(CG_GetBreathHold()->strength, 0.0f);
  // A new hold during the cooldown breathes nothing in.
  Run(true, 100);
  EXPECT_EQ(Count("weap_sniper_breathin"), 1);
  Run(false, 50);
  // These 1000 ms outlast the cooldown left from the first breath-in, so the next hold is heard
  // again.
  Run(false, 1000);
  Run(true, 100);
  EXPECT_EQ(Count("weap_sniper_breathin"), 2);
  Run(false, 1050);
  Run(true, 100);
  Run(false, 50);
  // All holds here are far too short for a gasp.
  EXPECT_EQ(Count("weap_sniper_breathgasp"), 0);
}

TEST_F(BreathHoldTest, ALongHoldGaspsOnReleaseEvenInTheCooldown) {
  // The gasp depends on the length of the hold: 4600 ms brings it, while the 4400 ms below do not.
  Run(true, 4600);
  EXPECT_GT(Count("weap_sniper_heartbeat"), 0);
  Run(false, 50);
  EXPECT_EQ(Count("weap_sniper_breathgasp"), 1);
  EXPECT_EQ(Count("weap_sniper_breathout"), 0);
  // Just under the limit after the cooldown: the breath out instead.
  Run(false, 1000);
  Run(true, 4400);
  Run(false, 50);
  EXPECT_EQ(Count("weap_sniper_breathgasp"), 1);
  EXPECT_EQ(Count("weap_sniper_breathout"), 1);
}

TEST(WaterDepthLevelTest, LevelsByStanceAndDepth) {
  constexpr int32_t kCrouched = 0x4, kProne = 0x8;
  struct Case {
    int32_t flags;
    float depth;
    int level;
  } cases[] = {
      {0, 0.0f, 4},     {0, 5.0f, 4},     {0, -12.0f, 3},   {0, -12.1f, 2},  {0, -25.0f, 2},
      {0, -55.0f, 1},   {0, -55.1f, 0},   {kCrouched, -9.0f, 3}, {kCrouched, -19.0f, 2},
      {kCrouched, -38.5f, 0}, {kProne, -2.5f, 3}, {kProne, -5.0f, 2}, {kProne, -10.0f, 1},
      {kProne, -10.5f, 0}, {kProne | kCrouched, -3.0f, 2},  // prone decides
  };
  // Each limit belongs to the shallower level: standing, -12.0 still gives 3 and -12.1 gives 2.
  for (const Case& c : cases) EXPECT_EQ(CG_WaterDepthLevelAt(c.flags, c.depth), c.level) << c.flags << " " << c.depth;
  EXPECT_EQ(CG_GetWaterDepthLevel(0), 0);  // no water state
}

TEST(HdrColorTest, TheColourIsNormalisedAndEncodedWithItsIntensity) {
  float colour[3] = {2.0f, 1.0f, 0.002f};
  float intensity = 0.0f;
  // The largest channel, 2.0, sets the intensity, about 3.84, and divides the colour to {1, 0.5,
  // 0.001}. The sRGB curve follows: 0.5 takes its power part, 0.001 its linear part.
  EXPECT_FLOAT_EQ(CG_SplitHdrColor(colour, &intensity), std::log2(2.0f + 0.000061f) + 2.84f);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_NEAR(colour[1], 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f, 1e-6f);
  EXPECT_NEAR(colour[2], 12.92f * 0.001f, 1e-6f);
  float dark[3] = {0.001f, 0.0005f, 0.0f};
  // A colour this dark gets intensity 1 and its red is neither scaled nor encoded.
  EXPECT_FLOAT_EQ(CG_SplitHdrColor(dark, &intensity), 1.0f);
  EXPECT_FLOAT_EQ(dark[0], 0.001f);
}

TEST(ShortTextTest, OnlyTextsThatFitAreCopied) {
  char buffer[CG_SHORT_TEXT_SIZE];
  memset(buffer, 'x', sizeof(buffer));
  // With the terminator, 255 characters fill 256 bytes exactly, and 256 characters are one too
  // many.
  const std::string fits(255, 'a'), tooLong(256, 'b');
  EXPECT_TRUE(CG_CopyShortText(fits.c_str(), buffer));
  EXPECT_EQ(std::string(buffer), fits);
  EXPECT_FALSE(CG_CopyShortText(tooLong.c_str(), buffer));
  // A refused text leaves the earlier one in the buffer untouched.
  EXPECT_EQ(std::string(buffer), fits);
  CgTextRecord record;
  // The non-zero fill shows that the zeros checked below come from the reset.
  memset(&record, 0x55, sizeof(record));
  EXPECT_EQ(CG_ResetTextRecord(&record), 0);
  EXPECT_EQ(record.length, 0);
  EXPECT_EQ(record.capacity, 256);
  EXPECT_EQ(record.text[255], 0);
}

}  // namespace
