// Threads over assembled programs: waits and the order in which a step runs its threads,
// notifies with their arguments and match waits, end-on, and objects that go away while
// threads wait on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "script/scr_program_support.h"
#include "script/scr_save.h"

namespace {

class ThreadTest : public ScriptProgramTest {
 protected:
  void NotifyLevel(const char* name, uint32_t args = 0) {
    const uint32_t id = SL_GetString(name, 0);
    Scr_NotifyLevel(id, args);
    SL_RemoveRefToString(id);
  }
  // Handles must be taken while loading: every function is looked up before the VM starts.
  void Start(const std::string& source, std::initializer_list<const char*> functions) {
    Load(source);
    for (const char* f : functions) handles_[f] = Handle("t", f);
    StartVm();
  }
  void Go(const char* function, uint32_t args = 0) {
    Scr_ExecThread(handles_.at(function), args);
    Scr_ClearOutParams();
  }
  std::map<std::string, uint32_t> handles_;
};

std::string Waiter(const char* name, const char* wait) {
  return std::string("function ") + name + "\n  CheckParamsEnd\n  " + wait + "\n  Wait\n  PushString \"" + name +
         "\"\n  CallBuiltin1 print\n  Pop\n  End\n";
}

// The step in which a wait ends, counted from the step that runs when the thread started.
TEST_F(ThreadTest, WaitsCountFiftyMillisecondSteps) {
  const struct {
    const char* time;
    int steps;
  } cases[] = {
      {"PushFloat 0.01", 1}, {"PushFloat 0.024", 1}, {"PushFloat 0.075", 2},
      {"PushInt 2", 40},     {"PushZero", 0},        {"PushFloat 1.0", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    Start("file t\n" + Waiter("w", c.time), {"w"});
    Go("w");
    for (int step = 0; step <= c.steps; step++) {
      EXPECT_EQ(Printed(), "") << "step " << step;
      Steps(1);
    }
    EXPECT_EQ(Printed(), "w\n");
    ExpectStackEmpty();
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

TEST_F(ThreadTest, ANegativeWaitIsAScriptErrorAndDoesNotWait) {
  Start("file t\n" + Waiter("w", "PushNegU8 1"), {"w"});
  Go("w");
  EXPECT_EQ(Printed(), "w\n");
  ExpectBalanced();
}

TEST_F(ThreadTest, ThreadsWakingInOneStepRunNewestFirst) {
  Start("file t\n" + Waiter("a", "PushFloat 0.05") + Waiter("b", "PushFloat 0.05") + Waiter("c", "PushFloat 0.05"),
        {"a", "b", "c"});
  Go("a");
  Go("b");
  Go("c");
  Steps(2);
  EXPECT_EQ(Printed(), "c\nb\na\n");
  ExpectBalanced();
}

// A wait of 0 runs the thread again in the same step, right after the running one stops.
TEST_F(ThreadTest, WaitZeroRunsAgainInTheSameStep) {
  Start(R"(
file t
function a
  CheckParamsEnd
  PushFloat 0.05
  Wait
  PushString "a1"
  CallBuiltin1 print
  Pop
  PushZero
  Wait
  PushString "a2"
  CallBuiltin1 print
  Pop
  End
)" + Waiter("b", "PushFloat 0.05"),
        {"a", "b"});
  Go("b");
  Go("a");
  Steps(1);
  EXPECT_EQ(Printed(), "");
  Steps(1);
  EXPECT_EQ(Printed(), "a1\na2\nb\n");
  ExpectBalanced();
}

// waittillframeend runs after every other thread of the step, those woken during it too.
TEST_F(ThreadTest, WaitTillFrameEndRunsLast) {
  Start(R"(
file t
function late
  CheckParamsEnd
  WaitTillFrameEnd
  PushString "late"
  CallBuiltin1 print
  Pop
  End
function waiter
  CheckParamsEnd
  PushString "go"
  PushLevel
  WaitTill
  PopToFrame
  PushString "woken"
  CallBuiltin1 print
  Pop
  End
function notifier
  CheckParamsEnd
  PushZero
  Wait
  PushMarker
  PushString "go"
  PushLevel
  Notify
  PushString "notified"
  CallBuiltin1 print
  Pop
  End
)",
        {"late", "waiter", "notifier"});
  Go("late");
  Go("waiter");
  Go("notifier");
  Steps(1);
  EXPECT_EQ(Printed(), "notified\nwoken\nlate\n");
  ExpectBalanced();
}

// Notify arguments reach a plain waittill in the order the notifier pushed them: the first
// argument (pushed last) on top.
TEST_F(ThreadTest, NotifyArgumentsComeInPushOrder) {
  Start(R"(
file t
function waiter
  CreateLocal a
  CreateLocal b
  CheckParamsEnd
  PushString "msg"
  PushLevel
  WaitTill
  SetLocalOrClear a
  SetLocalOrClear b
  PopToFrame
  PushLocal b
  PushLocal a
  CallBuiltin2 print
  Pop
  End
function notifier
  CheckParamsEnd
  PushMarker
  PushInt 2
  PushInt 1
  PushString "msg"
  PushLevel
  Notify
  End
)",
        {"waiter", "notifier"});
  Go("waiter");
  Go("notifier");
  Steps(1);
  EXPECT_EQ(Printed(), "1 2\n");
  // From engine code: the same order.
  Go("waiter");
  Scr_AddInt(20);
  Scr_AddInt(10);
  NotifyLevel("msg", 2);
  ExpectStackEmpty();
  Steps(1);
  EXPECT_EQ(Printed(), "1 2\n10 20\n");
  ExpectBalanced();
}

TEST_F(ThreadTest, WaitTillMatchWakesOnlyOnItsValue) {
  Start(R"(
file t
function waiter
  CheckParamsEnd
  PushInt 5
  PushString "m"
  PushLevel
  WaitTillMatch 1
  Pop
  PushString "matched"
  CallBuiltin1 print
  Pop
  End
)",
        {"waiter"});
  Go("waiter");
  Scr_AddInt(4);
  NotifyLevel("m", 1);
  NotifyLevel("m", 0);
  Scr_AddString("5");
  NotifyLevel("m", 1);
  Steps(1);
  EXPECT_EQ(Printed(), "");
  Scr_AddInt(5);
  NotifyLevel("m", 1);
  Steps(1);
  EXPECT_EQ(Printed(), "matched\n");
  ExpectBalanced();
}

const char* const kEndOnProgram = R"(
file t
function main
  CheckParamsEnd
  PushMarker
  Call covered
  CallBuiltin1 print
  Pop
  PushString "main on"
  CallBuiltin1 print
  Pop
  End
function covered
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushMarker
  Call inner
  Pop
  PushString "covered on"
  CallBuiltin1 print
  Pop
  PushInt 1
  Return
function inner
  CheckParamsEnd
  PushInt 100
  Wait
  End
function whole
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushInt 100
  Wait
  PushString "whole on"
  CallBuiltin1 print
  Pop
  End
function running
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushMarker
  Call stopper
  Pop
  PushString "running on"
  CallBuiltin1 print
  Pop
  End
function stopper
  CheckParamsEnd
  PushMarker
  PushString "stop"
  PushLevel
  Notify
  PushString "stopper on"
  CallBuiltin1 print
  Pop
  End
function starter
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  ThreadCall started 0
  Pop
  PushString "starter on"
  CallBuiltin1 print
  Pop
  End
function started
  CheckParamsEnd
  PushMarker
  PushString "stop"
  PushLevel
  Notify
  PushString "started on"
  CallBuiltin1 print
  Pop
  End
)";

// An end-on ends the function that registered it and all it called; its caller goes on with
// undefined. Registered in the thread's first function it ends the thread.
TEST_F(ThreadTest, EndOnEndsTheRegisteringFunction) {
  Start(kEndOnProgram, {"main", "whole"});
  Go("main");
  Go("whole");
  EXPECT_EQ(Printed(), "");
  NotifyLevel("stop");
  EXPECT_EQ(Printed(), "");
  Steps(1);
  EXPECT_EQ(Printed(), "\nmain on\n");
  Steps(2001);
  EXPECT_EQ(Printed(), "\nmain on\n");
  ExpectBalanced();
}

// Fired while the thread runs, the end-on ends the frames as control comes back to them; a
// thread the covered function started runs on, and the covered function ends when it is back.
TEST_F(ThreadTest, EndOnFiredWhileRunning) {
  Start(kEndOnProgram, {"running", "starter"});
  Go("running");
  EXPECT_EQ(Printed(), "");
  Go("starter");
  EXPECT_EQ(Printed(), "started on\n");
  ExpectStackEmpty();
  ExpectBalanced();
}

const char* const kEntityProgram = R"(
file t
function waits
  CreateLocalFromParam e
  CheckParamsEnd
  PushString "x"
  PushLocal e
  WaitTill
  PopToFrame
  PushString "never"
  CallBuiltin1 print
  Pop
  End
function caller
  CreateLocalFromParam e
  CheckParamsEnd
  PushMarker
  PushLocal e
  Call guarded
  CallBuiltin1 print
  Pop
  PushString "caller on"
  CallBuiltin1 print
  Pop
  End
function guarded
  CreateLocalFromParam e
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushString "x"
  PushLocal e
  WaitTill
  PopToFrame
  PushString "never"
  CallBuiltin1 print
  Pop
  PushInt 1
  Return
)";

// When the entity a thread waits on goes, the thread ends; a called function with end-ons of
// its own keeps it parked until one fires, then its caller goes on.
TEST_F(ThreadTest, AThreadWaitingOnAFreedEntity) {
  Start(kEntityProgram, {"waits", "caller"});
  Scr_AddEntityNum(5, CLASS_NUM_ENTITY);
  Go("waits", 1);
  Scr_AddEntityNum(6, CLASS_NUM_ENTITY);
  Go("caller", 1);
  Scr_FreeEntityNum(5, CLASS_NUM_ENTITY);
  Scr_FreeEntityNum(6, CLASS_NUM_ENTITY);
  Steps(1);
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Scr_GetArraySize(g_scrVm.waitingStackArrayId), 1u);
  NotifyLevel("stop");
  Steps(1);
  EXPECT_EQ(Printed(), "\ncaller on\n");
  EXPECT_EQ(Scr_GetArraySize(g_scrVm.waitingStackArrayId), 0u);
  ExpectBalanced();
}

// Everything that waits at shutdown goes with the VM: time and notify waits, end-ons, threads
// parked on their end-ons.
TEST_F(ThreadTest, ShutdownEndsEveryWaitingThread) {
  const std::string entity = kEntityProgram;
  Start(kEndOnProgram + entity.substr(entity.find("function")), {"main", "whole", "caller", "waits"});
  Go("main");
  Go("whole");
  Scr_AddEntityNum(5, CLASS_NUM_ENTITY);
  Go("caller", 1);
  Scr_AddEntityNum(5, CLASS_NUM_ENTITY);
  Go("waits", 1);
  Scr_FreeEntityNum(5, CLASS_NUM_ENTITY);
  Scr_AddEntityNum(6, CLASS_NUM_ENTITY);
  Go("waits", 1);
  Steps(3);
  EXPECT_EQ(Printed(), "");
  ExpectBalanced();
}

// A level error from a builtin leaves the running frames behind; the shutdown that ends the
// level takes them with it: their thread objects, their locals, the values on the stack, and
// what the engine code around them held (the builtin's arguments, a slot under a started
// thread, the step's list of a resumed thread).
const char* const kLevelErrorProgram = R"(
file t
function raise
  CheckParamsEnd
  PushString "argument"
  PushNewArray
  CallBuiltin2 #41
  Pop
  End
function deep
  CreateLocalFromParam n
  CreateLocal a
  CreateLocal s
  CheckParamsEnd
  PushNewArray
  SetLocal a
  PushString "local"
  SetLocal s
  PushLocal n
  JumpIfFalse bottom
  PushVector 1.0 2.0 3.0
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call deep
  Return
bottom:
  PushMarker
  Call raise
  Return
function chain
  CheckParamsEnd
  PushMarker
  PushInt 3
  Call deep
  Pop
  End
function spawns
  CheckParamsEnd
  PushString "below"
  PushInt 1
  ThreadCall deep 1
  Pop
  Pop
  End
function nestedRun
  CheckParamsEnd
  PushString "outer"
  CallBuiltin1 #42
  Pop
  End
function spawnsRun
  CheckParamsEnd
  PushString "below"
  ThreadCall nestedRun 0
  Pop
  Pop
  End
function resumed
  CreateLocal s
  CheckParamsEnd
  PushString "kept"
  SetLocal s
  PushFloat 0.05
  Wait
  PushMarker
  PushInt 1
  Call deep
  Pop
  End
)";

TEST_F(ThreadTest, ALevelErrorLeavesNothingOfItsRunningFramesAfterTheShutdown) {
  static uint32_t nested;
  extraBuiltins_.push_back({41, +[] { Com_Error(ERR_DROP, "a level error"); }});
  extraBuiltins_.push_back({42, +[] { Scr_ExecThread(nested, 0); }});
  const struct {
    const char* label;
    const char* function;
    int steps;  // time steps run after the thread starts, while the error can come
    const char* nested = "chain";  // what builtin 42 runs
  } cases[] = {
      {"the builtin's arguments", "raise", 0},
      {"a chain of calls with locals and values held under each call", "chain", 0},
      {"a thread started above values of its caller", "spawns", 0},
      {"a run a builtin started on its argument", "nestedRun", 0},
      {"threads started in a run and in the run its builtin started", "spawnsRun", 0, "spawns"},
      {"a thread resumed from a wait", "resumed", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Start(std::string(kLevelErrorProgram) + Waiter("bystander", "PushFloat 1.0"),
          {"raise", "chain", "spawns", "nestedRun", "spawnsRun", "resumed", "bystander"});
    nested = handles_.at(c.nested);
    Go("bystander");
    try {
      Go(c.function);
      Steps(c.steps);
      ADD_FAILURE() << "no level error";
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
    EXPECT_GT(g_scrVm.depth, 0) << "the frames stay until the shutdown";
    ExpectBalanced();
    ExpectStackEmpty();
    TearDown();
    SetUp();
  }
}

// Locals in called functions of every kind, seen by the thread machinery in each way: waits
// deep in a call chain (and in one that takes more ids than the group of the last one holds),
// the thread object as a value with a field of its own, a scope that drops a local before a
// wait, an end-on in a called function, a runaway loop ended by the guard, an entity freed
// under a waiting callee, a thread started from a callee, an end-on fired from deep
// in the chain it covers, objects made under a chain of calls (past the group of the last id),
// calls among objects made and dropped (a call's id away from the front of its free list), a
// level error from a builtin deep in a chain, and from a run that a builtin started.
const char* const kLocalsProgram = R"(
file t
function nest
  CreateLocalFromParam n
  CreateLocal a
  CreateLocal s
  CheckParamsEnd
  PushNewArray
  SetLocal a
  PushLocal n
  PushLocal n
  EvalLocalArrayRef a
  SetField
  PushString "t"
  PushLocal n
  Plus
  SetLocal s
  PushLocal n
  JumpIfFalse bottom
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call nest
  PushLocal s
  Plus
  Return
bottom:
  PushFloat 0.05
  Wait
  PushLocal s
  Return
function nested
  CheckParamsEnd
  PushMarker
  PushInt 3
  Call nest
  CallBuiltin1 print
  Pop
  End
function deeplyNested
  CheckParamsEnd
  PushMarker
  PushInt 24
  Call nest
  CallBuiltin1 print
  Pop
  End
function marked
  CreateLocalFromParam v
  CheckParamsEnd
  PushLocal v
  PushThisThread
  EvalObjectFromTop
  EvalObjectFieldRef mark
  SetField
  PushFloat 0.05
  Wait
  PushThisThread
  EvalObjectFromTop
  EvalObjectField mark
  PushLocal v
  Plus
  Return
function kept
  CreateLocalFromParam v
  CheckParamsEnd
  PushThisThread
  SetLevelField keptThread
  PushLocal v
  Return
function marks
  CheckParamsEnd
  PushMarker
  PushInt 20
  Call marked
  CallBuiltin1 print
  Pop
  PushMarker
  PushString "k"
  Call kept
  CallBuiltin1 print
  Pop
  End
function scoped
  CreateLocalFromParam v
  CreateLocal w
  CheckParamsEnd
  PushLocal v
  SetLocal w
  RemoveLocals 1
  PushFloat 0.05
  Wait
  PushLocal v
  Return
function scopes
  CheckParamsEnd
  PushMarker
  PushString "scoped"
  Call scoped
  CallBuiltin1 print
  Pop
  End
function guard
  CreateLocalFromParam v
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushFloat 5
  Wait
  PushLocal v
  Return
function guards
  CreateLocal r
  CheckParamsEnd
  PushMarker
  PushInt 7
  Call guard
  SetLocal r
  PushLocal r
  CallBuiltin1 print
  Pop
  End
function spin
  CreateLocalFromParam v
  CreateLocal w
  CheckParamsEnd
  PushNewArray
  SetLocal w
again:
  LoopBack again
function spins
  CreateLocal k
  CheckParamsEnd
  PushNewArray
  SetLocal k
  PushMarker
  PushString "spun"
  Call spin
  Pop
  End
function waits
  CreateLocalFromParam e
  CheckParamsEnd
  PushMarker
  PushLocal e
  Call guardedWait
  CallBuiltin1 print
  Pop
  End
function guardedWait
  CreateLocalFromParam e
  CreateLocal x
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushString "x"
  PushLocal e
  WaitTill
  PopToFrame
  PushInt 1
  Return
function spawner
  CreateLocal x
  CheckParamsEnd
  PushInt 2
  SetLocal x
  PushLocal x
  ThreadCall nest 1
  Pop
  PushLocal x
  CallBuiltin1 print
  Pop
  End
function stopped
  CreateLocal x
  CheckParamsEnd
  PushString "stop"
  PushLevel
  EndOn
  PushMarker
  PushInt 2
  Call stopperDeep
  Pop
  End
function stopperDeep
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  JumpIfFalse fire
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call stopperDeep
  Return
fire:
  PushMarker
  PushString "stop"
  PushLevel
  Notify
  PushString "fired"
  CallBuiltin1 print
  Pop
  PushInt 1
  Return
function many
  CreateLocalFromParam n
  CreateLocal a
  CreateLocal k
  CheckParamsEnd
  PushNewArray
  SetLocal a
  PushZero
  SetLocal k
again:
  PushLocal k
  PushLocal n
  Less
  JumpIfFalse done
  PushLocal a
  PushNewArray
  AppendToArray
  SetLocal a
  EvalLocalRef k
  IncField
  LoopBack again
done:
  PushLocal a
  Size
  Return
function middle
  CreateLocalFromParam n
  CheckParamsEnd
  PushMarker
  PushLocal n
  Call many
  Return
function manies
  CheckParamsEnd
  PushMarker
  PushInt 40
  Call middle
  CallBuiltin1 print
  Pop
  End
function fails
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  JumpIfFalse bottom
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call fails
  Return
bottom:
  CallBuiltin0 #41
  Return
function failing
  CheckParamsEnd
  PushMarker
  PushInt 3
  Call fails
  Pop
  End
function runsFailing
  CreateLocalFromParam n
  CreateLocal a
  CheckParamsEnd
  PushNewArray
  SetLocal a
  PushLocal n
  JumpIfFalse bottom
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call runsFailing
  Return
bottom:
  CallBuiltin0 #42
  Return
function nestedFailing
  CheckParamsEnd
  PushMarker
  PushInt 2
  Call runsFailing
  Pop
  End
function churn
  CreateLocal k
  CreateLocal keep
  CreateLocal drop
  CheckParamsEnd
  PushNewArray
  SetLocal keep
  PushZero
  SetLocal k
again:
  PushLocal k
  PushInt 30
  Less
  JumpIfFalse done
  PushNewArray
  SetLocal drop
  PushLocal keep
  PushNewArray
  AppendToArray
  SetLocal keep
  PushMarker
  PushLocal k
  Call leaf
  Pop
  EvalLocalRef k
  IncField
  LoopBack again
done:
  PushLocal keep
  Size
  CallBuiltin1 print
  Pop
  End
function leaf
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  Return
function halves
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal n
  PushInt 2
  Less
  JumpIfFalse deeper
  PushLocal n
  Return
deeper:
  PushMarker
  PushLocal n
  PushInt 1
  Minus
  Call halves
  PushMarker
  PushLocal0
  PushInt 2
  Minus
  Call halves
  Plus
  Return
function constantFirst
  CreateLocalFromParam n
  CheckParamsEnd
  PushMarker
  PushInt 3
  Call leaf
  PushLocal0
  Plus
  Return
function passes
  CheckParamsEnd
  PushMarker
  PushInt 12
  Call fib
  CallBuiltin1 print
  Pop
  PushMarker
  PushInt 10
  Call halves
  CallBuiltin1 print
  Pop
  PushMarker
  PushInt 4
  Call constantFirst
  CallBuiltin1 print
  Pop
  PushMarker
  PushInt 7
  Call later
  CallBuiltin1 print
  Pop
  PushMarker
  PushFloat 0.25
  Call leaf
  PushFloat 0.5
  Less
  CallBuiltin1 print
  Pop
  PushMarker
  PushInt 7
  Call failsOnce
  CallBuiltin1 print
  Pop
  End
function failsOnce
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal0
  PushString "x"
  Multiply
  Pop
  PushLocal0
  PushInt 1
  Plus
  Return
function fib
  CreateLocalFromParam n
  CheckParamsEnd
  PushLocal0
  PushInt 1
  Greater
  JumpIfFalse bottom
  PushLocal0
  PushInt 1
  Minus
  SetLocal0
  PushMarker
  PushLocal n
  Call fib
  PushMarker
  PushLocal0
  PushInt 1
  Minus
  Call fib
  Plus
  Return
bottom:
  PushLocal0
  PushInt 100
  Plus
  SetLocal n
  PushLocal n
  PushInt 100
  Minus
  Return
function later
  CreateLocalFromParam n
  CheckParamsEnd
  PushFloat 0.05
  Wait
  PushLocal n
  CallBuiltin1 print
  Pop
  PushLocal n
  Return
)";

// The object store as bytes; the bucket chains as the sorted sets of their children, since a
// local linked when it is seen stands at the head of its chain, where one linked as it is made
// stands behind the children that came after it.
std::vector<uint8_t> StoreBytes(bool chainsInOrder) {
  std::vector<uint8_t> bytes;
  auto take = [&bytes](const void* from, size_t size) {
    const auto* b = static_cast<const uint8_t*>(from);
    bytes.insert(bytes.end(), b, b + size);
  };
  const ScriptVariableGlobals& g = g_scrVar;
  take(g.objects, sizeof g.objects);
  take(g.firstChild, sizeof g.firstChild);
  take(g.lastChild, sizeof g.lastChild);
  take(g.childCount, sizeof g.childCount);
  take(g.lastChildIndex, sizeof g.lastChildIndex);
  take(&g.lastObject, sizeof g.lastObject);
  take(&g.objectCount, sizeof g.objectCount);
  for (int p = 0; p < SCR_CHILD_POOLS; p++) {
    for (uint32_t i = 0; i < SCR_CHILD_POOL_SIZE; i++) {
      ScriptChildVariable c = g.children[p][i];
      if (!chainsInOrder) c.nextInBucket = 0;
      take(&c, sizeof c);
    }
    for (uint32_t b = 0; b < SCR_CHILD_BUCKETS; b++) {
      std::vector<uint16_t> chain;
      for (uint32_t i = g.buckets[p][b]; i; i = g.children[p][i].nextInBucket) chain.push_back(static_cast<uint16_t>(i));
      if (!chainsInOrder) std::sort(chain.begin(), chain.end());
      take(chain.data(), chain.size() * sizeof(uint16_t));
      bytes.push_back(0xFF);
    }
  }
  return bytes;
}

// The saved state of a full save, as the game-state archive writes it.
std::vector<uint8_t> SavedState() {
  std::vector<uint8_t> buffer(1 << 20);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
  for (int n = 1; n <= 3; n++) MemFile_StartSegment(&file, n, MEMFILE_CODING_RAW);
  Scr_SaveNumberObjects(true);
  Scr_SaveMarkTables(true);
  Scr_SaveState(&file, true);
  MemFile_StartSegment(&file, -1, 0);
  buffer.resize(file.size);
  return buffer;
}

// Each scenario runs twice: with every local linked into its thread object as it is made, and
// with the locals of a frame linked (and its thread object made) only when something can look at
// them. After every step, while threads wait, the ids, records, free lists and saved state are
// the same; once the threads have ended the bucket chains are too.
TEST_F(ThreadTest, LocalsLinkedWhenSeenLeaveWhatLinkingAtOnceLeaves) {
  struct Run {
    std::string printed;
    std::vector<std::vector<uint8_t>> stores;
    std::vector<std::vector<uint8_t>> saves;
    std::vector<uint8_t> end;
  };
  // Builtin 41 raises a level error, which leaves the running frames behind; builtin 42 runs
  // "failing" in a run of its own.
  static uint32_t failing;
  extraBuiltins_.push_back({41, +[] { Com_Error(ERR_DROP, "a level error"); }});
  extraBuiltins_.push_back({42, +[] { Scr_ExecThread(failing, 0); }});
  const auto goFailing = [this](const char* function) {
    try {
      Go(function);
      ADD_FAILURE() << "no level error";
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
    }
  };
  const struct {
    const char* label;
    const char* printed;
    std::function<void(const std::function<void()>&)> steps;
    bool leavesFrames = false;
  } scenarios[] = {
      {"a wait at the bottom of a call chain", "t0t1t2t3\n",
       [this](const std::function<void()>& check) {
         Go("nested");
         check();
         Steps(2);
       }},
      {"a wait at the bottom of a chain of calls past the group of the last id",
       "t0t1t2t3t4t5t6t7t8t9t10t11t12t13t14t15t16t17t18t19t20t21t22t23t24\n",
       [this](const std::function<void()>& check) {
         Go("deeplyNested");
         check();
         Steps(2);
       }},
      {"the thread object as a value", "40\nk\n",
       [this](const std::function<void()>& check) {
         Go("marks");
         check();
         Steps(2);
       }},
      {"a scope that drops a local before a wait", "scoped\n",
       [this](const std::function<void()>& check) {
         Go("scopes");
         check();
         Steps(2);
       }},
      {"an end-on in a called function", "\n",
       [this](const std::function<void()>& check) {
         Go("guards");
         check();
         NotifyLevel("stop");
         check();
         Steps(1);
       }},
      {"a runaway loop in a called function", "",
       [this](const std::function<void()>&) {
         Scr_TestLog().clockStep = SCR_LOOP_CHECK_MSEC;
         Go("spins");
         Scr_TestLog().clockStep = 0;
       }},
      {"an entity freed under a waiting called function", "\n",
       [this](const std::function<void()>& check) {
         Scr_AddEntityNum(5, CLASS_NUM_ENTITY);
         Go("waits", 1);
         check();
         Scr_FreeEntityNum(5, CLASS_NUM_ENTITY);
         Steps(1);
         check();
         NotifyLevel("stop");
         Steps(1);
       }},
      {"a thread started from a function with locals", "2\n",
       [this](const std::function<void()>& check) {
         Go("spawner");
         check();
         Steps(2);
       }},
      {"an end-on fired from deep in the chain it covers", "",
       [this](const std::function<void()>&) { Go("stopped"); }},
      {"objects made under a chain of calls", "40\n",
       [this](const std::function<void()>&) { Go("manies"); }},
      {"calls among objects made and dropped", "30\n", [this](const std::function<void()>&) { Go("churn"); }},
      {"calls of one number that return before their frame is made, or make it on a later step, also "
       "for a script error",
       "144\n55\n7\n7\n7\n1\n8\n",
       [this](const std::function<void()>& check) {
         Go("passes");
         check();
         Steps(2);
       }},
      {"a level error from a builtin deep in a chain", "",
       [goFailing](const std::function<void()>&) { goFailing("failing"); }, true},
      {"a level error in a run a builtin started", "",
       [goFailing](const std::function<void()>&) { goFailing("nestedFailing"); }, true},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.label);
    Run runs[2];
    for (int atOnce = 0; atOnce < 2; atOnce++) {
      Run& run = runs[atOnce];
      Scr_SetMakeFramesAtOnce(atOnce);
      Start(kLocalsProgram,
            {"nested", "deeplyNested", "marks", "scopes", "guards", "spins", "waits", "spawner", "stopped", "manies",
             "churn", "passes", "failing", "nestedFailing"});
      failing = handles_.at("failing");
      scenario.steps([&run] {
        run.stores.push_back(StoreBytes(false));
        run.saves.push_back(SavedState());
      });
      run.printed = Printed();
      // Frames a level error leaves behind keep their locals, linked where the error found them.
      run.end = StoreBytes(!scenario.leavesFrames);
      Scr_SetMakeFramesAtOnce(false);
      if (!scenario.leavesFrames) ExpectStackEmpty();
      ExpectBalanced();
      TearDown();
      SetUp();
    }
    EXPECT_EQ(runs[0].printed, scenario.printed);
    EXPECT_EQ(runs[1].printed, scenario.printed);
    ASSERT_EQ(runs[0].stores.size(), runs[1].stores.size());
    for (size_t k = 0; k < runs[0].stores.size(); k++) {
      EXPECT_TRUE(runs[0].stores[k] == runs[1].stores[k]) << "store after step " << k;
      EXPECT_TRUE(runs[0].saves[k] == runs[1].saves[k]) << "saved state after step " << k;
    }
    EXPECT_TRUE(runs[0].end == runs[1].end);
  }
}

// Threads that start over within one step take no backward jump, so no loop guard sees them:
// a wait of 0, a wait for the step's end, a notify to a waiter the thread made. The step still
// ends: once it has run as long as a loop may, the thread that keeps starting over is ended;
// one that waited for this step from an earlier one still runs, and the next step finds
// nothing left of the runaway.
TEST_F(ThreadTest, AThreadStartingOverWithinOneStepIsEnded) {
  const struct {
    const char* form;
    const char* again;  // what spin does after counting, ending with a new spin
  } cases[] = {
      {"a wait of 0", "PushZero\n  Wait\n  ThreadCall spin 0\n  Pop"},
      {"a wait for the step's end", "WaitTillFrameEnd\n  ThreadCall spin 0\n  Pop"},
      {"a notify to a new waiter",
       "PushString \"go\"\n  PushLevel\n  WaitTill\n  PopToFrame\n  ThreadCall spin 0\n  Pop\n  PushMarker\n  "
       "PushString \"go\"\n  PushLevel\n  Notify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    Start(std::string(R"(
file t
function setup
  CheckParamsEnd
  PushZero
  SetLevelField n
  End
function spin
  CheckParamsEnd
  EvalLevelFieldRef n
  IncField
  )") + c.again + R"(
  End
function count
  CheckParamsEnd
  EvalLevelField n
  CallBuiltin1 print
  Pop
  End
)" + Waiter("bystander", "PushFloat 0.05"),
          {"setup", "spin", "count", "bystander"});
    Go("setup");
    Go("bystander");
    Steps(1);
    Go("spin");
    NotifyLevel("go");
    Scr_TestLog().clockStep = 100;
    Steps(1);
    Scr_TestLog().clockStep = 0;
    EXPECT_EQ(Printed(), "bystander\n");
    Go("count");
    Steps(3);
    Go("count");
    const std::string counts = Printed().substr(std::string("bystander\n").size());
    const size_t split = counts.find('\n');
    ASSERT_NE(split, std::string::npos);
    EXPECT_GT(std::stoi(counts.substr(0, split)), 2) << "it started over before it was ended";
    EXPECT_EQ(counts.substr(0, split + 1), counts.substr(split + 1)) << "nothing of it ran later";
    ExpectStackEmpty();
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// Storms that keep a step running: a thread that starts itself twice without a wait (no
// backward jump: the loop guard never sees it), and parents that start again each step what the
// step's bound ended, a wait-0 spinner and a loop without a wait. Each ends, as a script error a
// content author sees, once its run has lasted the bound; the steps end, and the next step's
// storm is ended again. Each storm counts its starts or turns in level.n.
// A parent that starts the storm again every step.
#define Q7_REARMING_PARENT \
  "function go\n  CheckParamsEnd\nagain:\n  ThreadCall storm 0\n  Pop\n  PushFloat 0.05\n  Wait\n  LoopBack again\n"
const char* const kStormPrograms[] = {
    R"(
function go
  CheckParamsEnd
  ThreadCall storm 0
  Pop
  End
function storm
  CheckParamsEnd
  EvalLevelFieldRef n
  IncField
  ThreadCall storm 0
  Pop
  ThreadCall storm 0
  Pop
  End
)",
    Q7_REARMING_PARENT R"(
function storm
  CheckParamsEnd
spin:
  EvalLevelFieldRef n
  IncField
  PushZero
  Wait
  LoopBack spin
)",
    Q7_REARMING_PARENT R"(
function storm
  CheckParamsEnd
loop:
  EvalLevelFieldRef n
  IncField
  LoopBack loop
)",
};
#undef Q7_REARMING_PARENT

class StormTest : public ThreadTest {
 protected:
  void SetUp() override {
    ThreadTest::SetUp();
    developer_ = Dvar_FindByHash(SCR_DVAR_DEVELOPER_SCRIPT);
    ASSERT_NE(developer_, nullptr);
    Dvar_SetBool(developer_, true);
  }
  void TearDown() override {
    Dvar_SetBool(developer_, false);
    Scr_SetStopProbe(nullptr);
    ThreadTest::TearDown();
  }
  void StartStorm(int program) {
    Start(std::string("file t\nfunction setup\n  CheckParamsEnd\n  PushZero\n  SetLevelField n\n  End\n") +
              kStormPrograms[program] + "function count\n  CheckParamsEnd\n  EvalLevelField n\n  CallBuiltin1 print\n"
                                        "  Pop\n  End\n",
          {"setup", "go", "count"});
    Go("setup");
  }
  int Count() {
    const size_t before = Printed().size();
    Go("count");
    return std::stoi(Printed().substr(before));
  }
  // The clock the bounds read, moved on by the step at each read; the time the step took.
  uint32_t Timed(const std::function<void()>& step) {
    const uint32_t start = Scr_TestLog().clock;
    Scr_TestLog().clockStep = 10;
    step();
    Scr_TestLog().clockStep = 0;
    return Scr_TestLog().clock - start;
  }
  Dvar* developer_ = nullptr;
};

TEST_F(StormTest, AStormEndsInAScriptErrorWithinItsStepsBound) {
  const struct {
    const char* storm;
    const char* error;
  } cases[] = {
      {"a thread that starts itself twice", "the time step ran 5000 ms without ending"},
      {"a parent that re-arms a wait-0 spinner every step",
       "the thread started over for 5000 ms within one time step"},
      {"a parent that restarts a loop without a wait every step", "a loop ran 5000 ms without a wait"},
  };
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(cases[k].storm);
    StartStorm(k);
    testing::internal::CaptureStderr();
    // The bound's clock reads are 10 ms apart: a run ends within a few reads past 5000 ms.
    EXPECT_LE(Timed([&] { Go("go"); }), SCR_LOOP_CHECK_MSEC + 50) << "the run that started it";
    const int started = Count();
    EXPECT_GT(started, 0);
    int before = started;
    for (int step = 0; step < 3; step++) {
      EXPECT_LE(Timed([&] { Steps(1); }), SCR_LOOP_CHECK_MSEC + 50) << "step " << step;
      const int now = Count();
      EXPECT_LT(now - before, 200000) << "no more than a bound allows, step " << step;
      before = now;
    }
    // The parents started their storms again, which their bounds ended again.
    if (k > 0) {
      EXPECT_GT(before, started);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("script runtime error: ") + cases[k].error), std::string::npos) << err;
    ExpectStackEmpty();
    TearDown();
    SetUp();
  }
}

// Once the engine quits (decided, or asked while the thread running scripts keeps the main thread
// from taking it: the probe), the running storm ends at the next look and every step after it
// ends at once.
TEST_F(StormTest, AQuitEndsTheRunningStormAtOnce) {
  const struct {
    const char* how;
    bool probe;
  } quits[] = {{"a quit decided", false}, {"a quit on its way", true}};
  for (const auto& quit : quits) {
    for (int k = 0; k < 3; k++) {
      SCOPED_TRACE(std::string(quit.how) + ", storm " + std::to_string(k));
      StartStorm(k);
      testing::internal::CaptureStderr();
      if (quit.probe) {
        Scr_SetStopProbe([] { return true; });
      } else {
        Scr_RequestStop();
      }
      EXPECT_LE(Timed([&] { Go("go"); }), 2 * SCR_STOP_PROBE_MSEC);
      EXPECT_LE(Timed([&] { Steps(2); }), 2 * SCR_STOP_PROBE_MSEC);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("script runtime error: the engine is quitting"), std::string::npos) << err;
      ExpectStackEmpty();
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
