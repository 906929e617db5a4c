// The weapons' and attachments' names and icons the client game prepares at level start: the
// translation of each display key or the key itself, the first icon or else the second, the
// custom-attachment text, and the level's attachments numbered from 1.

#include "cgame/weapons/cg_weapon_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_test_process.h"
#include "core/config/localize.h"
#include "render/resources/r_material_types.h"

namespace {

// Null means the key has no translation. "q7_plain_mp" and "q7_grip" fall through to it, and the
// tests expect those names to come back as the key itself.
const char* Translations(const char* key) {
  if (std::strcmp(key, "q7_named_mp") == 0) return "Named Rifle";
  if (std::strcmp(key, "WEAPON_CUSTOM_ATTACHMENT") == 0) return "Custom";
  if (std::strcmp(key, "q7_acog") == 0) return "ACOG Scope";
  return nullptr;
}

class WeaponNamesTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    Loc_RegisterDvars();
    // Set before a test calls CG_InitWeaponNames, so the names prepared there come from
    // Translations.
    Loc_SetTranslationSourceForTest(Translations);
    CG_ClearWeaponNames();  // as before a level starts, whatever an earlier level left
  }
  void TearDown() override {
    // The source outlives the fixture, so it is taken back here; a later test would otherwise see
    // these three translations.
    Loc_SetTranslationSourceForTest(nullptr);
    CG_ClearWeaponNames();
    WeaponTableTest::TearDown();
  }
  // A null icon leaves its field unset, which is how the cases get a weapon with only the second
  // icon or with none. The name also serves as both ammo names, so the weapons share no ammo.
  uint32_t Add(const char* name, Material* first, Material* second) {
    builders_.emplace_back(std::make_unique<WeaponBuilder>(name));
    WeaponBuilder& b = *builders_.back();
    b.Ammo(name, name);
    if (first) b.Pointer(WEAPON_KEY_HUD_ICON, first);
    if (second) b.Pointer(WEAPON_KEY_ACTION_SLOT_ICON, second);
    return BG_SetupWeaponDef(b.def(), nullptr, true);
  }
  // Held by pointer, so a growing vector moves no builder whose def() was already handed to the
  // weapon table.
  std::vector<std::unique_ptr<WeaponBuilder>> builders_;
  // Only the addresses count: the icon checks compare pointers and never look inside.
  Material first_{}, second_{};
};

TEST_F(WeaponNamesTest, EachWeaponTakesItsTranslatedNameAndItsFirstIconElseItsSecond) {
  struct Case {
    const char* weapon;
    Material* first;
    Material* second;
    const char* name;
    Material* icon;
  };
  const Case cases[] = {
      {"q7_named_mp", &first_, &second_, "Named Rifle", &first_},
      {"q7_plain_mp", nullptr, &second_, "q7_plain_mp", &second_},  // untranslated: the key
      {"q7_bare_mp", nullptr, nullptr, "q7_bare_mp", nullptr},
  };
  std::vector<uint32_t> weapons;
  for (const Case& c : cases) weapons.push_back(Add(c.weapon, c.first, c.second));
  // The weapons are registered by now, yet a name exists only once CG_InitWeaponNames has run.
  EXPECT_EQ(CG_GetLocalizedWeaponName(weapons[0], false), nullptr) << "nothing before the level starts";
  CG_InitWeaponNames();
  for (size_t i = 0; i < weapons.size(); i++) {
    const Case& c = cases[i];
    const char* name = CG_GetLocalizedWeaponName(weapons[i], false);
    EXPECT_STREQ(name ? name : "(none)", c.name) << c.weapon;
    // The name is looked up by the weapon itself, the icon by the index BG_GetWeaponIndex takes
    // from it.
    EXPECT_EQ(CG_GetWeaponNameIcon(BG_GetWeaponIndex(weapons[i])), c.icon) << c.weapon;
  }
  EXPECT_STREQ(CG_GetCustomAttachmentText(), "Custom");
  CG_ClearWeaponNames();
  EXPECT_EQ(CG_GetLocalizedWeaponName(weapons[0], false), nullptr) << "forgotten with the level";
  EXPECT_EQ(CG_GetWeaponNameIcon(999), nullptr);
}

TEST_F(WeaponNamesTest, TheLevelsAttachmentsAreNumberedAndNamedEvenWithoutWeapons) {
  // All three are built, but only the first two are registered, so "elsewhere" stands for an
  // attachment the level does not list.
  AttachmentBuilder acog("q7_acog"), grip("q7_grip"), elsewhere("q7_elsewhere");
  const AttachmentDef* listed[] = {acog.Register(), grip.Register()};
  CG_InitWeaponNames();  // no weapons: the custom text and the attachments still
  EXPECT_STREQ(CG_GetCustomAttachmentText(), "Custom");
  const int first = CG_GetAttachmentNumber(listed[0]), second = CG_GetAttachmentNumber(listed[1]);
  // Which of the two comes first is left open: the smaller number must be 1 and the larger 2.
  EXPECT_EQ(std::min(first, second), 1) << "numbered from 1";
  EXPECT_EQ(std::max(first, second), 2);
  EXPECT_STREQ(CG_GetLocalizedAttachmentName(listed[0]), "ACOG Scope");
  EXPECT_STREQ(CG_GetLocalizedAttachmentName(listed[1]), "q7_grip");
  // Since the numbering starts at 1, 0 is free to mean "not listed".
  EXPECT_EQ(CG_GetAttachmentNumber(elsewhere.def()), 0);
  EXPECT_STREQ(CG_GetLocalizedAttachmentName(elsewhere.def()), "q7_elsewhere") << "unlisted: its own name";
  EXPECT_EQ(CG_GetLocalizedAttachmentName(nullptr), nullptr);
}

}  // namespace
