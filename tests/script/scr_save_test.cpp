// Script state save and restore: the reference ring, the byte layout of records, a level's
// threads carried across a save and restore and going on as if nothing happened, and streams
// that are cut short or were made to be refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/mem_file.h"
#include "script/scr_program_support.h"
#include "script/scr_save.h"
#include "support/expect_error.h"

namespace {

// Entry k of the scan holds the number given; the scan runs from the newest recorded number.
TEST(SaveRing, CodesCountFromTheNewestNumber) {
  ScriptSaveRing ring{};
  for (uint32_t n = 1; n <= 16; n++) Scr_SaveRingRecord(&ring, n * 10);
  const struct {
    uint32_t n;
    uint32_t code;
  } cases[] = {
      {161, 1},  // the number after the one just written
      {160, 2},  // the one just written
      {151, 3}, {150, 4},
      {11, 31},   // one more than the oldest
      {10, 32},   // the oldest exactly: no one-byte code
      {12, 0},    // neither
  };
  for (const auto& c : cases) EXPECT_EQ(Scr_SaveRingCode(ring, c.n), c.code) << c.n;
}

// The game-state archive carries the script state in its segment 3 (a file begins with its
// segment 0).
void StartScriptSegment(MemFile* file) {
  for (int n = 1; n <= 3; n++) MemFile_StartSegment(file, n, MEMFILE_CODING_RAW);
}

class SaveTest : public ScriptProgramTest {
 protected:
  std::vector<uint8_t> SaveSegment(bool full) {
    std::vector<uint8_t> buffer(1 << 20);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    StartScriptSegment(&file);
    Scr_SaveState(&file, full);
    MemFile_StartSegment(&file, -1, 0);
    buffer.resize(file.size);
    return buffer;
  }

  // The error text of a refused restore, "" when it restores.
  std::string Restore(std::vector<uint8_t> bytes, bool full) {
    MemFile file;
    MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
    std::string error;
    try {
      ComErrorJumpPoint point;
      MemFile_BeginSegmentRead(&file, 3);
      Scr_RestoreState(&file, full);
    } catch (const ComErrorJump&) {
      error = Com_GetErrorText();
      Com_ResetErrorState();
      Com_ReleaseCompressionLockForError();
      SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
      return error;
    }
    MemFile_BeginSegmentRead(&file, -1);
    return error;
  }

  // The game's side of a migration: the VM and the plain objects go, then the state comes back.
  std::string SaveAndRestore() {
    Scr_SaveNumberObjects(true);
    Scr_SaveMarkTables(true);
    const std::vector<uint8_t> bytes = SaveSegment(true);
    Scr_ShutdownVm();
    Scr_FreeGameVariable();
    Scr_SweepUnmarkedObjects();
    const std::string error = Restore(bytes, true);
    if (error.empty()) Scr_RestoreFinish();
    return error;
  }

  // A segment 3 of the bytes given, as a stream made by hand.
  static std::vector<uint8_t> RawSegment(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> buffer(4096);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    StartScriptSegment(&file);
    MemFile_WriteData(&file, bytes.size(), bytes.data());
    MemFile_StartSegment(&file, -1, 0);
    buffer.resize(file.size);
    return buffer;
  }

  static bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
  }
};

TEST_F(SaveTest, ArrayKeysAndValuesAsTheyAreWritten) {
  Scr_InitGameVariable();
  const uint32_t array = Scr_GetChildValue(0, Scr_GetGameVariable()).pointerValue;
  for (int32_t key : {0, -1, 300, 100000}) StoreAt(array, key, Int(7));
  Scr_SaveNumberObjects(false);
  Scr_SaveMarkTables(false);
  const std::vector<uint8_t> bytes = SaveSegment(false);
  // The array record: type 22, four children oldest first, each an integer 7 then its key.
  EXPECT_TRUE(Contains(bytes, {176, 4, 0,
                               48, 7, 0, 0, 0, 0,
                               48, 7, 0, 0, 0, 1, 0xFF,
                               48, 7, 0, 0, 0, 2, 0x2C, 0x01,
                               48, 7, 0, 0, 0, 3, 0xA0, 0x86, 0x01, 0x00}));
  Scr_FreeGameVariable();
  EXPECT_EQ(Restore(bytes, false), "");
  const uint32_t back = Scr_GetChildValue(0, Scr_GetGameVariable()).pointerValue;
  EXPECT_EQ(Scr_GetArraySize(back), 4u);
  std::vector<int32_t> keys;
  for (uint32_t c = Scr_GetLastChild(back); c; c = Scr_GetPrevSibling(back, c)) {
    keys.push_back(Scr_GetKeyValueOfName(Scr_GetChildName(back, c)).u.intValue);
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{0, -1, 300, 100000}));
  Scr_RestoreFinish();
  Scr_FreeGameVariable();
  ExpectBalanced();
}

// A reference to the number right after the last one written costs one byte of code 1.
TEST_F(SaveTest, AReferenceToTheNextObjectIsOneByte) {
  Scr_InitGameVariable();
  const uint32_t array = Scr_GetChildValue(0, Scr_GetGameVariable()).pointerValue;
  StoreAt(array, 0, Object(Scr_AllocObject()));
  StoreAt(array, 1, Object(Scr_AllocObject()));
  Scr_SaveNumberObjects(false);
  Scr_SaveMarkTables(false);
  const std::vector<uint8_t> bytes = SaveSegment(false);
  // Object 1, the array: two children, oldest first. The reference to object 2 takes three
  // bytes (tag 1, u16 2), the one to 3 right after it one byte of code 1 (1 x 8 + tag 1).
  EXPECT_TRUE(Contains(bytes, {176, 2, 0, 1, 2, 0, 0, 1 * 8 + 1, 1, 1}));
  Scr_FreeGameVariable();
  EXPECT_EQ(Restore(bytes, false), "");
  Scr_RestoreFinish();
  Scr_FreeGameVariable();
  ExpectBalanced();
}

TEST_F(SaveTest, WithoutAGameVariableNoneComesBack) {
  Scr_SaveNumberObjects(false);
  Scr_SaveMarkTables(false);
  const std::vector<uint8_t> bytes = SaveSegment(false);
  EXPECT_EQ(Restore(bytes, false), "");
  EXPECT_EQ(Scr_GetGameVariable(), 0u);
  Scr_RestoreFinish();
  ExpectBalanced();
}

// Game data keeps its own references as save numbers: an object only it refers to comes back,
// one nobody asks for is freed when the restore finishes.
TEST_F(SaveTest, ObjectsOfGameDataComeBackByNumber) {
  const uint32_t kept = Scr_AllocObject();
  Store(kept, Scr_GetCanonicalId("health"), Int(100));
  Store(kept, Scr_GetCanonicalId("name"), String("bob"));
  const uint32_t dropped = Scr_AllocObject();
  Scr_SaveNumberObjects(false);
  const uint32_t keptNumber = Scr_SaveGetId(kept);
  EXPECT_NE(Scr_SaveGetId(dropped), 0u);
  Scr_SaveMarkTables(false);
  const std::vector<uint8_t> bytes = SaveSegment(false);
  Scr_RemoveRefToObject(kept);
  Scr_RemoveRefToObject(dropped);
  const uint32_t before = Scr_GetObjectCount();
  EXPECT_EQ(Restore(bytes, false), "");
  const uint32_t back = Scr_RestoreGetId(keptNumber);
  Scr_RestoreFinish();
  EXPECT_EQ(Scr_GetObjectCount(), before + 1);
  std::vector<std::string> fields;
  for (uint32_t c = Scr_GetLastChild(back); c; c = Scr_GetPrevSibling(back, c)) {
    fields.push_back(Scr_GetCanonicalText(Scr_GetChildName(back, c)));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"health", "name"}));
  EXPECT_STREQ(SL_ConvertToString(Scr_GetChildValue(back, Scr_FindVariable(back, Scr_GetCanonicalId("name"))).stringValue), "bob");
  Scr_RemoveRefToObject(back);
  ExpectBalanced();
}

const char* const kLevel = R"(
file t
function ticker
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
top:
  PushLocal i
  PushInt 4
  Less
  JumpIfFalse done
  PushFloat 0.1
  Wait
  PushLocal i
  PushString "tick"
  CallBuiltin2 print
  Pop
  EvalLocalRef i
  IncField
  LoopBack top
done:
  End
function waiter
  CheckParamsEnd
  PushMarker
  Call inner
  PushString "got"
  CallBuiltin2 print
  Pop
  End
function inner
  CreateLocal a
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushString "go"
  PushLevel
  WaitTill
  SetLocalOrClear a
  PopToFrame
  PushLocal a
  Return
function late
  CheckParamsEnd
  PushMarker
  PushInt 7
  Call deep
  PushString "late"
  CallBuiltin2 print
  Pop
  End
function deep
  CreateLocalFromParam n
  CheckParamsEnd
  PushNewArray
  PushString "s"
  AppendToArray
  PushFloat 1.5
  AppendToArray
  PushInt 1
  PushInt 2
  PushInt 3
  BuildVector
  AppendToArray
  SetLevelField stuff
  WaitTillFrameEnd
  PushFloat 0.3
  Wait
  EvalLevelField stuff
  Size
  PushLocal n
  Plus
  Return
function dump
  CheckParamsEnd
  PushInt 2
  EvalLevelField stuff
  EvalArray
  PushInt 1
  EvalLevelField stuff
  EvalArray
  PushZero
  EvalLevelField stuff
  EvalArray
  CallBuiltin3 print
  Pop
  End
)";

// A level saved in the middle and restored goes on exactly as the same level run through.
TEST_F(SaveTest, ALevelGoesOnAfterItsStateIsRestored) {
  std::string reference;
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass ? "saved and restored" : "run through");
    Load(kLevel);
    const uint32_t ticker = Handle("t", "ticker");
    const uint32_t waiter = Handle("t", "waiter");
    const uint32_t late = Handle("t", "late");
    const uint32_t dump = Handle("t", "dump");
    StartVm();
    for (uint32_t h : {ticker, waiter, late}) {
      Scr_ExecThread(h, 0);
      Scr_ClearOutParams();
    }
    Steps(3);
    if (pass) {
      ASSERT_EQ(SaveAndRestore(), "");
    }
    Steps(1);
    Scr_ExecThread(dump, 0);
    Scr_ClearOutParams();
    Scr_AddInt(42);
    const uint32_t go = SL_GetString("go", 0);
    Scr_NotifyLevel(go, 1);
    SL_RemoveRefToString(go);
    Steps(10);
    ExpectStackEmpty();
    if (!pass) {
      reference = Printed();
      EXPECT_EQ(reference, "tick 0\ns 1.5 (3, 2, 1)\ngot 42\ntick 1\ntick 2\nlate 10\ntick 3\n");
    } else {
      EXPECT_EQ(Printed(), reference + reference);
    }
    Finish();
  }
  ExpectBalanced();
}

TEST_F(SaveTest, ACutStreamIsCorruptAndLeavesNothing) {
  Load(kLevel);
  const uint32_t waiter = Handle("t", "waiter");
  StartVm();
  Scr_ExecThread(waiter, 0);
  Scr_ClearOutParams();
  Scr_SaveNumberObjects(true);
  Scr_SaveMarkTables(true);
  const std::vector<uint8_t> bytes = SaveSegment(true);
  Scr_ShutdownVm();
  started_ = false;
  const ScriptBalance shutDown = ScriptBalance::Now();
  for (size_t cut : {bytes.size() - 1, bytes.size() - 10, bytes.size() / 2, size_t{20}}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NE(Restore(part, true).find("Trying to read corrupted file"), std::string::npos);
    EXPECT_EQ(ScriptBalance::Now(), shutDown);
  }
  ExpectBalanced();
}

// Streams made to break what the VM relies on are refused, and leave nothing behind.
TEST_F(SaveTest, StreamsTheVmCouldNotRunAreRefused) {
  Load(kLevel);
  const uint32_t ticker = Handle("t", "ticker");
  const uint32_t waiter = Handle("t", "waiter");
  StartVm();
  Scr_ExecThread(ticker, 0);
  Scr_ClearOutParams();
  Scr_ExecThread(waiter, 0);
  Scr_ClearOutParams();
  const uint32_t list = Scr_GetChildValue(g_scrVm.timeArrayId, Scr_GetFirstChild(g_scrVm.timeArrayId)).pointerValue;
  (void)list;
  // The ticker waits 2 steps from time 1: its stack is in the list of step 3.
  const uint32_t step3 = Scr_GetChildValue(g_scrVm.timeArrayId, Scr_FindVariable(g_scrVm.timeArrayId, 3)).pointerValue;
  const uint32_t child = Scr_GetFirstChild(step3);
  auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(step3, child).stackValue);
  const uint32_t thread = Scr_GetChildObjectKey(step3, child);
  const char* const pos = stack->pos;
  struct Breakage {
    const char* what;
    std::function<void()> apply, undo;
    const char* reason;
  };
  uint32_t extraLocal = 0;
  const Breakage cases[] = {
      {"a resume position past its wait", [&] { stack->pos = pos + 1; }, [&] { stack->pos = pos; },
       "resumes where no frame can"},
      {"a wait step of another list", [&] { Scr_SetTimeThread(thread, 9); }, [&] { Scr_SetTimeThread(thread, 3); },
       "does not wait for that time"},
      {"a local more than the code has",
       [&] { extraLocal = Scr_GetNewVariable(thread, 200); },
       [&] { Scr_RemoveVariable(thread, extraLocal); }, "locals do not match"},
  };
  for (const Breakage& b : cases) {
    SCOPED_TRACE(b.what);
    b.apply();
    Scr_SaveNumberObjects(true);
    Scr_SaveMarkTables(true);
    const std::vector<uint8_t> bytes = SaveSegment(true);
    b.undo();
    // Restored into a second VM state of its own: the live one is set aside.
    const ScriptVmState live = g_scrVm;
    g_scrVm.timeArrayId = g_scrVm.endonArrayId = g_scrVm.notifyArrayId = g_scrVm.waitingStackArrayId = 0;
    g_scrVm.levelId = g_scrVm.globalId = 0;
    const ScriptBalance before = ScriptBalance::Now();
    const std::string error = Restore(bytes, true);
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    EXPECT_EQ(ScriptBalance::Now(), before);
    g_scrVm = live;
  }
  ExpectBalanced();
}

TEST_F(SaveTest, NumbersAndCodeOffsetsAreChecked) {
  // An object count beyond the maps.
  EXPECT_NE(Restore(RawSegment({0x50, 0xC3, 0, 0, 0}), false).find("beyond 40959"), std::string::npos);
  // A reference to a number beyond the count, and a function value inside a function.
  Load("file t\nfunction f\n  CheckParamsEnd\n  PushZero\n  Pop\n  End\n");
  const uint32_t handle = Handle("t", "f");
  StartVm();
  Scr_InitGameVariable();
  const uint32_t array = Scr_GetChildValue(0, Scr_GetGameVariable()).pointerValue;
  ScriptValue function{};
  function.type = VAR_FUNCTION;
  function.u.codePosValue = reinterpret_cast<const char*>(Scr_GetProgramBase() + handle);
  StoreAt(array, 0, function);
  Scr_SaveNumberObjects(false);
  Scr_SaveMarkTables(false);
  std::vector<uint8_t> bytes = SaveSegment(false);
  const std::vector<uint8_t> value = {72, static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
                                      static_cast<uint8_t>(handle >> 16), static_cast<uint8_t>(handle >> 24)};
  auto at = std::search(bytes.begin(), bytes.end(), value.begin(), value.end());
  ASSERT_NE(at, bytes.end());
  at[1] = static_cast<uint8_t>(handle + 1);
  Scr_FreeGameVariable();
  EXPECT_NE(Restore(bytes, false).find("a function value that is no loaded function"), std::string::npos);
  // Object 1 of 1, an array whose element refers to object 5.
  const std::string beyondError = Restore(RawSegment({1, 0, 0, 0, 176, 1, 0, 1, 5, 0, 0}), false);
  EXPECT_NE(beyondError.find("beyond the object count"), std::string::npos) << beyondError;
  ExpectBalanced();
}

}  // namespace
