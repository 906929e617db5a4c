// menuc as a menu author meets it: menu text compiled into zonetool's records, built into a
// zone, read back through the engine's loader and printed again by "menuc dis", unchanged; the
// expression table's sources become the tokens the evaluator's cases store; bad text is refused
// with its line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_dir.h"
#include "ui/menus/expression_cases.h"

namespace {

namespace fs = std::filesystem;

// The tools are found one folder above the game folder. The closing slash lets a tool's name be
// appended directly.
const std::string kBuild = std::string(Q7_GAME_DIR) + "/../";

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened gives an empty
// text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the real tools as separate processes in a scratch folder that holds the sources, the
// manifest, the zone and the log of the latest command.
class MenucTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestScratchDir("q7_menuc_");
    // Clears what an interrupted run may have left behind, so no old zone or manifest can stand in
    // for a new one.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  int Run(const std::string& command, std::string* out) {
    const std::string log = (dir / "log.txt").string();
    // Both output streams go to the same file, so out holds error messages as well as results. The
    // next command overwrites it.
    const int status = std::system((command + " > " + log + " 2>&1").c_str());
    *out = ReadText(log);
    // A tool that was killed by a signal gives -1, which matches neither the 0 nor the 1 the tests
    // expect, so a crash is not taken for a refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The source compiled, built into an unsigned zone and printed back.
  std::string RoundTrip(const fs::path& source) {
    std::string out;
    EXPECT_EQ(Run(kBuild + "menuc build " + source.string() + " " + dir.string() + " ui_mp/test.txt", &out), 0) << out;
    // What menuc prints is the manifest zonetool reads, so a successful build must print nothing
    // else. The unnamed stream closes at the end of this statement, which puts the text on disk
    // before zonetool starts.
    std::ofstream(dir / "manifest.txt") << out;
    EXPECT_EQ(Run(kBuild + "zonetool build " + (dir / "manifest.txt").string() + " -o " + (dir / "menus.ff").string(),
                  &out),
              0)
        << out;
    EXPECT_EQ(Run(kBuild + "menuc dis " + (dir / "menus.ff").string(), &out), 0) << out;
    return out;
  }

  fs::path dir;
};

// The sample covers every handler kind (texts, if and else, the four assignments), key
// handlers, menu and item expressions, and items of each kind of type data.
TEST_F(MenucTest, TheSampleMenuComesBackUnchanged) {
  const fs::path sample = fs::path(Q7_SOURCE_DIR) / "content/zones/src/ui_mp/menuc_sample.menu";
  // Texts are compared as they are, so the sample has to be kept in exactly the layout that "menuc
  // dis" prints, spacing included.
  EXPECT_EQ(RoundTrip(sample), ReadText(sample));
}

TEST_F(MenucTest, ExpressionSourcesBecomeTheirStoredTokens) {
  std::string source = "menuDef\n{\n  name \"cases\"\n";
  // Both texts share their opening lines and differ in the expressions alone.
  std::string expected = source;
  int n = 0;
  for (const q7test::ExpressionCase& c : q7test::ExpressionCases()) {
    // Cases without source text have nothing to compile and are left out. The counter moves on for
    // kept cases alone, so names stay consecutive.
    if (!c.source[0]) continue;
    const std::string name = "case" + std::to_string(n++);
    source += "  itemDef\n  {\n    name \"" + name + "\"\n    exp text ( " + c.source + " )\n  }\n";
    // The source has the expression in brackets as an author writes it, while the printed form
    // shows its stored tokens.
    expected += "  itemDef\n  {\n    name \"" + name + "\"\n    exp text " + q7test::TokensText(c.tokens) + "\n  }\n";
  }
  source += "}\n";
  expected += "}\n";
  std::ofstream(dir / "cases.menu") << source;
  EXPECT_EQ(RoundTrip(dir / "cases.menu"), expected);
}

TEST_F(MenucTest, BadTextIsRefusedWithItsLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"menuDef\n{\n  name \"a\"\n  wobble 3\n}\n", "line 4: unknown menu keyword wobble"},
      {"menuDef\n{\n  name \"a\n}\n", "line 3: a text runs past its line"},
      {"menuDef\n{\n  priority 300\n}\n", "a priority is 0 to 255"},
      {"menuDef\n{\n  name \"a\"\n  visible when ( )\n}\n", "an empty expression"},
      {"menuDef\n{\n  name \"a\"\n  visible when ( 1 @ 2 )\n}\n", "not a token of an expression: @"},
      {"menuDef\n{\n  rect 0 0 1 1 0 0\n}\n", "a menu without a name"},
      {"menuDef\n{\n  name \"a\"\n  onOpen\n  {\n    open\n  }\n}\n", "line 6: expected a command text"},
      {"menuDef\n{\n  name \"a\"\n  itemDef\n  {\n    type 24\n  }\n}\n", "an item kind is 0 to 23"},
      {"menuDef\n{\n  name \"a\"\n", "the text ends early"},
      {"menuDef\n{\n  name \"a\"\n  itemDef\n  {\n    type 1\n    usePaging\n  }\n}\n",
       "usePaging is a list box's, not of an item of kind 1"},
      {"menuDef\n{\n  name \"a\"\n  itemDef\n  {\n    type 6\n    column 1 2 3\n  }\n}\n",
       "line 8: expected a whole number, found }"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "bad.menu") << c.text;
    std::string out;
    EXPECT_EQ(Run(kBuild + "menuc build " + (dir / "bad.menu").string() + " " + dir.string() + " ui_mp/bad.txt", &out),
              1)
        << c.text;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  std::string many = "menuDef\n{\n  name \"a\"\n  itemDef\n  {\n    type 12\n    multi\n    {\n";
  // 33 pairs, one past the limit of 32.
  for (int i = 0; i < 33; i++) many += "      \"v\" \"" + std::to_string(i) + "\"\n";
  many += "    }\n  }\n}\n";
  std::ofstream(dir / "bad.menu") << many;
  std::string out;
  EXPECT_EQ(Run(kBuild + "menuc build " + (dir / "bad.menu").string() + " " + dir.string() + " ui_mp/bad.txt", &out), 1);
  EXPECT_NE(out.find("at most 32 values"), std::string::npos) << out;
  std::string columns = "menuDef\n{\n  name \"a\"\n  itemDef\n  {\n    type 6\n";
  // 17 columns, one past the limit of 16. Each has its full six numbers, so the count is what gets
  // refused.
  for (int i = 0; i < 17; i++) columns += "    column 0 0 10 10 8 0\n";
  columns += "  }\n}\n";
  std::ofstream(dir / "bad.menu") << columns;
  EXPECT_EQ(Run(kBuild + "menuc build " + (dir / "bad.menu").string() + " " + dir.string() + " ui_mp/bad.txt", &out), 1);
  EXPECT_NE(out.find("at most 16 columns"), std::string::npos) << out;
}

}  // namespace
