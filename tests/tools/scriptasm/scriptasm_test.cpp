// The script assembler: every operand form assembled, disassembled and assembled again to the
// same bytes; errors named by line; the tool as a user runs it; and the content guide's script,
// assembled, packed into a zone by zonetool and run from that zone file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script/scr_program_support.h"
#include "scriptasm_lib.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The tools are run from the folder above Q7_GAME_DIR. The trailing slash lets a tool's name be
// appended directly.
const std::string kBuild = std::string(Q7_GAME_DIR) + "/../";

// Binary mode keeps zero bytes and line ends as they are, since this also reads zone files. A file
// that cannot be opened gives an empty string rather than an error, so it shows up in the caller's
// comparison.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every operand kind, in forms the disassembler writes back the same way.
const char* const kEveryForm = R"(
file maps/forms
function main
  CreateLocalFromParam a
  CreateLocal b
  CheckParamsEnd
  PushInt -70000
  PushU16 65535
  PushU8 255
  PushNegU8 3
  PushNegU16 300
  PushFloat 0.25
  PushVector 1.0 -2.5 3e+10
  PushString "text with \"quotes\" and a\nline"
  PushLocalizedString "MENU_KEY"
  BuildVector
  SetLocal 1
  Pop
  Pop
  Pop
  Pop
  Pop
  EvalLevelField health
  Pop
  EvalLevelField #42989
  Pop
  EvalLevelField #42990:other
  Pop
  EvalLevelField "two words"
  Pop
  PushMarker
  PushLocal 0
  Call helper
  Pop
  PushMarker
  CallFar maps/lib::f
  Pop
  PushMarker
  CallFar 12::g
  Pop
  PushLocal 1
  ThreadCall helper 1
  Pop
  PushFunction helper
  Pop
  PushBuiltinFunction print
  Pop
  PushZero
  CallBuiltin 1 assert
  Pop
  PushZero
  CallBuiltinMethod0 entnum
  Pop
  PushZero
  CallBuiltin0 #77
  Pop
  EvalLocalRef 1
  IncField
  EvalLocalRef 1
  DecField #106
  PushAnimTree tr
  Pop
  PushAnimation tr run
  Pop
  PushAnimation idle
  Pop
  PushInt 5
  PushString "m"
  PushLevel
  WaitTillMatch 1
  Pop
  PushZero
  Switch L200
  .byte 200
L200:
  SwitchTable 1 L208, "one" L208, default L208
L208:
  PushZero
  JumpIfFalse L214
  PushZero
  Pop
L214:
  End
function helper
  CreateLocalFromParam a
  CheckParamsEnd
  PushLocal 0
  Return
)";

// The first assembly is the reference: its disassembly goes back through the assembler, and both
// byte code and header must come out equal. Comparing bytes rather than text leaves the
// disassembler free in its spacing and label names. An operand that is written back wrongly but
// still parses is caught here too.
TEST(ScriptAsm, EveryFormAssemblesDisassemblesAndAssemblesAgain) {
  std::vector<ScriptAsmFile> files;
  std::string error;
  ASSERT_TRUE(ScriptAsm_Assemble(kEveryForm, ScriptAsm_DefaultBuiltins(), &files, &error)) << error;
  ASSERT_EQ(files.size(), 1u);
  std::string text;
  ASSERT_TRUE(ScriptAsm_Disassemble(files[0], ScriptAsm_DefaultBuiltins(), &text, &error)) << error;
  std::vector<ScriptAsmFile> again;
  ASSERT_TRUE(ScriptAsm_Assemble(text, ScriptAsm_DefaultBuiltins(), &again, &error)) << error << "\n" << text;
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].name, "maps/forms");
  EXPECT_EQ(again[0].bytecode, files[0].bytecode) << text;
  EXPECT_EQ(again[0].header, files[0].header) << text;
}

// The byte code and the header stream of one small function, written out by hand.
TEST(ScriptAsm, TheAssembledBytesAreTheFormat) {
  std::vector<ScriptAsmFile> files;
  std::string error;
  ASSERT_TRUE(ScriptAsm_Assemble("file f\nfunction go\n  CheckParamsEnd\n  EvalLevelField hp\n  JumpIfFalse end\n"
                                 "  PushString \"s\"\n  Pop\nend:\n  End\n",
                                 ScriptAsm_DefaultBuiltins(), &files, &error))
      << error;
  // The jump operand 6, 0 is a low-byte-first distance counted from the byte after the operand.
  // JumpIfFalse stands at offset 5 and its operand at 6 and 7, so 8 + 6 = 14, the offset of the
  // End that the label marks. The first instruction is at offset 1, after a leading zero byte.
  const std::vector<uint8_t> code = {0, 50, 85, 0xFF, 0xFF, 176, 6, 0, 83, 0, 0, 0, 0, 106, 52};
  EXPECT_EQ(files[0].bytecode, code);
  // The names stand here in the order the source uses them, "go", "hp", "s", each closed by a zero
  // byte. The code itself carries none of that text, so a change to the order of header entries
  // breaks the pairing with the instructions.
  const std::vector<uint8_t> header = {14, 0, 0, 0, 0, 0, 'g', 'o', 0, 0, 0, 'h', 'p', 0, 's', 0};
  EXPECT_EQ(files[0].header, header);
}

// Each instruction's byte-code offset with its source line; blank and comment lines take no
// entry.
TEST(ScriptAsm, TheLineMapGivesEachInstructionItsLine) {
  std::vector<ScriptAsmFile> files;
  std::string error;
  ASSERT_TRUE(ScriptAsm_Assemble("file f\nfunction go\n  CheckParamsEnd\n\n  PushU8 7\n  ; seven\n  Pop\n"
                                 "function again\n  End\n",
                                 ScriptAsm_DefaultBuiltins(), &files, &error))
      << error;
  // Offsets start at 1 and run on through the file instead of restarting per function. PushU8 at 2
  // takes two bytes, which puts Pop at 4 and the second function's End at 5. The "file" and
  // "function" lines get no entry either, and the path in the heading is the one passed in.
  EXPECT_EQ(ScriptAsm_WriteLineMap(files[0], "src/f.gsa"), "lines src/f.gsa\n1 3\n2 5\n4 7\n5 9\n");
}

TEST(ScriptAsm, ErrorsNameTheLine) {
  // The error is a fragment to be found anywhere in the message, so a row pins a line number only
  // where its text includes one, as the first two do.
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"file f\nfunction g\n  Frobnicate\n", "line 3: unknown operation 'Frobnicate'"},
      {"file f\nfunction g\n  Jump nowhere\n", "line 3: unknown label 'nowhere'"},
      {"file f\nfunction g\nback:\n  JumpIfFalse back\n", "jumps forward only"},
      {"file f\nfunction g\n  CallBuiltin0 fly\n", "unknown builtin function 'fly'"},
      {"file f\nfunction g\n  SwitchTable default a, 1 a\na:\n", "the default case must be the last"},
      {"file f\nfunction g\n  PushInt\n", "expected PushInt <integer>"},
      {"file f\nfunction g\n  PushU8 256\n", "outside 0 to 255"},
      {"file f\nfunction g\n  End\nfunction g\n  End\n", "function 'g' is defined twice"},
      {"file f\n  End\n", "an operation outside a function"},
      {"function g\n  End\n", "a function before any file directive"},
      {"file f\nfunction g\n  Call h\n", "unknown function 'h' in file 'f'"},
      {"file f\nfunction g\n  CallFar nofile\n", "expected <file>::<function>"},
      {"file f\nfunction g\n  PushLocal x\n", "unknown local 'x'"},
      {"file f\nfunction g\n  EvalLevelField #50000\n", "needs its header entry"},
      {"file f\nfunction g\n  PushString \"open\n", "a quoted text is not closed"},
      {"file f\nfunction g\n", "function 'g' is empty"},
  };
  // Each case gets its own empty outputs, so a message left by one row cannot satisfy the next.
  for (const auto& c : cases) {
    std::vector<ScriptAsmFile> files;
    std::string error;
    EXPECT_FALSE(ScriptAsm_Assemble(c.source, ScriptAsm_DefaultBuiltins(), &files, &error)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\n" << error;
  }
}

TEST(ScriptAsm, BuiltinTables) {
  std::vector<ScriptAsmBuiltin> table;
  std::string error;
  // Ids may be decimal or hex, and a "#" starts a comment on a line of its own or after an entry.
  // The leading word alone decides the method flag.
  ASSERT_TRUE(ScriptAsm_ParseBuiltins("# the game's\nfunction 12 spawn\nmethod 0x8003 delete  # a method\n", &table,
                                      &error))
      << error;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "spawn");
  EXPECT_EQ(table[0].id, 12u);
  EXPECT_FALSE(table[0].method);
  EXPECT_EQ(table[1].id, 0x8003u);
  EXPECT_TRUE(table[1].method);
  // In turn: the id is missing, the leading word is unknown, the id does not fit 16 bits, and a
  // word is left over after the name.
  for (const char* bad : {"function spawn\n", "procedure 1 x\n", "function 70000 x\n", "method 1 x y\n"}) {
    std::vector<ScriptAsmBuiltin> out;
    EXPECT_FALSE(ScriptAsm_ParseBuiltins(bad, &out, &error)) << bad;
  }
}

// Runs the built scriptasm program through the shell, with its files in a scratch folder that is
// emptied before and removed after each test.
class ScriptAsmToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestScratchDir("q7_scriptasm_");
    // A run that was killed never reached TearDown, so leftovers are cleared first. Removing a
    // folder that does not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Returns the command's exit code, or -1 if it did not exit normally, for example when a signal
  // ended it. Output and errors land together in out, and the log is overwritten on each call.
  int Run(const std::string& command, std::string* out) {
    const std::string log = (dir / "log.txt").string();
    // The order of the redirections matters: errors are sent to wherever output goes at that
    // moment, so the log has to be named first.
    const int status = std::system((command + " > " + log + " 2>&1").c_str());
    *out = ReadText(log);
    // std::system gives a wait status, not an exit code. On Linux an exit code of 1 arrives as
    // 256, so it has to be unpacked before it is compared.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir;
};

TEST_F(ScriptAsmToolTest, AssemblesDisassemblesAndRefuses) {
  std::string out;
  const std::string source = std::string(Q7_SOURCE_DIR) + "/tools/scriptasm/examples/hello.gsa";
  const std::string compiled = (dir / "hello.q7sc").string();
  ASSERT_EQ(Run(kBuild + "scriptasm asm " + source + " -o " + compiled, &out), 0) << out;
  // Searching backwards from position 0 can only match at the start, which makes this a "starts
  // with" test. The heading repeats the source path just as it was given on the command line.
  EXPECT_EQ(ReadText(compiled + ".lines").rfind("lines " + source + "\n1 ", 0), 0u) << "the line map beside it";
  ASSERT_EQ(Run(kBuild + "scriptasm dis " + compiled + " --name maps/mp/hello", &out), 0) << out;
  EXPECT_EQ(out.rfind("file maps/mp/hello\n", 0), 0u) << out;
  EXPECT_NE(out.find("  CallBuiltin2 print\n"), std::string::npos) << out;
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // tool reads it.
  std::ofstream(dir / "bad.gsa") << "file f\nfunction g\n  Fly\n";
  EXPECT_EQ(Run(kBuild + "scriptasm asm " + (dir / "bad.gsa").string() + " -o " + compiled, &out), 1);
  EXPECT_NE(out.find("line 3: unknown operation 'Fly'"), std::string::npos) << out;
  // The assembler source serves here as a file that is not compiled.
  EXPECT_EQ(Run(kBuild + "scriptasm dis " + (dir / "bad.gsa").string(), &out), 1);
  EXPECT_NE(out.find("not a compiled script file"), std::string::npos) << out;
  // Exit code 2 is for an incomplete command line, here no "-o" and below no command at all, while
  // 1 is for input that was refused.
  EXPECT_EQ(Run(kBuild + "scriptasm asm " + source, &out), 2);
  EXPECT_EQ(Run(kBuild + "scriptasm", &out), 2);
}

// The content guide's example (docs/content.md): its text is the example file, and the zone
// zonetool makes of it runs.
class ScriptAsmReadme : public ScriptProgramTest {
 protected:
  void SetUp() override {
    // The script program fixture is set up first and torn down last, around the scratch folder's
    // life.
    ScriptProgramTest::SetUp();
    dir = TestScratchDir("q7_scriptasm_readme_");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    ScriptProgramTest::TearDown();
  }
  // Loads maps/mp/hello from the zone file and runs it for three frames.
  void RunHello(const std::string& zonePath);
  fs::path dir;
};

TEST_F(ScriptAsmReadme, TheExampleIsAssembledZonedAndRun) {
  const std::string example = ReadText(std::string(Q7_SOURCE_DIR) + "/tools/scriptasm/examples/hello.gsa");
  std::string indented;
  std::istringstream lines(example);
  // Blank lines stay empty instead of becoming four spaces, so the guide must hold no trailing
  // spaces there.
  for (std::string line; std::getline(lines, line);) indented += (line.empty() ? "" : "    " + line) + "\n";
  EXPECT_NE(ReadText(std::string(Q7_SOURCE_DIR) + "/docs/content.md").find(indented), std::string::npos)
      << "docs/content.md shows tools/scriptasm/examples/hello.gsa indented by four spaces";

  const std::string compiled = (dir / "hello.q7sc").string();
  ASSERT_EQ(std::system((kBuild + "scriptasm asm " + std::string(Q7_SOURCE_DIR) +
                         "/tools/scriptasm/examples/hello.gsa -o " + compiled).c_str()),
            0);
  // The compiled file is named without a folder and the command does not change directory, so
  // zonetool has to find it beside the manifest. The line map is not listed either, yet RunHello
  // expects it in the zone.
  std::ofstream(dir / "hello.txt") << "scriptfile maps/mp/hello hello.q7sc\n";
  const std::string zonePath = (dir / "hello.ff").string();
  ASSERT_EQ(std::system((kBuild + "zonetool build " + (dir / "hello.txt").string() + " -o " + zonePath).c_str()), 0);
  RunHello(zonePath);
}

// A manifest may name the source itself: zonetool assembles it, and refuses a source whose file
// directive names another script.
TEST_F(ScriptAsmReadme, ZonetoolAssemblesTheSourceAManifestNames) {
  fs::copy_file(std::string(Q7_SOURCE_DIR) + "/tools/scriptasm/examples/hello.gsa", dir / "hello.gsa");
  // The source declares maps/mp/hello, so asking for it as maps/mp/other must fail. This build
  // writes to other.ff, which keeps it apart from the zone that is run below.
  std::ofstream(dir / "other.txt") << "scriptfile maps/mp/other hello.gsa\n";
  const std::string quiet = " > /dev/null 2>&1";
  EXPECT_NE(std::system((kBuild + "zonetool build " + (dir / "other.txt").string() + " -o " +
                         (dir / "other.ff").string() + quiet).c_str()),
            0);
  std::ofstream(dir / "hello.txt") << "scriptfile maps/mp/hello hello.gsa\n";
  const std::string zonePath = (dir / "hello.ff").string();
  ASSERT_EQ(std::system((kBuild + "zonetool build " + (dir / "hello.txt").string() + " -o " + zonePath).c_str()), 0);
  RunHello(zonePath);
}

// Both callers make this their last statement, because a failed ASSERT in here leaves only this
// function and not the test.
void ScriptAsmReadme::RunHello(const std::string& zonePath) {
  // The zone file as the engine reads it.
  std::vector<uint8_t>& file = zoneFiles_.emplace_back();
  const std::string bytes = ReadText(zonePath);
  // The buffer is filled before its address is taken, since assigning may move its storage. It
  // lives in the fixture because the zone record keeps only a bare pointer to it.
  file.assign(bytes.begin(), bytes.end());
  ZoneRecord* zone = &g_dbLoad.zones[BeginZone(1, "hello", 0)];
  zone->data = file.data();
  zone->dataSize = file.size();
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  g_dbLoad.currentZone = 0;

  // The line map went into the zone beside the script.
  EXPECT_NE(DB_FindRawFile("maps/mp/hello.lines"), nullptr);
  BeginLoading();
  Scr_LoadScript("maps/mp/hello");
  const uint32_t main = Handle("maps/mp/hello", "main");
  // A handle of 0 must not reach Scr_ExecThread, so the test stops here if the script has no
  // "main".
  ASSERT_NE(main, 0u);
  StartVm();
  Scr_ExecThread(main, 0);
  Scr_ClearOutParams();
  Steps(3);
  // The match is exact: three steps give ticks 0 to 2 after one greeting, and a missing or extra
  // tick fails.
  EXPECT_EQ(Printed(), "hello from maps/mp/hello\ntick 0\ntick 1\ntick 2\n");
  ExpectBalanced();
}

}  // namespace
