// Match rules: change records against a reference (runs, chunk limits) and the fast files'
// recipes over a small rules definition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "core/platform/sys_thread.h"
#include "playerdata/match_rules.h"
#include "support/anim_test_assets.h"

namespace {

struct Record {
  uint16_t offset;
  std::vector<uint8_t> bytes;
  bool operator==(const Record&) const = default;
};

std::vector<std::vector<Record>> Records(const MatchRulesDelta& delta) {
  std::vector<std::vector<Record>> chunks;
  for (int c = 0; c < delta.count; c++) {
    const MatchRulesDeltaChunk& chunk = delta.chunks[c];
    EXPECT_LE(chunk.length, static_cast<uint32_t>(MATCH_RULES_DELTA_CHUNK_BYTES));
    std::vector<Record> records;
    for (uint32_t at = 0; at + 4 <= chunk.length;) {
      uint16_t offset, length;
      memcpy(&offset, chunk.bytes + at, 2);
      memcpy(&length, chunk.bytes + at + 2, 2);
      records.push_back({offset, std::vector<uint8_t>(chunk.bytes + at + 4, chunk.bytes + at + 4 + length)});
      at += 4u + length;
    }
    chunks.push_back(records);
  }
  return chunks;
}

// What a member rebuilds: each record's bytes copied over its own reference.
std::vector<uint8_t> Apply(const MatchRulesDelta& delta, std::vector<uint8_t> reference) {
  for (const auto& chunk : Records(delta)) {
    for (const Record& r : chunk) {
      if (r.offset + r.bytes.size() <= reference.size()) memcpy(&reference[r.offset], r.bytes.data(), r.bytes.size());
    }
  }
  return reference;
}

TEST(MatchRulesDeltaTest, RunsTakeUpToFourEqualBytesBetweenChanges) {
  const struct {
    const char* what;
    std::vector<int> changed;
    std::vector<std::vector<Record>> expected;
  } cases[] = {
      {"equal data", {}, {}},
      {"one byte", {100}, {{{100, {1}}}}},
      {"four equal between", {10, 15}, {{{10, {1, 0, 0, 0, 0, 1}}}}},
      {"five equal between", {10, 16}, {{{10, {1}}, {16, {1}}}}},
      {"first and last byte", {0, MATCH_RULES_DATA_SIZE - 1}, {{{0, {1}}, {MATCH_RULES_DATA_SIZE - 1, {1}}}}},
  };
  std::vector<uint8_t> reference(MATCH_RULES_DATA_SIZE, 0);
  static MatchRulesDelta delta;
  for (const auto& c : cases) {
    std::vector<uint8_t> data = reference;
    for (int at : c.changed) data[at] = 1;
    ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), MATCH_RULES_DATA_SIZE)) << c.what;
    EXPECT_EQ(Records(delta), c.expected) << c.what;
  }
}

// Dense changes fill chunks to their end: no record runs past a chunk, and the records rebuild
// the data on the reference.
TEST(MatchRulesDeltaTest, FullChunksCloseAndTheRecordsRebuildTheData) {
  std::vector<uint8_t> reference(MATCH_RULES_DATA_SIZE);
  for (int i = 0; i < MATCH_RULES_DATA_SIZE; i++) reference[i] = static_cast<uint8_t>(i * 7);
  static MatchRulesDelta delta;
  const struct {
    const char* what;
    int step;  // every step-th byte changed
  } cases[] = {{"every byte", 1}, {"every fifth", 5}, {"every sixth", 6}, {"scattered", 151}};
  for (const auto& c : cases) {
    std::vector<uint8_t> data = reference;
    for (int i = 0; i < MATCH_RULES_DATA_SIZE; i += c.step) data[i] ^= 0xA5;
    ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), MATCH_RULES_DATA_SIZE)) << c.what;
    for (int k = 0; k < delta.count; k++) {
      EXPECT_LT(delta.chunks[k].length, static_cast<uint32_t>(MATCH_RULES_DELTA_CHUNK_BYTES)) << c.what;
    }
    EXPECT_EQ(Apply(delta, reference), data) << c.what;
  }
  // Data and reference of one byte size only: nothing beyond it is compared.
  std::vector<uint8_t> data = reference;
  data[200] ^= 1;
  ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), 200));
  EXPECT_EQ(delta.count, 0);
}

class MatchRulesRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    TestRegisterRawFile("codescripts/$default", "");
    DDL_TestReset(true);
    b_.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    b_.Add(0, {.name = "timeLimit", .type = DDL_SHORT_TYPE, .bits = 16});
    def_ = b_.Build();
    DDL_TestRegister("mp/recipes.ddl", {def_});
    MatchRules_ClearRecipeCachesForTest();
  }
  void TearDown() override {
    MatchRules_ClearRecipeCachesForTest();
    db_.Stop();
  }
  TestAssetDatabase db_;
  DDLDefBuilder b_{"mp/recipes.ddl", 1};
  DDLDef* def_ = nullptr;
};

TEST_F(MatchRulesRecipeTest, RecipesLoadOverTheDefaultsAndAMissingOneStillLoads) {
  TestRegisterRawFile("mp/recipes/war.recipe", "gametype = war\ntimeLimit = 10\nnot a line\n");
  static uint8_t fromFile[MATCH_RULES_AREA_SIZE], missing[MATCH_RULES_AREA_SIZE];
  ASSERT_TRUE(LoadMatchRulesDefaultFromFF(fromFile, "war"));
  EXPECT_EQ(MatchRules_GetGametype(fromFile), std::string("war"));
  const MatchRulesCacheEntry* war = GetMatchRulesDefaultDataFromFF("war");
  ASSERT_NE(war, nullptr);
  EXPECT_EQ(war->size, static_cast<uint32_t>(def_->byteSize));
  EXPECT_EQ(war->checksum, MatchRules_Checksum(fromFile, war->size));

  EXPECT_TRUE(MatchRules_CanLoadFromFF("trz_none_such"));
  ASSERT_TRUE(MatchRules_LoadFromFF(missing, "trz_none_such"));
  EXPECT_EQ(MatchRules_GetGametype(missing), std::string(""));
  // The other cache holds one name: a prefix and game type load the war recipe again there.
  const MatchRulesCacheEntry* other = GetMatchRulesOtherDataFromFF("war", "");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(memcmp(other->data, fromFile, other->size), 0);

  // Equal data against the game type's default recipe: no change records; one change: one.
  static MatchRulesDelta delta;
  ASSERT_TRUE(MatchRules_EncodeDeltaFromDefault(&delta, fromFile));
  EXPECT_EQ(delta.count, 0);
  fromFile[def_->byteSize - 1] ^= 1;
  ASSERT_TRUE(MatchRules_EncodeDeltaFrom(&delta, fromFile, war->data));
  EXPECT_EQ(delta.count, 1);

  MatchRules_UpdateChecksum(fromFile);
  uint32_t stored;
  memcpy(&stored, fromFile + MATCH_RULES_DATA_SIZE, 4);
  EXPECT_EQ(stored, MatchRules_Checksum(fromFile, static_cast<uint32_t>(def_->byteSize)));
}

TEST_F(MatchRulesRecipeTest, ANameOfThirtyCharactersIsLoadedOnEveryRequest) {
  const std::string name(30, 'x');
  TestRegisterRawFile(("mp/recipes/" + name + ".recipe").c_str(), "timeLimit = 5\n");
  MatchRulesCacheEntry* first = GetMatchRulesDefaultDataFromFF(name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(strlen(first->name), 29u);
  // A reload shows as the entry rebuilt: a byte spoilt in the cache does not survive.
  first->data[def_->byteSize - 1] ^= 0xFF;
  const uint8_t spoilt = first->data[def_->byteSize - 1];
  EXPECT_NE(GetMatchRulesDefaultDataFromFF(name.c_str())->data[def_->byteSize - 1], spoilt);
  // A shorter name is a hit: the spoilt byte stays.
  MatchRulesCacheEntry* dm = GetMatchRulesDefaultDataFromFF("dm");
  ASSERT_NE(dm, nullptr);
  dm->data[def_->byteSize - 1] ^= 0xFF;
  const uint8_t kept = dm->data[def_->byteSize - 1];
  EXPECT_EQ(GetMatchRulesDefaultDataFromFF("dm")->data[def_->byteSize - 1], kept);
}

}  // namespace
