// The clan's "stats", "clanwars" and "token" files decoded from their download bytes.

#include "online/community/clan_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Little-endian values placed at their offsets in a file image.
template <class T>
void Put(std::vector<uint8_t>& file, size_t offset, T value) {
  // Copying through raw bytes works for floats as well as integers and needs no alignment at the
  // offset. The bytes keep the host's order, and the caller must leave room for sizeof(T) bytes,
  // as the vector index is unchecked.
  uint8_t raw[sizeof(T)];
  memcpy(raw, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); i++) file[offset + i] = raw[i];
}

TEST(ClanFilesTest, TheStatisticsFileDecodesEveryFieldAtItsOffset) {
  // The 0xEE filler makes bytes that were not set non-zero, so a field decoded from a wrong offset
  // does not pass as an innocent zero.
  std::vector<uint8_t> file(CLAN_STATS_FILE_SIZE, 0xEE);
  Put<uint64_t>(file, 0, 0x1111);
  Put<uint64_t>(file, 8, 0x2222);
  Put<uint64_t>(file, 16, 0x3333);
  Put<uint64_t>(file, 24, 4);
  // Two separate bits, together 0x4000800, must come through unchanged in the 64-bit mask.
  Put<uint64_t>(file, 32, (1ull << 11) | (1ull << 26));
  Put<uint64_t>(file, 40, 6);
  Put<uint64_t>(file, 48, 7);
  Put<uint32_t>(file, 56, 8);
  Put<uint32_t>(file, 60, 9);
  Put<uint32_t>(file, 64, 10);
  Put<uint32_t>(file, 68, 12345);
  Put<uint32_t>(file, 72, 500);
  Put<uint32_t>(file, 76, 77);
  Put<float>(file, 80, 1.5f);
  Put<float>(file, 84, 62.5f);
  file[88] = 9;
  file[89] = 40;
  ClanStats stats;
  ASSERT_TRUE(Clan_ParseStats(file.data(), CLAN_STATS_FILE_SIZE, &stats));
  EXPECT_EQ(stats.highlights[0], 0x1111u);
  EXPECT_EQ(stats.highlights[2], 0x3333u);
  EXPECT_EQ(stats.rewardMask, (1ull << 11) | (1ull << 26));
  // Array elements follow each other without gaps: carried6 starts at 40, so element 1 is at 48,
  // and carried8 starts at 56, so element 2 is at 64.
  EXPECT_EQ(stats.carried6[1], 7u);
  EXPECT_EQ(stats.carried8[2], 10u);
  EXPECT_EQ(stats.experience, 12345u);
  EXPECT_EQ(stats.experienceToNext, 500u);
  EXPECT_EQ(stats.statisticsValue, 77u);
  EXPECT_FLOAT_EQ(stats.killDeathRatio, 1.5f);
  EXPECT_FLOAT_EQ(stats.winPercent, 62.5f);
  EXPECT_EQ(stats.level, 9);
  EXPECT_EQ(stats.progress, 40);

  // Anything but the exact file size is refused.
  for (uint32_t length : {0u, CLAN_STATS_FILE_SIZE - 1, CLAN_STATS_FILE_SIZE + 1}) {
    // The extra byte keeps data() pointing at real storage even for length 0, so the refusal comes
    // from the length and not from a null pointer.
    std::vector<uint8_t> other(length + 1, 0xEE);
    EXPECT_FALSE(Clan_ParseStats(other.data(), length, &stats)) << length;
  }
  EXPECT_FALSE(Clan_ParseStats(nullptr, CLAN_STATS_FILE_SIZE, &stats));
}

TEST(ClanFilesTest, TheClanWarsAndTokenFilesDecodeEveryFieldAtItsOffset) {
  std::vector<uint8_t> wars(CLAN_WARS_FILE_SIZE, 0);
  Put<uint64_t>(wars, 0, 0xA);
  Put<uint64_t>(wars, 8, 0xB);
  Put<uint32_t>(wars, 16, 1);
  Put<uint32_t>(wars, 24, 3);
  Put<uint32_t>(wars, 28, 4000);
  Put<uint32_t>(wars, 32, 55);
  wars[36] = 7;
  wars[37] = 2;
  wars[38] = 3;
  wars[39] = 10;       // node 0
  // The node bonuses take one byte each from 39 to 58, twenty in all, and the division follows at
  // 59.
  wars[39 + 19] = 25;  // node 19
  wars[59] = 4;
  wars[60] = 1;
  ClanWarsState state;
  ASSERT_TRUE(Clan_ParseClanWars(wars.data(), CLAN_WARS_FILE_SIZE, &state));
  EXPECT_EQ(state.ids[1], 0xBu);
  EXPECT_EQ(state.values[2], 3u);
  EXPECT_EQ(state.clanPoints, 4000u);
  EXPECT_EQ(state.secondValue, 55u);
  EXPECT_EQ(state.activeTarget, 7);
  EXPECT_EQ(state.warPosition, 2);
  EXPECT_EQ(state.heldNodeCount, 3);
  EXPECT_EQ(state.division, 4);
  EXPECT_EQ(state.takingPart, 1);
  // Only nodes 0 to 19 have a bonus. Node 20 would fall on file byte 59, which holds 4 here, yet
  // the lookup must answer 0, as it does for -1 and 1000.
  struct NodeCase {
    int node;
    uint8_t bonus;
  } nodes[] = {{0, 10}, {1, 0}, {19, 25}, {20, 0}, {-1, 0}, {1000, 0}};
  for (const NodeCase& c : nodes) EXPECT_EQ(Clan_WarsNodeBonus(state, c.node), c.bonus) << c.node;
  EXPECT_FALSE(Clan_ParseClanWars(wars.data(), CLAN_WARS_FILE_SIZE - 1, &state));

  std::vector<uint8_t> token(CLAN_TOKEN_FILE_SIZE, 0);
  // The count is larger than 32 bits can hold, so reading only half of the field would be noticed.
  Put<uint64_t>(token, 0, 123456789012ull);
  token[8] = 1;
  ClanToken t;
  ASSERT_TRUE(Clan_ParseToken(token.data(), CLAN_TOKEN_FILE_SIZE, &t));
  EXPECT_EQ(t.count, 123456789012ull);
  EXPECT_EQ(t.flag, 1);
  EXPECT_FALSE(Clan_ParseToken(token.data(), CLAN_TOKEN_FILE_SIZE + 1, &t));
}

TEST(ClanFilesTest, ANewClanWithMembersShowsLevelOneAnd750ToTheNext) {
  // With members and no experience, level 0 is shown as 1 and a missing distance as 750, but a
  // stored 300 is kept. Without members both stay 0. Once there is experience the stored values
  // are shown, so a distance of 0 stays 0 at level 3.
  struct Case {
    bool members;
    uint32_t experience, toNext;
    uint8_t level;
    uint8_t shownLevel;
    uint32_t shownToNext;
  } cases[] = {
      {true, 0, 0, 0, 1, 750},   {true, 0, 300, 0, 1, 300}, {false, 0, 0, 0, 0, 0},
      {true, 10, 0, 3, 3, 0},    {true, 10, 90, 3, 3, 90},
  };
  for (const Case& c : cases) {
    ClanStats stats = {};
    stats.experience = c.experience;
    stats.experienceToNext = c.toNext;
    stats.level = c.level;
    EXPECT_EQ(Clan_StatsLevel(stats, c.members), c.shownLevel) << c.members << " " << c.experience;
    EXPECT_EQ(Clan_StatsExperienceToNext(stats, c.members), c.shownToNext) << c.members << " " << c.experience;
  }
}

}  // namespace
