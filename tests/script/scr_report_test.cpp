// Script errors on the terminal: the line a line map gives for a byte-code offset, runtime
// errors shown once per failing position while "developer_script" is on (and never while it
// is off), with the file, the function, the instruction and the source line.

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "script/scr_program_support.h"
#include "script/scr_report.h"

namespace {

TEST(ScriptLineMap, AnOffsetTakesTheLineOfTheInstructionAtOrBeforeIt) {
  const char* const map = "lines src/t.gsa\n1 3\n2 4\n5 9\n";
  const struct {
    uint32_t offset;
    bool found;
    uint32_t line;
  } cases[] = {
      {0, false, 0},  // before the first instruction
      {1, true, 3},
      {2, true, 4},
      {4, true, 4},  // inside the instruction of byte 2
      {5, true, 9},
      {900, true, 9},
  };
  for (const auto& c : cases) {
    char source[64] = "";
    uint32_t line = 0;
    EXPECT_EQ(Scr_FindSourceLine(map, c.offset, source, sizeof(source), &line), c.found) << c.offset;
    if (!c.found) continue;
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_STREQ(source, "src/t.gsa");
  }
  char source[64];
  uint32_t line = 0;
  for (const char* notMap : {"", "1 3\n2 4\n", "lines t.gsa"}) {
    EXPECT_FALSE(Scr_FindSourceLine(notMap, 2, source, sizeof(source), &line)) << notMap;
  }
  EXPECT_FALSE(Scr_FindSourceLine("lines a-source-name-longer-than-the-room\n1 1\n", 1, source, 8, &line));
}

// Line 5 hands a string to a builtin that reads an integer, line 9 subtracts a string from an
// integer: two script errors.
const char* const kFailing =
    "file t\n"
    "function main\n"
    "  CheckParamsEnd\n"
    "  PushString \"x\"\n"
    "  CallBuiltin1 assert\n"
    "  Pop\n"
    "  PushZero\n"
    "  PushString \"y\"\n"
    "  Minus\n"
    "  Pop\n"
    "  End\n";

class ReportTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    developer_ = Dvar_FindByHash(SCR_DVAR_DEVELOPER_SCRIPT);
    ASSERT_NE(developer_, nullptr);
  }
  void TearDown() override {
    Dvar_SetBool(developer_, false);
    ScriptProgramTest::TearDown();
  }
  // Loads the source, with its line map (named as zonetool names it) when asked, and returns
  // main's handle.
  uint32_t LoadFailing(bool withLineMap) {
    const std::vector<ScriptAsmFile> files = Assemble(kFailing);
    std::vector<std::pair<std::string, std::string>> raws;
    if (withLineMap) raws.emplace_back(files[0].name + SCR_LINE_MAP_SUFFIX, ScriptAsm_WriteLineMap(files[0], "src/t.gsa"));
    WriteZone(files, raws);
    BeginLoading();
    Scr_LoadScript(files[0].name.c_str());
    const uint32_t handle = Handle("t", "main");
    StartVm();
    return handle;
  }
  // What running main n times writes on standard error.
  std::string RunTimes(uint32_t handle, int n) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < n; i++) {
      Scr_ExecThread(handle, 0);
      Scr_ClearOutParams();
    }
    return testing::internal::GetCapturedStderr();
  }
  Dvar* developer_ = nullptr;
};

TEST_F(ReportTest, EachFailingPositionIsShownOnceWhileTheSettingIsOn) {
  const uint32_t main = LoadFailing(true);
  EXPECT_FALSE(Dvar_GetBool(developer_)) << "off by default";
  EXPECT_EQ(RunTimes(main, 2), "");
  Dvar_SetBool(developer_, true);
  EXPECT_EQ(RunTimes(main, 3),
            "script runtime error: t::main, CallBuiltin1 (src/t.gsa:5)\n"
            "script runtime error: t::main, Minus (src/t.gsa:9)\n");
  EXPECT_EQ(RunTimes(main, 1), "") << "a position is shown once";
  ExpectBalanced();
}

// Without its line map the text still names the file, the function and the instruction.
TEST_F(ReportTest, WithoutALineMapTheLineIsLeftOut) {
  const uint32_t main = LoadFailing(false);
  Dvar_SetBool(developer_, true);
  EXPECT_EQ(RunTimes(main, 1),
            "script runtime error: t::main, CallBuiltin1\n"
            "script runtime error: t::main, Minus\n");
  ExpectBalanced();
}

}  // namespace
