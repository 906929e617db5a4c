/*
 * Checks the disk back end behind the database file interface: opening by name, reading in two
 * steps, refusing bad names and limiting open handles. The fixture writes one file of known bytes
 * into a folder of its own beside the test program, and the tests compare what they read with
 * those bytes. A read is started with BeginRead and finished with WaitRead, which reports the byte
 * count. TearDown expects no open file, so a test has to close what it opens.
 */
#include "core/files/diskfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"

namespace fs = std::filesystem;

namespace {

// Path kind 6 has no prefix: files in a folder beside the test program.
class DiskFSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool threadReady = false;
    // SetUp runs for every test, but the main thread is set up only once per process.
    if (!threadReady) {
      Sys_InitMainThread();
      threadReady = true;
    }
    // The test's name is part of the folder name, so tests running at the same time in separate
    // processes do not delete each other's files.
    folder_ = "q7_diskfs_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = fs::path(Sys_GetExeDirectory()) / folder_;
    // Removes what an aborted run may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Zone");
    // Three full blocks and a tail of 100 bytes, 12388 in all, so that a read can be cut short by
    // the end of the file.
    content_.resize(3 * 4096 + 100);
    // i * 7 alone repeats every 256 bytes and would make all blocks equal. Adding i / 4096 shifts
    // each block by one: byte 0 is 0 and byte 4096 is 1, so data from a wrong offset is noticed.
    for (size_t i = 0; i < content_.size(); i++) content_[i] = static_cast<char>(i * 7 + i / 4096);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens it.
    std::ofstream(dir_ / "Zone/Foo.ff", std::ios::binary).write(content_.data(), content_.size());
  }
  void TearDown() override {
    EXPECT_EQ(DiskFS_CountOpenFiles(), 0);
    fs::remove_all(dir_);
  }

  std::string Name(const char* relative) const { return folder_ + "/" + relative; }

  std::string folder_;
  fs::path dir_;
  std::vector<char> content_;
};

TEST_F(DiskFSTest, ReadsThroughTheInterfaceWithoutCase) {
  DB_FileSysInterface* backEnd = DiskFS_Get();
  // The file on disk is Zone/Foo.ff; both the letter case and the backslash differ here.
  DBFile* file = backEnd->OpenFile(DB_PATH_NONE, Name("zone\\foo.FF").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(backEnd->GetFileSize(file), content_.size());
  // Buffer addresses, offsets and sizes are multiples of 4096 in all reads of these tests.
  alignas(4096) static char buffer[2 * 4096];
  uint64_t got = 0;
  // Full block, then a block cut short by the end, then past the end.
  ASSERT_EQ(backEnd->BeginRead(file, 4096, 4096, buffer), DB_READ_OK);
  ASSERT_EQ(backEnd->WaitRead(file, &got), DB_READ_OK);
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(std::string(buffer, 4096), std::string(content_.data() + 4096, 4096));
  // Starts at 12288 and asks for 8192 bytes, but only 100 are left. A short read is still
  // DB_READ_OK, so the caller has to look at the count.
  ASSERT_EQ(backEnd->BeginRead(file, 3 * 4096, 2 * 4096, buffer), DB_READ_OK);
  ASSERT_EQ(backEnd->WaitRead(file, &got), DB_READ_OK);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(std::string(buffer, 100), std::string(content_.data() + 3 * 4096, 100));
  // Offset 16384 lies past the end at 12388. The end is reported at once, and the wait repeats it
  // with a count of 0.
  EXPECT_EQ(backEnd->BeginRead(file, 4 * 4096, 4096, buffer), DB_READ_EOF);
  EXPECT_EQ(backEnd->WaitRead(file, &got), DB_READ_EOF);
  EXPECT_EQ(got, 0u);
  backEnd->CloseFile(file);
}

TEST_F(DiskFSTest, WaitWithoutReadAndReadOverPendingRead) {
  DBFile* file = DiskFS_OpenFile(DB_PATH_NONE, Name("Zone/Foo.ff").c_str());
  ASSERT_NE(file, nullptr);
  // The 99 shows that a wait with nothing pending still writes the count.
  uint64_t got = 99;
  EXPECT_EQ(DiskFS_WaitRead(file, &got), DB_READ_OK);
  EXPECT_EQ(got, 0u);
  alignas(4096) static char first[4096];
  alignas(4096) static char second[4096];
  ASSERT_EQ(DiskFS_BeginRead(file, 0, 4096, first), DB_READ_OK);
  ASSERT_EQ(DiskFS_BeginRead(file, 8192, 4096, second), DB_READ_OK);
  // The first read was completed before the second began.
  EXPECT_EQ(std::string(first, 4096), std::string(content_.data(), 4096));
  ASSERT_EQ(DiskFS_WaitRead(file, &got), DB_READ_OK);
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(std::string(second, 4096), std::string(content_.data() + 8192, 4096));
  // Closing with a read pending completes it first.
  ASSERT_EQ(DiskFS_BeginRead(file, 0, 4096, first), DB_READ_OK);
  DiskFS_CloseFile(file);
}

TEST_F(DiskFSTest, MissingRefusedAndExisting) {
  EXPECT_TRUE(DiskFS_FileExists(DB_PATH_NONE, Name("ZONE/FOO.FF").c_str()));
  EXPECT_FALSE(DiskFS_FileExists(DB_PATH_NONE, Name("Zone/none.ff").c_str()));
  EXPECT_EQ(DiskFS_CountOpenFiles(), 0);
  // The first two names lead to the file that exists, one by leaving the folder and coming back,
  // the other by its absolute path. The null result therefore comes from the form of the name, not
  // from a missing file.
  const std::string escapes[] = {Name(("../" + folder_ + "/Zone/Foo.ff").c_str()),
                                 "/" + dir_.string() + "/Zone/Foo.ff", "", "c::x"};
  for (const std::string& name : escapes) {
    EXPECT_EQ(DiskFS_OpenFile(DB_PATH_NONE, name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(DiskFS_OpenFile(DB_PATH_KIND_COUNT, Name("Zone/Foo.ff").c_str()), nullptr);
  EXPECT_EQ(DiskFS_OpenFile(-1, Name("Zone/Foo.ff").c_str()), nullptr);
}

// Runs in the child process of the death test. Codes 3 and 4 mark a failure before the limit is
// reached and differ from the expected 255. The handles are left to the end of the process.
void OpenOneTooMany(const std::string& name) {
  std::vector<DBFile*> files;
  for (int i = 0; i < DISKFS_MAX_HANDLES; i++) {
    DBFile* file = DiskFS_OpenFile(DB_PATH_NONE, name.c_str());
    if (!file) exit(3);
    files.push_back(file);
  }
  if (DiskFS_CountOpenFiles() != DISKFS_MAX_HANDLES) exit(4);
  DiskFS_OpenFile(DB_PATH_NONE, name.c_str());
}

using DiskFSDeathTest = DiskFSTest;

TEST_F(DiskFSDeathTest, The257thOpenIsFatal) {
  // In this style the child starts the test program again and runs this test from its beginning,
  // SetUp included, instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenOneTooMany(Name("Zone/Foo.ff")), ::testing::ExitedWithCode(255),
              "DiskFS: Out of file handles \\(256\\)");
}

TEST_F(DiskFSTest, ActiveBackEndIsDiskFSByDefault) {
  Dvar_Init();
  DB_InitFileSys();
  EXPECT_EQ(DB_ActiveFileSys, DiskFS_Get());
  Dvar_Shutdown();
}

}  // namespace
