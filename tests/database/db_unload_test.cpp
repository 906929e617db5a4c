// Unloading zone assets: copies from other zones restored in place, defaults made under the
// asset's own name, and the clean-up of defaults nothing uses.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/db_mark.h"
#include "database/db_test_support.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

constexpr uint32_t kPermanent = 0x1;
constexpr uint32_t kMapKind = 0x4;
constexpr uint32_t kLoadScreenKind = 0x8;
constexpr uint32_t kBackgroundKind = 0x100;

void Unload(std::vector<uint16_t> zones, bool makeDefaults = true) {
  DB_LockRegistryWrite();
  DB_UnloadZoneAssets(zones.data(), static_cast<int>(zones.size()), makeDefaults);
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();
}

std::vector<uint16_t> ChainZones(const XAssetEntry* entry) {
  std::vector<uint16_t> zones;
  for (uint32_t o = entry->nextOverride; o; o = DB_GetXAssetEntry(o)->nextOverride) {
    zones.push_back(DB_GetXAssetEntry(o)->zoneIndex);
  }
  return zones;
}

class DbUnload : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Replacements happen at once, so each later zone's copy becomes the active one.
    g_dbLoad.zoneLoadMode = 1;
  }
};

TEST_F(DbUnload, UnloadingTheActiveCopyLeavesTheOlderOneNeverFreedMemory) {
  const int freeBefore = DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE);
  BeginZone(1, "common_mp", kMapKind);
  XAssetHeader header = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
  // The newer zone's copy names itself from that zone's memory, which goes with the zone.
  BeginZone(2, "mp_x_load", kLoadScreenKind);
  auto zoneMemory = std::make_unique<char[]>(16);
  std::strcpy(zoneMemory.get(), "mp/t.csv");
  TestRegister(ASSET_TYPE_STRINGTABLE, zoneMemory.get(), 2);
  ASSERT_EQ(TestAssetFill(header, ASSET_TYPE_STRINGTABLE), 2);

  Unload({2});
  zoneMemory.reset();
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 0), header);
  EXPECT_EQ(TestAssetFill(header, ASSET_TYPE_STRINGTABLE), 1);
  const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv");
  EXPECT_EQ(entry->zoneIndex, 1);
  EXPECT_EQ(entry->nextOverride, 0u);
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE), freeBefore - 1);
}

TEST_F(DbUnload, TwoOlderCopiesComeBackInTurn) {
  struct Case {
    std::vector<uint16_t> unloaded;
    int activeZone;
    uint8_t activeFill;
    std::vector<uint16_t> chain;
  };
  const Case cases[] = {
      {{3}, 2, 2, {1}},     // the newest copy comes back, the older one stays behind it
      {{3, 2}, 1, 1, {}},   // both newer zones go: the oldest copy comes back
      {{2}, 3, 3, {1}},     // a copy behind the active one just leaves the chain
      {{1}, 3, 3, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.unloaded));
    ResetDatabase();
    g_dbLoad.zoneLoadMode = 1;
    BeginZone(1, "common_mp", kMapKind);
    XAssetHeader header = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 1);
    BeginZone(2, "mp_x_load", kLoadScreenKind);
    TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 2);
    BeginZone(3, "mp_bg", kBackgroundKind);
    TestRegister(ASSET_TYPE_STRINGTABLE, "mp/t.csv", 3);
    const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/t.csv");
    ASSERT_EQ(ChainZones(entry), (std::vector<uint16_t>{2, 1}));

    Unload(c.unloaded);
    EXPECT_EQ(entry->asset.header, header);
    EXPECT_EQ(entry->zoneIndex, c.activeZone);
    EXPECT_EQ(TestAssetFill(header, ASSET_TYPE_STRINGTABLE), c.activeFill);
    EXPECT_EQ(ChainZones(entry), c.chain);
  }
}

TEST_F(DbUnload, AReferencedWeaponBecomesTheDefaultUnderItsOwnNameAndIsFilledAgain) {
  BeginZone(1, "code_pre_gfx_mp", kPermanent);
  TestRegister(ASSET_TYPE_WEAPON, "defaultweapon_mp", 9);
  BeginZone(2, "mp_x", kMapKind);
  TestRegister(ASSET_TYPE_WEAPON, "iw_gun_mp", 5);
  g_dbLoad.currentZone = 0;
  XAssetHeader gun = DB_FindXAssetHeader(ASSET_TYPE_WEAPON, "iw_gun_mp", 0);
  ASSERT_NE(gun, nullptr);

  Unload({2});
  const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "iw_gun_mp");
  ASSERT_NE(entry, nullptr);  // in use: it stays, as a default
  EXPECT_EQ(entry->asset.header, gun);
  EXPECT_EQ(entry->zoneIndex, 0);
  EXPECT_EQ(TestAssetFill(gun, ASSET_TYPE_WEAPON), 9);
  EXPECT_STREQ(TestAssetName(gun, ASSET_TYPE_WEAPON), "iw_gun_mp");

  BeginZone(3, "mp_y", kMapKind);
  EXPECT_EQ(TestRegister(ASSET_TYPE_WEAPON, "iw_gun_mp", 6), gun);
  EXPECT_EQ(TestAssetFill(gun, ASSET_TYPE_WEAPON), 6);
  EXPECT_EQ(entry->zoneIndex, 3);
}

TEST_F(DbUnload, AnUnusedAssetWithoutACopyGoesAway) {
  BeginZone(1, "code_pre_gfx_mp", kPermanent);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 9);
  BeginZone(2, "mp_x", kMapKind);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/x.csv", 5);
  const int freeWith = DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE);
  Unload({2});
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_STRINGTABLE, "mp/x.csv"));
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_STRINGTABLE), freeWith + 1);
}

TEST_F(DbUnload, ATypeWithoutADefaultIsZeroFilledOrFatal) {
  BeginZone(1, "mp_x", kMapKind);
  XAssetHeader shader = TestRegister(ASSET_TYPE_HULLSHADER, "hs_fog", 7);
  BeginZone(2, "mp_y", kMapKind);
  TestRegister(ASSET_TYPE_RAWFILE, "maps/mp/y.gsc", 7);
  g_dbLoad.currentZone = 0;
  DB_FindXAssetHeader(ASSET_TYPE_HULLSHADER, "hs_fog", 0);  // in use: it outlives its zone

  Unload({1});
  ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_HULLSHADER, "hs_fog"));
  EXPECT_EQ(TestAssetFill(shader, ASSET_TYPE_HULLSHADER), 0);
  EXPECT_STREQ(TestAssetName(shader, ASSET_TYPE_HULLSHADER), "hs_fog");

  auto unloadRawFile = [] {
    const uint16_t zone = 2;
    DB_LockRegistryWrite();
    DB_UnloadZoneAssets(&zone, 1, true);  // the fatal path gives the writer side back
    DB_UnlockRegistryWrite();
  };
  Q7_EXPECT_COM_ERROR(unloadRawFile(), ERR_FATAL, "Could not load default asset for asset type 'rawfile'");
}

TEST_F(DbUnload, ADefaultSurvivesWhileInUseOrReferencedFromALoadedZone) {
  BeginZone(1, "code_pre_gfx_mp", kPermanent);
  TestRegister(ASSET_TYPE_MENU, "default_menu", 9);
  TestRegister(ASSET_TYPE_MENUFILE, "ui/default.menu");
  g_dbLoad.currentZone = 0;
  DB_FindXAssetHeader(ASSET_TYPE_MENU, "menu_asked", 1);  // a lookup's default: in use
  DB_LockRegistryWrite();
  XAssetHeader referenced = DB_CreateDefaultXAssetEntry(ASSET_TYPE_MENU, "menu_referenced")->asset.header;
  DB_CreateDefaultXAssetEntry(ASSET_TYPE_MENU, "menu_orphan");
  DB_UnlockRegistryWrite();
  BeginZone(2, "mp_x", kMapKind);
  static XAssetHeader menus[1];
  menus[0] = referenced;
  TestAsset file(ASSET_TYPE_MENUFILE, "ui/x.menu");
  const int32_t count = 1;
  memcpy(file.bytes + 8, &count, 4);
  XAssetHeader list = menus;
  memcpy(file.bytes + 16, &list, 8);
  XAssetHeader slot = file.header();
  DB_AddXAsset(ASSET_TYPE_MENUFILE, &slot);

  DB_LockRegistryWrite();
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_asked"));
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_referenced"));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_orphan"));
  // The names of those kept are held as script strings: the clean-up's spare user left them.
  const uint32_t kept = SL_GetIdFromText(TestAssetName(referenced, ASSET_TYPE_MENU));
  ASSERT_NE(kept, 0u);
  EXPECT_EQ(SL_GetUserMask(kept), 4u);

  Unload({2});
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_asked"));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_MENU, "menu_referenced"));
}

}  // namespace

namespace {

constexpr uint32_t kFrontEndKind = 0x2;

// The defaults made from a type's default hold its contents, pointers into its zone among them.
// When a newer zone's copy of the default takes over and the older zone goes (a renderer restart
// loads the code zone again before the old one unloads), they hold the newer contents, as the
// default's own header does; another asset of a zone leaves them as they were.
TEST_F(DbUnload, DefaultsFollowTheirDefaultWhenANewerZoneBringsItAndTheOlderGoes) {
  struct Case {
    const char* name;
    uint32_t newerKind;
  };
  const Case cases[] = {{"a zone of the same kind", kPermanent}, {"a zone of another kind", kFrontEndKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDatabase();
    g_dbLoad.zoneLoadMode = 1;
    BeginZone(1, "code_post_gfx_mp", kPermanent);
    TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
    g_dbLoad.currentZone = 0;
    // A lookup's default (in use) and a placeholder kept in use.
    XAssetHeader asked = DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, "code_asked", 1);
    ASSERT_NE(asked, nullptr);
    DB_LockRegistryWrite();
    XAssetEntry* placeholder = DB_CreateDefaultXAssetEntry(ASSET_TYPE_MATERIAL, "code_placeholder");
    placeholder->flags |= XASSET_FLAG_IN_USE;
    DB_UnlockRegistryWrite();
    const XAssetHeader copies[] = {asked, placeholder->asset.header};
    const char* const names[] = {"code_asked", "code_placeholder"};

    BeginZone(2, "code_post_gfx_mp", c.newerKind);
    TestRegister(ASSET_TYPE_MATERIAL, "mtl_other", 5);
    for (XAssetHeader copy : copies) EXPECT_EQ(TestAssetFill(copy, ASSET_TYPE_MATERIAL), 9);
    TestRegister(ASSET_TYPE_MATERIAL, "$default", 7);
    Unload({1});
    ASSERT_EQ(TestAssetFill(DB_FindBaseXAssetHeader(ASSET_TYPE_MATERIAL, "$default"), ASSET_TYPE_MATERIAL), 7);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(TestAssetFill(copies[i], ASSET_TYPE_MATERIAL), 7) << names[i];
      EXPECT_STREQ(TestAssetName(copies[i], ASSET_TYPE_MATERIAL), names[i]);
      const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, names[i]);
      ASSERT_NE(entry, nullptr) << names[i];
      EXPECT_EQ(entry->zoneIndex, 0);
      EXPECT_EQ(entry->asset.header, copies[i]);
    }
  }
}

}  // namespace
