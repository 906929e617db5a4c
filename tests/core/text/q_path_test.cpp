/*
 * Runs the path helpers over tables of literal paths and compares the text they return or write.
 * The rows show where a dot stops being an extension: one before the last '/' or '\' belongs to a
 * directory, so "maps.dir/x" has none. The wildcard table checks the exact -1, 0 or 1, not just
 * match or no match.
 */
#include "core/text/q_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(QPath, ExtensionAndSkip) {
  struct Case {
    const char* path;
    const char* extension;
    const char* file;
    const char* stripped;
  };
  const Case cases[] = {
      {"maps/mp/x.d3dbsp", ".d3dbsp", "x.d3dbsp", "maps/mp/x"},
      {"maps.dir/x", "", "x", "maps.dir/x"},
      {"a\\b.c\\file", "", "file", "a\\b.c\\file"},
      {"file.tar.gz", ".gz", "file.tar.gz", "file.tar"},
      {".hidden", ".hidden", ".hidden", ""},
      {"dir/", "", "", "dir/"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Com_GetExtension(c.path), c.extension) << c.path;
    EXPECT_STREQ(Com_SkipPath(c.path), c.file) << c.path;
    // Com_StripExtension is given no size, so each row has to fit in these 64 bytes with its
    // terminator.
    char out[64];
    Com_StripExtension(c.path, out);
    EXPECT_STREQ(out, c.stripped) << c.path;
  }
}

TEST(QPath, DefaultExtension) {
  struct Case {
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"maps/x.d3dbsp", "maps/x.d3dbsp"},
      {"maps.dir/x", "maps.dir/x.cfg"},
      {"dir/", "dir/.cfg"},
      {"", ".cfg"},
      {".x", ".x.cfg"},      // the first character is never examined
      {"a\\b.c", "a\\b.c"},  // only '/' separates here
  };
  for (const Case& c : cases) {
    char path[64];
    strcpy(path, c.path);
    Com_DefaultExtension(path, sizeof(path), ".cfg");
    EXPECT_STREQ(path, c.result) << c.path;
  }
  // "abcde.cfg" would need 10 bytes; with 8, the extension is cut so that 7 characters and the
  // terminator remain.
  char small[8] = "abcde";
  Com_DefaultExtension(small, sizeof(small), ".cfg");
  EXPECT_STREQ(small, "abcde.c");
  // A long path keeps every character.
  std::string longPath(100, 'p');
  char big[128];
  strcpy(big, longPath.c_str());
  Com_DefaultExtension(big, sizeof(big), ".cfg");
  EXPECT_EQ(std::string(big), longPath + ".cfg");
}

// 0 means a match. A pattern with characters left over gives 1, as "a?" does against "a"; letters
// compare without regard to case.
TEST(QPath, Wildcard) {
  struct Case {
    const char* pattern;
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"*.cfg", "CONFIG.CFG", 0},
      {"a?", "a", 1},
      {"a?", "ab", 0},
      {"*", "", 0},
      {"", "", 0},
      {"abc", "abd", -1},
      {"abd", "abc", 1},
      {"a*c", "abbbc", 0},
      {"a*c", "abbbd", 1},  // the last comparison after the star: c against b
      {"*x*", "aaxbb", 0},
      {"a**", "a", 0},
      {"abc", "ab", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Com_MatchWildcard(c.pattern, c.text), c.result) << c.pattern << " " << c.text;
  }
}

}  // namespace
