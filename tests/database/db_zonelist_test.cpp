/*
 * Checks how a zone name and its flags grow into the list of files to load, and how those zones
 * are then listed, queried, counted and unloaded. The first cases look only at the expansion into
 * a queue. The later ones send load requests, or place records straight into the zone table, and
 * compare the files tried with the zones that end up listed. Asynchronous loads must be waited
 * for, and transient zones also finished, before they are asked for as loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

// The test back-end holds no zone files: each zone reads as empty unless a case says more.
class DbZoneList : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    DB_SetZoneReaderHook([](ZoneMemory*, ZoneRecord*, uint8_t*, bool) {});
  }
};

// Shows the expansion as plain names, in queue order. The queue starts zeroed, and the names are
// copied into strings because the queue's records end with this function. Flags and the tooLong
// mark are dropped here, so cases about those use a queue of their own.
std::vector<std::string> Expand(const char* name, uint32_t flags, int loadMode) {
  DBQueueBuilder queue = {};
  DB_ExpandZoneName(&queue, name, flags, loadMode);
  std::vector<std::string> names;
  for (int i = 0; i < queue.count; ++i) names.emplace_back(queue.records[i].name);
  return names;
}

using Names = std::vector<std::string>;

// Order matters as much as content. With 0x4 an ordinary name gives seven files: itself, its
// techsets, patch and cache forms, and the language forms of the name, patch and cache. Mode 0
// starts with the cache form and ends with the bare name; mode 1 starts with the language form and
// the bare name and ends with the shared patch and cache.
TEST_F(DbZoneList, VariantExpansion) {
  struct Case {
    const char* name;
    uint32_t flags;
    int loadMode;
    Names expected;
  };
  const Case cases[] = {
      {"common_mp", 0x4, 0,
       {"cache_common_mp", "patch_common_mp", "techsets_common_mp", "eng_patch_common_mp",
        "eng_cache_common_mp", "eng_common_mp", "common_mp"}},
      {"common_mp", 0x4, 1,
       {"eng_common_mp", "common_mp", "techsets_common_mp", "eng_patch_common_mp", "eng_cache_common_mp",
        "patch_common_mp", "cache_common_mp"}},
      {"ffotd_mp", 0x4, 0, {"ffotd_mp"}},
      {"patch_mp_x", 0x4, 0, {"patch_mp_x"}},
      {"techsets_mp_x", 0x4, 1, {"techsets_mp_x"}},
      {"common_vo_mtx_eng", 0x4, 0, {"common_vo_mtx_eng"}},
      // The load screen gets no language variants; "_path" and this zone get no techsets.
      {"mp_x_load", 0x8, 0, {"cache_mp_x_load", "patch_mp_x_load", "mp_x_load"}},
      {"mp_x_path", 0x4, 0,
       {"cache_mp_x_path", "patch_mp_x_path", "eng_patch_mp_x_path", "eng_cache_mp_x_path", "eng_mp_x_path",
        "mp_x_path"}},
      {"common_bots_mp", 0x4, 0,
       {"cache_common_bots_mp", "patch_common_bots_mp", "eng_patch_common_bots_mp",
        "eng_cache_common_bots_mp", "eng_common_bots_mp", "common_bots_mp"}},
      // 0x20 marks the map's own zone in a request only; flags 1 get no techsets.
      {"code_pre_gfx_mp", 0x1 | 0x20, 1,
       {"eng_code_pre_gfx_mp", "code_pre_gfx_mp", "eng_patch_code_pre_gfx_mp", "eng_cache_code_pre_gfx_mp",
        "patch_code_pre_gfx_mp", "cache_code_pre_gfx_mp"}},
      // Transient zones: no cache/patch pair and no language variants.
      {"tr_body_a", 0x40, 0, {"tr_body_a"}},
      {"", 0x40, 0, {""}},
      // Synchronously, the language's patch and cache variants come with every name that takes
      // variants, also where the language variant itself does not (load screen, transient).
      {"mp_x_load", 0x8, 1,
       {"mp_x_load", "eng_patch_mp_x_load", "eng_cache_mp_x_load", "patch_mp_x_load", "cache_mp_x_load"}},
      {"tr_body_a", 0x40, 1, {"tr_body_a", "eng_patch_tr_body_a", "eng_cache_tr_body_a"}},
      {"ffotd_mp", 0x4, 1, {"ffotd_mp"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.name, c.flags, c.loadMode), c.expected) << c.name;

  // The table compares names only, so the stored flags are checked here: 0x21 goes in and 0x1 is
  // recorded, with the request-only bit 0x20 removed.
  DBQueueBuilder queue = {};
  DB_ExpandZoneName(&queue, "code_pre_gfx_mp", 0x21, 1);
  EXPECT_EQ(queue.records[0].flags, 0x1u);
}

TEST_F(DbZoneList, NamesThatWouldBeCutAreRefused) {
  // "eng_patch_" adds 10 characters, which makes 68. Expansion itself only sets tooLong; the error
  // is raised when the same request is queued.
  const std::string name(58, 'm');  // fits alone, not as "eng_patch_" + name
  DBQueueBuilder queue = {};
  DB_ExpandZoneName(&queue, name.c_str(), 0x4, 0);
  EXPECT_TRUE(queue.tooLong);
  const ZoneLoadRequest request = {name.c_str(), 0x4, 0};
  Q7_EXPECT_COM_ERROR(DB_QueueZoneLoads(&request, 1, false, false, 0), ERR_DROP, "Zone name too long");
}

TEST_F(DbZoneList, ZoneNamePrefixesAndLocalization) {
  EXPECT_STREQ(DB_GetLanguagePrefix(), "eng");
  EXPECT_TRUE(DB_IsLocalizedZoneName("eng_common_mp"));
  EXPECT_TRUE(DB_IsLocalizedZoneName("ENG_common_mp"));
  // Starting with the language's letters is not enough: the underscore must follow them, so both
  // "english_mp" and the bare "eng" fail.
  EXPECT_FALSE(DB_IsLocalizedZoneName("english_mp"));
  EXPECT_FALSE(DB_IsLocalizedZoneName("eng"));
  EXPECT_TRUE(DB_IsPatchZoneName("eng_patch_common_mp"));
  EXPECT_TRUE(DB_IsPatchZoneName("PATCH_common_mp"));
  EXPECT_TRUE(DB_IsCacheZoneName("eng_cache_x"));
  // The cache mark counts at the start of the name or right behind the language prefix, not
  // further inside.
  EXPECT_FALSE(DB_IsCacheZoneName("common_cache_mp"));
  EXPECT_TRUE(DB_IsFfotdZoneName("ffotd_mp"));
  // Unlike the language and patch prefixes above, this one is matched with its case.
  EXPECT_FALSE(DB_IsFfotdZoneName("FFOTD_MP"));
}

TEST_F(DbZoneList, SyncLoadListsTheZonesThatExist) {
  // Two of the six variants exist. All six are still tried, in the synchronous order, and the
  // missing four leave no entry in the loaded list.
  fileSys.existing = {"code_pre_gfx_mp.ff", "eng_code_pre_gfx_mp.ff"};
  const ZoneLoadRequest request = {"code_pre_gfx_mp", 0x1, 0};
  DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  EXPECT_EQ(fileSys.TakeOpened(),
            (Names{"eng_code_pre_gfx_mp.ff", "code_pre_gfx_mp.ff", "eng_patch_code_pre_gfx_mp.ff",
                   "eng_cache_code_pre_gfx_mp.ff", "patch_code_pre_gfx_mp.ff", "cache_code_pre_gfx_mp.ff"}));
  ASSERT_EQ(DB_GetLoadedZoneCount(), 2);
  EXPECT_TRUE(DB_IsZoneLoaded("code_pre_gfx_mp", 0));
  EXPECT_TRUE(DB_IsZoneLoaded("ENG_CODE_PRE_GFX_MP", 0));
  EXPECT_FALSE(DB_IsZoneLoaded("ui_mp", 1));
  EXPECT_EQ(DB_GetLoadedZoneFlags(), 0x1u);
  EXPECT_TRUE(DB_AnyZoneLoadedWithFlags(0x1));
  EXPECT_FALSE(DB_AnyZoneLoadedWithFlags(0x2));
  EXPECT_TRUE(DB_IsZoneRecordInUse("code_pre_gfx_mp"));
  EXPECT_FALSE(DB_IsZoneUnloadedOrAbsent("code_pre_gfx_mp"));
  EXPECT_TRUE(DB_IsZoneUnloadedOrAbsent("ui_mp"));
}

TEST_F(DbZoneList, AsyncLoadIsListedAtOnceAndLoadedWhenFinished) {
  fileSys.existing = {"ui_mp.ff", "eng_ui_mp.ff"};
  const ZoneLoadRequest request = {"ui_mp", DB_ZONE_FLAG_FRONT_END, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  EXPECT_TRUE(DB_IsZoneLoaded("ui_mp", 1));  // waits and finishes the batch
  EXPECT_TRUE(DB_IsZoneLoaded("ui_mp", 0));
  EXPECT_EQ(DB_GetLoadedZoneFlags(), DB_ZONE_FLAG_FRONT_END);
}

TEST_F(DbZoneList, UnloadByFlagsReleasesRecordsAndAssets) {
  fileSys.everythingExists = true;
  // The hook runs for every variant, so the exact name comparison makes only the base zones
  // register an asset; their patch, cache and language forms stay empty.
  DB_SetZoneReaderHook([](ZoneMemory*, ZoneRecord* zone, uint8_t*, bool) {
    if (std::strcmp(zone->name, "code_pre_gfx_mp") == 0) TestRegister(ASSET_TYPE_RAWFILE, "codescripts/$default");
    if (std::strcmp(zone->name, "mp_x") == 0) TestRegister(ASSET_TYPE_RAWFILE, "maps/mp/mp_x.gsc");
  });
  const ZoneLoadRequest loads[] = {{"code_pre_gfx_mp", 0x1, 0}, {"mp_x", 0x4 | 0x20, 0}};
  DB_LoadZones(loads, 2, DB_LOAD_SYNC);
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/mp_x.gsc"));
  int before = DB_GetLoadedZoneCount();
  // The flags of the loaded zones are combined: 0x1 | 0x4 = 0x5. The 0x20 of the map's request
  // does not appear.
  EXPECT_EQ(DB_GetLoadedZoneFlags(), 0x5u);

  // A null name with load flags 0 loads nothing; the third field alone selects the zones to
  // unload.
  const ZoneLoadRequest unload = {nullptr, 0, 0x4};
  DB_LoadZones(&unload, 1, DB_LOAD_ASYNC);
  EXPECT_FALSE(DB_IsZoneInLoadedList("mp_x"));
  EXPECT_FALSE(DB_IsZoneRecordInUse("mp_x"));
  EXPECT_TRUE(DB_IsZoneLoaded("code_pre_gfx_mp", 0));
  // Seven, because "mp_x" with 0x4 expands to seven files and all of them exist here. The variants
  // leave together with the base zone.
  EXPECT_EQ(DB_GetLoadedZoneCount(), before - 7);
  EXPECT_EQ(DB_GetLoadedZoneFlags(), 0x1u);
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/mp_x.gsc"));
}

TEST_F(DbZoneList, TransientZonesGoOnlyWhenNamed) {
  fileSys.everythingExists = true;
  const ZoneLoadRequest loads[] = {{"tr_a", DB_ZONE_FLAG_TRANSIENT, 0}, {"tr_b", DB_ZONE_FLAG_TRANSIENT, 0}};
  DB_LoadZones(loads, 2, DB_LOAD_ASYNC_NO_SYNC);
  DB_WaitForZoneLoads();
  DB_FinishTransientZones();
  ASSERT_TRUE(DB_IsZoneLoaded("tr_a", 0));
  ASSERT_TRUE(DB_IsZoneLoaded("tr_b", 0));

  // The unload flag matches both loaded zones, but the name matches neither, so both stay.
  const ZoneLoadRequest other = {"tr_c", 0, DB_ZONE_FLAG_TRANSIENT};
  DB_LoadZones(&other, 1, DB_LOAD_ASYNC_NO_SYNC);
  EXPECT_TRUE(DB_IsZoneInLoadedList("tr_a"));
  // The name is compared without regard to case, and "tr_b" stays although it has the same flag.
  const ZoneLoadRequest named = {"TR_A", 0, DB_ZONE_FLAG_TRANSIENT};
  DB_LoadZones(&named, 1, DB_LOAD_ASYNC_NO_SYNC);
  EXPECT_FALSE(DB_IsZoneInLoadedList("tr_a"));
  EXPECT_TRUE(DB_IsZoneInLoadedList("tr_b"));
}

TEST_F(DbZoneList, ZoneCountCheckCountsListedZones) {
  fileSys.everythingExists = true;
  for (uint16_t i = 1; i <= 349; ++i) BeginZone(i, ("z" + std::to_string(i)).c_str(), 0x1);
  g_dbLoad.currentZone = 0;
  // With 349 records already listed, a request for exactly one file reaches 350, the last count
  // accepted. A name with variants would overshoot and fail at the first call.
  const ZoneLoadRequest request = {"patch_z350", 0x1, 0};  // no variants: one file
  DB_QueueZoneLoads(&request, 1, false, false, 1);
  DB_WaitForZoneLoads();
  EXPECT_EQ(DB_GetLoadedZoneCount(), 350);
  Q7_EXPECT_COM_ERROR(DB_QueueZoneLoads(&request, 1, false, false, 1), ERR_FATAL, "Max zone count exceeded");
}

TEST_F(DbZoneList, ChecksumsOfLoadedZones) {
  BeginZone(3, "mp_x", 0x4);
  BeginZone(5, "eng_mp_x", 0x4);    // localized: left out
  BeginZone(6, "mp_x_TR", 0x40);    // "_tr": left out
  BeginZone(7, "common_mp", 0x4);
  // Zone 7 gets the bytes 0 to 255 as its signature while zone 3 keeps its zeros, so the two
  // checksums differ and show which record each came from.
  for (int i = 0; i < DB_ZONE_SIGNATURE_SIZE; ++i) g_dbLoad.zones[7].signature[i] = static_cast<uint8_t>(i);
  // CRC-32 of 256 zero bytes, and of the bytes 0..255.
  EXPECT_STREQ(DB_GetLoadedZoneChecksums(), "mp_x 227968344 common_mp 688229491");
}

TEST_F(DbZoneList, WaitFirstReturnsWhenNothingCouldBeLoaded) {
  // Every file optional and missing: the first-zone mark is still given.
  const ZoneLoadRequest request = {"patch_mp_none", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC_WAIT_FIRST);
  DB_WaitForZoneLoads();
  EXPECT_EQ(DB_GetLoadedZoneCount(), 0);
  EXPECT_EQ(fileSys.TakeOpened(), (Names{"patch_mp_none.ff"}));
}

// A function of its own, since the commas of the braced initialiser would be taken as separators
// between the arguments of EXPECT_EXIT.
void LoadRequiredZone() {
  const ZoneLoadRequest required = {"mp_req", 0x4, 0};
  DB_LoadZones(&required, 1, DB_LOAD_SYNC);
}

TEST_F(DbZoneList, MissingOptionalFilesAreSkippedAndARequiredOneIsFatal) {
  fileSys.existing = {"mp_opt.ff", "eng_mp_opt.ff"};
  const ZoneLoadRequest request = {"mp_opt", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  EXPECT_EQ(DB_GetLoadedZoneCount(), 2);
  // In this style the child process starts the test program anew and runs this test from its
  // beginning, instead of forking while other threads may hold locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fileSys.existing = {"mp_req.ff"};  // "eng_mp_req.ff" is required
  EXPECT_EXIT(LoadRequiredZone(), ::testing::ExitedWithCode(255), "MENU_CONTENT_NOT_AVAILABLE");
}

}  // namespace
