// The active costume read from the offline player's common data, and the commands that reset or
// choose its parts.
#include <gtest/gtest.h>

#include <array>

#include "core/config/cmd_buffer.h"
#include "core/text/com_helpers.h"
#include "database/db_test_support.h"
#include "playerdata/customization.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "progression_world.h"

namespace {

// Drives the costume console commands against fake costume tables and checks what the
// active-costume reader then returns. The fixture fills the common data with three costumes whose
// shirt and gloves differ by index, plus one gender and head they share. Writes go through hashed
// paths into that data, while reads come back as four numbers. The steps of the test build on each
// other, so their order matters.
uint32_t H(const char* name) { return Com_HashString(name, 0); }

class LiveStorageCostumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parts the common data names are items of the costume tables, so they stand as read.
    world_.Start([] {
      TestRegisterStringTable("mp/costumeIdTable.csv",
                              "gender,male,,,1,,,,,\n"
                              "shirt,shirt_0,,,20,,,,,\nshirt,shirt_1,,,21,,,,,\nshirt,shirt_2,,,22,,,,,\n"
                              "head,head_m,,,12,,,,,\n"
                              "gloves,gloves_0,,,30,,,,,\ngloves,gloves_1,,,31,,,,,\ngloves,gloves_2,,,32,,,,,\n");
      TestRegisterStringTable("mp/costumeModelTable.csv", "name,category\n");
      TestRegisterStringTable("mp/costumeOverrideTable.csv", "name,x,item,a,b\n");
      TestRegisterStringTable("mp/agentCostumeTable.csv", "");
    });
    // The tables must be registered before this, and the stats reset before the parts are written,
    // or the reset would wipe them.
    Customization_Init();
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE);
    Set({H("globalCostume"), H("gender")}, 1);
    Set({H("globalCostume"), H("head")}, 12);
    for (uint32_t i = 0; i < 3; i++) {
      Set({H("costumes"), i, H("shirt")}, static_cast<int>(20 + i));
      Set({H("costumes"), i, H("gloves")}, static_cast<int>(30 + i));
    }
    // The writes above may count as changes; clearing the flag lets the test tie the next one to a
    // command.
    LiveStorage_ClearStatsChanged(0);
  }
  void TearDown() override { world_.Stop(); }
  void Set(std::initializer_list<uint32_t> path, int value) {
    DDLContext common{};
    ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&common, 0, PLAYERDATA_SECTION_COMMON));
    ASSERT_TRUE(PlayerData_SetInt(&common, path.begin(), static_cast<int>(path.size()), value, nullptr,
                                  PLAYERDATA_SECTION_COMMON));
  }
  static std::array<uint32_t, 4> Active() {
    // The 9s match no part, so a slot the reader leaves alone shows up.
    std::array<uint32_t, 4> costume{9, 9, 9, 9};
    LiveStorage_GetActiveCostume(0, costume.data());
    return costume;
  }
  q7test::ProgressionWorld world_;
};

TEST_F(LiveStorageCostumeTest, TheActiveCostumeAndItsCommands) {
  using C = std::array<uint32_t, 4>;
  EXPECT_EQ(Active(), (C{1, 20, 12, 30})) << "gender, shirt, head, gloves of costume 0";
  Cmd_ExecuteString(0, 0, "setactivecostume");
  EXPECT_FALSE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_PRIVATE)) << "no argument";
  Cmd_ExecuteString(0, 0, "setactivecostume 2");
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_PRIVATE));
  EXPECT_EQ(Active(), (C{1, 22, 12, 32}));
  Cmd_ExecuteString(0, 0, "resetcostume 2");
  // Only shirt and gloves belong to costume 2; gender 1 and head 12 are global and survive.
  EXPECT_EQ(Active(), (C{1, 0, 12, 0}));
  Cmd_ExecuteString(0, 0, "resetglobalcostume");
  EXPECT_EQ(Active(), (C{0, 0, 0, 0}));
  // Makes a global part non-zero again, so the zeros expected next prove that a bad index
  // suppresses the global parts too.
  Set({H("globalCostume"), H("head")}, 12);
  Cmd_ExecuteString(0, 0, "setactivecostume 7");
  EXPECT_EQ(Active(), (C{0, 0, 0, 0})) << "past the costumes: nothing read";
  Cmd_ExecuteString(0, 0, "resetcostume 9");  // past the costumes: nothing written
  // Starts from 5s, so a controller of -1 must make the reader write zeros, not just return.
  uint32_t other[4] = {5, 5, 5, 5};
  LiveStorage_GetActiveCostume(-1, other);
  EXPECT_EQ(other[0] | other[1] | other[2] | other[3], 0u);
}

}  // namespace
