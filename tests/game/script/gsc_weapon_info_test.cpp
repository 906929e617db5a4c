// Weapon information by name through the function table, on a weapon table built in code: the
// names the rows make, the name check's letter case and attachment order, and the answers for
// unknown and alternate-mode names.
#include "game/script/gsc_weapon_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/hunk.h"
#include "game/g_entity.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace bg_test_weapons;
using namespace gsc_test;

namespace {

constexpr uint32_t CAMO_NAME = 0x63, SCOPE_NAME = 0x64, CLIP_SIZE = 0x1b1, BOOL_A = 0x1b5, INVENTORY = 0x1e4,
                   CLASS = 0x1b8, IS_SILENCED = 0x2fb, ATTACHMENT_NAMES = 0x61, IS_AUTO = 0x1b2,
                   BURST_COUNT = 0x1b6, WEAPON_TYPE = 0x1b7, ALT_WEAPON = 0x1e7, CLIP_ONLY = 0x1e8,
                   BASE_NAME = 0x60, ATTACHMENTS = 0x62;

std::vector<std::string> Texts(const gsc_test::Result& r) {
  std::vector<std::string> out;
  // The placeholder makes a comparison fail with a readable text, and keeps a missing array from
  // passing as an empty one.
  if (r.value.type != VAR_POINTER) return {"<not an array>"};
  const uint32_t array = r.value.u.pointerValue;
  // Members are fetched by index, so the tests compare their order too.
  for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); i++) {
    out.emplace_back(SL_ConvertToString(Scr_GetChildValue(array, Scr_FindArrayVariable(array, i)).stringValue));
  }
  return out;
}

// A started level whose weapon table holds the weapons built here.
class WeaponInfoTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    BG_ClearWeaponTable();
    BeginZone(1, "common_mp", 0x4);
    // The static runs Hunk_Init once per process, on the first SetUp; the comma expression only
    // supplies the value true.
    static const bool hunkReady = (Hunk_Init(), true);
    (void)hunkReady;
    TestRegisterRawFile("mp/playeranimtypes.txt", "none\nrifle\npistol\n");
    for (const char* a : {"acog", "silencer"}) Keep(AttachmentBuilder(a));
    Keep(WeaponBuilder("defaultweapon_mp"));
    Keep(WeaponBuilder("none"));
    // The byte is set to 0 because an unknown weapon name answers 1; the two cases would otherwise
    // look alike.
    Keep(AutomaticRifle().Byte(WEAPON_KEY_SCRIPT_BOOL_A, 0));
    Keep(BurstRifle());
    Keep(WeaponBuilder("q7_launcher_mp").Int(1340, WEAPTYPE_PROJECTILE).Flag(WEAPON_KEY_CLIP_ONLY).Int(1608, 4));
    for (auto& a : attachments_) a->Register();
    for (auto& w : weapons_) w->Register();
    // The table is emptied again after the builders have registered, so the load and the index
    // calls below start from a clear one.
    BG_ClearWeaponTable();
    BG_LoadWeaponDefs(false);
    // Each kept weapon gets its index here, in the order of the Keep calls.
    for (auto& w : weapons_) BG_GetOrRegisterWeaponIndex(w->def()->internalName, nullptr);
  }
  void TearDown() override {
    BuiltinLevelTest::TearDown();
    BG_ClearWeaponTable();
  }
  // The builder is moved to the heap, so its address stays the same while the vector grows. The
  // caller's own object is left moved from.
  void Keep(WeaponBuilder& b) { weapons_.push_back(std::make_unique<WeaponBuilder>(std::move(b))); }
  // Inside this overload b is a named variable, so the call picks the overload above and doesn't
  // recurse.
  void Keep(WeaponBuilder&& b) { Keep(b); }
  void Keep(AttachmentBuilder&& b) { attachments_.push_back(std::make_unique<AttachmentBuilder>(std::move(b))); }
  // Declaring Call here hides the base class's overloads, and the using line below brings them
  // back for calls on an entity.
  static gsc_test::Result Call(uint32_t id, const std::vector<gsc_test::Arg>& args) { return CallFunction(id, args); }
  using BuiltinLevelTest::Call;
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  std::vector<std::unique_ptr<AttachmentBuilder>> attachments_;
};

TEST_F(WeaponInfoTest, CamouflageAndScopeNames) {
  // A camouflage number is padded to two digits, so none gives "camo00" while 126 stays as it is.
  // A scope number isn't padded: "scope0".
  struct Case {
    uint32_t id;
    const char* weapon;
    const char* text;
  } cases[] = {
      {CAMO_NAME, "q7_ar_mp_camo05", "camo05"},
      {CAMO_NAME, "q7_ar_mp", "camo00"},
      {CAMO_NAME, "q7_ar_mp_camo126", "camo126"},
      {SCOPE_NAME, "q7_ar_mp_scope12", "scope12"},
      {SCOPE_NAME, "q7_ar_mp", "scope0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.id, {S(c.weapon)}).Text(), c.text) << c.weapon;
  // The weapon "none" is known, so it doesn't raise, but it returns no value either. An unknown
  // name raises.
  const Result none = Call(CAMO_NAME, {S("none")});
  EXPECT_FALSE(none.raised);
  EXPECT_FALSE(none.pushed);
  EXPECT_TRUE(Call(SCOPE_NAME, {S("q7_nonesuch_mp")}).raised);
}

TEST_F(WeaponInfoTest, TheNameCheckIgnoresCaseButNotSuffixesOrOrder) {
  EXPECT_EQ(Call(CLIP_SIZE, {S("q7_ar_mp")}).Int(), 30);
  EXPECT_EQ(Call(CLIP_SIZE, {S("Q7_AR_MP")}).Int(), 30);
  EXPECT_TRUE(Call(CLIP_SIZE, {S("q7_ar_mpx")}).raised);
  EXPECT_TRUE(Call(CLIP_SIZE, {S("q7_nonesuch_mp")}).raised);
  EXPECT_FALSE(Call(CLIP_SIZE, {S("none")}).raised);
  // Attachments must stand in the order acog, silencer; the same two the other way round are
  // refused.
  EXPECT_FALSE(Call(IS_SILENCED, {S("q7_ar_mp_acog_silencer")}).raised);
  EXPECT_TRUE(Call(IS_SILENCED, {S("q7_ar_mp_silencer_acog")}).raised);
}

TEST_F(WeaponInfoTest, AnswersForUnknownAndAlternateNames) {
  EXPECT_EQ(Call(BOOL_A, {S("q7_nonesuch_mp")}).Int(), 1);
  EXPECT_EQ(Call(BOOL_A, {S("q7_ar_mp")}).Int(), 0);
  // The prefix alone decides, in either letter case: the weapon behind it needn't exist.
  EXPECT_EQ(Call(INVENTORY, {S("alt_q7_nonesuch_mp")}).Text(), "altmode");
  EXPECT_EQ(Call(INVENTORY, {S("ALT_anything")}).Text(), "altmode");
  EXPECT_EQ(Call(ALT_WEAPON, {S("alt_q7_ar_mp")}).Text(), "none");
  EXPECT_EQ(Call(ALT_WEAPON, {S("q7_ar_mp")}).Text(), "none");
  EXPECT_EQ(Call(CLASS, {S("q7_nonesuch_mp")}).Text(), "none");
  // Without an alternate the alternate-mode flag read is the weapon's own.
  EXPECT_EQ(Call(CLIP_ONLY, {S("alt_q7_launcher_mp")}).value.u.intValue, 1);
  EXPECT_EQ(Call(CLIP_ONLY, {S("q7_nonesuch_mp")}).value.u.intValue, 0);
}

TEST_F(WeaponInfoTest, FireModesAndTypes) {
  EXPECT_EQ(Call(IS_AUTO, {S("q7_ar_mp")}).Int(), 1);
  EXPECT_EQ(Call(IS_AUTO, {S("q7_burst_mp")}).Int(), 0);
  // A burst weapon answers its number of shots; the automatic rifle answers 0.
  EXPECT_EQ(Call(BURST_COUNT, {S("q7_burst_mp")}).Int(), 3);
  EXPECT_EQ(Call(BURST_COUNT, {S("q7_ar_mp")}).Int(), 0);
  EXPECT_EQ(Call(WEAPON_TYPE, {S("q7_ar_mp")}).Text(), "bullet");
  EXPECT_EQ(Call(WEAPON_TYPE, {S("q7_launcher_mp")}).Text(), "projectile");
}

TEST_F(WeaponInfoTest, AttachmentNamesAndBaseName) {
  EXPECT_EQ(Texts(Call(ATTACHMENT_NAMES, {S("q7_ar_mp_acog_silencer")})), (std::vector<std::string>{"acog", "silencer"}));
  EXPECT_EQ(Texts(Call(ATTACHMENTS, {S("q7_ar_mp_acog")})), (std::vector<std::string>{"acog"}));
  const Result none = Call(ATTACHMENT_NAMES, {S("none")});
  EXPECT_FALSE(none.raised);
  EXPECT_FALSE(none.pushed);
  // The attachment and the camouflage are both dropped, while "_mp" stays as part of the base
  // name.
  EXPECT_EQ(Call(BASE_NAME, {S("q7_ar_mp_acog_camo05")}).Text(), "q7_ar_mp");
  EXPECT_TRUE(Call(BASE_NAME, {S("q7_nonesuch_mp")}).raised);
}

TEST_F(WeaponInfoTest, ItemAmmoIsCutToTheClip) {
  constexpr uint32_t ITEM_SET_AMMO = 0x8182;
  GameEntity* item = G_Spawn();
  const WeaponValue rifle = G_GetWeaponForName("q7_ar_mp");
  // All three ammo counts start at 5, a value no case below expects, so an unwritten count would
  // show.
  item->item[0] = {5, 5, 5, rifle, 0x1};  // dual-wielded
  EXPECT_TRUE(Call(ITEM_SET_AMMO, item->s.number, {I(10), I(20)}).raised);  // not an item yet
  item->s.eType = ET_ITEM;
  // The script passes clip, stock and second clip, while the expected columns run stock, clip,
  // second clip. In the first case the clip of 40 is cut to the rifle's 30, and without a third
  // argument the second clip gets 30 too. The cases share one item and build on each other: the
  // two refused calls, one with a negative clip and one with four arguments, must leave the 7, 12
  // and 3 of the case before them.
  struct Case {
    std::vector<Arg> args;
    bool raised;
    int32_t stock, clip, clip2;
  } cases[] = {
      {{I(40), I(100)}, false, 100, 30, 30},
      {{I(12), I(7), I(3)}, false, 7, 12, 3},
      {{I(-1), I(7)}, true, 7, 12, 3},
      {{I(1), I(7), I(1), I(2)}, true, 7, 12, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(ITEM_SET_AMMO, item->s.number, c.args).raised, c.raised);
    EXPECT_EQ(item->item[0].stock, c.stock);
    EXPECT_EQ(item->item[0].clip, c.clip);
    EXPECT_EQ(item->item[0].clip2, c.clip2);
  }
}

}  // namespace
