#include "core/memory/com_assets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "database/db_assettypes.h"
#include "database/db_test_support.h"

namespace {

class ComAssetsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "assets_zone", 0);
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"}) TestRegister(ASSET_TYPE_RAWFILE, KeepName(name));
    TestRegister(ASSET_TYPE_STRINGTABLE, KeepName("t.csv"));
  }
};

std::set<std::string> s_seen;

void Note(XAssetHeader header, void*) { s_seen.insert(TestAssetName(header, ASSET_TYPE_RAWFILE)); }

TEST_F(ComAssetsTest, EntriesForwardToTheDatabase) {
  s_seen.clear();
  Com_ForEachAssetOfType(ASSET_TYPE_RAWFILE, Note, nullptr, false);
  EXPECT_EQ(s_seen, std::set<std::string>({"a.cfg", "b.cfg", "c.cfg"}));
  XAssetHeader headers[2];
  EXPECT_EQ(Com_GetAssetsOfType(ASSET_TYPE_RAWFILE, headers, 2), 3) << "the count, past capacity";
  EXPECT_EQ(Com_GetAssetsOfType(ASSET_TYPE_STRINGTABLE, headers, 2), 1);
}

// The unlocked form calls its function with no lock of the database held: the function may
// register assets itself (which a held read lock would wait for forever). It sees the assets
// that were there when it began.
TEST_F(ComAssetsTest, UnlockedFunctionMayUseTheDatabase) {
  s_seen.clear();
  Com_ForEachAssetOfTypeUnlocked(
      ASSET_TYPE_RAWFILE,
      [](XAssetHeader header, void*) {
        const std::string name = TestAssetName(header, ASSET_TYPE_RAWFILE);
        s_seen.insert(name);
        TestRegister(ASSET_TYPE_RAWFILE, KeepName("from_" + name));
      },
      nullptr);
  EXPECT_EQ(s_seen, std::set<std::string>({"a.cfg", "b.cfg", "c.cfg"}));
  XAssetHeader headers[8];
  EXPECT_EQ(Com_GetAssetsOfType(ASSET_TYPE_RAWFILE, headers, 8), 6);
}

}  // namespace
