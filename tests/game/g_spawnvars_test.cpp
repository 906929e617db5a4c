// Reading the map's entity text into spawn variables: keys by number or by name, the limits of
// a block, the continuation into the second string and every error text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/platform/sys_thread.h"
#include "game/g_spawnvars.h"
#include "script/scr_canonical.h"
#include "script/scr_memory.h"
#include "support/expect_error.h"

namespace {

using Block = std::vector<std::pair<std::string, std::string>>;

// Blocks as the map writes them: each key as a word followed by its name, each value quoted.
std::string EntityString(const std::vector<Block>& blocks) {
  std::string s;
  for (const Block& b : blocks) {
    s += "{\n";
    // The keys are written by name here; a test that needs a numeric key appends it to the text
    // itself. A block without pairs becomes a bare pair of braces.
    for (const auto& [key, value] : b) s += "key \"" + key + "\" \"" + value + "\"\n";
    s += "}\n";
  }
  return s;
}

class SpawnVarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the main thread's set-up once per process, however many tests use the
    // fixture; the comma expression merely gives it a value to store.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    sv = {};
  }
  void Use(const std::string& main, const std::string* second = nullptr) {
    // The texts are copied into members because raw pointers are handed over and the parsing
    // happens in later calls, when a temporary argument would be gone.
    mainText = main;
    if (second) secondText = *second;
    G_SetSpawnStrings(mainText.c_str(), second ? secondText.c_str() : nullptr);
    // The cursor goes back to the start, so one test can parse several texts in turn, even after
    // an error halfway through one.
    G_ResetSpawnCursor();
  }
  const char* Value(const char* key) {
    const char* out = nullptr;
    // Keys are stored by number, so the name is turned into its canonical id first. A missing key
    // gives null, which a test can tell from an empty value.
    return G_SpawnVarLookup(&sv, Scr_GetCanonicalId(key), nullptr, &out) ? out : nullptr;
  }
  std::string mainText, secondText;
  SpawnKeyValues sv;
};

TEST_F(SpawnVarsTest, BlocksByNameAndByNumberThenTheEnd) {
  const uint32_t origin = Scr_GetCanonicalId("origin");
  // The last block is on one line and gives its key as a bare number, yet it is found by name
  // below because both forms lead to the same id.
  Use(EntityString({{{"classname", "worldspawn"}}, {}}) + "{ " + std::to_string(origin) + " \"1 2 3\" }");
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_EQ(sv.valid, 1);
  EXPECT_STREQ(Value("classname"), "worldspawn");
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);  // "{" "}" alone is a block without pairs
  EXPECT_EQ(sv.count, 0);
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_STREQ(Value("origin"), "1 2 3");
  // The end of the text is no error: the result is 0 and the block is marked invalid.
  EXPECT_EQ(G_ParseSpawnKeyValues(&sv), 0);
  EXPECT_EQ(sv.valid, 0);
}

TEST_F(SpawnVarsTest, ATwiceGivenKeyKeepsBothAndTheFirstWins) {
  Use(EntityString({{{"targetname", "a"}, {"targetname", "b"}}}));
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_EQ(sv.count, 2);
  EXPECT_STREQ(Value("targetname"), "a");
  const char* out = nullptr;
  // A lookup that fails returns 0 but still writes the default to the output.
  EXPECT_EQ(G_SpawnVarLookup(&sv, Scr_GetCanonicalId("model"), "none", &out), 0);
  EXPECT_STREQ(out, "none");
}

TEST_F(SpawnVarsTest, TheSecondStringContinuesOnceEvenInsideABlock) {
  const std::string second = "\"x\" }\n" + EntityString({{{"classname", "b"}}});
  // The first text breaks off between a key and its value. The second supplies "x" and the closing
  // brace, so the block is put together from both.
  Use(EntityString({{{"classname", "a"}}}) + "{ key \"targetname\"", &second);
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_STREQ(Value("classname"), "a");
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_STREQ(Value("targetname"), "x");
  EXPECT_TRUE(G_GetSpawnCursor()->secondInUse);
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_STREQ(Value("classname"), "b");
  EXPECT_EQ(G_ParseSpawnKeyValues(&sv), 0);
  // Once both texts are used up the end is reported again and again; the second text is not
  // started over.
  EXPECT_EQ(G_ParseSpawnKeyValues(&sv), 0);
}

TEST_F(SpawnVarsTest, SixtyFourPairsFillTheBufferExactly) {
  // 64 values of 31 characters and their zeros are 2048 characters.
  Block full;
  for (int i = 0; i < MAX_SPAWN_VARS; i++) full.push_back({"k" + std::to_string(i), std::string(31, 'v')});
  Use(EntityString({full}));
  ASSERT_EQ(G_ParseSpawnKeyValues(&sv), 1);
  EXPECT_EQ(sv.count, 64);
  EXPECT_EQ(sv.usedChars, 2048);
  // The last value is complete, so its closing zero was the 2048th character.
  EXPECT_EQ(std::string(sv.values[63]), std::string(31, 'v'));
}

TEST_F(SpawnVarsTest, FaultsOfABlockAreLevelErrors) {
  Block tooMany;
  // The loop makes 65 pairs of very short values, so the limit on pairs is reached long before the
  // one on characters.
  for (int i = 0; i <= MAX_SPAWN_VARS; i++) tooMany.push_back({"k" + std::to_string(i), "v"});
  Block tooLong;
  // 63 values take 63 * 32 = 2016 characters and the last takes 33, one too many. With exactly 64
  // pairs the limit on pairs is not the one that is hit.
  for (int i = 0; i < MAX_SPAWN_VARS - 1; i++) tooLong.push_back({"k" + std::to_string(i), std::string(31, 'v')});
  tooLong.push_back({"k63", std::string(32, 'v')});  // 2049 characters
  // The three texts that break off do so after a value, after a key's name and after the word key;
  // all give the same error. A brace in place of a value has an error of its own.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"key \"classname\" \"a\" }", "G_ParseSpawnVars: found key when expecting {"},
      {"{ key \"classname\" \"a\"", "G_ParseSpawnVars: EOF without closing brace"},
      {"{ key \"classname\"", "G_ParseSpawnVars: EOF without closing brace"},
      {"{ key", "G_ParseSpawnVars: EOF without closing brace"},
      {"{ key \"classname\" }", "G_ParseSpawnVars: closing brace without data"},
      {EntityString({tooMany}), "G_ParseSpawnVars: MAX_SPAWN_VARS"},
      {EntityString({tooLong}), "G_AddSpawnVarToken: MAX_SPAWN_VARS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Use(c.text);
    Q7_EXPECT_COM_ERROR(G_ParseSpawnKeyValues(&sv), 1, c.error);
  }
}

}  // namespace
