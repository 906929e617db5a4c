/*
 * Drives constant strings and baseline files from test assets through loading to lookup. The
 * string tests register assets in a temporary zone, run NetConstStrings_Load to build the lists,
 * then query indices, text and checksums. The baseline tests do the same with raw files and a list
 * of known map and game type pairs. Loaded data lives outside the fixtures, so assets must be
 * added before a load, and what a query sees depends on the last load.
 */
#include "net/net_const_strings.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "database/db_rawfile.h"
#include "database/db_test_support.h"
#include "net/net_const_baselines.h"
#include "support/expect_error.h"

namespace {

// Indexed by asset category, so the order must match the numbers the tests pass: 0 gives "mdl", 16
// "wep" and 22 "lui".
const char* const kShortNames[NCS_ASSET_CATEGORY_COUNT] = {
    "mdl", "mat", "rmb", "veh", "vfx", "loc", "snd", "sbx", "snl", "shk", "mnu", "tag",
    "hic", "nps", "mic", "sel", "wep", "att", "hnt", "anm", "fxt", "acl", "lui", "lsr"};

std::string Hex(uint32_t hash) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", hash);
  return text;
}

// Bitwise CRC-32 (reflected 0xEDB88320), continued from a running value.
uint32_t Crc(uint32_t running, const std::string& data) {
  // Undoes the previous call's final inversion, which lets checksums chain: Crc(Crc(x, "a"), "b")
  // equals Crc(x, "ab").
  uint32_t crc = ~running;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

class NetConstStringsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // Clears values an earlier test may have left. The server dvar is then registered ahead of any
    // load, because loading is what lists its name and value.
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
    Dvar_Init();
    serverName_ = Dvar_HashName("ncs_test_server_value");
    Dvar_RegisterString(serverName_, "ncs_test_server_value", "alpha", DVAR_SYSTEMINFO);
    ScriptClientData_InitFromTable(nullptr);
    DatabaseTest::SetUp();
    BeginZone(1, "mp_test", 0x4);
    Dvar_SetStringByHash(0x64DE9623, "", "mp_test");
    NetConstStrings_Reset();
  }
  void TearDown() override {
    NetConstStrings_Reset();
    DatabaseTest::TearDown();
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
  }

  // Registers a netconststrings asset; the strings live as long as the fixture.
  void Add(const std::string& name, uint32_t category, uint32_t kind, std::vector<const char*> strings) {
    // The list points at this vector's array, which must outlast the call. A deque leaves existing
    // elements in place when it grows at the end, so the pointers of earlier lists stay valid. The
    // characters are not copied here; the callers pass literals.
    entries_.emplace_back(strings.begin(), strings.end());
    NetConstStringList list = {KeepName(name), category, kind, static_cast<uint32_t>(strings.size()),
                               entries_.back().empty() ? nullptr : entries_.back().data()};
    XAssetHeader slot = &list;
    DB_AddXAsset(ASSET_TYPE_NETCONSTSTRINGS, &slot);
  }
  // Every level asset, empty unless given strings.
  void AddLevelAssets(std::map<int, std::vector<const char*>> strings = {}) {
    // A full load stops with an error when a level asset is missing, so tests about one category
    // still register the whole set. strings[c] inserts an empty vector for a category the caller
    // left out.
    for (int c = 0; c < NCS_ASSET_CATEGORY_COUNT; c++) {
      Add(std::string("ncs_") + kShortNames[c] + "_level", static_cast<uint32_t>(c), 0, strings[c]);
    }
  }
  static std::vector<std::string> Visit(void (*walk)(bool, NetConstStringsCallback, void*), bool runtime) {
    std::vector<std::string> seen;
    walk(runtime,
         [](int index, const char* text, void* context) {
           static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(index) + "=" + text);
         },
         &seen);
    return seen;
  }

  uint32_t serverName_ = 0;
  std::deque<std::vector<const void*>> entries_;
};

}  // namespace

TEST_F(NetConstStringsTest, ConfigstringRangesStartWhereTheirCategoriesSay) {
  AddLevelAssets({{0, {"body_a", "body_b"}}, {9, {"default"}}});
  NetConstStrings_Load(nullptr);
  ASSERT_TRUE(NetConstStrings_IsLoaded());

  EXPECT_FALSE(NetConstStrings_IsConfigstringConst(1240));
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1241), "body_a");
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1242), "body_b");
  // Within the range but past the loaded strings: not constant.
  EXPECT_FALSE(NetConstStrings_IsConfigstringConst(1243));
  EXPECT_EQ(NetConstStrings_GetConfigstringText(1243), nullptr);
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(3417), "default");
  EXPECT_FALSE(NetConstStrings_IsConfigstringConst(-1));
  EXPECT_FALSE(NetConstStrings_IsConfigstringConst(NCS_CONFIGSTRING_COUNT));

  // The server value names sit from 11 and their values from 139, neither skipping an index.
  int position = -1;
  // Other dvars may share these lists, so the test finds the position of its own name and expects
  // the value at that same position from 139.
  for (int i = 0; i < NetConstStrings_GetCount(NCS_CATEGORY_ZELINFO_DVAR); i++) {
    if (Hex(serverName_) == NetConstStrings_GetConfigstringText(11 + i)) position = i;
  }
  // Stops if the name was not found, since position -1 would make the next checks read index 138.
  ASSERT_GE(position, 0);
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(139 + position), "alpha");
  EXPECT_TRUE(NetConstStrings_IsConfigstringOverridable(139 + position));
  EXPECT_FALSE(NetConstStrings_IsConfigstringOverridable(11 + position));
  EXPECT_FALSE(NetConstStrings_IsConfigstringOverridable(1241));
  EXPECT_EQ(NetConstStrings_GetCount(NCS_CATEGORY_ZELINFO_DVAR),
            NetConstStrings_GetCount(NCS_CATEGORY_ZELINFOVALUE_DVAR));

  int index;
  // This lookup counts from the start of the category, so body_b gives 1 and not 1242, and it is
  // case-sensitive.
  EXPECT_TRUE(NetConstStrings_GetIndex(NCS_CATEGORY_XMODEL, "body_b", &index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(NetConstStrings_GetIndex(NCS_CATEGORY_XMODEL, "BODY_B", &index));
  EXPECT_TRUE(NetConstStrings_GetIndex(NCS_CATEGORY_NETWORK_DVAR, Hex(serverName_).c_str(), &index));
  const void* entry;
  EXPECT_TRUE(NetConstStrings_GetString(NCS_CATEGORY_XMODEL, 0, &entry));
  EXPECT_STREQ(static_cast<const char*>(entry), "body_a");
  EXPECT_FALSE(NetConstStrings_GetString(NCS_CATEGORY_XMODEL, 2, &entry));
  EXPECT_EQ(entry, nullptr);
}

// The models load as level_model, other_map_model, map_model, and putting each list at the front
// reverses that. By name alone mp_test_extra would sort before mp_testing_extra ('_' is below 'i')
// and end up behind it; matching the current map moves it last in the sort and so first in the
// result. Sharing the letters mp_test is not enough for mp_testing to match.
TEST_F(NetConstStringsTest, FullLoadOrdersMapAssetsFirstAndChecksumsInLoadOrder) {
  AddLevelAssets({{0, {"level_model"}}, {22, {"menu_main"}}});
  Add("ncs_mdl_mp_test_extra", 0, 0, {"map_model"});
  Add("ncs_mdl_mp_testing_extra", 0, 0, {"other_map_model"});
  Add("ncs_lui_late", 22, 1, {"menu_late"});
  NetConstStrings_Load(nullptr);

  // Sorted by kind, category, map prefix, name and each put at the front of its list.
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1241), "map_model");
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1242), "other_map_model");
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1243), "level_model");
  int index;
  ASSERT_TRUE(NetConstStrings_GetIndex(NCS_CATEGORY_LUI, "menu_late", &index));
  EXPECT_EQ(index, 0);

  // The checksum continues from the script client data's and covers the text in load order, the
  // reverse of the model indices. Terminators and the dvar strings take no part.
  uint32_t expected = ScriptClientData_GetChecksum();
  for (const char* text : {"level_model", "other_map_model", "map_model", "menu_main", "menu_late"}) {
    expected = Crc(expected, text);
  }
  EXPECT_EQ(NetConstStrings_GetChecksum(), expected);
}

TEST_F(NetConstStringsTest, FilteredLoadAppendsTheZonesAssets) {
  AddLevelAssets({{16, {"gun_a"}}});
  NetConstStrings_Load(nullptr);
  const uint32_t before = NetConstStrings_GetChecksum();
  Add("ncs_wep_dlc2_pack", 16, 0, {"gun_b", "gun_c"});
  // The filter finds dlc2 in the asset name despite the different case. This load adds behind the
  // existing strings, so gun_a keeps 3946 and the new ones take 3947 and 3948.
  NetConstStrings_Load("DLC2");
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(3946), "gun_a");
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(3948), "gun_c");
  EXPECT_EQ(NetConstStrings_GetCount(NCS_CATEGORY_WEAPON), 3);
  EXPECT_EQ(NetConstStrings_GetChecksum(), Crc(Crc(before, "gun_b"), "gun_c"));
}

TEST_F(NetConstStringsTest, ForEachVisitsByKindWithIndicesOverEveryList) {
  AddLevelAssets();
  Add("ncs_mdl_b", 0, 1, {"one_a", "one_b"});
  Add("ncs_mdl_c", 0, 2, {"two"});
  Add("ncs_mdl_d", 0, 0, {"zero"});
  NetConstStrings_Load(nullptr);
  // List order: kind 2, kind 1, kind 0 (the last sorted comes first).
  EXPECT_EQ(Visit(NetConstStrings_ForEachModel, true), (std::vector<std::string>{"1241=two"}));
  // Passing false skips the kind 2 list but still counts its one string, so the first index is
  // 1242.
  EXPECT_EQ(Visit(NetConstStrings_ForEachModel, false),
            (std::vector<std::string>{"1242=one_a", "1243=one_b", "1244=zero"}));

  std::vector<std::string> all;
  NetConstStrings_ForEachConfigstringInZone(
      "mdl_c", [](int i, const char* t, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(std::to_string(i) + "=" + t); },
      &all);
  EXPECT_EQ(all, (std::vector<std::string>{"1241=two"}));
}

TEST_F(NetConstStringsTest, FailuresResetAndNameTheirCause) {
  // Configstrings 1237 to 1239: the range holds two strings.
  AddLevelAssets({{15, {"a", "b", "c"}}});
  Q7_EXPECT_COM_ERROR(NetConstStrings_Load(nullptr), ERR_DROP, "EXE_TRANSMITERROR");
  // A failed load clears every list, including the server dvar names that start at 11.
  EXPECT_FALSE(NetConstStrings_IsLoaded());
  EXPECT_EQ(NetConstStrings_GetCount(15), 0);
  EXPECT_FALSE(NetConstStrings_IsConfigstringConst(11));

  ResetDatabase();
  BeginZone(1, "mp_test", 0x4);
  for (int c = 0; c < NCS_ASSET_CATEGORY_COUNT - 1; c++) {
    Add(std::string("ncs_") + kShortNames[c] + "_level", static_cast<uint32_t>(c), 0, {});
  }
  Q7_EXPECT_COM_ERROR(NetConstStrings_Load(nullptr), ERR_DROP,
                      "\x1fMissing NetConstStrings asset 'ncs_lsr_level' for current map. Data version is "
                      "likely out of sync with the game version.");
  EXPECT_EQ(NetConstStrings_GetCount(NCS_CATEGORY_NETWORK_DVAR), 0);

  // Completes the level set, so the next error comes from category 27, which lies past the last
  // asset category, 23.
  Add("ncs_lsr_level", 23, 0, {});
  Add("ncs_bad_category", 27, 0, {"x"});
  Q7_EXPECT_COM_ERROR(NetConstStrings_Load(nullptr), ERR_DROP, "EXE_TRANSMITERROR");

  Q7_EXPECT_COM_ERROR(NetConstStrings_FailJoin(), ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
}

// A sound's index is 512 plus its place in the string list, whatever order the sound assets were
// registered in. snd_unloaded has no asset but still uses up 513, so snd_b stays at 514.
TEST_F(NetConstStringsTest, SoundStringsGetFixedIndicesFrom512) {
  AddLevelAssets({{6, {"snd_a", "snd_unloaded", "snd_b"}}});
  TestRegister(ASSET_TYPE_SOUND, "snd_b");
  TestRegister(ASSET_TYPE_SOUND, "snd_a");
  TestRegister(ASSET_TYPE_SOUND, "snd_unlisted");
  NetConstStrings_Load(nullptr);
  NetConstStrings_BuildSoundIndices();
  uint16_t index;
  EXPECT_TRUE(NetConstStrings_GetSoundIndex("snd_a", &index));
  EXPECT_EQ(index, 512);
  EXPECT_TRUE(NetConstStrings_GetSoundIndex("snd_b", &index));
  EXPECT_EQ(index, 514);
  // The two misses differ: snd_unlisted has an asset but no string, snd_unloaded a string but no
  // asset.
  EXPECT_FALSE(NetConstStrings_GetSoundIndex("snd_unlisted", &index));
  EXPECT_FALSE(NetConstStrings_GetSoundIndex("snd_unloaded", &index));
  const char* name;
  EXPECT_TRUE(NetConstStrings_GetSoundName(513, &name));
  EXPECT_STREQ(name, "snd_unloaded");
  EXPECT_FALSE(NetConstStrings_GetSoundName(511, &name));
  EXPECT_FALSE(NetConstStrings_GetSoundName(515, &name));
}

namespace {

class ConstBaselinesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "mp_shipment", 0x4);
  }
  void AddFile(const char* name, const std::vector<uint8_t>& bytes) {
    TestRegisterRawFile(name, std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<uint8_t> Records(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    // The record number alone would wrap in a byte and make record 299 look like 43. The i % 7
    // part separates them: record 43 starts with 43 + 4 = 47, record 299 with 299 + 6 - 256 = 49.
    for (size_t i = 0; i < bytes; i++) data[i] = static_cast<uint8_t>(i / 256 + i % 7);
    return data;
  }
};

}  // namespace

// Records are 256 bytes and at most 300 may load: 76800 / 256 = 300 passes, 77056 / 256 = 301
// fails. 255 and 257 are not whole records, and an empty file is refused.
TEST_F(ConstBaselinesTest, FileLengthDecidesTheCount) {
  const struct {
    const char* gameType;
    size_t bytes;
    bool loads;
    int count;
  } cases[] = {
      {"war", 76800, true, 300}, {"dm", 256, true, 1},      {"dom", 257, false, 0},
      {"sd", 0, false, 0},       {"ctf", 77056, false, 0}, {"hp", 255, false, 0},
  };
  for (const auto& c : cases) {
    AddFile(KeepName(std::string("mp/constBaselines/bl_pc_mp_shipment_") + c.gameType + ".bin"), Records(c.bytes));
  }
  // The order matters: dm loads one record just before dom fails, so the 0 expected for dom shows
  // that a failed load drops the previous baselines.
  for (const auto& c : cases) {
    EXPECT_EQ(ConstBaselines_Load("mp_shipment", c.gameType), c.loads) << c.gameType;
    EXPECT_EQ(ConstBaselines_GetCount(), c.count) << c.gameType;
  }
  ASSERT_TRUE(ConstBaselines_Load("mp_shipment", "war"));
  const std::vector<uint8_t> expected = Records(76800);
  EXPECT_EQ(std::memcmp(ConstBaselines_Get(299), expected.data() + 299 * 256, 256), 0);
  EXPECT_EQ(ConstBaselines_Get(300), nullptr);
  EXPECT_EQ(ConstBaselines_GetMax(), 300);
  EXPECT_TRUE(ConstBaselines_Exist("mp_shipment", "war"));
  EXPECT_FALSE(ConstBaselines_Exist("mp_shipment", "infect"));  // listed, no file
}

// Files exist for the unlisted pairs too, so those failures come from the list of known pairs and
// not from a missing file.
TEST_F(ConstBaselinesTest, OnlyListedPairsLoad) {
  AddFile("mp/constBaselines/bl_pc_mp_unlisted_war.bin", Records(512));
  AddFile("mp/constBaselines/bl_pc_mp_shipment_unlisted.bin", Records(512));
  AddFile("mp/constBaselines/bl_pc_mp_shipment_war.bin", Records(512));
  EXPECT_FALSE(ConstBaselines_Load("mp_unlisted", "war"));
  EXPECT_FALSE(ConstBaselines_Load("mp_shipment", "unlisted"));
  EXPECT_FALSE(ConstBaselines_Load(nullptr, "war"));
  const std::string longName(80, 'x');
  EXPECT_FALSE(ConstBaselines_Load(longName.c_str(), "war"));
  EXPECT_TRUE(ConstBaselines_Load("mp_shipment", "war"));
  EXPECT_EQ(ConstBaselines_GetCount(), 2);
  EXPECT_FALSE(ConstBaselines_Load("mp_shipment", "missing"));
  EXPECT_EQ(ConstBaselines_GetCount(), 0);
}
