/*
 * Exercises the file system calls against real files in a scratch folder that is the current
 * folder while a test runs. Tests lay out folders such as "main", "raw" and "players2" on disk,
 * start the file system, and then compare what its calls return with what the standard library
 * sees. The fixture rebuilds the scratch folder and the dvars around each test, while the main
 * thread and the hunk are set up once per process. Files go down before FS_Start where a test
 * depends on what the start finds, and the fixture's shutdown comes before the folder is deleted.
 */
#include "core/files/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "support/expect_error.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string, the same as an empty file, so tests that
// care about the difference check fs::exists as well.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// by the time this returns. Binary mode keeps zero bytes and line ends as given.
void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary base folder as the current folder, with the start check file in "main".
class FsTest : public ::testing::Test {
 protected:
  // Before the jump point: starting the main thread resets its jump points.
  static bool StartMainThread() {
    // Static because gtest builds a new fixture object for each test, while this setup must run
    // once per process.
    static bool ready = false;
    if (!ready) {
      Sys_InitMainThread();
      Hunk_Init();
      ready = true;
    }
    return ready;
  }

  void SetUp() override {
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_fs_");
    // An aborted earlier run may have left its files behind, and they would change what the
    // searches find.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    Dvar_Shutdown();
    Dvar_Init();
    WriteAll(dir_ / "main/fileSysCheck.cfg", "// start check\n");
  }
  void TearDown() override {
    FS_Shutdown();
    Dvar_Shutdown();
    // Step out of the scratch folder first, so that the process is not left with a deleted current
    // folder.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }

  // Goes through the search paths, unlike ReadAll, which takes a path on disk. The "<missing>"
  // marker keeps a failed read apart from an empty file, and the explicit length keeps zero bytes
  // in the text.
  static std::string Read(const char* name) {
    void* buffer = nullptr;
    const int length = FS_ReadFile(name, &buffer);
    if (length < 0) return "<missing>";
    std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
    FS_FreeFile(buffer);
    return text;
  }

  // Members are initialized in the order they are declared, so this must stay above jumpPoint_.
  bool threadReady_ = StartMainThread();
  ComErrorJumpPoint jumpPoint_;
  fs::path oldDir_;
  fs::path dir_;
};

TEST_F(FsTest, StartNeedsTheCheckFileThroughTheSearchPaths) {
  fs::remove(dir_ / "main/fileSysCheck.cfg");
  Q7_EXPECT_COM_ERROR(FS_Start(), ERR_FATAL,
                      "Couldn't load fileSysCheck.cfg.  Make sure Ironvale\xC2\xAE: "
                      "Greyreach\xC2\xAE Restored is run from the correct folder.");
  FS_Shutdown();
  // An empty check file counts as missing, while the single byte in "raw" further down is enough
  // to start, even with no "main" folder at all.
  WriteAll(dir_ / "main/fileSysCheck.cfg", "");
  Q7_EXPECT_COM_ERROR(FS_Start(), ERR_FATAL, "Couldn't load fileSysCheck.cfg.");
  FS_Shutdown();
  fs::remove_all(dir_ / "main");
  Q7_EXPECT_COM_ERROR(FS_Start(), ERR_FATAL, "Couldn't load fileSysCheck.cfg.");
  FS_Shutdown();
  WriteAll(dir_ / "raw/fileSysCheck.cfg", "x");
  FS_Start();
}

TEST_F(FsTest, SearchOrderGameFolderFirstLocalizedLast) {
  // The game folder shadows the shared one, which shadows "players2" and the raw folders.
  const char* const folders[] = {"devraw_shared", "devraw", "raw_shared", "raw",
                                 "players2",      "main_shared", "main"};
  // Each probe is written to the folders from the start of the list up to its own, with the
  // folder's name as the text. For "raw" that is devraw_shared, devraw, raw_shared and raw, so
  // reading "raw" back shows that the latest entry in the list wins.
  for (const char* folder : folders) {
    for (const char* other : folders) {
      WriteAll(dir_ / other / (std::string("probe_") + folder), other);
      if (!strcmp(other, folder)) break;
    }
  }
  // Must lose to main/probe_main, while only_localized has no rival and so is found here.
  WriteAll(dir_ / "main/english/probe_main", "localized");
  WriteAll(dir_ / "main/english/only_localized", "localized");
  FS_Start();
  for (const char* folder : folders) {
    EXPECT_EQ(Read((std::string("probe_") + folder).c_str()), folder);
  }
  EXPECT_EQ(Read("only_localized"), "localized");

  // Takes effect on the next read, without a restart of the file system.
  Dvar_SetBoolByHash(FS_DVAR_IGNORE_LOCALIZED, "", true);
  EXPECT_EQ(Read("only_localized"), "<missing>");
}

TEST_F(FsTest, NamesAreCleanedRefusedAndFoundWithoutCase) {
  WriteAll(dir_ / "main/foo/bar", "bar");
  WriteAll(dir_ / "main/Zone/Foo.ff", "zone");
  WriteAll(dir_ / "secret", "outside");
  FS_Start();
  // The leading slash, the backslash and the trailing dot are all cleaned away, which leaves
  // foo/bar.
  EXPECT_EQ(Read("/foo\\bar."), "bar");
  EXPECT_EQ(Read("zone/foo.ff"), "zone");
  EXPECT_EQ(Read("ZONE\\FOO.FF"), "zone");
  EXPECT_EQ(Read("../secret"), "<missing>");
  EXPECT_EQ(Read("foo/../../secret"), "<missing>");
  EXPECT_EQ(Read("foo"), "<missing>");  // a folder is not a file
  // With no handle pointer the call answers whether the file exists, 1 or -1, instead of giving
  // its length.
  EXPECT_EQ(FS_FOpenFileReadForThread("zone/foo.ff", nullptr, 0), 1);
  EXPECT_EQ(FS_FOpenFileReadForThread("zone/none.ff", nullptr, 0), -1);
  // A name that fits alone but not below the base folder is refused, not fatal.
  const std::string longName(250, 'n');
  EXPECT_EQ(Read(longName.c_str()), "<missing>");
  // Starts nonzero so that the 0 below proves the failed open wrote to it.
  int h = 7;
  EXPECT_EQ(FS_FOpenFileReadForThread(longName.c_str(), &h, 0), -1);
  EXPECT_EQ(h, 0);
  Q7_EXPECT_COM_ERROR(FS_ReadFile("", nullptr), ERR_FATAL, "FS_ReadFile with empty name");
}

TEST_F(FsTest, ReadFileGivesLengthAndTerminatedBuffer) {
  WriteAll(dir_ / "main/a.cfg", std::string("ab\0cd", 5));
  FS_Start();
  EXPECT_EQ(FS_ReadFile("a.cfg", nullptr), 5);
  void* buffer = nullptr;
  ASSERT_EQ(FS_ReadFile("a.cfg", &buffer), 5);
  // Compares six bytes for a length of five, so the terminator after the data is checked too.
  EXPECT_EQ(std::string(static_cast<const char*>(buffer), 6), std::string("ab\0cd\0", 6));
  FS_FreeFile(buffer);
  // The pointer still holds the freed address here, so the null below shows that a failed read
  // resets it.
  EXPECT_EQ(FS_ReadFile("none.cfg", &buffer), -1);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(FsTest, HandleKindsAndTheGeneralRangeLimit) {
  WriteAll(dir_ / "main/f", "0123456789");
  FS_Start();
  std::vector<int> handles;
  for (int i = 0; i < 48; i++) {
    int h = 0;
    ASSERT_EQ(FS_OpenForRead("f", &h), 10);
    EXPECT_GE(h, 1);
    EXPECT_LE(h, 48);
    handles.push_back(h);
  }
  int h = 0;
  Q7_EXPECT_COM_ERROR(FS_OpenForRead("f", &h), ERR_DROP, "FS_HandleForFile: none free");
  // The other kinds have their own slots and fail quietly when those are taken.
  struct KindCase {
    int kind;
    int first;
    int last;
  };
  // Kind, first slot and last slot. Kind 1 has 14 slots, 49 to 62, and the other three have one
  // each, filled from the lowest up.
  const KindCase kinds[] = {{1, 49, 62}, {2, 63, 63}, {3, 64, 64}, {4, 65, 65}};
  for (const KindCase& k : kinds) {
    for (int slot = k.first; slot <= k.last; slot++) {
      ASSERT_EQ(FS_FOpenFileReadForThread("f", &h, k.kind), 10);
      EXPECT_EQ(h, slot);
    }
    EXPECT_EQ(FS_FOpenFileReadForThread("f", &h, k.kind), -1);
    EXPECT_EQ(h, 0);
  }
  // The general range is full, so the slot freed here is the one the next open has to return.
  FS_CloseHandle(handles[5]);
  ASSERT_EQ(FS_OpenForRead("f", &h), 10);
  EXPECT_EQ(h, handles[5]);
}

TEST_F(FsTest, ReadSeekAndLength) {
  WriteAll(dir_ / "main/f", "0123456789");
  FS_Start();
  int h = 0;
  ASSERT_EQ(FS_OpenForRead("f", &h), 10);
  // Zero-filled, so the two bytes read first are already a terminated string.
  char text[8] = {};
  EXPECT_EQ(FS_Seek(h, 3, FS_SEEK_SET), 0);
  EXPECT_EQ(FS_Read(text, 2, h), 2);
  EXPECT_STREQ(text, "34");
  EXPECT_EQ(FS_Seek(h, 1, FS_SEEK_CUR), 0);
  EXPECT_EQ(FS_Read(text, 1, h), 1);
  EXPECT_EQ(text[0], '6');
  // The position runs 3, then 5 after "34", 6 after the relative seek and 7 after '6'. This puts
  // it at 8, and asking for the length must not move it, so 2 of the 8 bytes asked for remain.
  EXPECT_EQ(FS_Seek(h, -2, FS_SEEK_END), 0);
  EXPECT_EQ(FS_GetHandleFileLength(h), 10);
  EXPECT_EQ(FS_Read(text, 8, h), 2);
  EXPECT_EQ(text[0], '8');
  EXPECT_EQ(FS_Seek(h, 0, 7), 0);
  EXPECT_EQ(FS_Read(text, 8, 0), 0);
  EXPECT_EQ(FS_WriteToHandle(text, 1, 0), -1);
}

TEST_F(FsTest, WritesGoBelowTheHomePathAndCreateFolders) {
  FS_Start();
  const int h = FS_FOpenFileWriteToDir("sub/config_mp.cfg", "players2");
  ASSERT_NE(h, 0);
  FS_Printf(h, "seta %s \"%d\"\n", "x", 5);
  FS_CloseHandle(h);
  EXPECT_EQ(ReadAll(dir_ / "players2/sub/config_mp.cfg"), "seta x \"5\"\n");
  // "players2" is also a search path, so the file just written is found by its name alone.
  EXPECT_EQ(Read("sub/config_mp.cfg"), "seta x \"5\"\n");

  EXPECT_EQ(FS_FOpenFileWriteToDir("../escape", "players2"), 0);
  // The folder argument is checked as well as the file name: "a/../.." climbs out of the home
  // path.
  EXPECT_EQ(FS_FOpenFileWriteToDir("x", "a/../.."), 0);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));

  EXPECT_TRUE(FS_WriteWholeFile("whole.bin", "abc", 3));
  EXPECT_EQ(ReadAll(dir_ / "main/whole.bin"), "abc");
  EXPECT_TRUE(FS_FileExistsInGameFolder("whole.bin"));
  EXPECT_TRUE(FS_Delete("WHOLE.BIN"));
  EXPECT_FALSE(FS_FileExistsInGameFolder("whole.bin"));
  EXPECT_FALSE(FS_Delete(""));
  EXPECT_FALSE(FS_Delete("whole.bin"));
}

TEST_F(FsTest, AReplacedFileIsWholeAndAFailedReplaceKeepsTheOldOne) {
  FS_Start();
  ASSERT_TRUE(FS_ReplaceWholeFileInDir("stats", "players2", "first", 5));
  ASSERT_TRUE(FS_ReplaceWholeFileInDir("stats", "players2", "second!", 7));
  EXPECT_EQ(ReadAll(dir_ / "players2/stats"), "second!");
  EXPECT_FALSE(fs::exists(dir_ / "players2/stats.tmp")) << "the bytes went into the file's place";
  // A name whose temporary file cannot be made, and a name outside the home folder: refused,
  // the old file as it was.
  EXPECT_FALSE(FS_ReplaceWholeFileInDir((std::string(MAX_OSPATH, 's')).c_str(), "players2", "x", 1));
  EXPECT_FALSE(FS_ReplaceWholeFileInDir("../stats", "players2", "x", 1));
  // A folder with the temporary's name makes creating that file fail before the old "stats" is
  // touched.
  fs::create_directories(dir_ / "players2/stats.tmp");  // the temporary's place is taken
  EXPECT_FALSE(FS_ReplaceWholeFileInDir("stats", "players2", "third", 5));
  EXPECT_EQ(ReadAll(dir_ / "players2/stats"), "second!");
}

TEST_F(FsTest, WritesFindExistingFoldersWithoutCase) {
  fs::create_directories(dir_ / "Players2");
  FS_Start();
  EXPECT_TRUE(FS_WriteWholeFileToDir("keys_mp.cfg", "players2", "k", 1));
  EXPECT_EQ(ReadAll(dir_ / "Players2/keys_mp.cfg"), "k");
  // Holds on a file system that tells case apart, where a second folder could have been made
  // beside "Players2".
  EXPECT_FALSE(fs::exists(dir_ / "players2"));
  EXPECT_TRUE(FS_RenameInDir("keys_mp.cfg", "keys2.cfg", "players2"));
  EXPECT_EQ(ReadAll(dir_ / "Players2/keys2.cfg"), "k");
}

TEST_F(FsTest, FshModes) {
  WriteAll(dir_ / "main/log.txt", "a");
  FS_Start();
  int h = 0;
  EXPECT_EQ(FSH_FOpenFile("log.txt", &h, 0), 1);
  FS_CloseHandle(h);
  EXPECT_EQ(FSH_FOpenFile("log.txt", &h, 3), 0);
  EXPECT_EQ(FS_WriteToHandle("b", 1, h), 1);
  // Flushed after every write: the disk already holds it while the handle is open.
  EXPECT_EQ(ReadAll(dir_ / "main/log.txt"), "ab");
  FS_CloseHandle(h);
  EXPECT_EQ(FSH_FOpenFile("log.txt", &h, 4), 0);
  FS_WriteToHandle("c", 1, h);
  FS_CloseHandle(h);
  EXPECT_EQ(ReadAll(dir_ / "main/log.txt"), "abc");
  // Mode 5 writes from the start without emptying the file, so "abc" becomes "Xbc". It does not
  // create a missing file, as the -1 below shows, whereas mode 6 empties an existing one.
  EXPECT_EQ(FSH_FOpenFile("log.txt", &h, 5), 0);
  FS_WriteToHandle("X", 1, h);
  FS_CloseHandle(h);
  EXPECT_EQ(ReadAll(dir_ / "main/log.txt"), "Xbc");
  EXPECT_EQ(FSH_FOpenFile("none.txt", &h, 5), -1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(FSH_FOpenFile("log.txt", &h, 6), 0);
  FS_CloseHandle(h);
  EXPECT_EQ(ReadAll(dir_ / "main/log.txt"), "");
  EXPECT_EQ(FSH_FOpenFile("new.txt", &h, 1), 0);
  FS_CloseHandle(h);
  EXPECT_TRUE(fs::exists(dir_ / "main/new.txt"));
  Q7_EXPECT_COM_ERROR(FSH_FOpenFile("x", &h, 7), ERR_FATAL, "FSH_FOpenFile: bad mode");
}

TEST_F(FsTest, CopyFileCreatesTheTargetFolders) {
  WriteAll(dir_ / "src.bin", "copied");
  FS_Start();
  FS_CopyFile((dir_ / "src.bin").c_str(), (dir_ / "a/b/dst.bin").c_str());
  EXPECT_EQ(ReadAll(dir_ / "a/b/dst.bin"), "copied");
  // A missing source must be noticed before the target's folders are made.
  FS_CopyFile((dir_ / "none.bin").c_str(), (dir_ / "c/dst.bin").c_str());
  EXPECT_FALSE(fs::exists(dir_ / "c"));
}

TEST_F(FsTest, ModFolderAndNeedsRestart) {
  WriteAll(dir_ / "mymod/probe", "mod");
  WriteAll(dir_ / "main/probe", "main");
  FS_Start();
  EXPECT_EQ(Read("probe"), "main");
  EXPECT_FALSE(FS_NeedsRestart(0));
  EXPECT_TRUE(FS_NeedsRestart(1));
  Dvar_SetStringByHash(FS_DVAR_GAME, "", "MyMod");
  EXPECT_STREQ(Dvar_GetStringByHash(FS_DVAR_GAME), "MyMod");
  // The changed game dvar alone asks for a restart; adding the search paths below takes up the new
  // value and clears that.
  EXPECT_TRUE(FS_NeedsRestart(0));
  FS_Shutdown();
  FS_AddSearchPaths("main");
  // The value now has the spelling of the folder on disk instead of the "MyMod" that was set.
  EXPECT_STREQ(Dvar_GetStringByHash(FS_DVAR_GAME), "mymod");
  EXPECT_EQ(Read("probe"), "mod");
  EXPECT_FALSE(FS_NeedsRestart(0));
  Q7_EXPECT_COM_ERROR(Dvar_SetStringByHash(FS_DVAR_GAME, "", "../x"), ERR_DROP,
                      "ERROR: Invalid server value '../x' for '0xF9688FCF'");
  EXPECT_STREQ(Dvar_GetStringByHash(FS_DVAR_GAME), "mymod");
}

TEST_F(FsTest, FileTimeIsAWindowsFileTime) {
  using namespace std::chrono;
  WriteAll(dir_ / "stamp", "x");
  const sys_seconds when{seconds{1700000000}};
  fs::last_write_time(dir_ / "stamp", file_clock::from_sys(when));
  // 100 ns units since 1601-01-01: 11644473600 s before the Unix epoch.
  EXPECT_EQ(FS_OsGetFileTime((dir_ / "stamp").c_str()), (1700000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(FS_OsGetFileTime((dir_ / "none").c_str()), 0u);
}

TEST_F(FsTest, FileVanishingBetweenListingAndOpening) {
  WriteAll(dir_ / "main/gone.cfg", "x");
  FS_Start();
  // Finds the file once while it exists, so that the later open meets a name that was there a
  // moment ago.
  EXPECT_EQ(FS_FOpenFileReadForThread("gone.cfg", nullptr, 0), 1);
  fs::remove(dir_ / "main/gone.cfg");
  int h = 3;
  EXPECT_EQ(FS_OpenForRead("gone.cfg", &h), -1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(Read("gone.cfg"), "<missing>");
}

TEST_F(FsTest, UnreadableFolderIsSkipped) {
  WriteAll(dir_ / "raw/probe", "raw");
  WriteAll(dir_ / "main/probe", "main");
  FS_Start();
  fs::permissions(dir_ / "main", fs::perms::none);
  // A privileged user can read the folder despite its permissions, in which case "main" would
  // rightly win and the check is skipped.
  const bool stillReadable = std::ifstream(dir_ / "main/probe").good();
  if (!stillReadable) {
    EXPECT_EQ(Read("probe"), "raw");
  }
  EXPECT_EQ(Read("none"), "<missing>");
  // Without its permissions back, the folder could not be emptied by TearDown.
  fs::permissions(dir_ / "main", fs::perms::owner_all);
}

}  // namespace
