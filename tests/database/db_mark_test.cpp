// The reference walk: marks 1 and 2, failures that stop a record, sounds found by name,
// defaults, script strings and reference cycles.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "database/db_mark.h"
#include "database/db_test_support.h"
#include "database/load/db_records.h"
#include "script/scr_stringlist.h"

namespace {

// Flags of the zone that the fixture begins, so each asset registered by these tests belongs to a
// zone with this value.
constexpr uint32_t kMapKind = 0x4;

// A header built in place, then registered as a loader would.
XAssetHeader RegisterWith(uint32_t type, const char* name, const std::function<void(uint8_t*)>& fill) {
  // The fill callback runs before the asset is registered, and the slot is returned only after
  // DB_AddXAsset had its address. Callers therefore hold the header that the slot has after
  // registration, which the cycle test relies on when it writes into it later.
  TestAsset asset(type, name);
  fill(asset.bytes);
  XAssetHeader slot = asset.header();
  DB_AddXAsset(type, &slot);
  return slot;
}

// Goes through memcpy because the target is a plain byte address inside a header, with no pointer
// type of its own.
void PutPointer(uint8_t* at, const void* p) { memcpy(at, &p, sizeof(p)); }

// A missing entry answers 0xFF, which equals neither 0 nor a single mark. An exact comparison can
// thus tell "not registered" from "registered but unmarked".
uint8_t FlagsOf(uint32_t type, const char* name) {
  const XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  return entry ? entry->flags : 0xFF;
}

// Looks the entry up and walks it under one hold of the registry's write lock. The result is 1
// when the whole tree could be marked and 0 when something in it could not.
int Walk(uint32_t type, const char* name, uint8_t mark, bool idle) {
  DB_LockRegistryWrite();
  const int result = DB_MarkXAssetTree(DB_FindXAssetEntry(type, name), mark, idle);
  DB_UnlockRegistryWrite();
  return result;
}

// A menu file whose menus are the given headers (null: a menu no zone registered).
XAssetHeader RegisterMenuFile(const char* name, const std::vector<XAssetHeader>& menus) {
  // The menu file stores only a pointer to the header array, so the arrays are kept for the life
  // of the process. When the outer vector grows it moves the inner ones, and a moved vector keeps
  // its heap buffer, so pointers given out earlier stay valid.
  static std::vector<std::vector<XAssetHeader>> keep;
  keep.push_back(menus);
  const std::vector<XAssetHeader>* list = &keep.back();
  return RegisterWith(ASSET_TYPE_MENUFILE, name, [list](uint8_t* b) {
    const int32_t count = static_cast<int32_t>(list->size());
    // The menu count is a 32-bit value at offset 8 and the array pointer sits at 16. No record is
    // installed for menu files in these tests, so both offsets must match the record the walk
    // already has for them.
    memcpy(b + 8, &count, 4);
    PutPointer(b + 16, list->data());
  });
}

// The stored laser definition as its loader resolves it: materials at 8 and 16, an effect at
// 24, another laser at 32 and a script string at 40.
const DBFieldDef s_laserFields[] = {
    DB_String(0),
    DB_AssetRef(8, ASSET_TYPE_MATERIAL),
    DB_AssetRef(16, ASSET_TYPE_MATERIAL),
    DB_AssetRef(24, ASSET_TYPE_FX),
    DB_AssetRef(32, ASSET_TYPE_LASER),
    DB_ScriptString(40),
};
// The 6 is the length of s_laserFields and must change with it.
const DBRecordDef s_laser = {"LaserDef", 152, DB_NO_BLOCK, s_laserFields, 6, nullptr};

// A sound at 40 (stored by name in a weapon, as a reference in a menu), then a material at 48.
const DBFieldDef s_weaponFields[] = {DB_SoundByName(40), DB_AssetRef(48, ASSET_TYPE_MATERIAL)};
// Weapon and menu put their sound and material at the same offsets, so one fill function serves
// both. The only difference that matters to the walk is how the sound is described: by name here,
// as an asset reference in the menu.
const DBRecordDef s_weapon = {"WeaponFixture", 3616, DB_NO_BLOCK, s_weaponFields, 2, nullptr};
const DBFieldDef s_menuFields[] = {DB_AssetRef(40, ASSET_TYPE_SOUND), DB_AssetRef(48, ASSET_TYPE_MATERIAL)};
const DBRecordDef s_menu = {"MenuFixture", 200, DB_NO_BLOCK, s_menuFields, 2, nullptr};

// Lets a test swap the record that describes a type's header for a small one of its own. Install
// keeps what was there before, and TearDown puts it back so that later tests see the usual
// records.
class DbMarkWalk : public DatabaseTest {
 protected:
  struct Table {
    uint32_t type;
    const DBRecordDef* old;
  };
  std::vector<Table> installed;

  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "common_mp", kMapKind);
  }
  void TearDown() override {
    // Restoring in order of installation relies on each type being installed at most once per
    // test. With two installs of one type, the second saved value would be the first test record,
    // and that would be left in place.
    for (const Table& t : installed) DB_SetMarkHeaderRecord(t.type, t.old);
    DatabaseTest::TearDown();
  }
  void Install(uint32_t type, const DBRecordDef* def) { installed.push_back({type, DB_SetMarkHeaderRecord(type, def)}); }
};

// The null between the two menus is passed over and does not fail the walk. The second round runs
// on assets that already carry the first mark, so it also shows that one mark does not stop a walk
// for the other.
TEST_F(DbMarkWalk, EachMarkReachesTheAssetAndEverythingBelowIt) {
  XAssetHeader first = TestRegister(ASSET_TYPE_MENU, "menu_a");
  XAssetHeader second = TestRegister(ASSET_TYPE_MENU, "menu_b");
  RegisterMenuFile("ui/a.menu", {first, nullptr, second});
  for (uint8_t mark : {XASSET_FLAG_IN_USE, XASSET_FLAG_REFERENCED}) {
    SCOPED_TRACE(mark);
    EXPECT_EQ(Walk(ASSET_TYPE_MENUFILE, "ui/a.menu", mark, false), 1);
    for (const char* name : {"menu_a", "menu_b"}) EXPECT_TRUE(FlagsOf(ASSET_TYPE_MENU, name) & mark) << name;
    EXPECT_TRUE(FlagsOf(ASSET_TYPE_MENUFILE, "ui/a.menu") & mark);
  }
}

// The list holds two registered menus, a stray one and another registered one. The walk stops at
// the stray, so menu_d is never reached. Marks already given to menu_a and menu_b are not taken
// back, while the menu file itself ends without one.
TEST_F(DbMarkWalk, AFailureAtTheThirdFieldKeepsTheFirstTwoMarked) {
  XAssetHeader first = TestRegister(ASSET_TYPE_MENU, "menu_a");
  XAssetHeader second = TestRegister(ASSET_TYPE_MENU, "menu_b");
  TestAsset stray(ASSET_TYPE_MENU, "menu_nowhere");  // in no registry entry
  XAssetHeader fourth = TestRegister(ASSET_TYPE_MENU, "menu_d");
  RegisterMenuFile("ui/b.menu", {first, second, stray.header(), fourth});
  EXPECT_EQ(Walk(ASSET_TYPE_MENUFILE, "ui/b.menu", XASSET_FLAG_IN_USE, false), 0);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_a"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_b"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_d"), 0);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENUFILE, "ui/b.menu"), 0);
}

TEST_F(DbMarkWalk, ASoundFoundByNameNeverFailsTheWalkASoundReferenceDoes) {
  Install(ASSET_TYPE_WEAPON, &s_weapon);
  Install(ASSET_TYPE_MENU, &s_menu);
  XAssetHeader material = TestRegister(ASSET_TYPE_MATERIAL, "mtl_gun");
  // Both assets below point at this same sound, so the different results come from the field kind
  // alone.
  TestAsset lostSound(ASSET_TYPE_SOUND, "weap_fire");  // not registered: it cannot be marked
  auto withSound = [&](uint8_t* b) {
    PutPointer(b + 40, lostSound.header());
    PutPointer(b + 48, material);
  };
  RegisterWith(ASSET_TYPE_WEAPON, "iw_gun_mp", withSound);
  RegisterWith(ASSET_TYPE_MENU, "menu_gun", withSound);

  EXPECT_EQ(Walk(ASSET_TYPE_WEAPON, "iw_gun_mp", XASSET_FLAG_IN_USE, false), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_WEAPON, "iw_gun_mp"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MATERIAL, "mtl_gun"), XASSET_FLAG_IN_USE);

  // This walk uses the other mark on purpose. The material already has the in-use flag from the
  // weapon, so if the menu had reached it, its flags would show both bits instead of one.
  EXPECT_EQ(Walk(ASSET_TYPE_MENU, "menu_gun", XASSET_FLAG_REFERENCED, false), 0);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_gun"), 0);
  // The menu stopped at its sound: its material was not reached.
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MATERIAL, "mtl_gun"), XASSET_FLAG_IN_USE);
}

TEST_F(DbMarkWalk, ALaserReachesItsMaterialsEffectInnerLaserAndScriptString) {
  Install(ASSET_TYPE_LASER, &s_laser);
  XAssetHeader m1 = TestRegister(ASSET_TYPE_MATERIAL, "mtl_beam");
  XAssetHeader m2 = TestRegister(ASSET_TYPE_MATERIAL, "mtl_dot");
  XAssetHeader fx = TestRegister(ASSET_TYPE_FX, "vfx/laser_hit");
  // Taken with user mask 0, so the user bit 4 checked at the end comes from the walk and not from
  // this call.
  const uint32_t tag = SL_GetString("tag_laser_walk", 0);
  // The inner laser shares mtl_dot with the outer one, so that material is referenced along two
  // paths of the same tree.
  XAssetHeader inner = RegisterWith(ASSET_TYPE_LASER, "laser_inner", [&](uint8_t* b) { PutPointer(b + 8, m2); });
  RegisterWith(ASSET_TYPE_LASER, "laser_outer", [&](uint8_t* b) {
    PutPointer(b + 8, m1);
    PutPointer(b + 16, m2);
    PutPointer(b + 24, fx);
    PutPointer(b + 32, inner);
    memcpy(b + 40, &tag, 4);
  });
  EXPECT_EQ(Walk(ASSET_TYPE_LASER, "laser_outer", XASSET_FLAG_IN_USE, false), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MATERIAL, "mtl_beam"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MATERIAL, "mtl_dot"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_FX, "vfx/laser_hit"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_inner"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_outer"), XASSET_FLAG_IN_USE);
  // A script string has no registry entry to flag. The walk records its use as user bit 4 in the
  // string list instead.
  EXPECT_TRUE(SL_GetUserMask(tag) & 4);
}

TEST_F(DbMarkWalk, LasersThatReferToEachOtherEndTheWalk) {
  Install(ASSET_TYPE_LASER, &s_laser);
  XAssetHeader a = RegisterWith(ASSET_TYPE_LASER, "laser_a", [](uint8_t*) {});
  XAssetHeader b = RegisterWith(ASSET_TYPE_LASER, "laser_b", [&](uint8_t* bytes) { PutPointer(bytes + 32, a); });
  // laser_a had to be registered before laser_b could point at it, so the reference back is
  // written into the registered header afterwards. The same is done below for the laser that
  // refers to itself.
  PutPointer(static_cast<uint8_t*>(a) + 32, b);
  XAssetHeader self = RegisterWith(ASSET_TYPE_LASER, "laser_self", [](uint8_t*) {});
  PutPointer(static_cast<uint8_t*>(self) + 32, self);
  EXPECT_EQ(Walk(ASSET_TYPE_LASER, "laser_a", XASSET_FLAG_IN_USE, false), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_a"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_b"), XASSET_FLAG_IN_USE);
  EXPECT_EQ(Walk(ASSET_TYPE_LASER, "laser_self", XASSET_FLAG_IN_USE, false), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_self"), XASSET_FLAG_IN_USE);
}

TEST_F(DbMarkWalk, AnAssetAlreadyMarkedIsNotWalkedAgain) {
  Install(ASSET_TYPE_LASER, &s_laser);
  TestAsset stray(ASSET_TYPE_MATERIAL, "mtl_nowhere");
  XAssetHeader inner = RegisterWith(ASSET_TYPE_LASER, "laser_marked", [&](uint8_t* b) { PutPointer(b + 8, stray.header()); });
  RegisterWith(ASSET_TYPE_LASER, "laser_top", [&](uint8_t* b) { PutPointer(b + 32, inner); });
  // Walked on its own, the inner laser fails at its material.
  EXPECT_EQ(Walk(ASSET_TYPE_LASER, "laser_marked", XASSET_FLAG_IN_USE, false), 0);
  // The mark is set by hand on a laser whose material cannot be marked. If the walk from laser_top
  // went below it, it would fail with 0 as above, so the 1 shows that it stops at the flag.
  DB_FindXAssetEntry(ASSET_TYPE_LASER, "laser_marked")->flags |= XASSET_FLAG_IN_USE;
  EXPECT_EQ(Walk(ASSET_TYPE_LASER, "laser_top", XASSET_FLAG_IN_USE, false), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_LASER, "laser_top"), XASSET_FLAG_IN_USE);
}

TEST_F(DbMarkWalk, AnEntryOfATypeWithoutRecordsIsAnImmediateSuccess) {
  // This entry lives on the stack and is in no registry. Its type alone decides the result.
  XAssetEntry uiMap = {};
  uiMap.asset.type = ASSET_TYPE_UI_MAP;
  DB_LockRegistryWrite();
  EXPECT_EQ(DB_MarkXAssetTree(&uiMap, XASSET_FLAG_IN_USE, false), 1);
  DB_UnlockRegistryWrite();
}

TEST_F(DbMarkWalk, AScriptStringThatHoldsUserFourGainsNoReference) {
  Install(ASSET_TYPE_LASER, &s_laser);
  struct Case {
    const char* text;
    bool heldBefore;
    uint32_t referencesGained;
  };
  // The new string starts without user 4, so the walk adds that user and one reference. The held
  // string was taken with user 4 already, so its count stays as it was.
  for (const Case& c : {Case{"walk_string_new", false, 1}, Case{"walk_string_held", true, 0}}) {
    SCOPED_TRACE(c.text);
    const uint32_t id = SL_GetString(c.text, c.heldBefore ? 4 : 0);
    const std::string laser = std::string("laser_") + c.text;
    RegisterWith(ASSET_TYPE_LASER, KeepName(laser), [&](uint8_t* b) { memcpy(b + 40, &id, 4); });
    // Read after the laser is registered, so that only what the walk itself adds is compared.
    const uint32_t before = SL_GetRefCount(id);
    EXPECT_EQ(Walk(ASSET_TYPE_LASER, KeepName(laser), XASSET_FLAG_REFERENCED, false), 1);
    EXPECT_EQ(SL_GetRefCount(id), before + c.referencesGained);
    EXPECT_TRUE(SL_GetUserMask(id) & 4);
  }
}

TEST_F(DbMarkWalk, ADefaultTakesTheMarkOnlyWhenTheDatabaseIsIdle) {
  TestRegister(ASSET_TYPE_MENU, "default_menu");
  DB_LockRegistryWrite();
  XAssetHeader standIn = DB_CreateDefaultXAssetEntry(ASSET_TYPE_MENU, "menu_missing")->asset.header;
  DB_UnlockRegistryWrite();
  RegisterMenuFile("ui/c.menu", {standIn});
  // The two walks differ only in the last argument. When it is false, the default counts as a
  // failure and the menu file fails with it; when it is true, the default is marked like any other
  // asset.
  EXPECT_EQ(Walk(ASSET_TYPE_MENUFILE, "ui/c.menu", XASSET_FLAG_IN_USE, false), 0);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_missing"), 0);
  EXPECT_EQ(Walk(ASSET_TYPE_MENUFILE, "ui/c.menu", XASSET_FLAG_IN_USE, true), 1);
  EXPECT_EQ(FlagsOf(ASSET_TYPE_MENU, "menu_missing"), XASSET_FLAG_IN_USE);
}

}  // namespace
