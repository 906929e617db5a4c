// Which animation set a player's view model plays from: the alternate mode and the left hand of a
// dual weapon have sets of their own.

#include "bgame/bg_view_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "bgame/weapons/bg_weapons.h"

namespace {

TEST(ViewModelAnimSetTest, TheModeAndTheDualLeftHandPickTheSet) {
  static const XAnim* const kMarker = reinterpret_cast<const XAnim*>(&kMarker);
  struct Case {
    const char* what;
    bool alt;
    uint32_t dual;
    int hand;
    int table;  // the only set that has the animation
    bool has;
  };
  const Case cases[] = {
      {"main set", false, 0, 0, 0, true},
      {"alternate mode", true, 0, 0, 1, true},
      {"alternate mode, main set only", true, 0, 0, 0, false},
      {"left hand of a dual weapon", false, 1, 1, 2, true},
      {"left hand, alternate mode", true, 1, 1, 3, true},
      {"left hand of a single weapon", false, 0, 1, 0, true},
      {"right hand of a dual weapon", false, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    auto ps = std::make_unique<PlayerState>();
    ps->weapFlags = c.alt ? WEAPFLAG_ALT_MODE : 0;
    ps->dualWield = c.dual;
    ps->weaponAnimTable[c.table][24] = kMarker;
    EXPECT_EQ(BG_ViewModelHasAnim(ps.get(), 24, c.hand, 0), c.has) << c.what;
    EXPECT_FALSE(BG_ViewModelHasAnim(ps.get(), 25, c.hand, 0)) << c.what;
  }
  auto ps = std::make_unique<PlayerState>();
  ps->weaponAnimTable[0][0] = kMarker;
  for (const int anim : {0, -1, WEAPON_ANIM_COUNT}) EXPECT_FALSE(BG_ViewModelHasAnim(ps.get(), anim, 0, 0)) << anim;
  EXPECT_FALSE(BG_ViewModelHasAnim(nullptr, 24, 0, 0));
}

}  // namespace
