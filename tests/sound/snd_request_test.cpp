#include "sound/snd_request.h"

#include <gtest/gtest.h>

#include "sound/snd_voice.h"

namespace {

class SndRequestTest : public testing::Test {
 protected:
  void SetUp() override { SND_ResetSoundState(0); }
};

// Listener at the origin moving at 10 units/s; aliases reach from 100 to 1000 units.
TEST_F(SndRequestTest, AudibilityByDistanceGateAndSpeed) {
  g_snd.listener.active = 1;
  g_snd.listener.speed = 10.0f;
  SndAlias near{};
  near.dist_min = 100.0f;
  near.dist_max = 1000.0f;
  SndAlias far = near;
  far.dist_max = 3000.0f;
  struct Case {
    uint32_t flags;
    float distance;
    float velocityMin;
    bool blendFar;
    bool listener;
    bool audible;
  } cases[] = {
      {0, 500.0f, 0.0f, false, true, true},
      {0, 1000.0f, 0.0f, false, true, true},   // the far limit itself is in range
      {0, 1500.0f, 0.0f, false, true, false},
      {0, 1500.0f, 0.0f, true, true, true},    // half-way blend: limit 2000
      {0, 50.0f, 0.0f, false, true, true},     // inside dist_min without the gate
      {SND_ALIAS_DISTANCE_GATE, 50.0f, 0.0f, false, true, false},
      {SND_ALIAS_DISTANCE_GATE, 100.0f, 0.0f, false, true, true},
      {0, 500.0f, 20.0f, false, true, false},  // the listener moves too slowly
      {0, 500.0f, 10.0f, false, true, true},
      {0, 0.0f, 0.0f, false, false, false},    // no listener: out of range
      {SND_ALIAS_2D, 5000.0f, 20.0f, false, false, true},
      {SND_ALIAS_2D | SND_ALIAS_DISTANCE_GATE, 5000.0f, 0.0f, false, true, false},
      {SND_ALIAS_2D | SND_ALIAS_DISTANCE_GATE, 500.0f, 0.0f, false, true, true},
  };
  for (const Case& c : cases) {
    near.flags = c.flags;
    near.velocity_min = c.velocityMin;
    g_snd.listener.active = c.listener;
    const float origin[3] = {0.0f, c.distance, 0.0f};
    EXPECT_EQ(SND_IsAliasAudible(&near, c.blendFar ? &far : &near, c.blendFar ? 0.5f : 0.0f, origin), c.audible)
        << "flags " << c.flags << " at " << c.distance;
  }
}

}  // namespace
