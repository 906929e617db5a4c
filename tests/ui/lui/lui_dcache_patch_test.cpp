// The DCache rows over the disk cache's two tables of contents (what an emptied table holds,
// the start-up guard) and the Patch rows over the current game mode's progress record.

#include <zlib.h>

#include <cstring>
#include <string>

#include "lui_test_support.h"
#include "online/community/disk_cache.h"
#include "online/community/patch_streamer.h"

namespace {

// Writes disk cache and patch streamer state through the C++ accessors, then reads it back as text
// through the script rows, or changes it from script and inspects the native side. Both subsystems
// keep process-wide state, so the fixture copies the streamer's record before a test and puts it
// back afterwards. A script call that succeeds makes Run return an empty string, while a refused
// one shows as "(empty)". Start counting is tested on the C++ functions directly, without the
// fixture.
class LuiDCachePatchTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    saved_ = *PatchStreamer_Get();
  }
  void TearDown() override {
    *PatchStreamer_Get() = saved_;
    // The false form would keep the disabled flag, so a test that disabled start-up would pass
    // that state on to the next one.
    DiskCache_ClearStartupCount(true);
    LuiTest::TearDown();
  }
  std::string Call(const std::string& call) { return Global(call.c_str()); }

  Online_PatchStreamer saved_ = {};
};

// An emptied table: all bytes 0 but the version 5, under the CRC-32 of everything after the
// checksum word, computed here over a table of our own.
uint32_t EmptyTableCrc() {
  static uint8_t table[DISKCACHE_TOC_SIZE];
  memset(table, 0, sizeof(table));
  table[4] = 5;
  return static_cast<uint32_t>(crc32(0L, table + 4, DISKCACHE_TOC_SIZE - 4));
}

TEST_F(LuiDCachePatchTest, ClearDCacheEmptiesOneTable) {
  // The two counters differ and neither is 0, so clearing the wrong table, or both, shows up
  // below.
  DiskCache_SetStartCounter(0, 9);
  DiskCache_SetStartCounter(1, 2);
  ASSERT_EQ(Run("DCache.ClearDCache(0)"), "");
  const uint8_t* toc = DiskCache_GetTocForTest(0);
  uint32_t crc;
  // Copied out because reading a uint32_t through a byte pointer could break alignment and
  // aliasing rules.
  memcpy(&crc, toc, sizeof(crc));
  EXPECT_EQ(crc, EmptyTableCrc());
  EXPECT_EQ(toc[4], 5);
  EXPECT_EQ(DiskCache_GetStartCounter(0), 0);
  EXPECT_EQ(DiskCache_GetStartCounter(1), 2);  // the other table untouched
  ASSERT_EQ(Run("DCache.ClearDCache(1)"), "");
  EXPECT_EQ(DiskCache_GetStartCounter(1), 0);
  // Both tables are empty by now and must match byte for byte, which also covers the bytes that
  // the single checks above do not name.
  EXPECT_EQ(memcmp(DiskCache_GetTocForTest(0), DiskCache_GetTocForTest(1), DISKCACHE_TOC_SIZE), 0);
}

TEST_F(LuiDCachePatchTest, ClearDCacheRefusesAnyOtherTable) {
  DiskCache_SetStartCounter(0, 4);
  DiskCache_SetStartCounter(1, 1);
  // One past the last table, below the first, two far too large, and a string; each is pasted into
  // the script as source text, hence the quotes inside 'x'.
  for (const char* table : {"2", "-1", "100000", "1.5e9", "'x'"}) {
    EXPECT_EQ(Run(std::string("DCache.ClearDCache(") + table + ")"), "(empty)") << table;
  }
  // The argument count must be exactly one: a valid 0 followed by an extra argument is refused as
  // well.
  EXPECT_EQ(Run("DCache.ClearDCache()"), "(empty)");
  EXPECT_EQ(Run("DCache.ClearDCache(0, 1)"), "(empty)");
  EXPECT_EQ(DiskCache_GetStartCounter(0), 4);
  EXPECT_EQ(DiskCache_GetStartCounter(1), 1);
}

TEST_F(LuiDCachePatchTest, TheStartupGuard) {
  DiskCache_SetStartCounter(1, 2);
  // The flag is set separately from the counter, and one script call has to reset both: the flag
  // reads false again and the counter goes from 2 to 0.
  DiskCache_DisableStartup();
  EXPECT_EQ(Call("DCache.IsStartupDisabled()"), "true");
  ASSERT_EQ(Run("DCache.ClearStartupCount()"), "");
  EXPECT_EQ(Call("DCache.IsStartupDisabled()"), "false");
  EXPECT_EQ(DiskCache_GetStartCounter(1), 0);
  EXPECT_EQ(Run("DCache.IsStartupDisabled(1)"), "(empty)");
  EXPECT_EQ(Run("DCache.ClearStartupCount(true)"), "(empty)");
}

// The count goes 1, 2, is set back by a finished start, then goes 1, 2 and 0, the 0 reporting that
// the tables were emptied. The disabled flag outlives the finished start but is gone after that
// third count. Without the fixture, the first call has to bring count and flag to a known state.
TEST(DiskCacheStartup, TheThirdUnfinishedStartEmptiesBothTablesAndTheFlagStays) {
  DiskCache_ClearStartupCount(true);
  DiskCache_SetStartCounter(0, 7);  // stands for the first table's content
  EXPECT_EQ(DiskCache_CountStartup(), 1);
  EXPECT_EQ(DiskCache_CountStartup(), 2);
  DiskCache_DisableStartup();
  DiskCache_ClearStartupCount(false);  // a finished start keeps the flag
  EXPECT_TRUE(DiskCache_IsStartupDisabled());
  EXPECT_EQ(DiskCache_CountStartup(), 1);
  EXPECT_EQ(DiskCache_CountStartup(), 2);
  EXPECT_EQ(DiskCache_CountStartup(), 0);
  EXPECT_EQ(DiskCache_GetStartCounter(0), 0);
  EXPECT_FALSE(DiskCache_IsStartupDisabled());
}

// The initialiser is positional, so the parameters must keep the field order of PatchProgress.
PatchProgress Record(uint8_t active, int32_t files, uint32_t total, uint32_t done, uint32_t inFlight) {
  return {active, files, total, done, inFlight};
}

TEST_F(LuiDCachePatchTest, ProgressOfTheCurrentModesRecord) {
  const struct {
    PatchProgress record;
    const char *progress, *size, *downloaded;
  } cases[] = {
      {Record(0, 3, 1000, 500, 0), "0", "0", "0"},
      {Record(1, 3, 0, 0, 0), "1", "0", "0"},          // nothing to download
      {Record(1, 0, 1000, 10, 0), "1", "1000", "10"},  // no files left
      {Record(1, 2, 1000, 200, 50), "0.25", "1000", "250"},
      {Record(1, 2, 1000, 900, 300), "1", "1000", "1200"},  // past the total
      {Record(1, 1, 0xffffffffu, 0xffffffffu, 0xffffffffu), "1", "4294967296", "8589934592"},
      // Above 2^24 the float keeps 24 bits: 16777217 arrives as 16777216.
      {Record(1, 1, 16777217, 16777217, 0), "1", "16777216", "16777216"},
  };
  // An inactive record reads as 0 throughout, whatever else it holds. Otherwise the downloaded
  // size is done plus in flight, and the progress is that over the total, capped at 1: (200 + 50)
  // / 1000 = 0.25, but 1200 / 1000 gives 1. The sum needs more than 32 bits: 0xffffffff twice is
  // 8589934590, which a float rounds to 8589934592.
  for (const auto& c : cases) {
    PatchStreamer_Get()->progress[PATCH_GAME_MODE_DEFAULT] = c.record;
    EXPECT_EQ(Call("Patch.PatchProgressPercent()"), c.progress) << c.size;
    EXPECT_EQ(Call("string.format('%.0f', Patch.PatchSize())"), c.size);
    EXPECT_EQ(Call("string.format('%.0f', Patch.PatchDownloadedSize())"), c.downloaded) << c.size;
  }
}

TEST_F(LuiDCachePatchTest, TheGameModeSettingChoosesTheRecord) {
  static const char* const kModes[] = {"none", "sp", "so", "mp", nullptr};
  // The default index is 3, so the first read below uses progress[3] and gives 25 / 100; choosing
  // 'sp' moves it to index 1 and 75 / 100.
  Dvar* mode = Dvar_RegisterEnum(PATCH_DVAR_GAME_MODE, "ui_gamemode", kModes, 3, 0);
  PatchStreamer_Get()->progress[3] = Record(1, 1, 100, 25, 0);
  PatchStreamer_Get()->progress[1] = Record(1, 1, 100, 75, 0);
  EXPECT_EQ(Call("Patch.PatchProgressPercent()"), "0.25");
  ASSERT_EQ(Run("Engine.SetGameMode('sp')"), "");
  ASSERT_EQ(Dvar_GetInt(mode), 1);
  EXPECT_EQ(Call("Patch.PatchProgressPercent()"), "0.75");
  Dvar_SetInt(mode, 0);
  EXPECT_EQ(Call("Patch.PatchSize()"), "0");
}

TEST_F(LuiDCachePatchTest, TheStreamersState) {
  const struct {
    uint8_t state;
    const char *complete, *failed, *restart;
  } cases[] = {
      {0, "false", "false", "false"}, {1, "true", "false", "false"}, {2, "true", "false", "true"},
      {3, "true", "true", "false"},   {4, "true", "false", "false"}, {255, "true", "false", "false"},
  };
  // State 0 alone is incomplete. 2 adds the restart and 3 the failure, while values beyond them,
  // such as 4 and 255, count as complete with neither.
  for (const auto& c : cases) {
    PatchStreamer_Get()->state = c.state;
    // Widened to int because a uint8_t would be streamed as a character in the failure message.
    EXPECT_EQ(Call("Patch.PatchComplete()"), c.complete) << int{c.state};
    EXPECT_EQ(Call("Patch.PatchFailed()"), c.failed) << int{c.state};
    EXPECT_EQ(Call("Patch.PatchNeedsRestart()"), c.restart) << int{c.state};
  }
  for (const char* row : {"PatchProgressPercent", "PatchSize", "PatchDownloadedSize", "PatchComplete", "PatchFailed",
                          "PatchNeedsRestart"}) {
    EXPECT_EQ(Run(std::string("Patch.") + row + "(0)"), "(empty)") << row;
  }
}

}  // namespace
