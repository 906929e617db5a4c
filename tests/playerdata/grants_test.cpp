// Progression grants of the local player 0x100 in an online game with a fetched inventory:
// owed prestige tokens, reward levels from the two level masks, the queue's limits and its
// draining through the loot service (the challenge table rewards loot code 800102).
#include "playerdata/grants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/text/ddl_test_support.h"
#include "core/text/com_helpers.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/loot.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "support/anim_test_assets.h"

namespace {

// Row 8001 ("ch_prestige_token"): tier 2 rewards item 0x100029f.
std::string ChallengeRow() {
  std::string row;
  for (int c = 0; c < 44; c++) {
    const char* cell = c == 0 ? "ch_prestige_token" : c == 28 ? "8001" : c == 30 ? "100029f" : "-";
    row += std::string(c ? "," : "") + cell;
  }
  return row + "\n";
}

// Row 8002 ("ch_sp_mp_unlock"): tier 0 rewards 0x1000300, tier 1 nothing, tier 2 0x1000302.
std::string SinglePlayerUnlockRow() {
  std::string row;
  for (int c = 0; c < 44; c++) {
    const char* cell = c == 0 ? "ch_sp_mp_unlock" : c == 28 ? "8002" : c == 29 ? "1000300" : c == 31 ? "1000302" : "-";
    row += std::string(c ? "," : "") + cell;
  }
  return row + "\n";
}

// The campaign's gear flags of the test's profile: bits 0, 1 and 2.
bool GearFlags(int, int bit, const char* name) { return !strcmp(name, "sp_mpGearUnlocks") && bit <= 2; }

class GrantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable("mp/allChallengesTable.csv", ChallengeRow() + SinglePlayerUnlockRow());
    Live_SetOnlineGame(true);
    Live_SetSystemLink(false);
    Live_SetUserForTest(0, "me", 0x100);
    Live_LootService_Initialize();
    Grants_Init();
    Inventory_ClearTables();
    Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
    Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
  }
  void TearDown() override {
    Dvar_SetIntByHash(GRANTS_DVAR_REWARD_LEVELS_A, "", 0);
    Dvar_SetIntByHash(GRANTS_DVAR_REWARD_LEVELS_B, "", 0);
    Grants_ResetController(0);
    Loot_ResetController(0);
    Live_SetUserForTest(0, nullptr, 0);
    Live_SetOnlineGame(false);
    Inventory_ClearTables();
    db_.Stop();
  }
  TestAssetDatabase db_;
};

TEST_F(GrantsTest, OwedPrestigeTokens) {
  const struct {
    int prestige;
    uint32_t owed;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {14, 6}, {15, 7}, {20, 7}};
  for (const auto& c : cases) EXPECT_EQ(Grants_OwedPrestigeTokens(c.prestige), c.owed) << c.prestige;
}

// The prestige tokens owed and not yet held are queued as that many 800102 grants.
TEST_F(GrantsTest, MissingPrestigeTokensAreQueued) {
  DDLDefBuilder b{"mp/grants_prestige.ddl", 1};
  b.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
  b.Add(0, {.name = "prestige", .type = DDL_UINT_TYPE, .bits = 8});
  const DDLDef* def = b.Build();
  std::vector<uint8_t> image(static_cast<size_t>(def->byteSize), 0);
  DDLContext context;
  ASSERT_TRUE(DDL_BufferInit(image.data(), def->byteSize, def, &context, nullptr, nullptr));
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, def, 0);
  LiveStorage_SetPlayerDataForTest(0, &context);
  const uint32_t prestige = Com_HashString("prestige", 0);
  const struct {
    int prestige;
    uint32_t held, queued;
  } cases[] = {{2, 0, 0}, {3, 0, 1}, {3, 1, 0}, {14, 0, 6}, {14, 4, 2}, {20, 0, 7}, {20, 9, 0}};
  for (const auto& c : cases) {
    Grants_ResetController(0);
    Inventory_ClearTables();
    if (c.held) Inventory_GrantItem(0, GRANTS_PRESTIGE_TOKEN_ITEM, c.held);
    ASSERT_TRUE(LiveStorage_SetInt(0, &prestige, 1, c.prestige, PLAYERDATA_SECTION_RANKED));
    ASSERT_TRUE(Grants_ComputePrestigeTargets(0)) << c.prestige;
    const GrantQueue* q = Grants_GetQueue(0);
    if (!c.queued) {
      EXPECT_EQ(q->count, 0u) << c.prestige << " holding " << c.held;
      continue;
    }
    ASSERT_EQ(q->count, 1u) << c.prestige << " holding " << c.held;
    EXPECT_EQ(q->entries[0].item, GRANTS_PRESTIGE_TOKEN_GRANT);
    EXPECT_EQ(q->entries[0].quantity, c.queued) << c.prestige << " holding " << c.held;
  }
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
}

TEST_F(GrantsTest, RewardLevelsCountTheMasksBitsUpToTheLevel) {
  const struct {
    uint32_t a, b;
    int rank, prestige;
    uint32_t levels;
  } cases[] = {
      {1, 0, 0, 0, 1},                      // level 1
      {0xFFFFFFFF, 0, 9, 0, 10},            // level 10: bits 0 to 9
      {0xFFFFFFFF, 0b11, 33, 0, 34},        // level 34: 32 + 2
      {0xFFFFFFFF, 0b11, 33, 1, 68},        // and 34 more at prestige 1
      {0x80000000, 0x20000, 31, 0, 1},      // level 32 reaches bit 31 only
      {0x80000000, 0x20000, 60, 0, 2},      // past level 50 all 18 bits of B count
  };
  for (const auto& c : cases) {
    Dvar_SetIntByHash(GRANTS_DVAR_REWARD_LEVELS_A, "", static_cast<int>(c.a));
    Dvar_SetIntByHash(GRANTS_DVAR_REWARD_LEVELS_B, "", static_cast<int>(c.b));
    EXPECT_EQ(Grants_CountRewardLevels(c.rank, c.prestige), c.levels) << c.rank << " " << c.prestige;
  }
}

TEST_F(GrantsTest, AFullQueueRefusesANewItemButAddsToAQueuedOne) {
  for (uint32_t i = 0; i < GRANTS_QUEUE_SIZE; i++) ASSERT_TRUE(Grants_Queue(0, 900000 + i, 1)) << i;
  EXPECT_FALSE(Grants_Queue(0, 999999, 1));
  EXPECT_TRUE(Grants_Queue(0, 900003, 2));
  EXPECT_EQ(Grants_GetQueue(0)->entries[3].quantity, 3u);
  EXPECT_TRUE(Grants_Queue(0, 999999, 0)) << "nothing to queue succeeds";
  Live_SetUserForTest(0, "other", 0x200);
  EXPECT_FALSE(Grants_Queue(0, 900003, 1)) << "another player's queue";
  Live_SetUserForTest(0, "none", 0);
  EXPECT_FALSE(Grants_Queue(1, 900003, 1)) << "no player id";
}

TEST_F(GrantsTest, AQuantityOf25DrainsOverTwoFrames) {
  ASSERT_TRUE(Grants_Queue(0, GRANTS_PRESTIGE_TOKEN_GRANT, 25));
  Grants_Flush(0);
  EXPECT_EQ(Grants_GetQueue(0)->entries[0].quantity, 5u);
  Grants_Flush(0);
  EXPECT_EQ(Grants_GetQueue(0)->count, 0u);
  EXPECT_EQ(Grants_GetQueue(0)->owner, 0u) << "an empty queue forgets its owner";
  // Outside an online game nothing drains.
  ASSERT_TRUE(Grants_Queue(0, GRANTS_PRESTIGE_TOKEN_GRANT, 1));
  Live_SetOnlineGame(false);
  Grants_Flush(0);
  EXPECT_EQ(Grants_GetQueue(0)->count, 1u);
}

// Each set gear flag whose tier rewards something not yet held queues the tier's item, once per
// controller; a flag whose tier rewards nothing queues nothing.
TEST_F(GrantsTest, TheCampaignsGearFlagsUnlockTheirTiersOnce) {
  Grants_SetProfileFlagReader(GearFlags);
  Grants_CheckSPUnlocks(0);
  const GrantQueue* queue = Grants_GetQueue(0);
  ASSERT_EQ(queue->count, 2u);
  EXPECT_EQ(queue->entries[0].item, 800201u);
  EXPECT_EQ(queue->entries[1].item, 800203u);
  Grants_CheckSPUnlocks(0);
  EXPECT_EQ(queue->count, 2u) << "checked once";
  // Without the co-op section no requirement is met.
  Grants_CheckCoopUnlocks(0);
  EXPECT_EQ(queue->count, 2u);
  Grants_SetProfileFlagReader(nullptr);
}

}  // namespace
