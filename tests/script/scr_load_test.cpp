// Loading compiled script files: the load pass (patched operands, the checksum), loading and
// linking by name, canonical names, function handles, and the refusal of files the engine
// cannot run safely.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/expect_error.h"
#include "script/scr_program_support.h"

namespace {

class LoadTest : public ScriptProgramTest {
 protected:
  const ScriptFileAsset* Asset(const char* name) { return Scr_FindScriptFileAsset(name); }

  std::string Refusal(const std::string& source) {
    const std::string error = LoadError(source);
    EXPECT_NE(error, "") << "loaded:\n" << source;
    return error;
  }
};

// The canonical id of a name interned first: slot = (sum of c x 31^k, mod 8191) + 1.
uint32_t FirstCanonicalId(const char* text) {
  uint32_t h = 0;
  for (const char* c = text; *c; c++) h = h * 31 + static_cast<uint32_t>(*c);
  return h % 8191 + 1 + 42989;
}

TEST_F(LoadTest, CanonicalNamesAreStableAndStartAt42990) {
  const uint32_t first = Scr_GetCanonicalId("beacon");
  EXPECT_EQ(first, FirstCanonicalId("beacon"));
  EXPECT_GE(first, 42990u);
  EXPECT_EQ(Scr_GetCanonicalId("beacon"), first);
  EXPECT_NE(Scr_GetCanonicalId("lantern"), first);
  EXPECT_STREQ(Scr_GetCanonicalText(first), "beacon");
}

// The engine's fixed names keep their numbers, whatever was interned before, and need no
// buffer; a number between them names nothing.
TEST_F(LoadTest, FixedNamesKeepTheirNumbers) {
  Scr_GetCanonicalId("beacon");
  const struct {
    const char* text;
    uint32_t id;
  } cases[] = {{"angles", 65}, {"classname", 170}, {"code_classname", 172}, {"origin", 738},
               {"targetname", 1190}, {"spawnflags", 986}, {"z", 1339}};
  for (const auto& c : cases) {
    EXPECT_EQ(Scr_GetCanonicalId(c.text), c.id) << c.text;
    EXPECT_STREQ(Scr_GetCanonicalText(c.id), c.text);
  }
  EXPECT_EQ(Scr_GetCanonicalText(171), nullptr);
  EXPECT_EQ(Scr_FindFixedName("Origin"), 0u);
}

TEST(CanonicalNamesDeathTest, TheTableAndTheTextAreaAreLimited) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        for (int i = 0; i < 8192; i++) Scr_GetCanonicalId(("n" + std::to_string(i)).c_str());
      },
      ::testing::ExitedWithCode(255), "MAX_CANONICAL_STRING exceeded");
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        const std::string big(100000, 'x');
        Scr_GetCanonicalId(big.c_str());
        Scr_GetCanonicalId((big + "y").c_str());
      },
      ::testing::ExitedWithCode(255), "CANONICAL_STRING_BUFFER_SIZE exceeded");
}

// The checksum folds each function's length and name, every opcode byte, the final id of every
// name operand and the number of a far file given by number, h = h x 31 + value.
TEST_F(LoadTest, TheChecksumFoldsWhatTheLoadPassReads) {
  Load(R"(
file t
function f
  CheckParamsEnd
  EvalLevelField #42989
  Pop
  .byte 200
  End
)");
  uint32_t h = 0;
  for (uint32_t v : {7u, FirstCanonicalId("f"), 50u, 85u, 42989u, 106u, 200u, 52u}) h = h * 31 + v;
  EXPECT_EQ(Scr_GetChecksum().checksum, h);
  Finish();
  EXPECT_EQ(Scr_GetChecksum().checksum, 0u);
  ExpectBalanced();
}

TEST_F(LoadTest, NamesFromThePlaceholderOnAreTakenFromTheHeader) {
  Load(R"(
file t
function f
  CheckParamsEnd
  EvalLevelField #42989
  Pop
  EvalLevelField #42990:health
  Pop
  EvalLevelField #65535:#300
  Pop
  End
)");
  const uint8_t* code = Asset("t")->bytecode;
  // Byte 1 is CheckParamsEnd; the three name operands follow their opcodes at 3, 7 and 11.
  EXPECT_EQ(Scr_ReadU16(code + 3), 42989u);
  EXPECT_EQ(Scr_ReadU16(code + 7), Scr_GetCanonicalId("health"));
  EXPECT_EQ(Scr_ReadU16(code + 11), 300u);
  ExpectBalanced();
}

// A file of one byte defines nothing and reads nothing of its header.
TEST_F(LoadTest, AOneByteFileDefinesNoFunctions) {
  ScriptAsmFile file{"empty", {1, 2, 3}, {0}, {}};
  WriteZone({file});
  BeginLoading();
  const uint32_t functions = Scr_LoadScript("empty");
  ASSERT_NE(functions, 0u);
  EXPECT_EQ(Scr_GetFirstChild(functions), 0u);
  EXPECT_EQ(Scr_GetChecksum().checksum, 0u);
  ExpectBalanced();
}

TEST_F(LoadTest, FilesThatCallEachOtherLinkAndRun) {
  Load(R"(
file maps/a
function main
  CheckParamsEnd
  PushMarker
  PushInt 3
  CallFar maps/b::down
  CallBuiltin1 print
  Pop
  End
function down
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  JumpIfFalse zero
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  CallFar maps/b::down
  Return
zero:
  PushString "a"
  Return
file maps/b
function down
  CreateLocalFromParam n
  CheckParamsEnd
  PushMarker
  PushLocal n
  CallFar maps/a::down
  PushLocal n
  Plus
  Return
)");
  const uint32_t handle = Handle("maps/a", "main");
  StartVm();
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  // b(n) = a(n) + n and a(n) = b(n - 1), a(0) = "a": b(3) = "a" + 0 + 1 + 2 + 3.
  EXPECT_EQ(Printed(), "a0123\n");
  ExpectBalanced();
}

// By number, by capital letters and backslashes: the same canonical file.
TEST_F(LoadTest, FileNamesAreCanonical) {
  Load(R"(
file 12
function f
  CheckParamsEnd
  PushInt 12
  Return
file maps/mp/demo
function main
  CheckParamsEnd
  PushMarker
  CallFar 12::f
  CallBuiltin1 print
  Pop
  End
)");
  EXPECT_EQ(Scr_LoadScript("Maps\\MP\\\\Demo"), Scr_LoadScript("maps/mp/demo"));
  const uint32_t handle = Handle("MAPS/mp/demo", "main");
  EXPECT_GT(handle, 0u);
  EXPECT_LT(handle, 0x200000u);
  EXPECT_EQ(Handle("maps/mp/demo", "missing"), 0u);
  EXPECT_EQ(Handle("maps/mp/other", "main"), 0u);
  StartVm();
  EXPECT_EQ(Handle("maps/mp/demo", "main"), 0u);
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  EXPECT_EQ(Printed(), "12\n");
  ExpectBalanced();
}

TEST_F(LoadTest, AnUnknownFunctionOfALoadedFileIsALevelError) {
  Load("file lib\nfunction f\n  CheckParamsEnd\n  End\n");
  const std::vector<ScriptAsmFile> user = Assemble("file user\nfunction g\n  CheckParamsEnd\n  PushFunctionFar lib::h\n  Pop\n  End\n");
  WriteZone(user);
  try {
    ComErrorJumpPoint point;
    Scr_LoadScript("user");
    ADD_FAILURE() << "loaded";
  } catch (const ComErrorJump&) {
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    EXPECT_NE(strstr(Com_GetErrorText(), "unknown function 'h' in 'lib'"), nullptr) << Com_GetErrorText();
    Com_ResetErrorState();
  }
  ExpectBalanced();
}

// Found while the file is linked, the call comes from a file of a zone: the load is refused.
TEST_F(LoadTest, AnUnknownFunctionFoundWhileLinkingIsALevelError) {
  EXPECT_NE(LoadError("file a\nfunction f\n  CheckParamsEnd\n  PushFunctionFar b::missing\n  Pop\n  End\n"
                      "file b\nfunction g\n  CheckParamsEnd\n  End\n")
                .find("unknown function 'missing' in 'b'"),
            std::string::npos);
  ExpectBalanced();
}

TEST_F(LoadTest, MoreThan4096FarFilesIsALevelError) {
  std::string source = "file many\nfunction f\n  CheckParamsEnd\n";
  for (int i = 0; i <= 4096; i++) source += "  PushFunctionFar far" + std::to_string(i) + "::g\n  Pop\n";
  source += "  End\n";
  EXPECT_NE(LoadError(source).find("ScriptCompile: MAX_PRECACHE_ENTRIES exceeded when adding far_function_count"),
            std::string::npos);
  ExpectBalanced();
}

// Beyond the loader's own errors, a file the loop could not run safely is refused before the
// load pass touches it, naming the file and the reason.
TEST_F(LoadTest, FilesTheLoopCannotRunAreRefused) {
  const struct {
    const char* body;
    const char* reason;
  } cases[] = {
      {".byte 176\n .byte 0xFF\n .byte 0x00", "outside its function"},
      {"PushZero\n .byte 176\n .byte 2\n .byte 0\n PushInt 5\n Pop", "not the start of an instruction"},
      {"CreateLocal a\n PushLocal 3\n Pop", "uses local 3 of 1"},
      {"CallBuiltin0 #5\n Pop", "builtin function 5, which is not registered"},
      {"PushZero\n CallBuiltinMethod0 #0x8001\n Pop", "builtin method 0x8001, which is not registered"},
      {"Plus", "needs 2 values on the stack and has 0"},
      {"PushMarker\n Plus", "needs 2 values on the stack and has 1"},
      {"PushMarker\n PushZero\n Plus", "would take a call marker as a value"},
      {"Call0Args f\n Call f", "no call marker below its arguments"},
      {"SetField", "uses the field register"},
      {"PushZero\n EvalLevelFieldRef x\n PushZero\n Pop\n SetField", "uses the field register"},
      {"EvalObjectField x\n Pop", "uses the object register"},
      {"top:\n CreateLocal a\n LoopBack top", "reached with"},
      {"PushZero\n JumpIfFalse skip\n PushZero\nskip:", "reached with"},
      {"IncField #63", "must be followed by a one-byte instruction"},
      {"PushZero\n PushLevel\n .byte 165\n .byte 1\n .byte 7", "WaitTillMatch"},
      {"PushZero\n Switch t\nt:\n PushZero\n Pop", "does not lead to a case table"},
      {"PushZero\n PushLevel\n WaitTill\n PushZero", "cannot run before CheckParamsEnd or after a WaitTill"},
      {"PushZero\n PushString \"x\"\n PushLevel\n WaitTill", "leaves 1 values under it"},
      {"PushMarker\n .byte 93\n .byte 0\n .byte 0\n .byte 0", "which is no function of this file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string error =
        Refusal(std::string("file t\nfunction main\n  CheckParamsEnd\n  ") + c.body + "\n  End\nfunction f\n  CheckParamsEnd\n  End\n");
    EXPECT_NE(error.find("script file 't' refused: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

TEST_F(LoadTest, FunctionsMustBeginAndEndWell) {
  const struct {
    const char* source;
    const char* reason;
  } cases[] = {
      {"file t\nfunction f\n  PushZero\n  Return\n", "before CheckParamsEnd"},
      {"file t\nfunction f\n  CheckParamsEnd\n  PushZero\n", "runs past its end"},
      {"file t\nfunction f\n  CheckParamsEnd\n  CheckParamsEnd\n  End\n", "not in the function's prologue"},
      {"file t\nfunction f\n  End\n", "in the function's prologue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_NE(Refusal(c.source).find(c.reason), std::string::npos);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// Files whose byte code, or whose jump targets, outgrow the verifier's own working block are
// checked in temporary memory: they load and run, or are refused, and give that memory back.
TEST_F(LoadTest, LargeFilesAreCheckedAsSmallOnes) {
  const auto source = [](int blocks, bool targets, bool ending) {
    std::string s = "file t\nfunction f\n  CreateLocal s\n  CheckParamsEnd\n  PushZero\n  SetLocal s\n";
    for (int k = 0; k < blocks; k++) {
      if (targets) {
        s += "  PushZero\n  JumpIfFalse l" + std::to_string(k) + "\nl" + std::to_string(k) + ":\n";
      }
      s += "  PushLocal s\n  PushInt 1\n  Plus\n  SetLocal s\n";
    }
    return s + "  PushLocal s\n  CallBuiltin1 print\n  Pop\n" + (ending ? "  End\n" : "");
  };
  const struct {
    int blocks;
    bool targets;
    bool ending;
  } cases[] = {
      {8000, false, true},   // 80 KB of byte code
      {5000, true, true},    // 70 KB, a jump target every 14 bytes
      {1500, true, true},    // 21 KB, whose targets' states do not fit beside it
      {8000, false, false},  // refused at its last byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocks << (c.targets ? " with targets" : "") << (c.ending ? "" : " unended"));
    const uint64_t mark = Hunk_GetTempMark();
    if (c.ending) {
      Run(source(c.blocks, c.targets, c.ending), "t", "f");
      EXPECT_EQ(Printed(), std::to_string(c.blocks) + "\n");
    } else {
      EXPECT_NE(Refusal(source(c.blocks, c.targets, c.ending)).find("runs past its end"), std::string::npos);
    }
    EXPECT_EQ(Hunk_GetTempMark(), mark);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// The header stream and the lengths of the record, broken after assembly.
TEST_F(LoadTest, BrokenHeadersAndLengthsAreRefused) {
  const std::string source = "file t\nfunction f\n  CheckParamsEnd\n  PushString \"text\"\n  Pop\n  End\n";
  const struct {
    const char* what;
    void (*breakIt)(ScriptAsmFile*);
    const char* reason;
  } cases[] = {
      {"left over", [](ScriptAsmFile* f) { f->header.push_back(7); }, "left over"},
      {"cut short", [](ScriptAsmFile* f) { f->header.resize(f->header.size() - 3); }, "the header stream ends"},
      {"too long a function", [](ScriptAsmFile* f) { f->header[0] = 200; }, "has a length of 200"},
      {"a zero length", [](ScriptAsmFile* f) { memset(f->header.data(), 0, 4); }, "has a length of 0"},
      {"a cut instruction", [](ScriptAsmFile* f) { f->bytecode.resize(f->bytecode.size() - 2); },
       "has a length of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScriptAsmFile> files = Assemble(source);
    c.breakIt(&files[0]);
    WriteZone(files);
    const std::string error = LoadFilesError(files);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// Bytes outside 23 to 176 do nothing; the byte after IncField is stepped over by the loop,
// though the load pass took it for an opcode.
TEST_F(LoadTest, UndefinedBytesAndTheByteAfterIncField) {
  Load(R"(
file t
function main
  CreateLocal i
  CheckParamsEnd
  .byte 0
  .byte 22
  .byte 177
  .byte 255
  PushInt 4
  SetLocal i
  EvalLocalRef i
  IncField #106
  PushLocal i
  CallBuiltin1 print
  Pop
  End
)");
  const uint32_t handle = Handle("t", "main");
  StartVm();
  Scr_ExecThread(handle, 0);
  Scr_ClearOutParams();
  EXPECT_EQ(Printed(), "5\n");
  ExpectStackEmpty();
  ExpectBalanced();
}

// Every seed of the compiled-script fuzz target is a program the verifier accepts and that runs
// (the target starts from there, not from a refusal), with the target's builtins: functions 1
// to 4 and method 0x8000.
int s_seedCalls;
void SeedBuiltin() { s_seedCalls++; }
void SeedMethod(uint32_t, uint32_t) { s_seedCalls++; }

TEST_F(LoadTest, EveryFuzzSeedLoadsAndRuns) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(Q7_SOURCE_DIR) + "/fuzz/script_seeds")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<ScriptAsmFile> files = Assemble(text.str());
    ASSERT_EQ(files.size(), 1u);
    WriteZone(files);
    extraBuiltins_ = {{1, SeedBuiltin}, {2, SeedBuiltin}, {3, SeedBuiltin}, {4, SeedBuiltin},
                      {0x8000, reinterpret_cast<BuiltinHandler>(SeedMethod)}};
    BeginLoading();
    uint32_t functions = 0;
    try {
      functions = Scr_LoadScript(files[0].name.c_str());
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "refused: " << Com_GetErrorText();
      Com_ResetErrorState();
    }
    std::vector<uint32_t> handles;
    for (uint32_t c = functions ? Scr_GetFirstChild(functions) : 0; c; c = Scr_GetNextSibling(functions, c)) {
      handles.push_back(static_cast<uint32_t>(
          reinterpret_cast<const uint8_t*>(Scr_GetChildValue(functions, c).codePosValue) - Scr_GetProgramBase()));
    }
    EXPECT_FALSE(handles.empty());
    StartVm();
    s_seedCalls = 0;
    for (uint32_t h : handles) {
      Scr_ExecThread(h, 0);
      Scr_ClearOutParams();
    }
    Steps(8);
    EXPECT_GT(s_seedCalls, 0) << "it reached its builtins";
    ExpectStackEmpty();
    ExpectBalanced();
    TearDown();
    SetUp();
    seeds++;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
