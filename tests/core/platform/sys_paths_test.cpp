/*
 * Checks listing, creating, naming and opening files and folders against a real disk. The fixture
 * gives each of its cases an empty scratch folder and restores the process's current folder
 * afterwards; the cases fill that folder with Touch and Folder and compare what the functions
 * report. The cases without the fixture cover the base folder table and the paths built from it.
 * That table keeps its entries between calls, so a case that compares a folder's text sets or
 * rebuilds the entry first.
 */
#include "core/platform/sys_paths.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class SysPathsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestScratchDir("q7_sys_paths_");
    // Clears what a run that ended before TearDown may have left; stray files would change the
    // listings.
    fs::remove_all(root);
    fs::create_directories(root);
    savedCwd = fs::current_path();
  }
  void TearDown() override {
    // The current folder goes back first, since a case may have moved into root, and deleting root
    // would leave the process in a folder without a path.
    fs::current_path(savedCwd);
    fs::remove_all(root);
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call looks at it.
  void Touch(const std::string& name) { std::ofstream(root / name) << "x"; }
  void Folder(const std::string& name) { fs::create_directories(root / name); }

  // Returns a set, so the order of the listing does not matter. A set would also hide a name
  // listed twice, which is why the entries are counted separately.
  std::set<std::string> List(const char* extension, const char* filter, bool directoriesOnly,
                             int* countOut = nullptr) {
    // Starts at -1 so that the 0 expected with a null list must have been written by the call.
    int count = -1;
    const char** list = Sys_ListFiles(root.c_str(), extension, filter, &count, directoriesOnly);
    std::set<std::string> names;
    if (list) {
      int n = 0;
      for (; list[n]; n++) names.insert(list[n]);
      EXPECT_EQ(n, count) << "the list ends with a null entry after count names";
    } else {
      EXPECT_EQ(count, 0);
    }
    Sys_FreeFileList(list);
    if (countOut) *countOut = count;
    return names;
  }

  fs::path root;
  fs::path savedCwd;
};

using Names = std::set<std::string>;

TEST_F(SysPathsFolder, ListFilesByExtensionFolderAndFilter) {
  Touch("a.cfg");
  Touch("B.CFG");
  Touch("c.txt");
  Touch("cfg");
  Folder("sub");
  Folder("other.cfg");
  Folder("CVS");
  struct Case {
    const char* extension;
    const char* filter;
    bool directoriesOnly;
    Names expected;
  };
  // The extension matches without regard to case and needs its dot: "cfg" finds "B.CFG" but not
  // the file "cfg". "/" asks for folders, and an empty extension gives only files unless a filter
  // is set, when "sub" finds the folder. CVS is left out even when the filter names it.
  const Case cases[] = {
      {"cfg", nullptr, false, {"a.cfg", "B.CFG"}},
      {"CFG", nullptr, false, {"a.cfg", "B.CFG"}},
      {"/", nullptr, false, {"sub", "other.cfg"}},
      {"", nullptr, false, {"a.cfg", "B.CFG", "c.txt", "cfg"}},
      {"", nullptr, true, {"sub", "other.cfg"}},
      {"cfg", nullptr, true, {"other.cfg"}},
      {"xyz", nullptr, false, {}},
      {"", "c.txt", false, {"c.txt"}},
      {"", "sub", false, {"sub"}},
      {"", "CVS", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(c.extension, c.filter, c.directoriesOnly), c.expected)
        << "extension '" << c.extension << "' filter " << (c.filter ? c.filter : "(none)")
        << " directoriesOnly " << c.directoriesOnly;
  }
}

TEST_F(SysPathsFolder, ListStopsAt8191Names) {
  for (int i = 0; i < 9000; i++) Touch("f" + std::to_string(i) + ".dat");
  int count = 0;
  Names names = List("dat", nullptr, false, &count);
  EXPECT_EQ(count, SYS_MAX_LISTED_FILES);
  // Together with the count this pins the limit to 8191 and shows that no name appears twice.
  EXPECT_EQ(names.size(), size_t{8191});
}

TEST_F(SysPathsFolder, MissingFolderListsNothing) {
  int count = -1;
  EXPECT_EQ(Sys_ListFiles((root / "absent").c_str(), "", nullptr, &count, false), nullptr);
  EXPECT_EQ(count, 0);
  Sys_FreeFileList(nullptr);
}

TEST_F(SysPathsFolder, MkdirCreatesOrAcceptsAnExistingFolder) {
  std::string fresh = (root / "fresh").string();
  EXPECT_TRUE(Sys_Mkdir(fresh.c_str()));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_TRUE(Sys_Mkdir(fresh.c_str()));
  Touch("file");
  EXPECT_FALSE(Sys_Mkdir((root / "file").c_str())) << "a file is not an existing folder";
  // Only the last folder of a path is created; here its parent "no" is missing.
  EXPECT_FALSE(Sys_Mkdir((root / "no" / "parent").c_str()));
}

TEST_F(SysPathsFolder, DirectoryHasContentsIgnoresDotsAndCvs) {
  EXPECT_FALSE(Sys_DirectoryHasContents(root.c_str()));
  Folder("CVS");
  EXPECT_FALSE(Sys_DirectoryHasContents(root.c_str()));
  Folder("sub");
  EXPECT_TRUE(Sys_DirectoryHasContents(root.c_str()));
  // With "sub" gone, "CVS2" alone must count: a plain file is content, and only the exact name CVS
  // is ignored.
  fs::remove(root / "sub");
  Touch("CVS2");
  EXPECT_TRUE(Sys_DirectoryHasContents(root.c_str()));
  EXPECT_FALSE(Sys_DirectoryHasContents((root / "absent").c_str()));
}

TEST_F(SysPathsFolder, BaseFoldersWithAndWithoutAZoneFolder) {
  // The zone folder is looked up from the current folder, so root must be current before the table
  // is built.
  fs::current_path(root);
  Sys_InitBaseFolders();
  const char* withoutZone[SYS_BASE_FOLDER_COUNT] = {"", "english/", "", "english/", "", "english/"};
  for (int i = 0; i < SYS_BASE_FOLDER_COUNT; i++) {
    EXPECT_STREQ(Sys_GetBaseFolder(i), withoutZone[i]) << i;
  }
  Folder("zone");
  // The table does not follow the disk by itself; the new folder counts only after another init.
  Sys_InitBaseFolders();
  const char* withZone[SYS_BASE_FOLDER_COUNT] = {"zone/", "zone/english/", "raw/video/",
                                                 "raw/english/video/", "zone/", "zone/english/"};
  for (int i = 0; i < SYS_BASE_FOLDER_COUNT; i++) {
    EXPECT_STREQ(Sys_GetBaseFolder(i), withZone[i]) << i;
  }
  EXPECT_EQ(std::string(Sys_Cwd()), root.string());
}

// The current folder by its full path while that fits 255 characters; beyond, or once the
// folder is gone, as "." (never the empty text, which would name the root of the disk).
TEST_F(SysPathsFolder, CurrentFolderThatCannotBeNamed) {
  // Two names, because one file name is limited to 255 bytes on common Linux file systems. With
  // their separators they add 242 characters, so a root of 14 or more passes 255.
  const fs::path deep = root / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(deep);
  const fs::path gone = root / "gone";
  fs::create_directories(gone);
  const struct {
    const char* name;
    fs::path folder;
    bool removeIt;
    std::string expected;
  } cases[] = {
      {"a path that fits", root, false, root.string()},
      {"a path over 255 characters", deep, false, "."},
      {"a folder removed while current", gone, true, "."},
  };
  ASSERT_LT(root.string().size(), 255u);
  ASSERT_GT(deep.string().size(), 255u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(c.folder);
    // Linux lets an empty folder be removed while it is current; after that no path leads to it.
    if (c.removeIt) fs::remove(c.folder);
    EXPECT_EQ(std::string(Sys_Cwd()), c.expected);
    fs::current_path(savedCwd);
  }
}

TEST(SysPaths, BaseFolderKeeps254CharactersAndTheSeparator) {
  std::string longText(300, 'a');
  Sys_SetBaseFolder(2, longText.c_str());
  EXPECT_EQ(std::string(Sys_GetBaseFolder(2)), std::string(254, 'a') + "/");
  // Empty text gets no separator: a lone "/" would turn relative paths into paths from the root of
  // the disk.
  Sys_SetBaseFolder(2, "");
  EXPECT_STREQ(Sys_GetBaseFolder(2), "");
}

TEST(SysPaths, BuiltPaths) {
  // Stored as "zone/", the separator being added, so the name can follow directly.
  Sys_SetBaseFolder(0, "zone");
  char out[SYS_PATH_SIZE];
  Sys_BuildRelativePath(out, sizeof(out), 0, "mp_name", ".ff");
  EXPECT_STREQ(out, "zone/mp_name.ff");

  std::string exeDir = fs::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(std::string(Sys_GetExeDirectory()), exeDir);
  Sys_BuildBasePath(out, sizeof(out), 0, "mp_name", ".ff");
  EXPECT_EQ(std::string(out), exeDir + "/zone/mp_name.ff");
  EXPECT_EQ(std::string(Sys_GetPlaylistsPath()), exeDir + "/zone/mp_playlists.ff");

  // Eight bytes hold seven characters and the null: "zone/mp_name.ff" is cut to "zone/mp".
  char small[8];
  Sys_BuildRelativePath(small, sizeof(small), 0, "mp_name", ".ff");
  EXPECT_STREQ(small, "zone/mp");
  EXPECT_STREQ(Sys_DefaultBasePath(), "");
  EXPECT_EQ(Sys_DefaultHomePath(), nullptr);
}

TEST(SysPaths, OpenFileInFolder) {
  fs::path dir = fs::temp_directory_path() / "q7_sys_paths_open";
  fs::create_directories(dir);
  std::ofstream(dir / "present.ff") << "data";
  std::string folder = dir.string();
  std::string absolute = (dir / "present.ff").string();
  SysFileHandle h = Sys_OpenFileForAsyncRead(absolute.c_str());
  EXPECT_NE(h, SYS_INVALID_FILE);
  Sys_CloseFile(h);
  EXPECT_EQ(Sys_OpenFileForAsyncRead((dir / "absent.ff").c_str()), SYS_INVALID_FILE);
  std::string tooLong(300, 'n');
  // The result does not depend on what an earlier case left in base folder 0, as no file with a
  // name this long can exist there.
  EXPECT_EQ(Sys_OpenFileInFolder(0, tooLong.c_str()), SYS_INVALID_FILE);
  fs::remove_all(dir);
}

}  // namespace
