// Script state save and restore: the reference ring, the byte layout of records, a level's
// threads carried across a save and restore and going on as if nothing happened, and streams
// that are cut short or were made to be refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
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

class SaveTest : public ScriptProgramTest {
 protected:
  // The level of kLevel with the named functions running as threads (each function's handle
  // stays in handles_).
  void StartLevel(std::initializer_list<const char*> threads) {
    Load(kLevel);
    for (const char* f : {"ticker", "waiter", "late", "dump"}) handles_[f] = Handle("t", f);
    StartVm();
    for (const char* f : threads) {
      Scr_ExecThread(handles_.at(f), 0);
      Scr_ClearOutParams();
    }
  }
  std::map<std::string, uint32_t> handles_;
  std::vector<uint8_t> SaveSegment(bool full) {
    std::vector<uint8_t> buffer(4 << 20);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    StartScriptSegment(&file);
    Scr_SaveState(&file, full);
    MemFile_StartSegment(&file, -1, 0);
    buffer.resize(file.size);
    return buffer;
  }

  // The error text of a refused restore, "" when it restores. A refusal is a level error.
  std::string Restore(std::vector<uint8_t> bytes, bool full) {
    MemFile file;
    std::string error;
    try {
      ComErrorJumpPoint point;
      MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
      MemFile_BeginSegmentRead(&file, 3);
      Scr_RestoreState(&file, full);
    } catch (const ComErrorJump&) {
      error = Com_GetErrorText();
      EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP) << error;
      Com_ResetErrorState();
      Com_ReleaseCompressionLockForError();
      SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
      return error;
    }
    MemFile_BeginSegmentRead(&file, -1);
    return error;
  }

  // What the end of a level leaves of a restored state: nothing (entities are the game's to
  // free, the classes start over).
  static void EndRestoredLevel() {
    Scr_ShutdownVm();
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
      const uint32_t entities = Scr_GetClassEntityArray(c);
      while (const uint32_t e = entities ? Scr_GetFirstChild(entities) : 0) {
        Scr_FreeEntityNum(static_cast<uint32_t>(Scr_GetKeyValueOfName(Scr_GetChildName(entities, e)).u.intValue), c);
      }
    }
    Scr_FreeRemovedEntities();
    Scr_FreeGameVariable();
    Scr_SweepUnmarkedObjects();
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
      Scr_FreeClassArrays(c);
      Scr_AllocClassArrays(c);
    }
  }

  // The old host's side of a migration: the state is saved, the VM and the plain objects go.
  std::vector<uint8_t> SaveAndStop() {
    Scr_SaveNumberObjects(true);
    Scr_SaveMarkTables(true);
    std::vector<uint8_t> bytes = SaveSegment(true);
    Scr_ShutdownVm();
    Scr_FreeGameVariable();
    Scr_SweepUnmarkedObjects();
    return bytes;
  }

  // Both sides: the state comes back.
  std::string SaveAndRestore() {
    const std::string error = Restore(SaveAndStop(), true);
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


// A level saved in the middle and restored goes on exactly as the same level run through.
TEST_F(SaveTest, ALevelGoesOnAfterItsStateIsRestored) {
  std::string reference;
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass ? "saved and restored" : "run through");
    StartLevel({"ticker", "waiter", "late"});
    const uint32_t dump = handles_.at("dump");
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
  StartLevel({"waiter"});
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

// Streams made to break what the VM relies on, or holding what no level could have saved (the
// tables' own containers reached from elsewhere, threads that neither wait nor end anything,
// entities their class does not know, objects nothing could ever release, values the host
// cannot have), are refused, and leave nothing behind, roots included.
TEST_F(SaveTest, StreamsTheVmCouldNotRunAreRefused) {
  StartLevel({"ticker", "waiter"});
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
  ScriptVmState& vm = g_scrVm;
  const uint32_t level = vm.levelId;
  const uint32_t field = Scr_GetCanonicalId("extra");
  uint32_t made = 0, other = 0;
  auto putValue = [&](ScriptValue v) { Store(level, field, v); };
  auto dropField = [&] { Scr_RemoveVariableByName(level, field); };
  // A value of a type whose payload holds no reference.
  auto putPlain = [&](uint32_t type, int32_t payload) {
    ScriptValue v{};
    v.type = type;
    v.u.intValue = payload;
    putValue(v);
  };
  // An object of a type given by hand, with a child, kept in the level field.
  auto putTyped = [&](uint32_t type, bool withChild) {
    made = Scr_AllocObject();
    if (withChild) Store(made, 1, Int(1));
    Scr_SetObjectType(made, type);
    Scr_Object(made).data16 = 5;
    if (type != VAR_ENTITY) Scr_Object(made).data16 = 0;
    Scr_SetObjectData24(made, 0);
    putValue(Object(made));
  };
  auto dropTyped = [&] {
    Scr_SetObjectType(made, VAR_OBJECT);
    dropField();
  };
  ScriptValue value{};
  const Breakage cases[] = {
      {"a resume position past its wait", [&] { stack->pos = pos + 1; }, [&] { stack->pos = pos; },
       "resumes where no frame can"},
      {"a wait step of another list", [&] { Scr_SetTimeThread(thread, 9); }, [&] { Scr_SetTimeThread(thread, 3); },
       "does not wait for that time"},
      {"a local more than the code has",
       [&] { extraLocal = Scr_GetNewVariable(thread, 200); },
       [&] { Scr_RemoveVariable(thread, extraLocal); }, "locals do not match"},
      {"the level object also the global one", [&] { other = vm.globalId; vm.globalId = vm.levelId; },
       [&] { vm.globalId = other; }, "two of the VM's roots are one object"},
      {"the notify table kept in a field", [&] {
         Scr_AddRefToObject(vm.notifyArrayId);
         putValue(Object(vm.notifyArrayId));
       },
       dropField, "a table of the VM is referred to from elsewhere"},
      {"a thread nothing waits for", [&] {
         Scr_AddRefToObject(level);
         made = Scr_AllocThread(level);
         putValue(Object(made));
       },
       [&] {
         Scr_AddRefToObject(made);
         dropField();
         Scr_TerminateThreadObject(made);
         Scr_RemoveRefToObject(made);
       },
       "a thread that neither waits nor ends anything"},
      {"an entity outside its class's array", [&] { putTyped(VAR_ENTITY, false); }, dropTyped,
       "an entity that is not its class's"},
      {"two arrays that hold each other", [&] {
         made = Scr_AllocArray();
         other = Scr_AllocArray();
         Scr_AddRefToObject(other);
         StoreAt(made, 0, Object(other));
         Scr_AddRefToObject(made);
         StoreAt(other, 0, Object(made));
         putValue(Object(made));
       },
       [&] {
         Scr_ClearObject(other);
         Scr_RemoveRefToObject(other);
         dropField();
       },
       "arrays that hold each other"},
      {"a removed entity off the list with fields", [&] { putTyped(VAR_DEAD_ENTITY, true); }, dropTyped,
       "a removed entity off the list keeps what the list would release"},
      {"a dead thread with variables", [&] { putTyped(VAR_DEAD_THREAD, true); }, dropTyped,
       "a dead thread holds variables"},
      {"a waiting thread's stack in a field", [&] {
         // The waiter's: the one stack of the notify lists of the level object.
         const uint32_t table = vm.notifyArrayId;
         const uint32_t perObject = Scr_GetChildValue(table, Scr_FindObjectVariable(table, level)).pointerValue;
         for (uint32_t s = Scr_GetFirstChild(perObject); s; s = Scr_GetNextSibling(perObject, s)) {
           const uint32_t list = Scr_GetChildValue(perObject, s).pointerValue;
           for (uint32_t c = Scr_GetFirstChild(list); c; c = Scr_GetNextSibling(list, c)) {
             if (Scr_GetChildType(list, c) == VAR_STACK) value = {Scr_GetChildValue(list, c), VAR_STACK};
           }
         }
         ASSERT_EQ(value.type, static_cast<uint32_t>(VAR_STACK));
         putValue(value);
       },
       [&] {
         Scr_GetChild(Scr_PoolOf(level), Scr_FindVariable(level, field))->type = VAR_UNDEFINED;
         dropField();
       },
       "a waiting thread's stack outside the thread tables"},
      {"an animation of no anim tree", [&] { putPlain(VAR_ANIMATION, 0x00010002); }, dropField,
       "an animation of no built anim tree"},
      {"a builtin that cannot be", [&] { putPlain(VAR_BUILTIN_FUNCTION, 0); }, dropField,
       "a builtin that is not registered"},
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
    vm.timeArrayId = vm.endonArrayId = vm.notifyArrayId = vm.waitingStackArrayId = 0;
    vm.levelId = vm.globalId = 0;
    const ScriptBalance before = ScriptBalance::Now();
    const std::string error = Restore(bytes, true);
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    EXPECT_EQ(ScriptBalance::Now(), before);
    g_scrVm = live;
  }
  ExpectBalanced();
}

// Streams whose bytes no save writes: each reason of the format, refused with what it read
// given back. A loaded function gives the code positions something to name.
TEST_F(SaveTest, StreamsOutsideTheFormatAreRefused) {
  Load("file t\nfunction f\n  CheckParamsEnd\n  PushZero\n  Pop\n  End\n");
  const uint32_t handle = Handle("t", "f");
  StartVm();
  // A function value one byte into its function, in a saved game variable.
  Scr_InitGameVariable();
  const uint32_t array = Scr_GetChildValue(0, Scr_GetGameVariable()).pointerValue;
  ScriptValue function{};
  function.type = VAR_FUNCTION;
  function.u.codePosValue = reinterpret_cast<const char*>(Scr_GetProgramBase() + handle);
  StoreAt(array, 0, function);
  Scr_SaveNumberObjects(false);
  Scr_SaveMarkTables(false);
  std::vector<uint8_t> intoFunction = SaveSegment(false);
  const std::vector<uint8_t> value = {72, static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
                                      static_cast<uint8_t>(handle >> 16), static_cast<uint8_t>(handle >> 24)};
  auto at = std::search(intoFunction.begin(), intoFunction.end(), value.begin(), value.end());
  ASSERT_NE(at, intoFunction.end());
  at[1] = static_cast<uint8_t>(handle + 1);
  Scr_FreeGameVariable();
  const uint8_t h[4] = {static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
                        static_cast<uint8_t>(handle >> 16), static_cast<uint8_t>(handle >> 24)};
  // One plain object (152) or array (176) with one child, then no game variable.
  auto one = [](uint8_t type, std::vector<uint8_t> child) {
    std::vector<uint8_t> bytes = {1, 0, 0, 0, type, 1, 0};
    bytes.insert(bytes.end(), child.begin(), child.end());
    return RawSegment(bytes);
  };
  // The game variable holding a saved stack of no values: the stack bytes, after an empty start.
  const std::vector<uint8_t> emptyStack = {96, 0, 0, h[0], h[1], h[2], h[3], 0, 0, 0, 0};
  auto inGameVariable = [](std::vector<uint8_t> v) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 1};
    bytes.insert(bytes.end(), v.begin(), v.end());
    return RawSegment(bytes);
  };
  std::vector<uint8_t> stackInStack = emptyStack;
  stackInStack[1] = 1;
  stackInStack.push_back(96);
  const struct {
    const char* what;
    std::vector<uint8_t> segment;
    bool full;
    const char* reason;
  } cases[] = {
      {"an object count beyond the maps", RawSegment({0x50, 0xC3, 0, 0, 0}), false, "an object count beyond 40959"},
      {"a reference beyond the count", one(176, {1, 5, 0, 0}), false, "a save number beyond the object count"},
      {"a function value inside a function", intoFunction, false, "a function value that is no loaded function"},
      {"a value of tag 2", one(152, {2}), false, "a value of an unknown kind"},
      {"an object value of number 0", one(152, {1, 0, 0}), false, "an object value of no object"},
      {"a value of type 14", one(152, {112}), false, "a value of an unknown type"},
      {"a code position in a field", one(152, {56, 1, 0, 0, 0}), false, "a code position outside a waiting thread's stack"},
      {"a call marker in a field", one(152, {64}), false, "a call marker outside a waiting thread's stack"},
      {"a code position past the program region", one(152, {72, 0xFF, 0xFF, 0xFF, 0x7F}), false,
       "a code position outside the program region"},
      {"a string without its text", one(152, {16, 0, 0}), false, "a string without its text"},
      {"an array key of tag 6", one(176, {0, 6}), false, "an array key of an unknown kind"},
      {"an array key beyond the integer keys", one(176, {0, 3, 0xFF, 0xFF, 0xFF, 0x7F}), false, "an array key out of range"},
      {"an object key of no object", one(176, {0, 5, 0, 0}), false, "an object key of no object"},
      {"an object of tag 6", RawSegment({1, 0, 0, 0, 6}), false, "an object of an unknown kind"},
      {"a removed entity without its tag", RawSegment({1, 0, 0, 0, 160, 0, 0}), false, "an object of an unknown type"},
      {"an entity of class 9", RawSegment({1, 0, 0, 0, 168, 5, 0, 9, 0, 0, 0}), false, "an entity of no class"},
      {"a stack too deep", inGameVariable({96, 0xFF, 0x07}), false, "a waiting thread's stack is too deep"},
      {"a stack inside a stack", inGameVariable(stackInStack), false, "a stack inside a stack"},
      {"a stack in the game variable", inGameVariable(emptyStack), false, "a stack in the game variable"},
      {"a time beyond 24 bits", RawSegment({0, 0, 0, 1, 0, 0, 0, 0}), true, "a time beyond 24 bits"},
      {"a root of tag 1", RawSegment({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true, "a root of an unknown kind"},
      {"a full state while the VM runs", RawSegment({0, 0, 0, 0, 0, 0, 0, 0}), true, "the VM still runs"},
  };
  const uint32_t timeTable = g_scrVm.timeArrayId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the last case finds the VM running.
    g_scrVm.timeArrayId = &c == &cases[std::size(cases) - 1] ? timeTable : 0;
    const ScriptBalance before = ScriptBalance::Now();
    const std::string error = Restore(c.segment, c.full);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ScriptBalance::Now(), before);
  }
  g_scrVm.timeArrayId = timeTable;
  ExpectBalanced();
}

// A state crosses the network: any byte of it may come changed. Each such state is refused with
// a level error and leaves nothing behind, or it is one the VM can run: it runs on, takes its
// notifies and ends with the level, leaving nothing behind either.
TEST_F(SaveTest, AStateWithAnyByteChangedIsRefusedOrRuns) {
  StartLevel({"ticker", "waiter", "late"});
  Steps(3);
  const std::vector<uint8_t> bytes = SaveAndStop();
  started_ = false;
  const ScriptBalance shutDown = ScriptBalance::Now();
  int refused = 0, ran = 0;
  for (size_t i = 0; i < bytes.size(); i++) {
    for (uint8_t change : {0x01, 0x10, 0x80, 0xFF}) {
      std::vector<uint8_t> changed = bytes;
      changed[i] ^= change;
      const std::string error = Restore(changed, true);
      if (!error.empty()) {
        refused++;
        ASSERT_EQ(ScriptBalance::Now(), shutDown) << "byte " << i << " ^ " << int{change} << ": " << error;
        continue;
      }
      ran++;
      Scr_RestoreFinish();
      for (const char* name : {"go", "stop"}) {
        Scr_AddInt(1);
        const uint32_t id = SL_GetString(name, 0);
        Scr_NotifyLevel(id, 1);
        SL_RemoveRefToString(id);
      }
      Steps(30);
      EndRestoredLevel();
      ASSERT_EQ(ScriptBalance::Now(), shutDown) << "byte " << i << " ^ " << int{change};
    }
  }
  // Both kinds were met: the sweep tried what it meant to.
  EXPECT_GT(refused, 0);
  EXPECT_GT(ran, 0);
  ExpectBalanced();
}

// What a host has no room for, and references beyond what the counts hold, are refused before
// a pool, the string table or the memory tree runs out (that would end the process), and the
// refusal gives back everything it took.
TEST_F(SaveTest, StatesBeyondTheHostsRoomAreRefused) {
  StartLevel({"waiter"});
  const uint32_t level = g_scrVm.levelId;
  auto saveWith = [&](const std::function<ScriptValue(int32_t)>& element) {
    const uint32_t array = Scr_AllocArray();
    for (int32_t i = 0; i < 0xF008; i++) StoreAt(array, i, element(i));
    const uint32_t field = Store(level, Scr_GetCanonicalId("many"), Object(array));
    Scr_SaveNumberObjects(true);
    Scr_SaveMarkTables(true);
    std::vector<uint8_t> bytes = SaveSegment(true);
    Scr_RemoveVariable(level, field);
    return bytes;
  };
  Scr_SaveNumberObjects(true);
  Scr_SaveMarkTables(true);
  const std::vector<uint8_t> small = SaveSegment(true);
  const uint32_t shared = Scr_AllocObject();
  const std::vector<uint8_t> manyObjectRefs = saveWith([&](int32_t) {
    Scr_AddRefToObject(shared);
    return Object(shared);
  });
  Scr_RemoveRefToObject(shared);
  const std::vector<uint8_t> manyStringRefs = saveWith([](int32_t) { return String("same"); });
  Scr_ShutdownVm();
  started_ = false;

  std::vector<uint32_t> objects, strings, units;
  const struct {
    const char* what;
    const std::vector<uint8_t>* state;
    std::function<void()> fill;
    const char* reason;
  } cases[] = {
      {"an object referred to 61448 times", &manyObjectRefs, [] {}, "an object is referred to too often"},
      {"a string referred to 61448 times", &manyStringRefs, [] {}, "a string is referred to too often"},
      {"the object pool nearly full", &small,
       [&] {
         while (Scr_GetObjectCount() + 260 < SCR_OBJECT_COUNT - SCR_OBJECT_FREE_LISTS) objects.push_back(Scr_AllocObject());
       },
       "more script objects than the host has room for"},
      {"the child pools nearly full", &small,
       [&] {
         // A new array lands in the least loaded pool: four of them fill all four.
         for (int filled = 0; filled < SCR_CHILD_POOLS; filled++) {
           const uint32_t id = Scr_AllocArray();
           objects.push_back(id);
           while (Scr_GetChildCount(Scr_PoolOf(id)) + 1024 < SCR_CHILD_POOL_SIZE - 1) {
             StoreAt(id, static_cast<int32_t>(Scr_GetArraySize(id)), Int(0));
           }
         }
       },
       "more script variables than the host has room for"},
      {"the string table nearly full", &small,
       [&] {
         for (int i = 0; SL_GetStringCount() + 1024 < SL_MAX_STRING_COUNT; i++) {
           strings.push_back(SL_GetString(("filler " + std::to_string(i)).c_str(), 0));
         }
       },
       "more script strings than the host has room for"},
      {"the memory tree nearly full", &small,
       [&] {
         for (uint32_t n = MT_CountFreeUnits() - MT_UNIT_COUNT / 8; n; n--) {
           units.push_back(MT_AllocIndex(MT_UNIT_SIZE, MT_TYPE_STRING));
         }
       },
       "more script memory than the host has free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.fill();
    const ScriptBalance before = ScriptBalance::Now();
    const std::string error = Restore(*c.state, true);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ScriptBalance::Now(), before);
    for (uint32_t id : objects) Scr_RemoveRefToObject(id);
    for (uint32_t id : strings) SL_RemoveRefToString(id);
    for (uint32_t u : units) MT_FreeIndex(u, MT_UNIT_SIZE);
    objects.clear();
    strings.clear();
    units.clear();
  }
  ExpectBalanced();
}

}  // namespace
