// The kill icon by means of death and for a weapon without an icon of its own.

#include "cgame/entities/cg_kill_icon.h"

#include <gtest/gtest.h>

#include "bgame/weapons/bg_weapon_rules.h"

namespace {

TEST(KillIconTest, MeansOfDeathAndWeaponsWithoutAnIconTakeTheirNamedIcons) {
  struct Case {
    int value;
    const char* icon;
  };
  const Case cases[] = {{200 + MOD_TRIGGER_HURT, "killicondied"}, {200 + MOD_MELEE, "killiconmelee"},
                        {200 + MOD_HEAD_SHOT, "killiconheadshot"}, {200 + MOD_CRUSH, "killiconcrush"},
                        {200 + MOD_FALLING, "killiconfalling"},    {200 + MOD_SUICIDE, "killiconsuicide"},
                        {200 + MOD_IMPACT, "killiconimpact"},      {200 + MOD_RIFLE_BULLET, "killicondied"},
                        {7, "killicondied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    uint32_t weapon = 0xFFFFFFFFu;
    bool flip = false;
    float w = 0.0f, h = 0.0f;
    Material* own = nullptr;
    EXPECT_STREQ(CG_GetKillIconName(&weapon, c.value, 0x155, false, &flip, &w, &h, &own), c.icon);
    EXPECT_EQ(w, 1.4f);
    EXPECT_EQ(h, 1.4f);
    EXPECT_FALSE(flip);
    if (c.value < 200) {
      // The index and attachments replaced, the other bits kept.
      EXPECT_EQ(weapon, 0x80000000u | (0x155u << 22) | 0x3FFF00u | 7u);
    }
  }
}

}  // namespace
