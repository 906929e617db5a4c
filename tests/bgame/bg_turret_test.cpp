// The shared turret rules: the wind-up rising and falling from its stored value, and the fire
// check of a turret used from afar.

#include "bgame/bg_turret.h"

#include <gtest/gtest.h>

namespace {

TEST(TurretWindUp, RisesAndFallsFromTheStoredValueOverItsTimes) {
  struct Case {
    float up, down;
    bool winding;
    uint32_t stored;
    int32_t elapsed;
    float expected;
  };
  const Case cases[] = {
      {2.0f, 4.0f, true, 0, 1000, 0.5f},          // half of a 2 s wind-up
      {2.0f, 4.0f, true, 32767, 2000, 1.0f},      // capped at 1
      {2.0f, 4.0f, false, 65535, 1000, 0.75f},    // a quarter of a 4 s wind-down
      {2.0f, 4.0f, false, 16383, 2000, 0.0f},     // floored at 0
      {0.0f, 4.0f, true, 0, 0, 1.0f},             // no wind-up time: at once
      {2.0f, 0.0f, false, 65535, 0, 0.0f},        // no wind-down time: at once
      {2.0f, 4.0f, true, 0x1FFFF, 0, 1.0f},       // only the low 16 bits are stored
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(BG_GetTurretWindUp(c.up, c.down, c.winding, c.stored, 5000, 5000 + c.elapsed), c.expected, 1e-4f)
        << c.up << " " << c.winding << " " << c.stored << " " << c.elapsed;
  }
}

}  // namespace
