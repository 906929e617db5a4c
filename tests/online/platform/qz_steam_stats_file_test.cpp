// The offline stats files in their two places: a write leaves the file and its backup, a read
// falls back on the backup, and sizes the image cannot have are refused.
#include "online/platform/qz_steam_stats_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "support/test_dir.h"

namespace {

namespace fs = std::filesystem;

class StatsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_statsfile_");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    Dvar_Init();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Hunk_Init();
    Write("main/fileSysCheck.cfg", "//\n");
    FS_Start();
  }
  void TearDown() override {
    FS_Shutdown();
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }
  void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories((dir_ / path).parent_path());
    std::ofstream(dir_ / path, std::ios::binary) << bytes;
  }
  std::string Read(int place, const char* name, int size, int* result) {
    std::string buffer(static_cast<size_t>(size), '\x7f');
    *result = QZSteam_ReadStatsFileSlot(place, name, reinterpret_cast<uint8_t*>(buffer.data()), size, false);
    return buffer;
  }
  fs::path oldDir_, dir_;
};

TEST_F(StatsFileTest, AWriteReadsBackFromEitherPlace) {
  const std::string data("\x02\x00\x00\x00" "abcdefgh", 12);
  for (int place = 0; place < QZSTEAM_STATS_PLACES; place++) {
    ASSERT_TRUE(QZSteam_WriteStatsFileSlot(place, "q7_mtest", reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int>(data.size())));
    int result = -1;
    const std::string read = Read(place, "q7_mtest", 16, &result);
    EXPECT_EQ(result, QZSTEAM_STATS_READ) << place;
    EXPECT_EQ(read, data + std::string(4, '\0')) << "read bytes, then zeros";
  }
  EXPECT_TRUE(fs::exists(dir_ / "players2/q7_mtest.bak"));
  EXPECT_TRUE(fs::exists(dir_ / "players2/remote/q7_mtest"));
}

TEST_F(StatsFileTest, ReadsFallBackOnTheBackupAndRefuseBadSizes) {
  const struct {
    const char* what;
    const char* main;
    const char* backup;
    int size;
    int result;
    const char* first;
  } rows[] = {
      {"neither", nullptr, nullptr, 16, QZSTEAM_STATS_MISSING, ""},
      {"backup only", nullptr, "BBBB", 16, QZSTEAM_STATS_READ, "BBBB"},
      {"odd main, good backup", "AAAAA", "BBBB", 16, QZSTEAM_STATS_READ, "BBBB"},
      {"odd main alone", "AAAAA", nullptr, 16, QZSTEAM_STATS_MISSING, ""},
      {"larger than the buffer", "AAAAAAAA", "AAAAAAAA", 4, QZSTEAM_STATS_BAD_SIZE, ""},
      {"good main", "AAAA", "BBBB", 16, QZSTEAM_STATS_READ, "AAAA"},
  };
  for (const auto& row : rows) {
    fs::remove_all(dir_ / "players2");
    if (row.main) Write("players2/q7_mrow", row.main);
    if (row.backup) Write("players2/q7_mrow.bak", row.backup);
    int result = -1;
    const std::string read = Read(0, "q7_mrow", row.size, &result);
    EXPECT_EQ(result, row.result) << row.what;
    if (row.result == QZSTEAM_STATS_READ) {
      EXPECT_EQ(read.substr(0, 4), row.first) << row.what;
    }
  }
  const std::string big(QZSTEAM_STATS_FILE_MAX + 4, 'x');
  EXPECT_FALSE(QZSteam_WriteStatsFileSlot(0, "q7_mbig", reinterpret_cast<const uint8_t*>(big.data()),
                                          static_cast<int>(big.size())));
  EXPECT_FALSE(QZSteam_WriteStatsFileSlot(2, "q7_mplace", reinterpret_cast<const uint8_t*>(big.data()), 4));
}

}  // namespace
