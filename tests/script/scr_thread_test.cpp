// Threads over assembled programs: waits and the order in which a step runs its threads,
// notifies with their arguments and match waits, end-on, and objects that go away while
// threads wait on them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/scr_program_support.h"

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

}  // namespace
