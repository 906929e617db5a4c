/*
 * Checks that settings survive the way from text into registered variables and back to text. The
 * fixture registers a float, a string and a vector, and kRows ties the hashes in the text to them
 * and fixes the order of the written lines. Load feeds text in and Write gives the table back, so
 * a test can compare whole texts or read a setting directly. The settings are global state, so
 * SetUp shuts them down before registering its own and TearDown does so again.
 */
#include "core/config/dvar_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_fixture.h"
#include "core/config/dvar.h"

namespace {

// Three settings by hash: a float, a string and a direction.
const DvarTableRow kRows[] = {{0x11111111, ""}, {0x22222222, ""}, {0x33333333, ""}};

class DvarTableTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    size_ = Dvar_RegisterFloat(0x11111111, "", 16.0f, 0.0f, 1000.0f, 0);
    material_ = Dvar_RegisterString(0x22222222, "", "sun", 0);
    angles_ = Dvar_RegisterVec3(0x33333333, "", 0, 0, 0, -360, 360, 0);
  }
  void TearDown() override { Dvar_Shutdown(); }
  bool Load(const std::string& text, bool strict = true) {
    return Dvar_LoadTableFromText(kRows, 3, text.c_str(), "sun/test.sun", strict);
  }
  // The 256 bytes hold short values only. A table that does not fit comes back as "<failed>", so a
  // comparison fails instead of reading a partial text.
  std::string Write() {
    char buffer[256];
    return Dvar_WriteTableToText(kRows, 3, buffer, sizeof(buffer)) ? buffer : "<failed>";
  }
  Dvar *size_, *material_, *angles_;
};

TEST_F(DvarTableTextTest, FilesInAnyOrderAndFormLoadTheSameAndSaveInTableOrder) {
  const std::string saved = "0x11111111 \"24\"\n0x22222222 \"sun_red\"\n0x33333333 \"-30 90 0\"\n";
  const char* const texts[] = {
      "0x11111111 \"24\"\n0x22222222 \"sun_red\"\n0x33333333 \"-30 90 0\"\n",
      "0x33333333 \"-30 90 0\"\n0x11111111 24\n0x22222222 sun_red\n",            // shuffled, bare values
      "// a comment\n0x22222222 \"sun_red\" trailing words\n\n0x33333333 ( -30, 90, 0 )\n0x11111111 \"24\"",
      "0x99999999 \"9\"\n0x11111111 \"24\"\nunknown_name 5\n0x22222222 sun_red\n0x33333333 \"-30 90 0\"\n",
  };
  for (const char* text : texts) {
    // Without this, the 24 left by the previous text would hide a load that changed nothing.
    Dvar_SetFloat(size_, 1.0f);
    ASSERT_TRUE(Load(text)) << text;
    EXPECT_EQ(Write(), saved) << text;
  }
}

TEST_F(DvarTableTextTest, IncompleteFilesFailStrictlyWithWhatTheyReadApplied) {
  // A strict load needs a value for each row, not just three value lines. In the duplicate case
  // 0x11111111 is read twice, the later 30 wins, and the load still fails because 0x33333333 never
  // came.
  struct Case {
    const char* what;
    const char* text;
    bool strict;
    bool loads;
    float size;
  } cases[] = {
      {"one missing", "0x11111111 \"24\"\n0x22222222 \"x\"\n", true, false, 24},
      {"a duplicate for the missing one", "0x11111111 \"24\"\n0x22222222 \"x\"\n0x11111111 \"30\"\n", true, false, 30},
      {"a name without a value", "0x11111111\n0x22222222 \"x\"\n0x33333333 \"0 0 0\"\n", true, false, 16},
      {"not strict", "0x11111111 \"24\"\n", false, true, 24},
      {"empty", "", true, false, 16},
  };
  for (const Case& c : cases) {
    Dvar_SetFloat(size_, 500.0f);  // a value before the load: the reset value replaces it
    EXPECT_EQ(Load(c.text, c.strict), c.loads) << c.what;
    EXPECT_EQ(Dvar_GetFloat(size_), c.size) << c.what;
  }
}

TEST_F(DvarTableTextTest, AValuePastTheTokenLimitIsRefused) {
  const std::string fits(1023, 'a'), cut(1024, 'a');
  ASSERT_TRUE(Load("0x22222222 \"" + fits + "\"\n0x11111111 1\n0x33333333 \"0 0 0\"\n"));
  EXPECT_EQ(Dvar_GetString(material_), fits);
  EXPECT_FALSE(Load("0x22222222 \"" + cut + "\"\n0x11111111 1\n0x33333333 \"0 0 0\"\n"));
  EXPECT_STREQ(Dvar_GetString(material_), "sun") << "the reset value stays";
}

TEST_F(DvarTableTextTest, AWriteThatDoesNotFitFails) {
  const std::string text = Write();
  ASSERT_EQ(text, "0x11111111 \"16\"\n0x22222222 \"sun\"\n0x33333333 \"0 0 0\"\n");
  // The three lines hold 16 + 17 + 19 = 52 characters, so 53 bytes fit exactly with the terminator
  // and 52 are one too few.
  std::vector<char> buffer(text.size() + 1);
  EXPECT_TRUE(Dvar_WriteTableToText(kRows, 3, buffer.data(), static_cast<int>(buffer.size())));
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_FALSE(Dvar_WriteTableToText(kRows, 3, buffer.data(), static_cast<int>(buffer.size() - 1)));
}

}  // namespace
