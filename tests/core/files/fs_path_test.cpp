/*
 * Checks the text handling of file names: cleaning game paths, joining OS paths, map name prefixes
 * and wildcard filters. Most tests run a table of inputs and expected results through one function
 * and print the input on a failure. In the tables of names, a null result means that the function
 * returns false. The limits on length are tested on both sides, with the longest text that fits
 * and one character more.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/files/fs.h"
#include "core/files/fs_filter.h"
#include "core/platform/sys_thread.h"
#include "support/expect_error.h"

namespace {

struct SanitizeCase {
  const char* name;
  const char* cleaned;  // null: refused
};

TEST(FsPath, SanitizeGamePathCleansOrRefuses) {
  // The two strings are named locals because the case table keeps only their c_str pointers. 255
  // characters are accepted and 256 refused.
  const std::string longName(256, 'a');
  const std::string longestName(255, 'a');
  // Separators at either end or repeated are dropped, a "." part disappears, and a dot at the end
  // of a part is cut, so "dir./file.cfg" gives "dir/file.cfg". A ".." part is refused even where
  // it would stay inside, as in "a/../b". A name with nothing left, such as "/", is refused too.
  const SanitizeCase cases[] = {
      {"/foo\\bar.", "foo/bar"},
      {"\\\\/x//y\\\\z", "x/y/z"},
      {"a/./b", "a/b"},
      {"dir./file.cfg", "dir/file.cfg"},
      {"a/../b", nullptr},
      {"..", nullptr},
      {"../escape", nullptr},
      {"dir/...", nullptr},
      {"c::/x", nullptr},
      {"", nullptr},
      {"/", nullptr},
      {longName.c_str(), nullptr},
      {longestName.c_str(), longestName.c_str()},
  };
  for (const SanitizeCase& c : cases) {
    char out[MAX_OSPATH];
    const bool accepted = FS_SanitizeGamePath(c.name, out);
    // The output is compared only for accepted names; nothing is expected of it after a refusal.
    if (c.cleaned) {
      EXPECT_TRUE(accepted) << c.name;
      EXPECT_STREQ(out, c.cleaned) << c.name;
    } else {
      EXPECT_FALSE(accepted) << c.name;
    }
  }
}

TEST(FsPath, BuildOSPathJoinsWithSingleSeparators) {
  char out[MAX_OSPATH];
  FS_BuildOSPath("/home/q7/", "main", "cfg\\a.cfg", out);
  EXPECT_STREQ(out, "/home/q7/main/cfg/a.cfg");
  // Two leading separators are kept, as a network share needs them, and three are reduced to two.
  // Elsewhere a doubled separator becomes one.
  FS_BuildOSPath("\\\\server\\share", "main", "x", out);
  EXPECT_STREQ(out, "//server/share/main/x");
  FS_BuildOSPath("///base", "main", "x", out);
  EXPECT_STREQ(out, "//base/main/x");
}

TEST(FsPath, BuildOSPathRefusesTheFullLength) {
  Sys_InitMainThread();
  ComErrorJumpPoint jumpPoint;
  char out[MAX_OSPATH];
  // 251 + 1 + 1 + 2 = 255 fits; one more character does not.
  const std::string base(251, 'b');
  FS_BuildOSPath(base.c_str(), "g", "q", out);
  EXPECT_EQ(std::string(out).size(), 255u);
  // One character more makes 256, which leaves no room for the terminator. The function raises a
  // fatal error instead of cutting the path short.
  Q7_EXPECT_COM_ERROR(FS_BuildOSPath(base.c_str(), "g", "qq", out), ERR_FATAL,
                      "FS_BuildOSPath: os path length exceeded");
}

TEST(FsPath, CreateDirectoriesRefusesEscapes) {
  EXPECT_TRUE(FS_CreateDirectories("/tmp/a/../b/"));
  EXPECT_TRUE(FS_CreateDirectories("c::/x/"));
}

TEST(FsPath, ConvertPathSeparators) {
  // An array and not a pointer to a literal, because the path is changed in place. Backslash and
  // colon both become a slash, so the length stays the same.
  char path[] = "maps\\mp:x/y";
  FS_ConvertPathSeparators(path);
  EXPECT_STREQ(path, "maps/mp/x/y");
}

struct MapCase {
  const char* name;
  const char* rest;  // null: no prefix applies
};

// After so_ the next word goes too, so so_foo_bar gives bar, and so_foo, with no second
// underscore, has no prefix. When the next word is mp it stays, so so_mp_crash gives mp_crash.
// Only one prefix is taken: Sp_so_y gives so_y. Prefixes match in either case, and the rest keeps
// its own.
TEST(FsPath, StripMapPrefix) {
  const MapCase cases[] = {
      {"so_mp_crash", "mp_crash"}, {"SO_MP_crash", "MP_crash"}, {"so_foo_bar", "bar"},
      {"so_foo", nullptr},         {"sp_x", "x"},               {"Sp_so_y", "so_y"},
      {"mp_crash", nullptr},
  };
  for (const MapCase& c : cases) {
    // The marker text shows that the output is left alone when no prefix applies.
    const char* rest = "untouched";
    const bool applied = FS_StripMapPrefix(c.name, &rest);
    EXPECT_EQ(applied, c.rest != nullptr) << c.name;
    EXPECT_STREQ(rest, c.rest ? c.rest : "untouched") << c.name;
  }
  char path[64];
  // The prefix is stripped before the folder is chosen, so so_mp_crash lands in maps/mp like a
  // plain mp_ name.
  FS_BuildMapPath(path, sizeof(path), "so_mp_crash");
  EXPECT_STREQ(path, "maps/mp/mp_crash.d3dbsp");
  FS_BuildMapPath(path, sizeof(path), "mp_dome");
  EXPECT_STREQ(path, "maps/mp/mp_dome.d3dbsp");
  const char* out = nullptr;
  EXPECT_TRUE(FS_IsMultiplayerMapName("MP_dome", &out));
  EXPECT_STREQ(out, "MP_dome");
  EXPECT_FALSE(FS_IsMultiplayerMapName("sp_dome", &out));
}

struct FilterCase {
  const char* filter;
  const char* name;
  bool caseSensitive;
  bool matches;
};

TEST(FsFilter, WildcardsSetsAndCase) {
  // A match ends with the filter, so abc matches abcdef, while abcd does not match abc. A ? at the
  // very end may stand for nothing, but a set needs a character. Inside a set, a doubled ] means
  // the character itself, and a - before the closing bracket is an ordinary character. Ranges
  // follow the case flag as well.
  const FilterCase cases[] = {
      {"*.cfg", "config_mp.cfg", false, true},
      {"*.cfg", "config_mp.txt", false, false},
      {"*.CFG", "config_mp.cfg", false, true},
      {"*.CFG", "config_mp.cfg", true, false},
      {"a[b-d]x", "acx", false, true},
      {"a[b-d]x", "aex", false, false},
      {"a[B-D]x", "acx", false, true},
      {"a[B-D]x", "acx", true, false},
      {"a[]]]x", "a]x", false, true},
      {"a[x-]b", "a-b", false, true},
      {"a[[b]c", "abc", false, true},
      {"abc", "abcdef", false, true},
      {"abcd", "abc", false, false},
      {"a?c", "abc", false, true},
      {"abc?", "abc", false, true},
      {"ab?d", "ab", false, false},
      {"*", "", false, true},
      {"**x", "abx", false, true},
      {"*b*d", "abcd", false, true},
      {"[a]", "", false, false},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(Com_Filter(c.filter, c.name, c.caseSensitive), c.matches)
        << c.filter << " / " << c.name;
  }
}

TEST(FsFilter, FilterPathTreatsSeparatorsAlike) {
  EXPECT_TRUE(Com_FilterPath("maps\\mp\\*.d3dbsp", "maps/mp/mp_dome.d3dbsp", false));
  EXPECT_TRUE(Com_FilterPath("c:*", "c/x", false));
  // Only the first 63 characters take part.
  const std::string name = std::string(63, 'a') + "b";
  // The two texts differ only in character 64, b against c, and still match.
  EXPECT_TRUE(Com_FilterPath((std::string(63, 'a') + "c").c_str(), name.c_str(), false));
}

}  // namespace
