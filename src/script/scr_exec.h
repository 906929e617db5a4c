#pragma once
// The execution loop: runs loaded byte code on the server thread. A run starts one script
// thread (Scr_RunFunction) or resumes a waiting one, executes its calls, builtins and the
// threads it starts (at once, in the same run), and ends when the thread it was entered for
// ends or waits. A script error abandons the running instruction and the run goes on.

#include <cstdint>

#include "script/scr_variable.h"

constexpr int SCR_MAX_RUN_DEPTH = 30;   // Scr_RunFunction refuses from here on
constexpr int SCR_MAX_CALL_DEPTH = 31;  // calls and thread calls fail from here on
constexpr uint32_t SCR_LOOP_CHECK_MSEC = 5000;
// Backward jumps between two reads of the clock by the runaway-loop guard.
constexpr uint32_t SCR_LOOP_CHECK_INTERVAL = 256;
// Calls and thread starts between two looks at the run's bound.
constexpr uint32_t SCR_CALL_CHECK_INTERVAL = 256;

// The loop's registers, where the thread machinery and the builtins see them.
struct ScriptFunctionState {
  const uint8_t* pos;     // the next byte to run (after an error: just after the failed opcode)
  ScriptValue* top;
  ScriptValue* startTop;  // the slot just below the running script thread's first value
  uint32_t localId;       // the running frame's thread or child thread object
  uint32_t localVarCount;
  int32_t threadCount;    // threads started in this run that have not ended or waited yet
  uint8_t opcode;
};

extern ScriptFunctionState g_scrFs;

// Starts a thread on the function at pos with the top argCount values as its arguments; the
// thread id that ended or waited comes back with its reference.
uint32_t Scr_RunFunction(uint32_t thread, const uint8_t* pos, uint32_t argCount);
uint32_t Scr_ExecuteLoop();
// Releases the frames a level error left running, their thread objects and the values of the
// stack; the depth stays.
void Scr_ReleaseRunningFrames();

// A frame's locals are children of its thread object, taken from the pools when they are made,
// but they join the thread's child list and their buckets only when something could look for
// them there: a wait, the thread object pushed as a value, a scope that drops locals. Until
// then the frame reaches them through the local-variable stack alone. A plain call's thread
// object is only reserved until then (Scr_MakeDeferredThreads). The ids, records and saved
// state are those of making the object and linking each local at once; set, every frame does
// that (tests compare the two).
void Scr_SetMakeFramesAtOnce(bool atOnce);
// Links the count locals of the frame (the newest at newest on the local-variable stack) into
// the thread object's child list and buckets, oldest first, unless they are linked already; the
// thread objects must be made (Scr_MakeDeferredThreads).
struct ScriptCallFrame;
void Scr_LinkFrameLocals(ScriptCallFrame* frame, uint32_t thread, const uint32_t* newest, uint32_t count);

// The bound of one run: the threads of a time step, or a thread that engine code starts outside
// a step, with everything they call and start, nested runs included. Threads that keep starting
// threads or calling functions take no backward jump, so the loop guard never sees them: once
// the run has lasted SCR_LOOP_CHECK_MSEC (while long loops are not allowed), or the engine is
// quitting, every call and thread start in it is a script error, loops end their threads and
// threads that start over within the step end. Scr_BeginRunBound starts the run's clock.
void Scr_BeginRunBound();
uint32_t Scr_RunElapsedMs();
bool Scr_IsPastRunBound();
// Set once the engine has decided to quit (any thread; it stays set): the running step ends at
// once instead of running to its bound.
void Scr_RequestStop();
bool Scr_IsStopRequested();
void Scr_ClearStopRequestForTest();
// What the engine asks, at most every SCR_STOP_PROBE_MSEC of a run, whether a quit is on its way
// that the thread running scripts keeps from being taken (null: nothing is asked).
constexpr uint32_t SCR_STOP_PROBE_MSEC = 100;
void Scr_SetStopProbe(bool (*probe)());

// The clock of the runaway-loop guard (Sys_GetTimeMs unless replaced; null restores it).
void Scr_SetLoopCheckClock(uint32_t (*clock)());
uint32_t Scr_LoopCheckNow();

// A byte holding OP_End, where frames whose end-on fired continue.
const uint8_t* Scr_GetEndPos();
