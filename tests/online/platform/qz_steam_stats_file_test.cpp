// The offline stats files in their two places: a write leaves the file and its backup sealed for
// the user and the name, a read refuses a file edited, cut, renamed or made for another user and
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
#include "online/platform/qz_steam.h"
#include "support/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch directory as the working directory and newly started engine
// systems. The checks look at real files below dir_, so nothing may survive from one test to the
// next.
class StatsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs once per test, but the function-local static makes the thread setup run once per
    // process. The comma expression supplies the value true after the call.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_statsfile_");
    // An earlier run that stopped before TearDown may have left files here, and an old backup
    // could make a read succeed.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The helpers look for the files below dir_, so the working directory has to move there before
    // the file system starts.
    fs::current_path(dir_);
    Dvar_Init();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Hunk_Init();
    // Must be on disk before FS_Start on the next line.
    Write("main/fileSysCheck.cfg", "//\n");
    FS_Start();
  }
  void TearDown() override {
    FS_Shutdown();
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
    // The working directory moves back first, so that the process is not left inside a directory
    // that is then removed.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }
  // Creates the parent folders, since an ofstream does not. The temporary stream closes at the end
  // of its statement, so the bytes are in the file when this returns.
  void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories((dir_ / path).parent_path());
    std::ofstream(dir_ / path, std::ios::binary) << bytes;
  }
  // A file that does not exist gives an empty string, so size checks on the result also catch a
  // missing file.
  std::string Load(const std::string& path) {
    std::ifstream in(dir_ / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The local folder's path of a copy of this user.
  std::string LocalPath(const char* name) {
    char file[128];
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void.
    EXPECT_TRUE(QZSteam_GetLocalStatsFileName(name, QZSteam_GetUserId(), file, sizeof(file)));
    return std::string("players2/") + file;
  }
  std::string Read(int place, const char* name, int size, int* result) {
    // The fill is neither zero nor a byte of the records used here, so a buffer left unwritten
    // cannot compare equal to one.
    std::string buffer(static_cast<size_t>(size), '\x7f');
    *result = QZSteam_ReadStatsFileSlot(place, name, reinterpret_cast<uint8_t*>(buffer.data()), size, false);
    return buffer;
  }
  // First and last bytes differ from the fill, so a shifted or shortened record does not compare
  // equal. Record('s', 96) is a 2, then 94 times 's', then 't'. The size must be at least 1.
  static std::string Record(char fill, size_t size = 64) {
    std::string r(size, fill);
    r[0] = 2;
    r[size - 1] = static_cast<char>(fill + 1);
    return r;
  }
  // The record as a file of the given name and user.
  static std::string Sealed(const std::string& record, const char* name, uint64_t user) {
    // Sealing adds the digest to the record's length, and the output buffer must hold both.
    std::string file(record.size() + QZSTEAM_STATS_DIGEST_SIZE, '\0');
    EXPECT_TRUE(QZSteam_SealStatsFile(record.data(), static_cast<uint32_t>(record.size()), name, user,
                                      reinterpret_cast<uint8_t*>(file.data())));
    return file;
  }
  fs::path oldDir_, dir_;
};

TEST_F(StatsFileTest, AWriteReadsBackFromEitherPlaceAndLeavesNoPlainText) {
  const std::string data = Record('s', 96);
  for (int place = 0; place < QZSTEAM_STATS_PLACES; place++) {
    ASSERT_TRUE(QZSteam_WriteStatsFileSlot(place, "q7_mtest", reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int>(data.size())));
    int result = -1;
    EXPECT_EQ(Read(place, "q7_mtest", 96, &result), data) << place;
    EXPECT_EQ(result, QZSTEAM_STATS_READ) << place;
  }
  // Local names come from LocalPath because they depend on the user id, while the remote folder
  // uses the plain name. Both places must hold a main copy and a backup.
  for (const std::string& path : {LocalPath("q7_mtest"), LocalPath("q7_mtest.bak"), std::string("players2/remote/q7_mtest"),
                                  std::string("players2/remote/q7_mtest.bak")}) {
    const std::string file = Load(path);
    // The 96-byte record makes a file of 112 bytes.
    EXPECT_EQ(file.size(), data.size() + 16) << path;
    // The record has a run of 94 's', so a file holding it as it stands would contain these eight.
    EXPECT_EQ(file.find("ssssssss"), std::string::npos) << path << " holds the record unciphered";
  }
  // Each copy is sealed under its own name: the backup's bytes differ from the main copy's.
  EXPECT_NE(Load(LocalPath("q7_mtest")), Load(LocalPath("q7_mtest.bak")));
}

TEST_F(StatsFileTest, AFileEditedCutRenamedOrMadeForAnotherUserIsRefusedAndTheBackupRead) {
  const std::string good = Record('g');
  const std::string backup = Record('b');
  const uint64_t user = QZSteam_GetUserId();
  std::string flipped = Sealed(good, "q7_mrow", user);
  // Changes a single bit in the middle of the file and leaves the length alone, so only the
  // contents can give it away.
  flipped[40] = static_cast<char>(flipped[40] ^ 0x10);
  const std::string sealed = Sealed(good, "q7_mrow", user);
  const struct {
    const char* what;
    std::string main;  // empty: no main copy
    // What reading the main copy alone must give. A damaged copy reports the same result as an
    // absent one.
    int mainResult;
  } rows[] = {
      {"good", sealed, QZSTEAM_STATS_READ},
      {"missing", "", QZSTEAM_STATS_MISSING},
      {"one byte flipped", flipped, QZSTEAM_STATS_MISSING},
      {"cut by four bytes", sealed.substr(0, sealed.size() - 4), QZSTEAM_STATS_MISSING},
      {"four bytes longer", sealed + "xxxx", QZSTEAM_STATS_MISSING},
      {"made for another user", Sealed(good, "q7_mrow", user + 1), QZSTEAM_STATS_MISSING},
      {"the backup copied over the main", Sealed(good, "q7_mrow.bak", user), QZSTEAM_STATS_MISSING},
      {"plain bytes of the right length", std::string(good.size() + 16, 'g'), QZSTEAM_STATS_MISSING},
  };
  for (const auto& row : rows) {
    // Removes the backup written by the previous row, which would otherwise still be there for
    // this one.
    fs::remove_all(dir_ / "players2");
    if (!row.main.empty()) Write(LocalPath("q7_mrow"), row.main);
    std::string out(good.size(), '\0');
    // Reads the one named file, before a backup exists, so the result speaks for the main copy
    // only.
    EXPECT_EQ(QZSteam_ReadStatsFile(QZSTEAM_STATS_LOCAL, "q7_mrow", out.data(), static_cast<uint32_t>(out.size())),
              row.mainResult)
        << row.what;
    // With a good backup the pair always reads: the main copy when it holds, else the backup.
    Write(LocalPath("q7_mrow.bak"), Sealed(backup, "q7_mrow.bak", user));
    int result = -1;
    const std::string read = Read(QZSTEAM_STATS_LOCAL, "q7_mrow", static_cast<int>(good.size()), &result);
    EXPECT_EQ(result, QZSTEAM_STATS_READ) << row.what;
    // The two records have different fills, so the contents show which copy was used.
    EXPECT_EQ(read, row.mainResult == QZSTEAM_STATS_READ ? good : backup) << row.what;
  }
}

TEST_F(StatsFileTest, SizesTheRecordCannotHaveAreRefusedBeforeAnyFile) {
  // A valid file is in place, so the refusals below cannot come from a missing one.
  Write(LocalPath("q7_msize"), Sealed(Record('z', 37892), "q7_msize", QZSteam_GetUserId()));
  std::string out(QZSTEAM_STATS_FILE_MAX + 4, '\0');
  // 37893 and 37890 are not multiples of four. 37896 is one, but lies four above the size that
  // reads below. 0 is an empty record.
  for (const uint32_t size : {37893u, 37890u, 37896u, 0u}) {
    EXPECT_EQ(QZSteam_ReadStatsFile(QZSTEAM_STATS_LOCAL, "q7_msize", out.data(), size), QZSTEAM_STATS_BAD_SIZE) << size;
    EXPECT_FALSE(QZSteam_WriteStatsFile(QZSTEAM_STATS_LOCAL, "q7_mbig", out.data(), size)) << size;
  }
  // The same file opens at its true size, which shows that the size alone caused the refusals.
  EXPECT_EQ(QZSteam_ReadStatsFile(QZSTEAM_STATS_LOCAL, "q7_msize", out.data(), 37892), QZSTEAM_STATS_READ);
  EXPECT_FALSE(fs::exists(dir_ / LocalPath("q7_mbig")));
  // Place numbers are 0 and 1, so 2 is the first one out of range. The size of 4 is a multiple of
  // four, which leaves the place as the reason.
  EXPECT_FALSE(QZSteam_WriteStatsFileSlot(2, "q7_mplace", reinterpret_cast<const uint8_t*>(out.data()), 4));
}

TEST_F(StatsFileTest, AFailedMainWriteSkipsTheBackup) {
  // A folder where the main copy would go: its write fails, the backup is not written.
  fs::create_directories(dir_ / "players2/remote/q7_mdir");
  const std::string data = Record('w');
  EXPECT_FALSE(QZSteam_WriteStatsFileWithBackup(QZSTEAM_STATS_REMOTE, "q7_mdir", data.data(),
                                                static_cast<uint32_t>(data.size())));
  EXPECT_FALSE(fs::exists(dir_ / "players2/remote/q7_mdir.bak"));
}

}  // namespace

namespace {

TEST_F(StatsFileTest, EachKeySettingDecidesWhichFilesOpenAndABadValueRefusesThemAll) {
  const std::string record = Record('k', 64);
  // Sealed before the settings are registered, to compare with the same seal made afterwards.
  const std::string before = Sealed(record, "q7_mkeys", 7);
  QZSteam_RegisterStatsFileSettings();
  const std::string file = Sealed(record, "q7_mkeys", 7);
  EXPECT_EQ(file, before) << "the settings start with the values files were made under";
  auto opens = [&](const std::string& bytes) {
    // The open call takes a writable buffer, so it gets a copy and the same sealed bytes can be
    // tried again.
    std::string copy = bytes;
    std::string out(record.size(), '\0');
    return QZSteam_OpenStatsFile(reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()),
                                 "q7_mkeys", 7, out.data(), static_cast<uint32_t>(out.size()));
  };
  ASSERT_EQ(opens(file), QZSTEAM_STATS_READ);
  struct Case {
    const char* setting;
    const char* other;  // another valid value
    // The first is one digit short, the second has a letter that is no hex digit, and the third is
    // one digit too long.
    const char* bad;
  } cases[] = {
      {QZSTEAM_STATS_KEY_SETTING, "00112233445566778899aabbccddeeff", "6b1d35c72f90a4e3d4c81b5297e3650"},
      {QZSTEAM_STATS_MASK_SETTING, "ffeeddccbbaa99887766554433221100", "3ac5710e942be85d16b74fa063d98c2g"},
      {QZSTEAM_STATS_ADDEND_SETTING, "00000001", "51ed27051"},
      {QZSTEAM_STATS_MULTIPLIER_SETTING, "A3B2", ""},
  };
  for (const Case& c : cases) {
    const uint32_t hash = Dvar_HashName(c.setting);
    // Held as a string of its own, so that the starting value outlasts the two changes below.
    const std::string kept = Dvar_GetStringByHash(hash);
    Dvar_SetStringByHash(hash, c.setting, c.other);
    EXPECT_EQ(opens(file), QZSTEAM_STATS_MISSING) << c.setting << ": made under other values";
    // Sealing and opening must use the changed value alike: a new file opens although the old one
    // no longer does.
    EXPECT_EQ(opens(Sealed(record, "q7_mkeys", 7)), QZSTEAM_STATS_READ) << c.setting << ": made under these";
    Dvar_SetStringByHash(hash, c.setting, c.bad);
    std::string sealed(record.size() + QZSTEAM_STATS_DIGEST_SIZE, '\0');
    EXPECT_FALSE(QZSteam_SealStatsFile(record.data(), static_cast<uint32_t>(record.size()), "q7_mkeys", 7,
                                       reinterpret_cast<uint8_t*>(sealed.data())))
        << c.setting << " \"" << c.bad << "\" writes nothing";
    EXPECT_EQ(opens(file), QZSTEAM_STATS_MISSING) << c.setting << " \"" << c.bad << "\" reads nothing";
    // Puts the starting value back so that the next row changes one setting only. The old file
    // opening again confirms it.
    Dvar_SetStringByHash(hash, c.setting, kept.c_str());
    EXPECT_EQ(opens(file), QZSTEAM_STATS_READ) << c.setting;
  }
}

}  // namespace
