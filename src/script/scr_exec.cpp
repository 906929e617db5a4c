#include "script/scr_exec.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "script/scr_array.h"
#include "script/scr_class.h"
#include "script/scr_endon.h"
#include "script/scr_field.h"
#include "script/scr_opcodes.h"
#include "script/scr_operators.h"
#include "script/scr_parser.h"
#include "script/scr_report.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable_local.h"
#include "script/scr_verify.h"
#include "script/scr_vm.h"

ScriptFunctionState g_scrFs;

namespace {

// Where frames whose end-on fired continue: they end at once.
const uint8_t s_scrEndPos[1] = {OP_End};

struct ScriptExecGlobals {
  uint32_t (*clock)();
  uint32_t loopCheckCountdown;
  uint32_t makeFramesAtOnce;  // thread objects made and locals linked at the call
  uint32_t callCheckCountdown;
  uint32_t runStart;  // the clock when the run began (Scr_BeginRunBound)
  bool (*stopProbe)();
  uint32_t lastProbe;
  bool pastBound;      // the run has reached its bound: it stays there
  bool boundReported;  // its end is on the terminal
};

ScriptExecGlobals s_scrExec = {nullptr, SCR_LOOP_CHECK_INTERVAL, 0, SCR_CALL_CHECK_INTERVAL, 0, nullptr, 0, false, false};

// Written by the main thread when the engine quits, read by the server thread.
std::atomic<bool> s_scrStopRequested;

const char* const kScrRunBoundText = "the time step ran 5000 ms without ending: no further calls run in it";
const char* const kScrStopText = "the engine is quitting: the script stops here";
const char* const kScrLoopText = "a loop ran 5000 ms without a wait: its thread ends";

// The registers a store or an increment act on: a child of a pool, or the pending entity field
// (child 0); fromObject is set for fields of objects and elements of arrays, whose store of
// undefined removes them.
struct FieldRegister {
  int pool;
  uint32_t child;
  bool fromObject;
};

inline bool Scr_HoldsRefs(uint32_t type) { return type - VAR_POINTER < 4; }

inline void Scr_AddRef(const ScriptValue& v) {
  if (Scr_HoldsRefs(v.type)) Scr_AddRefToValue(v.type, v.u);
}

inline void Scr_Release(const ScriptValue& v) {
  if (Scr_HoldsRefs(v.type)) Scr_RemoveRefToValue(v.type, v.u);
}

inline void Scr_SetUndefined(ScriptValue* v) {
  v->type = VAR_UNDEFINED;
  v->u.raw = 0;
}

inline void Scr_SetInteger(ScriptValue* v, int32_t i) {
  v->type = VAR_INTEGER;
  v->u.raw = static_cast<uint32_t>(i);
}

// A copy of a child's value with a reference added.
[[gnu::always_inline]] inline void Scr_LoadChild(ScriptValue* to, const ScriptChildVariable& c) {
  to->u = c.value;
  to->type = c.type;
  Scr_AddRef(*to);
}

// Stores a value (its reference moves) into a child, releasing what it held.
[[gnu::always_inline]] inline void Scr_StoreChild(ScriptChildVariable& c, const ScriptValue& v) {
  const uint32_t oldType = c.type;
  const ScriptVariableUnion old = c.value;
  c.type = static_cast<uint8_t>(v.type);
  c.value = v.u;
  if (Scr_HoldsRefs(oldType)) Scr_RemoveRefToValue(oldType, old);
}

[[gnu::always_inline]] inline uint32_t Scr_CreateLocal(int pool, uint32_t localId, uint32_t name,
                                                       const ScriptValue& v) {
  const uint32_t child = g_scrVm.frame->localsLinked ? Scr_NewLocalChild(pool, localId, name, v.type, v.u)
                                                     : Scr_NewUnlinkedLocal(pool, localId, name, v.type, v.u);
  *++g_scrVm.localVarsTop = child;
  return child;
}

// The running frame's locals where anything can find them: a thread object with children is a
// made one, and so are its callers, which a look at it may walk to.
void Scr_LinkRunningFrameLocals() {
  Scr_MakeDeferredThreads();
  Scr_LinkFrameLocals(g_scrVm.frame, g_scrFs.localId, g_scrVm.localVarsTop, g_scrFs.localVarCount);
}

void Scr_PopLocals(uint32_t count) { g_scrVm.localVarsTop -= count; }

// True when a callee has room: the verifier bounds what one frame stacks.
inline bool Scr_HasFrameRoom(const ScriptValue* top) {
  return top + SCR_MAX_FRAME_HEIGHT + 1 < g_scrVm.stackLimit &&
         g_scrVm.localVarsTop + SCR_MAX_FRAME_LOCALS + 1 < g_scrVm.localVars + SCR_VM_LOCAL_STACK_SIZE;
}

bool Scr_IsTrue(const ScriptValue& v) {
  if (v.type == VAR_INTEGER) return v.u.intValue != 0;
  // A NaN counts as true.
  return !(v.u.floatValue == 0.0f);
}

uint32_t Scr_WaitSteps(const ScriptValue& t, bool* ok) {
  *ok = false;
  if (t.type == VAR_FLOAT) {
    const float f = t.u.floatValue;
    if (!(f >= 0.0f)) return 0;
    const double steps = std::floor(static_cast<double>(f) * 20.0 + 0.5);
    if (steps >= 0xFFFFFF) return 0;
    uint32_t n = static_cast<uint32_t>(steps);
    if (n == 0 && f != 0.0f) n = 1;
    *ok = true;
    return n;
  }
  if (t.type == VAR_INTEGER) {
    if (t.u.intValue < 0) return 0;
    const int64_t steps = int64_t{t.u.intValue} * 20;
    if (steps >= 0xFFFFFF) return 0;
    *ok = true;
    return static_cast<uint32_t>(steps);
  }
  return 0;
}

}  // namespace

void Scr_BeginRunBound() {
  s_scrExec.runStart = Scr_LoopCheckNow();
  s_scrExec.callCheckCountdown = SCR_CALL_CHECK_INTERVAL;
  s_scrExec.pastBound = false;
  s_scrExec.boundReported = false;
}

uint32_t Scr_RunElapsedMs() { return Scr_LoopCheckNow() - s_scrExec.runStart; }

bool Scr_IsPastRunBound() {
  if (!s_scrExec.pastBound) {
    s_scrExec.pastBound = Scr_IsStopRequested() || (!g_scrVm.longLoop && Scr_RunElapsedMs() >= SCR_LOOP_CHECK_MSEC);
  }
  return s_scrExec.pastBound;
}

// The first refusal of a run past its bound names why.
static void Scr_ReportRunBound(const uint8_t* pos) {
  if (s_scrExec.boundReported) return;
  s_scrExec.boundReported = true;
  Scr_ReportRunEnd(pos, Scr_IsStopRequested() ? kScrStopText : kScrRunBoundText);
}

void Scr_RequestStop() { s_scrStopRequested.store(true, std::memory_order_relaxed); }

bool Scr_IsStopRequested() {
  if (s_scrStopRequested.load(std::memory_order_relaxed)) return true;
  if (!s_scrExec.stopProbe) return false;
  const uint32_t now = Scr_LoopCheckNow();
  if (now - s_scrExec.lastProbe < SCR_STOP_PROBE_MSEC) return false;
  s_scrExec.lastProbe = now;
  if (!s_scrExec.stopProbe()) return false;
  Scr_RequestStop();
  return true;
}

void Scr_ClearStopRequestForTest() { s_scrStopRequested.store(false, std::memory_order_relaxed); }
void Scr_SetStopProbe(bool (*probe)()) { s_scrExec.stopProbe = probe; }

void Scr_SetLoopCheckClock(uint32_t (*clock)()) { s_scrExec.clock = clock; }
uint32_t Scr_LoopCheckNow() { return s_scrExec.clock ? s_scrExec.clock() : Sys_GetTimeMs(); }
const uint8_t* Scr_GetEndPos() { return s_scrEndPos; }

void Scr_SetMakeFramesAtOnce(bool atOnce) { s_scrExec.makeFramesAtOnce = atOnce; }

void Scr_MakeDeferredThreads() {
  ScriptVmState& vm = g_scrVm;
  for (int32_t d = 1; d <= vm.depth; d++) {
    ScriptCallFrame& f = vm.frames[d];
    if (!f.objectDeferred) continue;
    // As the call made it: a child thread of the caller's thread, on the caller's self.
    f.objectDeferred = 0;
    Scr_MakeReservedObject(f.threadId, VAR_CHILD_THREAD, f.self, vm.frames[d - 1].threadId);
    Scr_AddObjectRef(f.self);
  }
}

// The frames of this run and of the runs around it keep what their calls made, thread objects
// with their locals as children; only where in their buckets those locals stand differs from
// linking each as it was made, which no lookup can tell. A boundary frame holds the local count
// of the frame below it, whose run called into this one.
static void Scr_KeepRunningFrames() {
  ScriptVmState& vm = g_scrVm;
  Scr_MakeDeferredThreads();
  const uint32_t* newest = vm.localVarsTop;
  uint32_t count = g_scrFs.localVarCount;
  for (int32_t d = vm.depth; d >= 1; d--) {
    ScriptCallFrame& f = vm.frames[d];
    if (!f.threadId) {
      count = f.localVarCount;
      continue;
    }
    // A run nested in this one has linked every frame already: then the counts go unused.
    Scr_LinkFrameLocals(&f, f.threadId, newest, count);
    newest -= count;
    count = vm.frames[d - 1].localVarCount;
  }
}

static bool Scr_IsBuiltinCall(uint8_t op) {
  return (op >= OP_CallBuiltin0 && op <= OP_CallBuiltin) || op == OP_CallBuiltinPointer ||
         (op >= OP_CallBuiltinMethod0 && op <= OP_CallBuiltinMethod) || op == OP_CallBuiltinMethodPointer;
}

// The values of the running frames, left where the shutdown reads them: the API top at the
// top of them all, and the slot under each thread this run started and that still runs holding
// its own value again, not the marker the thread put there.
static void Scr_KeepRunningValues() {
  ScriptVmState& vm = g_scrVm;
  const ScriptFunctionState& fs = g_scrFs;
  // A builtin moves the API top as it takes arguments and pushes results; elsewhere the loop's
  // top is the live one.
  if (!Scr_IsBuiltinCall(fs.pos[-1])) vm.top = fs.top;
  // The run's own frames lie below those of the runs nested in it, whose errors came first.
  int32_t d = vm.depth;
  while (d > 0 && vm.frames[d].threadId != fs.localId) d--;
  for (int32_t t = fs.threadCount; t > 0; t--) {
    while (Scr_GetParentThread(vm.frames[d].threadId)) d--;
    const ScriptCallFrame& starter = vm.frames[--d];
    starter.threadStartSlot->type = starter.savedType;
  }
}

void Scr_ReleaseRunningFrames() {
  ScriptVmState& vm = g_scrVm;
  for (ScriptValue* v = vm.top; v > &vm.stack[0]; v--) {
    Scr_Release(*v);
    Scr_SetUndefined(v);
  }
  vm.top = &vm.stack[0];
  // Each frame's thread holds one reference: its call's, its thread call's or that of the
  // engine code that started the run.
  for (int32_t d = vm.depth; d >= 1; d--) {
    const uint32_t thread = vm.frames[d].threadId;
    if (!thread) continue;
    if (Scr_ObjectType(thread) != VAR_DEAD_THREAD) Scr_TerminateThreadObject(thread);
    Scr_RemoveRefToObject(thread);
  }
  vm.localVarsTop = vm.localVars;
}

void Scr_LinkFrameLocals(ScriptCallFrame* frame, uint32_t thread, const uint32_t* newest, uint32_t count) {
  if (frame->localsLinked) return;
  frame->localsLinked = 1;
  const int pool = Scr_PoolOf(thread);
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t index = newest[-static_cast<int32_t>(i)];
    Scr_LinkChild(pool, thread, Scr_NameOf(g_scrVar.children[pool][index]), false, index);
  }
}

uint32_t Scr_RunFunction(uint32_t thread, const uint8_t* pos, uint32_t argCount) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  if (vm.outCount) Scr_ClearOutParams();
  const uint32_t inCount = vm.inCount;
  ScriptValue* startTop = vm.top - argCount;
  const bool pastBound = Scr_IsStopRequested() || (vm.depth && Scr_IsPastRunBound());
  if (vm.depth >= SCR_MAX_RUN_DEPTH || !Scr_HasFrameRoom(vm.top) || pastBound) {
    Scr_TerminateThreadObject(thread);
    for (uint32_t i = 0; i < argCount; i++) {
      Scr_Release(*vm.top);
      vm.top--;
    }
    ++vm.top;
    Scr_SetUndefined(vm.top);
    vm.inCount = inCount - argCount + 1;
    if (pastBound) {
      Scr_ReportRunBound(pos);
    } else {
      Scr_ReportRuntimeError(pos, 0, "script stack overflow (too many embedded function calls)", 0);
    }
    return thread;
  }
  const ScriptFunctionState saved = fs;
  fs.localId = thread;
  fs.startTop = startTop;
  const bool boundary = vm.depth != 0;
  if (boundary) {
    vm.depth++;
    vm.frame++;
    vm.frame->threadId = 0;
    vm.frame->localVarCount = saved.localVarCount;
    vm.frame->objectDeferred = 0;
  }
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  vm.depth++;
  vm.frame++;
  vm.frame->threadId = thread;
  vm.frame->self = static_cast<uint16_t>(Scr_Object(thread).data16);
  vm.frame->localsLinked = static_cast<uint8_t>(s_scrExec.makeFramesAtOnce);
  vm.frame->objectDeferred = 0;
  fs.pos = pos;
  fs.localVarCount = 0;
  fs.threadCount = 0;
  const uint32_t savedType = startTop->type;
  startTop->type = VAR_PRECODEPOS;
  fs.top = vm.top;
  vm.inCount = 0;
  uint32_t ended;
  try {
    ended = Scr_ExecuteLoop();
  } catch (...) {
    // A level error: the frames stay for the shutdown, which finds the slot's value as it was
    // and the caller's run as the loop it returns to left it (its values reach the API top).
    startTop->type = savedType;
    fs = saved;
    fs.top = vm.top;
    throw;
  }
  startTop->type = savedType;
  vm.top = startTop + 1;
  vm.inCount = inCount - argCount + 1;
  fs = saved;
  Scr_ClearVariableValue(0, vm.tempVariable);
  if (boundary) {
    vm.depth--;
    vm.frame--;
  }
  return ended;
}


namespace {

// The object register and the field register. The verifier lets byte code use them only right
// after the instruction that sets them, so runs nested in builtins never disturb them.
uint32_t s_object;
FieldRegister s_field;

// A called function whose one parameter holds a number runs without its thread object, local
// record and call frame while it only reads that local and computes on the stack (a "passing"
// frame): the local lives in s_passingLocal[1], lpool points at it and ltop at the top of
// s_passingStack;
// the call frames, the depth and the local stack stay as the caller had them, and
// s_passingReturn keeps where the caller goes on. Any other step first sets the frame and makes
// its records as the call would have (the store has not changed since the call, so the
// allocators pick what they would have picked then); a return without one applies what taking
// and giving back both records leaves (Scr_PassFrameRecords). Only the running frame can be
// passing.
ScriptChildVariable s_passingLocal[2];
uint32_t s_passingName;
// A passing frame's local stack: its one local on top, and under it, for every other index a
// byte can give, the spare record 0, so that no index reaches past s_passingLocal.
constexpr std::array<uint32_t, 256> Scr_PassingStack() {
  std::array<uint32_t, 256> stack{};
  stack.back() = 1;
  return stack;
}
constexpr std::array<uint32_t, 256> s_passingStack = Scr_PassingStack();
const uint8_t* s_passingReturn;
// The dispatch table of the running frame: the loop's own, or a passing frame's.
void* const* s_dispatch;

// Every so many calls and thread starts: past the run's bound, this one and every later one in
// the run is a script error.
[[gnu::noinline, gnu::cold]] void Scr_CheckCallBound() {
  s_scrExec.callCheckCountdown = SCR_CALL_CHECK_INTERVAL;
  if (!Scr_IsPastRunBound()) return;
  s_scrExec.callCheckCountdown = 1;
  Scr_ReportRunBound(g_scrFs.pos - 1);
  Scr_Error();
}

void Scr_PopValues(ScriptValue** top, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    Scr_Release(**top);
    (*top)--;
  }
}

void Scr_PopToMarker(ScriptValue** top) {
  while ((*top)->type != VAR_PRECODEPOS) {
    Scr_Release(**top);
    (*top)--;
  }
}

void Scr_PopToFrameMarker(ScriptValue** top) {
  while ((*top)->type != VAR_CODEPOS) {
    Scr_Release(**top);
    (*top)--;
  }
}

// Values a function leaves above its frame marker when it returns: rare, so out of line, where
// the call does not cost the return its registers.
[[gnu::noinline, gnu::cold]] ScriptValue* Scr_PopToFrameMarkerCold(ScriptValue* top) {
  Scr_PopToFrameMarker(&top);
  return top;
}

// A plain object held by the temporary variable, as the object register after an error.
uint32_t Scr_TempObject() {
  ScriptValue v{};
  v.type = VAR_POINTER;
  v.u.pointerValue = Scr_AllocObject();
  Scr_StoreChild(g_scrVar.children[0][g_scrVm.tempVariable], v);
  return v.u.pointerValue;
}

FieldRegister Scr_TempField() {
  Scr_ClearVariableValue(0, g_scrVm.tempVariable);
  return {0, g_scrVm.tempVariable, false};
}

const uint8_t* Scr_SwitchFallback(const uint8_t* table) {
  const uint32_t count = Scr_ReadU16(table);
  const uint8_t* after = table + 2 + count * SCR_CASE_ENTRY_SIZE;
  if (!count) return after;
  const uint8_t* last = after - SCR_CASE_ENTRY_SIZE;
  return Scr_ReadU32(last) == 0 ? Scr_CodeOffsetTarget(last + 4) : after;
}

// A call frame of the running thread ends without a result: its thread object, locals and
// values go.
[[gnu::always_inline]] inline void Scr_EndFrame(ScriptValue** top) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  if (!vm.frame->localsLinked) Scr_FreeUnlinkedLocals(Scr_PoolOf(fs.localId), vm.localVarsTop, fs.localVarCount);
  Scr_EndThreadObject(fs.localId);
  Scr_PopLocals(fs.localVarCount);
  Scr_PopToFrameMarker(top);
  vm.depth--;
  vm.frame--;
}

// The runaway-loop guard ends the running thread: every frame, innermost first.
void Scr_EndRunningThreadFrames(ScriptValue** top) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  Scr_MakeDeferredThreads();
  for (;;) {
    const uint32_t parent = Scr_GetParentThread(fs.localId);
    Scr_EndFrame(top);
    if (!parent) break;
    Scr_SetUndefined(*top);
    Scr_RemoveRefToObject(fs.localId);
    fs.localVarCount = vm.frame->localVarCount;
    fs.localId = parent;
  }
  Scr_SetUndefined(fs.startTop + 1);
  *top = fs.startTop;
}

void Scr_StoreField(const FieldRegister& field, const ScriptValue& v) {
  if (field.child == 0) {
    Scr_SetVariableFieldValue(field.pool, 0, &v);
  } else if (v.type == VAR_UNDEFINED && field.fromObject) {
    Scr_RemoveVariable(g_scrVar.children[field.pool][field.child].parent, field.child);
  } else {
    Scr_StoreChild(g_scrVar.children[field.pool][field.child], v);
  }
}

// Looks the popped key up in the array the field register or a local holds, for writing.
FieldRegister Scr_ArrayElementRef(int pool, uint32_t child, ScriptValue* key) {
  const uint32_t array = Scr_GetArrayForWrite(pool, child);
  uint32_t element = 0;
  if (key->type == VAR_INTEGER) {
    if (!Scr_IsValidArrayIndex(key->u.intValue)) Scr_Error();
    element = Scr_GetArrayVariable(array, key->u.intValue);
  } else if (key->type == VAR_STRING) {
    element = Scr_GetVariable(array, key->u.stringValue);
    SL_RemoveRefToString(key->u.stringValue);
    Scr_SetUndefined(key);
  } else {
    Scr_Release(*key);
    Scr_SetUndefined(key);
    Scr_Error();
  }
  return {Scr_PoolOf(array), element, true};
}

#define Q7_SYNC() (fs.top = top)

// The string id that the instruction at at pushes (a string constant, or a local holding a
// string) when an Equal or NotEqual comes right after it; 0 otherwise.
inline uint32_t Scr_StringBeforeEquality(const uint8_t* at, const ScriptChildVariable* lpool, const uint32_t* ltop,
                                         const uint8_t** equality) {
  const uint8_t op = *at;
  uint32_t id;
  const uint8_t* next;
  if (op == OP_PushString) {
    id = Scr_ReadU32(at + 1);
    next = at + 5;
  } else if (op >= OP_PushLocal0 && op <= OP_PushLocal) {
    const uint32_t index = op == OP_PushLocal ? at[1] : op - OP_PushLocal0;
    const ScriptChildVariable& c = lpool[ltop[-static_cast<int32_t>(index)]];
    if (c.type != VAR_STRING) return 0;
    id = c.value.stringValue;
    next = at + 1 + (op == OP_PushLocal);
  } else {
    return 0;
  }
  if (*next != OP_Equal && *next != OP_NotEqual) return 0;
  *equality = next;
  return id;
}

// The loop proper. It returns the thread that ended or waited when no thread started in this
// run is left. A script error unwinds out of it to Scr_ExecuteLoop, which recovers.
//
// At a script error fs.top is the top of the live values and fs.pos the byte after the failed
// opcode; the recovery brings the stack to what the instruction leaves on success, with
// undefined results.
//
// Each handler dispatches the next instruction itself (labels as values), so that the branch
// predictor sees one indirect jump per handler. The running frame's local pool and local stack
// top are cached in registers and reloaded wherever a frame, a local or a nested run can
// change them.
uint32_t Scr_Run() {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  const uint8_t* pos = fs.pos;
  ScriptValue* top = fs.top;
  uint8_t op;
  int32_t constant;
  int32_t lhs;
  int32_t result;
  bool compare;
  const ScriptChildVariable* local;
  // The function result on its way to the caller, as two scalars so that it stays in registers.
  ScriptVariableUnion returnedValue;
  uint32_t returnedType;
  ScriptChildVariable* lpool;
  const uint32_t* ltop;
  int localPool;

  static void* s_labels[256];
  // The table of a passing frame: the steps it can take as it is, every other one first makes it.
  static void* s_passingLabels[256];
  s_dispatch = s_labels;
  if (!s_labels[0]) {
    for (void*& l : s_labels) l = &&op_skip;
    for (void*& l : s_passingLabels) l = &&make_passing_frame;
#define Q7_OP(name) s_labels[OP_##name] = &&op_##name;
    Q7_OP(CreateLocalAndSet) Q7_OP(CreateLocal) Q7_OP(CreateLocalFromParam) Q7_OP(SetLocal0FromParam)
    Q7_OP(SetLocalFromParam) Q7_OP(CheckParamsEnd) Q7_OP(ClearLocal0) Q7_OP(ClearLocal) Q7_OP(RemoveLocals)
    Q7_OP(PushLocal0) Q7_OP(PushLocal1) Q7_OP(PushLocal2) Q7_OP(PushLocal3) Q7_OP(PushLocal4) Q7_OP(PushLocal5)
    Q7_OP(PushLocal) Q7_OP(SetLocal0) Q7_OP(SetLocal) Q7_OP(SetLocalOrClear) Q7_OP(EvalLocalObject)
    Q7_OP(EvalLocal0Ref) Q7_OP(EvalLocalRef) Q7_OP(CreateLocalAndEvalArrayRef) Q7_OP(EvalLocal0ArrayRef)
    Q7_OP(EvalLocalArrayRef) Q7_OP(EvalFieldArrayRef) Q7_OP(EvalLocalArray)
    Q7_OP(PushThisThread) Q7_OP(PushFloat) Q7_OP(PushNewArray) Q7_OP(PushU16) Q7_OP(PushNegU16) Q7_OP(PushU8)
    Q7_OP(PushNegU8) Q7_OP(PushZero) Q7_OP(PushInt) Q7_OP(PushSelf) Q7_OP(PushLevel) Q7_OP(PushGlobalObject)
    Q7_OP(PushString) Q7_OP(PushLocalizedString) Q7_OP(PushVector) Q7_OP(PushUndefined) Q7_OP(PushMarker)
    Q7_OP(PushMarker2) Q7_OP(PushFunction) Q7_OP(PushFunctionFar) Q7_OP(PushBuiltinFunction)
    Q7_OP(PushBuiltinMethod) Q7_OP(PushAnimation) Q7_OP(PushAnimTree) Q7_OP(EvalGame)
    Q7_OP(EvalSelfField) Q7_OP(EvalLevelField) Q7_OP(EvalGlobalObjectField) Q7_OP(EvalObjectField)
    Q7_OP(EvalSelfObject) Q7_OP(EvalLevelObject) Q7_OP(EvalGlobalObject) Q7_OP(EvalObjectFromTop)
    Q7_OP(EvalSelfFieldRef) Q7_OP(EvalLevelFieldRef) Q7_OP(EvalGlobalObjectFieldRef) Q7_OP(EvalObjectFieldRef)
    Q7_OP(EvalGameRef) Q7_OP(SetLevelField) Q7_OP(SetGlobalObjectField) Q7_OP(SetSelfField) Q7_OP(SetField)
    Q7_OP(ClearObjectField) Q7_OP(IncField) Q7_OP(DecField) Q7_OP(ClearArrayElement) Q7_OP(EvalArray)
    Q7_OP(AppendToArray)
    Q7_OP(Plus) Q7_OP(Minus) Q7_OP(Less) Q7_OP(Greater) Q7_OP(Equal) Q7_OP(NotEqual) Q7_OP(Multiply)
    Q7_OP(Divide) Q7_OP(Mod) Q7_OP(BitAnd) Q7_OP(BitOr) Q7_OP(BitXor) Q7_OP(ShiftLeft) Q7_OP(ShiftRight)
    Q7_OP(LessEqual) Q7_OP(GreaterEqual) Q7_OP(BoolNot) Q7_OP(BitNot) Q7_OP(Size) Q7_OP(CastBool)
    Q7_OP(BuildVector)
    Q7_OP(JumpIfFalse) Q7_OP(JumpIfTrue) Q7_OP(JumpOnTrueKeep) Q7_OP(JumpOnFalseKeep) Q7_OP(Jump)
    Q7_OP(LoopBack) Q7_OP(Switch) Q7_OP(SwitchTable) Q7_OP(PopToFrame) Q7_OP(Pop)
    Q7_OP(CallFar0Args) Q7_OP(Call0Args) Q7_OP(CallFar) Q7_OP(Call) Q7_OP(MethodCall) Q7_OP(MethodCallFar)
    Q7_OP(CallPointer) Q7_OP(MethodCallPointer)
    Q7_OP(MethodThreadCallFar) Q7_OP(MethodLinkedThreadCallFar) Q7_OP(MethodThreadCall)
    Q7_OP(MethodLinkedThreadCall) Q7_OP(LinkedThreadCallFar) Q7_OP(LinkedThreadCall) Q7_OP(ThreadCallFar)
    Q7_OP(ThreadCall) Q7_OP(MethodThreadCallPointer) Q7_OP(MethodLinkedThreadCallPointer)
    Q7_OP(ThreadCallPointer) Q7_OP(LinkedThreadCallPointer)
    Q7_OP(CallBuiltin0) Q7_OP(CallBuiltin1) Q7_OP(CallBuiltin2) Q7_OP(CallBuiltin3) Q7_OP(CallBuiltin4)
    Q7_OP(CallBuiltin5) Q7_OP(CallBuiltin) Q7_OP(CallBuiltinPointer) Q7_OP(CallBuiltinMethod0)
    Q7_OP(CallBuiltinMethod1) Q7_OP(CallBuiltinMethod2) Q7_OP(CallBuiltinMethod3) Q7_OP(CallBuiltinMethod4)
    Q7_OP(CallBuiltinMethod5) Q7_OP(CallBuiltinMethod) Q7_OP(CallBuiltinMethodPointer)
    Q7_OP(Return) Q7_OP(End) Q7_OP(EndOn) Q7_OP(Notify) Q7_OP(Wait) Q7_OP(WaitTillFrameEnd)
    Q7_OP(WaitNextStep) Q7_OP(WaitTill) Q7_OP(WaitTillMatch)
#undef Q7_OP
#define Q7_OP(name) s_passingLabels[OP_##name] = &&op_##name;
    Q7_OP(Return) Q7_OP(End)
#undef Q7_OP
    // Its one local is at hand: no look through the local stack.
    s_passingLabels[OP_PushLocal0] = &&passing_push_local0;
    s_passingLabels[OP_PushLocal] = &&passing_push_local;
    s_passingLabels[OP_PushMarker] = &&passing_push_marker;
    s_passingLabels[OP_PushMarker2] = &&passing_push_marker;
  }

// The code position reaches the function state at each fetch; the top and the opcode where
// an error or the thread machinery can see them (Q7_SYNC). Handlers shared by several opcodes
// read theirs back from the fetched position, so that no opcode register lives across
// dispatches.
#define Q7_NEXT()                  \
  do {                             \
    const uint8_t fetched = *pos++; \
    fs.pos = pos;                  \
    goto* s_dispatch[fetched];     \
  } while (0)
#undef Q7_SYNC
#define Q7_SYNC() (fs.top = top, fs.opcode = fs.pos[-1])
#define Q7_LOCALS()                                         \
  do {                                                      \
    lpool = g_scrVar.children[Scr_PoolOf(fs.localId)];      \
    ltop = vm.localVarsTop;                                 \
  } while (0)
#define Q7_LOCAL(index) lpool[ltop[-static_cast<ptrdiff_t>(index)]]
// An integer comparison; followed by a conditional jump, the jump is taken at once.
#define Q7_INT_COMPARE(result)                              \
  do {                                                      \
    const bool r = (result);                                \
    if (*pos == OP_JumpIfFalse) {                           \
      top -= 2;                                             \
      pos += 3;                                             \
      if (!r) pos += Scr_ReadU16(pos - 2);                  \
      Q7_NEXT();                                            \
    }                                                       \
    top[-1].u.raw = r;                                      \
    top--;                                                  \
    Q7_NEXT();                                              \
  } while (0)
#define Q7_BOTH_INT() (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER)
// What follows an integer result or a comparison of the combined steps; expanded where the
// common steps end, so that each has a dispatch of its own.
#define Q7_INTEGER_RESULT()                                  \
  do {                                                       \
    if (*pos == OP_Return) {                                 \
      returnedType = VAR_INTEGER;                            \
      returnedValue.raw = static_cast<uint32_t>(result);     \
      pos++;                                                 \
      goto return_value;                                     \
    }                                                        \
    /* A store into a local that follows takes the result at once. */ \
    if (*pos == OP_SetLocal || *pos == OP_SetLocal0) {       \
      ScriptValue v;                                         \
      v.type = VAR_INTEGER;                                  \
      v.u.raw = static_cast<uint32_t>(result);               \
      if (*pos == OP_SetLocal) {                             \
        Scr_StoreChild(Q7_LOCAL(pos[1]), v);                 \
        pos += 2;                                            \
      } else {                                               \
        Scr_StoreChild(Q7_LOCAL(0), v);                      \
        pos++;                                               \
      }                                                      \
      Q7_NEXT();                                             \
    }                                                        \
    Scr_SetInteger(++top, result);                           \
    /* The last argument of a call: the call follows at once. */ \
    if (*pos == OP_Call) {                                   \
      fs.pos = ++pos;                                        \
      goto op_Call;                                          \
    }                                                        \
    Q7_NEXT();                                               \
  } while (0)
// A comparison followed by a conditional jump: the jump is taken at once.
#define Q7_COMPARE_RESULT()                                  \
  do {                                                       \
    if (*pos == OP_JumpIfFalse) {                            \
      pos += 3;                                              \
      if (!compare) pos += Scr_ReadU16(pos - 2);             \
      Q7_NEXT();                                             \
    }                                                        \
    Scr_SetInteger(++top, compare);                          \
    Q7_NEXT();                                               \
  } while (0)

// A passing frame set and made as its call and first step would have made it: its call frame
// over the caller's, the thread object reserved, the local taken and filled with its value as it
// now stands.
#define Q7_MAKE_PASSING_FRAME()                                                                   \
  do {                                                                                            \
    ScriptCallFrame* const caller_ = vm.frame;                                                    \
    caller_->codePos = reinterpret_cast<const char*>(s_passingReturn);                            \
    caller_->localVarCount = fs.localVarCount;                                                    \
    caller_[1].self = caller_->self;                                                              \
    caller_[1].localsLinked = 0;                                                                  \
    vm.frame = caller_ + 1;                                                                       \
    vm.depth++;                                                                                   \
    ltop = ++vm.localVarsTop;                                                                     \
    fs.localVarCount = 1;                                                                         \
    int pool_;                                                                                    \
    const uint32_t callee_ = Scr_ReserveObject(&pool_);                                           \
    vm.frame->threadId = callee_;                                                                 \
    vm.frame->objectDeferred = 1;                                                                 \
    fs.localId = callee_;                                                                         \
    const uint32_t child_ = Scr_AllocChildIndex(pool_);                                           \
    const ScriptChildVariable& l_ = s_passingLocal[1];                                            \
    Scr_FillUnlinkedLocal(pool_, child_, callee_, s_passingName, l_.type, l_.value);              \
    *vm.localVarsTop = child_;                                                                    \
    lpool = g_scrVar.children[pool_];                                                             \
    s_dispatch = s_labels;                                                                        \
  } while (0)

  Q7_LOCALS();
  Q7_NEXT();

make_passing_frame:
  Q7_MAKE_PASSING_FRAME();
  goto* s_labels[pos[-1]];
passing_push_marker:
  ++top;
  top->type = VAR_PRECODEPOS;
  top->u.raw = 0;
  if (*pos != OP_PushLocal) Q7_NEXT();
  fs.pos = ++pos;
passing_push_local:
  // Any index but 0 is past the frame's one local: the made frame's step reports it.
  if (*pos != 0) goto make_passing_frame;
  pos++;
passing_push_local0:
  local = &s_passingLocal[1];
  goto push_local;

  // Locals and parameters.
op_CreateLocalAndSet:
  Scr_CreateLocal(Scr_PoolOf(fs.localId), fs.localId, *pos++, *top);
  fs.localVarCount++;
  ltop = vm.localVarsTop;
  top--;
  Q7_NEXT();
op_CreateLocal:
  Scr_CreateLocal(Scr_PoolOf(fs.localId), fs.localId, *pos++, ScriptValue{});
  fs.localVarCount++;
  ltop = vm.localVarsTop;
  Q7_NEXT();
op_CreateLocalFromParam:
  localPool = Scr_PoolOf(fs.localId);
create_param:
  {
    // The value leaves the stack before the record is taken, so that no flag lives across it;
    // as two scalars, never a copy in memory: the record's stores would wait for that copy to
    // be read back in other widths than it was written.
    uint32_t type = VAR_UNDEFINED;
    ScriptVariableUnion u;
    u.raw = 0;
    if (top->type != VAR_PRECODEPOS) {
      type = top->type;
      u = top->u;
      top--;
    }
    uint32_t child;
    if (vm.frame->localsLinked) {
      child = Scr_NewLocalChild(localPool, fs.localId, *pos, type, u);
    } else {
      // The name is read once the pick has stored its bits: read before, it waits on the stack
      // across the pick, and its byte there is read back as a wider word that no store forwards.
      child = Scr_AllocChildIndex(localPool);
      Scr_FillUnlinkedLocal(localPool, child, fs.localId, *pos, type, u);
    }
    pos++;
    *++vm.localVarsTop = child;
  }
  fs.localVarCount++;
  ltop = vm.localVarsTop;
  // The last parameter: the check that no more were passed runs at once.
  if (*pos == OP_CheckParamsEnd && top->type == VAR_PRECODEPOS) {
    top->type = VAR_CODEPOS;
    pos++;
  }
  Q7_NEXT();
op_SetLocal0FromParam:
  if (top->type != VAR_PRECODEPOS) {
    Scr_StoreChild(Q7_LOCAL(0), *top);
    top--;
  }
  Q7_NEXT();
op_SetLocalFromParam:
  if (top->type != VAR_PRECODEPOS) {
    Scr_StoreChild(Q7_LOCAL(*pos), *top);
    top--;
  }
  pos++;
  Q7_NEXT();
op_CheckParamsEnd:
  if (top->type != VAR_PRECODEPOS) {
    Q7_SYNC();
    Scr_Error();
  }
  top->type = VAR_CODEPOS;
  Q7_NEXT();
op_ClearLocal0:
  Scr_StoreChild(Q7_LOCAL(0), ScriptValue{});
  Q7_NEXT();
op_ClearLocal:
  Scr_StoreChild(Q7_LOCAL(*pos++), ScriptValue{});
  Q7_NEXT();
op_RemoveLocals:
  // The dropped locals stay children of the thread until it ends: it must be able to find them.
  Scr_LinkRunningFrameLocals();
  Scr_PopLocals(*pos);
  fs.localVarCount -= *pos++;
  ltop = vm.localVarsTop;
  Q7_NEXT();
op_PushLocal0:
  local = &Q7_LOCAL(0);
  goto push_local;
op_PushLocal1:
  local = &Q7_LOCAL(1);
  goto push_local;
op_PushLocal2:
  local = &Q7_LOCAL(2);
  goto push_local;
op_PushLocal3:
  local = &Q7_LOCAL(3);
  goto push_local;
op_PushLocal4:
  local = &Q7_LOCAL(4);
  goto push_local;
op_PushLocal5:
  local = &Q7_LOCAL(5);
  goto push_local;
op_PushLocal:
  local = &Q7_LOCAL(*pos++);
push_local:
  if (*pos == OP_Return) {
    // The local is the function's result.
    returnedValue = local->value;
    returnedType = local->type;
    if (Scr_HoldsRefs(returnedType)) Scr_AddRefToValue(returnedType, returnedValue);
    pos++;
    goto return_value;
  }
  if (local->type == VAR_INTEGER) {
    lhs = local->value.intValue;
    goto integer_local;
  }
  if (local->type == VAR_STRING) {
    // Compared at once with a string constant or another string local: equal texts share one
    // id, and no reference is taken or dropped.
    const uint8_t* equality;
    if (const uint32_t other = Scr_StringBeforeEquality(pos, lpool, ltop, &equality)) {
      compare = (local->value.stringValue == other) == (*equality == OP_Equal);
      pos = equality + 1;
      goto compare_result;
    }
  }
  Scr_LoadChild(top + 1, *local);
  top++;
  Q7_NEXT();
integer_local: {
  // An integer local, a constant and the integer operation that takes both run as one step.
  const uint8_t* const start = pos;
  const uint8_t* at = pos;
  const uint8_t push = *at;
  if (push == OP_PushInt) {
    constant = Scr_ReadI32(at + 1);
    at += 5;
  } else if (push == OP_PushU8) {
    constant = at[1];
    at += 2;
  } else if (push == OP_PushU16) {
    constant = static_cast<int32_t>(Scr_ReadU16(at + 1));
    at += 3;
  } else if (push == OP_PushZero) {
    constant = 0;
    at += 1;
  } else if (top->type == VAR_INTEGER &&
             (push == OP_Plus || push == OP_Minus || push == OP_Less || push == OP_Greater || push == OP_LessEqual ||
              push == OP_GreaterEqual)) {
    // The local as the right operand of an operation on the integer below it.
    const int32_t left = top->u.intValue;
    top--;
    pos = at + 1;
    switch (push) {
      case OP_Plus:
        result = static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(lhs));
        goto integer_result;
      case OP_Minus:
        result = static_cast<int32_t>(static_cast<uint32_t>(left) - static_cast<uint32_t>(lhs));
        goto integer_result;
      case OP_Less:
        compare = left < lhs;
        goto compare_result;
      case OP_Greater:
        compare = left > lhs;
        goto compare_result;
      case OP_LessEqual:
        compare = left <= lhs;
        goto compare_result;
      default:
        compare = left >= lhs;
        goto compare_result;
    }
  } else if (push == OP_EvalLocalArrayRef) {
    // The local as the key of an element reference into an array local that nothing else holds.
    const ScriptChildVariable& c = Q7_LOCAL(at[1]);
    if (c.type != VAR_POINTER || Scr_ObjectType(c.value.pointerValue) != VAR_ARRAY ||
        Scr_Object(c.value.pointerValue).refCount != 0 || !Scr_IsValidArrayIndex(lhs)) {
      goto push_lhs;
    }
    const uint32_t array = c.value.pointerValue;
    uint32_t element = Scr_FindChild(array, Scr_ArrayIndexName(lhs));
    if (!element) element = Scr_GetNewArrayVariable(array, lhs);
    pos = at + 2;
    // A store that follows takes the element at once; the field register is not read after it.
    if (*pos == OP_SetField && top->type != VAR_UNDEFINED) {
      Scr_StoreChild(g_scrVar.children[Scr_PoolOf(array)][element], *top);
      top--;
      pos++;
      Q7_NEXT();
    }
    s_field = {Scr_PoolOf(array), element, true};
    Q7_NEXT();
  } else if (push == OP_EvalLocalArray) {
    // The local as the key of an element read.
    const ScriptChildVariable& c = Q7_LOCAL(at[1]);
    if (c.type != VAR_POINTER || Scr_ObjectType(c.value.pointerValue) != VAR_ARRAY || !Scr_IsValidArrayIndex(lhs)) {
      goto push_lhs;
    }
    const uint32_t array = c.value.pointerValue;
    const uint32_t element = Scr_FindChild(array, Scr_ArrayIndexName(lhs));
    ++top;
    if (element) {
      Scr_LoadChild(top, g_scrVar.children[Scr_PoolOf(array)][element]);
    } else {
      Scr_SetUndefined(top);
    }
    pos = at + 2;
    Q7_NEXT();
  } else {
    goto push_lhs;
  }
  const uint8_t operation = *at;
  const uint32_t a = static_cast<uint32_t>(lhs);
  pos = at + 1;
  if (operation == OP_Plus) {
    result = static_cast<int32_t>(a + static_cast<uint32_t>(constant));
    Q7_INTEGER_RESULT();
  }
  if (operation == OP_Less) {
    compare = lhs < constant;
    Q7_COMPARE_RESULT();
  }
  if (operation == OP_Minus) {
    result = static_cast<int32_t>(a - static_cast<uint32_t>(constant));
    Q7_INTEGER_RESULT();
  }
  if (operation == OP_Mod && constant != 0) {
    result = constant == -1 ? 0 : lhs % constant;
    Q7_INTEGER_RESULT();
  }
  if (operation == OP_Multiply) {
    result = static_cast<int32_t>(a * static_cast<uint32_t>(constant));
    goto integer_result;
  }
  if (operation == OP_Greater) {
    compare = lhs > constant;
    goto compare_result;
  }
  if (operation == OP_LessEqual) {
    compare = lhs <= constant;
    goto compare_result;
  }
  if (operation == OP_GreaterEqual) {
    compare = lhs >= constant;
    goto compare_result;
  }
  pos = start;  // the constant runs as an instruction of its own
  goto push_lhs;
}
push_lhs:
  Scr_SetInteger(++top, lhs);
  Q7_NEXT();
returned:
  // An integer result added at once to the integer below it (a sum of two calls' results): the
  // addition follows without a dispatch, its code position as a dispatch leaves it.
  if (*pos == OP_Plus && returnedType == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
    result = static_cast<int32_t>(static_cast<uint32_t>(top[-1].u.intValue) + returnedValue.raw);
    top -= 2;
    fs.pos = ++pos;
    goto integer_result;
  }
  Q7_NEXT();
integer_result:
  Q7_INTEGER_RESULT();
compare_result:
  Q7_COMPARE_RESULT();
op_SetLocal0:
  Scr_StoreChild(Q7_LOCAL(0), *top);
  top--;
  Q7_NEXT();
op_SetLocal:
  Scr_StoreChild(Q7_LOCAL(*pos++), *top);
  top--;
  Q7_NEXT();
op_SetLocalOrClear:
  if (top->type == VAR_CODEPOS) {
    Scr_StoreChild(Q7_LOCAL(*pos++), ScriptValue{});
  } else {
    Scr_StoreChild(Q7_LOCAL(*pos++), *top);
    top--;
  }
  Q7_NEXT();
op_EvalLocalObject: {
  const ScriptChildVariable& c = Q7_LOCAL(*pos++);
  if (c.type != VAR_POINTER || Scr_ObjectType(c.value.pointerValue) >= VAR_ARRAY) {
    Q7_SYNC();
    Scr_Error();
  }
  s_object = c.value.pointerValue;
  Q7_NEXT();
}
op_EvalLocal0Ref:
  s_field = {Scr_PoolOf(fs.localId), ltop[0], false};
  Q7_NEXT();
op_EvalLocalRef: {
  const uint32_t child = ltop[-static_cast<int32_t>(*pos++)];
  // An increment of an integer local that follows changes it in place.
  if ((*pos == OP_IncField || *pos == OP_DecField) && lpool[child].type == VAR_INTEGER) {
    ScriptChildVariable& c = lpool[child];
    c.value.raw = static_cast<uint32_t>(static_cast<uint32_t>(c.value.intValue) + (*pos == OP_IncField ? 1u : ~0u));
    pos += 2;
    // The step of a counted loop, usually followed by its backward jump.
    if (*pos == OP_LoopBack) {
      pos += 3;
      pos -= Scr_ReadU16(pos - 2);
      if (--s_scrExec.loopCheckCountdown) Q7_NEXT();
      goto loop_check;
    }
    Q7_NEXT();
  }
  s_field = {Scr_PoolOf(fs.localId), child, false};
  Q7_NEXT();
}
op_CreateLocalAndEvalArrayRef:
  Scr_CreateLocal(Scr_PoolOf(fs.localId), fs.localId, *pos++, ScriptValue{});
  fs.localVarCount++;
  ltop = vm.localVarsTop;
  Q7_SYNC();
  s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), ltop[0], top);
  top--;
  Q7_NEXT();
op_EvalLocal0ArrayRef:
  Q7_SYNC();
  s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), ltop[0], top);
  top--;
  Q7_NEXT();
op_EvalLocalArrayRef: {
  const uint32_t child = ltop[-static_cast<int32_t>(*pos++)];
  const ScriptChildVariable& c = lpool[child];
  // An integer key into an array local that nothing else holds: no copy to make.
  if (c.type == VAR_POINTER && top->type == VAR_INTEGER && Scr_ObjectType(c.value.pointerValue) == VAR_ARRAY &&
      Scr_Object(c.value.pointerValue).refCount == 0 && Scr_IsValidArrayIndex(top->u.intValue)) {
    const uint32_t array = c.value.pointerValue;
    uint32_t element = Scr_FindChild(array, Scr_ArrayIndexName(top->u.intValue));
    if (!element) element = Scr_GetNewArrayVariable(array, top->u.intValue);
    top--;
    // A store of a defined value that follows: a plain store into the element.
    if (*pos == OP_SetField && top->type != VAR_UNDEFINED) {
      Scr_StoreChild(g_scrVar.children[Scr_PoolOf(array)][element], *top);
      top--;
      pos++;
      Q7_NEXT();
    }
    s_field = {Scr_PoolOf(array), element, true};
    Q7_NEXT();
  }
  Q7_SYNC();
  s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), child, top);
  top--;
  Q7_NEXT();
}
op_EvalFieldArrayRef:
  Q7_SYNC();
  s_field = Scr_ArrayElementRef(s_field.pool, s_field.child, top);
  top--;
  Q7_NEXT();
op_EvalLocalArray: {
  const ScriptChildVariable& c = Q7_LOCAL(*pos++);
  // An integer key into an array local: the element is read without a copy of the array.
  if (c.type == VAR_POINTER && top->type == VAR_INTEGER && Scr_ObjectType(c.value.pointerValue) == VAR_ARRAY &&
      Scr_IsValidArrayIndex(top->u.intValue)) {
    const uint32_t array = c.value.pointerValue;
    const uint32_t element = Scr_FindChild(array, Scr_ArrayIndexName(top->u.intValue));
    if (element) {
      Scr_LoadChild(top, g_scrVar.children[Scr_PoolOf(array)][element]);
    } else {
      Scr_SetUndefined(top);
    }
    Q7_NEXT();
  }
  Scr_LoadChild(top + 1, c);
  top++;
  Q7_SYNC();
  Scr_EvalArray(top, top - 1);
  top--;
  Q7_NEXT();
}

  // Pushes.
op_PushThisThread:
  // The thread object becomes a value: its fields are its locals.
  Scr_LinkRunningFrameLocals();
  Scr_AddRefToObject(fs.localId);
  ++top;
  top->type = VAR_POINTER;
  top->u.raw = Scr_Raw32(fs.localId);
  Q7_NEXT();
op_PushFloat:
  ++top;
  top->type = VAR_FLOAT;
  top->u.raw = Scr_Raw32(Scr_ReadU32(pos));
  pos += 4;
  Q7_NEXT();
op_PushNewArray:
  ++top;
  top->type = VAR_POINTER;
  top->u.raw = Scr_Raw32(Scr_AllocArray());
  Q7_NEXT();
op_PushU16:
  constant = static_cast<int32_t>(Scr_ReadU16(pos));
  pos += 2;
  goto push_integer;
op_PushNegU16:
  constant = -static_cast<int32_t>(Scr_ReadU16(pos));
  pos += 2;
  goto push_integer;
op_PushU8:
  constant = *pos++;
  goto push_integer;
op_PushNegU8:
  constant = -static_cast<int32_t>(*pos++);
  goto push_integer;
op_PushZero:
  constant = 0;
  goto push_integer;
op_PushInt:
  constant = Scr_ReadI32(pos);
  pos += 4;
push_integer:
  // An integer operation that follows takes the constant at once, as the pair would.
  if (top->type == VAR_INTEGER) {
    const uint8_t operation = *pos;
    lhs = top->u.intValue;
    const uint32_t a = static_cast<uint32_t>(lhs);
    if (operation == OP_Plus) {
      result = static_cast<int32_t>(a + static_cast<uint32_t>(constant));
    } else if (operation == OP_Minus) {
      result = static_cast<int32_t>(a - static_cast<uint32_t>(constant));
    } else if (operation == OP_Less) {
      compare = lhs < constant;
      top--;
      pos++;
      goto compare_result;
    } else if (operation == OP_Mod && constant != 0) {
      result = constant == -1 ? 0 : lhs % constant;
    } else if (operation == OP_Multiply) {
      result = static_cast<int32_t>(a * static_cast<uint32_t>(constant));
    } else if (operation == OP_Greater) {
      compare = lhs > constant;
      top--;
      pos++;
      goto compare_result;
    } else if (operation == OP_LessEqual) {
      compare = lhs <= constant;
      top--;
      pos++;
      goto compare_result;
    } else if (operation == OP_GreaterEqual) {
      compare = lhs >= constant;
      top--;
      pos++;
      goto compare_result;
    } else {
      goto push_constant;
    }
    top--;
    pos++;
    goto integer_result;
  }
push_constant:
  Scr_SetInteger(++top, constant);
  Q7_NEXT();
op_PushSelf:
op_PushLevel:
op_PushGlobalObject: {
  op = fs.pos[-1];
  const uint32_t id = op == OP_PushSelf ? vm.frame->self : op == OP_PushLevel ? vm.levelId : vm.globalId;
  Scr_AddRefToObject(id);
  ++top;
  top->type = VAR_POINTER;
  top->u.raw = Scr_Raw32(id);
  Q7_NEXT();
}
op_PushString: {
  // The constant compared at once with a string local, as above.
  const uint8_t* equality;
  if (const uint32_t other = Scr_StringBeforeEquality(pos + 4, lpool, ltop, &equality)) {
    compare = (Scr_ReadU32(pos) == other) == (*equality == OP_Equal);
    pos = equality + 1;
    goto compare_result;
  }
}
op_PushLocalizedString: {
  op = fs.pos[-1];
  const uint32_t id = Scr_ReadU32(pos);
  pos += 4;
  SL_AddRefToString(id);
  ++top;
  top->type = op == OP_PushString ? VAR_STRING : VAR_ISTRING;
  top->u.raw = Scr_Raw32(id);
  Q7_NEXT();
}
op_PushVector:
  ++top;
  top->type = VAR_VECTOR;
  top->u.vectorValue = reinterpret_cast<const float*>(pos);
  pos += 12;
  Q7_NEXT();
op_PushUndefined:
  Scr_SetUndefined(++top);
  Q7_NEXT();
op_PushMarker:
op_PushMarker2:
  ++top;
  top->type = VAR_PRECODEPOS;
  top->u.raw = 0;
  // A call's first argument is most often a local: its step follows without a dispatch.
  if (*pos == OP_PushLocal) {
    fs.pos = ++pos;
    goto op_PushLocal;
  }
  Q7_NEXT();
op_PushFunction:
op_PushFunctionFar:
  ++top;
  top->type = VAR_FUNCTION;
  top->u.codePosValue = reinterpret_cast<const char*>(Scr_CodeOffsetTarget(pos));
  pos += 3;
  Q7_NEXT();
op_PushBuiltinFunction:
op_PushBuiltinMethod:
  op = fs.pos[-1];
  ++top;
  top->type = op == OP_PushBuiltinFunction ? VAR_BUILTIN_FUNCTION : VAR_BUILTIN_METHOD;
  top->u.raw = Scr_Raw32(static_cast<uint32_t>(static_cast<int32_t>(Scr_ReadU16(pos))));
  pos += 2;
  Q7_NEXT();
op_PushAnimation:
  ++top;
  top->type = VAR_ANIMATION;
  top->u.raw = Scr_Raw32(Scr_ReadU32(pos));
  pos += 8;
  Q7_NEXT();
op_PushAnimTree:
  Scr_SetInteger(++top, *pos++);
  Q7_NEXT();
op_EvalGame: {
  ++top;
  const uint32_t game = Scr_GetGameVariable();
  if (game) {
    Scr_LoadChild(top, g_scrVar.children[0][game]);
  } else {
    Scr_SetUndefined(top);
  }
  Q7_NEXT();
}

  // Fields.
op_EvalSelfField:
op_EvalLevelField:
op_EvalGlobalObjectField:
op_EvalObjectField: {
  op = fs.pos[-1];
  if (op == OP_EvalSelfField) {
    s_object = vm.frame->self;
  } else if (op == OP_EvalLevelField) {
    s_object = vm.levelId;
  } else if (op == OP_EvalGlobalObjectField) {
    s_object = vm.globalId;
  }
  const uint32_t name = Scr_ReadU16(pos);
  pos += 2;
  Scr_SetUndefined(++top);
  Q7_SYNC();
  if (op == OP_EvalSelfField) {
    const uint32_t type = Scr_ObjectType(s_object);
    if (type == VAR_ARRAY || type == VAR_DEAD_THREAD) Scr_Error();
  }
  *top = Scr_EvalObjectField(s_object, name);
  Q7_NEXT();
}
op_EvalSelfObject: {
  s_object = vm.frame->self;
  const uint32_t type = Scr_ObjectType(s_object);
  if (type == VAR_ARRAY || type == VAR_DEAD_THREAD) {
    Q7_SYNC();
    Scr_Error();
  }
  Q7_NEXT();
}
op_EvalLevelObject:
  s_object = vm.levelId;
  Q7_NEXT();
op_EvalGlobalObject:
  s_object = vm.globalId;
  Q7_NEXT();
op_EvalObjectFromTop:
  if (top->type != VAR_POINTER || Scr_ObjectType(top->u.pointerValue) == VAR_ARRAY) {
    Q7_SYNC();
    Scr_Error();
  }
  // The temporary variable keeps the object alive while its field is used.
  Scr_StoreChild(g_scrVar.children[0][vm.tempVariable], *top);
  s_object = top->u.pointerValue;
  top--;
  Q7_NEXT();
op_EvalSelfFieldRef:
op_EvalLevelFieldRef:
op_EvalGlobalObjectFieldRef:
op_EvalObjectFieldRef: {
  op = fs.pos[-1];
  if (op == OP_EvalSelfFieldRef) {
    s_object = vm.frame->self;
  } else if (op == OP_EvalLevelFieldRef) {
    s_object = vm.levelId;
  } else if (op == OP_EvalGlobalObjectFieldRef) {
    s_object = vm.globalId;
  }
  const uint32_t name = Scr_ReadU16(pos);
  pos += 2;
  Q7_SYNC();
  s_field = {Scr_PoolOf(s_object), Scr_GetVariableOrEntityField(s_object, name), true};
  Q7_NEXT();
}
op_EvalGameRef:
  s_field = {0, Scr_GetGameVariable(), false};
  Q7_NEXT();
op_SetLevelField:
op_SetGlobalObjectField: {
  op = fs.pos[-1];
  const uint32_t object = op == OP_SetLevelField ? vm.levelId : vm.globalId;
  const uint32_t name = Scr_ReadU16(pos);
  pos += 2;
  const ScriptValue v = Scr_CopyValue(*top--);
  Q7_SYNC();
  Scr_SetVariableFieldValue(Scr_PoolOf(object), Scr_GetVariable(object, name), &v);
  Q7_NEXT();
}
op_SetSelfField: {
  s_object = vm.frame->self;
  const uint32_t name = Scr_ReadU16(pos);
  pos += 2;
  Q7_SYNC();
  s_field = {Scr_PoolOf(s_object), Scr_GetVariableOrEntityField(s_object, name), true};
  // The value leaves its slot before the store, so that an error in a game writer
  // releases it once.
  const ScriptValue v = Scr_CopyValue(*top);
  Scr_SetUndefined(top);
  Scr_StoreField(s_field, v);
  top--;
  Q7_NEXT();
}
op_SetField: {
  const ScriptValue v = Scr_CopyValue(*top);
  // A defined value into an existing child: a plain store.
  if (s_field.child && v.type != VAR_UNDEFINED) {
    top--;
    Scr_StoreChild(g_scrVar.children[s_field.pool][s_field.child], v);
    Q7_NEXT();
  }
  Scr_SetUndefined(top);
  Q7_SYNC();
  Scr_StoreField(s_field, v);
  top--;
  Q7_NEXT();
}
op_ClearObjectField: {
  const uint32_t name = Scr_ReadU16(pos);
  pos += 2;
  Q7_SYNC();
  Scr_ClearObjectField(s_object, name);
  Q7_NEXT();
}
op_IncField:
op_DecField: {
  op = fs.pos[-1];
  pos++;  // the byte the load pass took for an opcode of its own
  // An integer child changes in place: no reference moves.
  if (s_field.child) {
    ScriptChildVariable& c = g_scrVar.children[s_field.pool][s_field.child];
    if (c.type == VAR_INTEGER) {
      c.value.raw = static_cast<uint32_t>(static_cast<uint32_t>(c.value.intValue) + (op == OP_IncField ? 1u : ~0u));
      Q7_NEXT();
    }
  }
  ++top;
  Scr_SetUndefined(top);
  Q7_SYNC();
  *top = Scr_EvalVariableOrPendingField(s_field.pool, s_field.child);
  if (top->type != VAR_INTEGER) Scr_Error();
  ScriptValue v = Scr_CopyValue(*top);
  v.u.intValue = static_cast<int32_t>(static_cast<uint32_t>(v.u.intValue) + (op == OP_IncField ? 1u : ~0u));
  Scr_SetUndefined(top);
  Scr_StoreField(s_field, v);
  top--;
  Q7_NEXT();
}
op_ClearArrayElement:
  Q7_SYNC();
  Scr_ClearArrayElement(s_field.pool, s_field.child, top);
  top--;
  Q7_NEXT();
op_EvalArray:
  Q7_SYNC();
  Scr_EvalArray(top, top - 1);
  top--;
  Q7_NEXT();
op_AppendToArray: {
  ScriptValue* array = top - 1;
  if (array->type != VAR_POINTER || Scr_ObjectType(array->u.pointerValue) != VAR_ARRAY) {
    Q7_SYNC();
    Scr_Error();
  }
  const uint32_t id = array->u.pointerValue;
  Scr_SetNewVariableValue(id, Scr_GetNewArrayVariable(id, static_cast<int32_t>(Scr_GetArraySize(id))), top);
  top--;
  Q7_NEXT();
}

  // Operators.
op_Plus:
  if (Q7_BOTH_INT()) {
    result = static_cast<int32_t>(static_cast<uint32_t>(top[-1].u.intValue) + static_cast<uint32_t>(top->u.intValue));
    top -= 2;
    goto integer_result;
  } else {
    Q7_SYNC();
    Scr_OpPlus(top - 1, top);
  }
  top--;
  Q7_NEXT();
op_Minus:
  if (Q7_BOTH_INT()) {
    result = static_cast<int32_t>(static_cast<uint32_t>(top[-1].u.intValue) - static_cast<uint32_t>(top->u.intValue));
    top -= 2;
    goto integer_result;
  } else {
    Q7_SYNC();
    Scr_OpMinus(top - 1, top);
  }
  top--;
  Q7_NEXT();
op_Multiply:
  if (Q7_BOTH_INT()) {
    top[-1].u.raw = static_cast<uint32_t>(static_cast<uint32_t>(top[-1].u.intValue) * static_cast<uint32_t>(top->u.intValue));
  } else {
    Q7_SYNC();
    Scr_OpMultiply(top - 1, top);
  }
  top--;
  Q7_NEXT();
op_Mod:
  // Division by zero is the operator's error; the remainder of INT_MIN by -1 is 0.
  if (Q7_BOTH_INT() && top->u.intValue != 0) {
    top[-1].u.raw = static_cast<uint32_t>(top->u.intValue == -1 ? 0 : top[-1].u.intValue % top->u.intValue);
  } else {
    Q7_SYNC();
    Scr_OpMod(top - 1, top);
  }
  top--;
  Q7_NEXT();
op_Less:
  if (Q7_BOTH_INT()) Q7_INT_COMPARE(top[-1].u.intValue < top->u.intValue);
  Q7_SYNC();
  Scr_OpLess(top - 1, top);
  top--;
  Q7_NEXT();
op_Greater:
  if (Q7_BOTH_INT()) Q7_INT_COMPARE(top[-1].u.intValue > top->u.intValue);
  Q7_SYNC();
  Scr_OpGreater(top - 1, top);
  top--;
  Q7_NEXT();
op_LessEqual:
  if (Q7_BOTH_INT()) Q7_INT_COMPARE(top[-1].u.intValue <= top->u.intValue);
  Q7_SYNC();
  Scr_OpLessEqual(top - 1, top);
  top--;
  Q7_NEXT();
op_GreaterEqual:
  if (Q7_BOTH_INT()) Q7_INT_COMPARE(top[-1].u.intValue >= top->u.intValue);
  Q7_SYNC();
  Scr_OpGreaterEqual(top - 1, top);
  top--;
  Q7_NEXT();
op_Equal:
op_NotEqual:
  op = fs.pos[-1];
  if (Q7_BOTH_INT()) {
    top[-1].u.raw = (top[-1].u.intValue == top->u.intValue) == (op == OP_Equal);
  } else if (top->type == VAR_STRING && top[-1].type == VAR_STRING) {
    // Equal texts share one id.
    const bool equal = top[-1].u.stringValue == top->u.stringValue;
    SL_RemoveRefToString(top[-1].u.stringValue);
    SL_RemoveRefToString(top->u.stringValue);
    Scr_SetInteger(top - 1, equal == (op == OP_Equal));
  } else {
    Q7_SYNC();
    if (op == OP_Equal) {
      Scr_OpEqual(top - 1, top);
    } else {
      Scr_OpNotEqual(top - 1, top);
    }
  }
  top--;
  Q7_NEXT();
op_Divide:
  Q7_SYNC();
  Scr_OpDivide(top - 1, top);
  top--;
  Q7_NEXT();
op_BitAnd:
  Q7_SYNC();
  Scr_OpBitAnd(top - 1, top);
  top--;
  Q7_NEXT();
op_BitOr:
  Q7_SYNC();
  Scr_OpBitOr(top - 1, top);
  top--;
  Q7_NEXT();
op_BitXor:
  Q7_SYNC();
  Scr_OpBitXor(top - 1, top);
  top--;
  Q7_NEXT();
op_ShiftLeft:
  Q7_SYNC();
  Scr_OpShiftLeft(top - 1, top);
  top--;
  Q7_NEXT();
op_ShiftRight:
  Q7_SYNC();
  Scr_OpShiftRight(top - 1, top);
  top--;
  Q7_NEXT();
op_BoolNot:
  if (top->type == VAR_INTEGER) {
    top->u.raw = Scr_Raw32(!top->u.intValue);
  } else {
    Q7_SYNC();
    Scr_OpBoolNot(top);
  }
  Q7_NEXT();
op_BitNot:
  Q7_SYNC();
  Scr_OpBitNot(top);
  Q7_NEXT();
op_Size:
  Q7_SYNC();
  Scr_OpSize(top);
  Q7_NEXT();
op_CastBool:
  if (top->type == VAR_INTEGER) {
    top->u.raw = Scr_Raw32(top->u.intValue != 0);
  } else {
    Q7_SYNC();
    Scr_CastBool(top);
  }
  Q7_NEXT();
op_BuildVector:
  Q7_SYNC();
  Scr_CastVector(top - 2);
  top -= 2;
  Q7_NEXT();

  // Control.
op_JumpIfFalse:
op_JumpIfTrue: {
  op = fs.pos[-1];
  if (top->type != VAR_INTEGER && top->type != VAR_FLOAT) {
    Q7_SYNC();
    Scr_Error();
  }
  const bool jump = Scr_IsTrue(*top) == (op == OP_JumpIfTrue);
  top--;
  pos += 2;
  if (jump) pos += Scr_ReadU16(pos - 2);
  Q7_NEXT();
}
op_JumpOnTrueKeep:
op_JumpOnFalseKeep:
  op = fs.pos[-1];
  if (top->type == VAR_INTEGER) {
    top->u.raw = Scr_Raw32(top->u.intValue != 0);
  } else {
    Q7_SYNC();
    Scr_CastBool(top);
  }
  pos += 2;
  if ((top->u.intValue != 0) == (op == OP_JumpOnTrueKeep)) {
    pos += Scr_ReadU16(pos - 2);
  } else {
    top--;
  }
  Q7_NEXT();
op_Jump: {
  const int32_t distance = Scr_ReadI32(pos);
  pos += 4 + distance;
  if (distance >= 0 || --s_scrExec.loopCheckCountdown) Q7_NEXT();
  goto loop_check;
}
op_LoopBack:
  pos += 2;
  pos -= Scr_ReadU16(pos - 2);
  if (--s_scrExec.loopCheckCountdown) Q7_NEXT();
  goto loop_check;
op_Switch: {
  const uint8_t* table = pos + 4 + Scr_ReadI32(pos);
  uint32_t name = 0;
  if (top->type == VAR_STRING) {
    name = top->u.stringValue;
    SL_RemoveRefToString(name);
  } else if (top->type == VAR_INTEGER && Scr_IsValidArrayIndex(top->u.intValue)) {
    name = Scr_ArrayIndexName(top->u.intValue);
  } else {
    Q7_SYNC();
    Scr_Error();
  }
  top--;
  const uint32_t count = Scr_ReadU16(table);
  const uint8_t* target = nullptr;
  const uint8_t* entry = table + 2;
  for (uint32_t i = 0; i < count; i++, entry += SCR_CASE_ENTRY_SIZE) {
    if (Scr_ReadU32(entry) == name) {
      target = Scr_CodeOffsetTarget(entry + 4);
      break;
    }
  }
  if (!target) target = Scr_SwitchFallback(table);
  const bool backward = target < pos;
  pos = target;
  if (!backward || --s_scrExec.loopCheckCountdown) Q7_NEXT();
  goto loop_check;
}
op_SwitchTable:
  pos += 2 + Scr_ReadU16(pos) * SCR_CASE_ENTRY_SIZE;
  Q7_NEXT();
op_PopToFrame:
  { ScriptValue* t = top; Scr_PopToFrameMarker(&t); top = t; }
  Q7_NEXT();
op_Pop:
  Scr_Release(*top);
  top--;
  Q7_NEXT();

  // Calls in the thread.
op_CallFar0Args:
op_Call0Args:
  ++top;
  top->type = VAR_PRECODEPOS;
  top->u.raw = 0;
op_CallFar:
op_Call: {
  if (s_dispatch != s_labels) Q7_MAKE_PASSING_FRAME();
  if (vm.depth >= SCR_MAX_CALL_DEPTH || !Scr_HasFrameRoom(top)) {
    Q7_SYNC();
    Scr_Error();
  }
  if (__builtin_expect(!--s_scrExec.callCheckCountdown, 0)) {
    Q7_SYNC();
    Scr_CheckCallBound();
  }
  const uint8_t* target = Scr_CodeOffsetTarget(pos);
  pos += 3;
  ScriptCallFrame* const frame = vm.frame;
  const uint32_t self = frame->self;
  // The callee's thread object is only reserved while nothing looks at it: the caller's holds
  // the same self, so the reference the call would add to it keeps nothing alive.
  uint32_t callee;
  if (__builtin_expect(!s_scrExec.makeFramesAtOnce, 1)) {
    // One parameter holding a number: the frame passes (see s_passingLocal).
    if (*target == OP_CreateLocalFromParam && target[2] == OP_CheckParamsEnd &&
        (top->type == VAR_INTEGER || top->type == VAR_FLOAT) && top[-1].type == VAR_PRECODEPOS) {
      // Unset: its call frame, depth and local stack entry wait for a step that needs them.
      s_passingReturn = pos;
      ScriptChildVariable& l = s_passingLocal[1];
      l.value = top->u;
      l.type = static_cast<uint8_t>(top->type);
      s_passingName = target[1];
      top--;
      top->type = VAR_CODEPOS;
      ltop = &s_passingStack.back();
      lpool = s_passingLocal;
      s_dispatch = s_passingLabels;
      pos = target + 3;
      Q7_NEXT();
    }
    callee = Scr_ReserveObject(&localPool);
    frame[1].objectDeferred = 1;
  } else {
    Scr_AddObjectRef(self);
    callee = Scr_NewChildThread(self, fs.localId, &localPool);
    frame[1].objectDeferred = 0;
  }
  frame->codePos = reinterpret_cast<const char*>(pos);
  frame->localVarCount = fs.localVarCount;
  frame[1].threadId = callee;
  frame[1].self = static_cast<uint16_t>(self);
  frame[1].localsLinked = static_cast<uint8_t>(s_scrExec.makeFramesAtOnce);
  vm.frame = frame + 1;
  vm.depth++;
  fs.localVarCount = 0;
  fs.localId = callee;
  lpool = g_scrVar.children[localPool];
  pos = target;
  // The callee's first parameter takes the pool as the allocation gave it.
  if (*pos == OP_CreateLocalFromParam) {
    fs.pos = ++pos;
    goto create_param;
  }
  Q7_NEXT();
}
op_MethodCall:
op_MethodCallFar:
op_CallPointer:
op_MethodCallPointer: {
  op = fs.pos[-1];
  const bool pointer = op == OP_CallPointer || op == OP_MethodCallPointer;
  const bool method = op == OP_MethodCall || op == OP_MethodCallFar || op == OP_MethodCallPointer;
  ScriptValue* at = top;
  if ((pointer && (at--)->type != VAR_FUNCTION) || (method && at->type != VAR_POINTER) ||
      vm.depth >= SCR_MAX_CALL_DEPTH || !Scr_HasFrameRoom(top)) {
    Q7_SYNC();
    Scr_Error();
  }
  if (!--s_scrExec.callCheckCountdown) {
    Q7_SYNC();
    Scr_CheckCallBound();
  }
  const uint8_t* target;
  if (pointer) {
    target = reinterpret_cast<const uint8_t*>(top->u.codePosValue);
  } else {
    target = Scr_CodeOffsetTarget(pos);
    pos += 3;
  }
  uint32_t self;
  if (method) {
    self = at->u.pointerValue;
    at--;
  } else {
    self = vm.frame->self;
    Scr_AddRefToObject(self);
  }
  top = at;
  const uint32_t callee = Scr_AllocChildThread(self, fs.localId);
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  vm.frame->localVarCount = fs.localVarCount;
  vm.depth++;
  vm.frame++;
  vm.frame->threadId = callee;
  vm.frame->self = static_cast<uint16_t>(self);
  vm.frame->localsLinked = static_cast<uint8_t>(s_scrExec.makeFramesAtOnce);
  vm.frame->objectDeferred = 0;
  fs.localVarCount = 0;
  fs.localId = callee;
  lpool = g_scrVar.children[Scr_PoolOf(callee)];
  pos = target;
  Q7_NEXT();
}

  // Thread calls: the new thread runs at once.
op_MethodThreadCallFar:
op_MethodLinkedThreadCallFar:
op_MethodThreadCall:
op_MethodLinkedThreadCall:
op_LinkedThreadCallFar:
op_LinkedThreadCall:
op_ThreadCallFar:
op_ThreadCall:
op_MethodThreadCallPointer:
op_MethodLinkedThreadCallPointer:
op_ThreadCallPointer:
op_LinkedThreadCallPointer: {
  op = fs.pos[-1];
  const bool pointer = op == OP_MethodThreadCallPointer || op == OP_MethodLinkedThreadCallPointer ||
                       op == OP_ThreadCallPointer || op == OP_LinkedThreadCallPointer;
  const bool method = op == OP_MethodThreadCallFar || op == OP_MethodLinkedThreadCallFar ||
                      op == OP_MethodThreadCall || op == OP_MethodLinkedThreadCall ||
                      op == OP_MethodThreadCallPointer || op == OP_MethodLinkedThreadCallPointer;
  const bool linked = op == OP_MethodLinkedThreadCallFar || op == OP_MethodLinkedThreadCall ||
                      op == OP_LinkedThreadCallFar || op == OP_LinkedThreadCall ||
                      op == OP_MethodLinkedThreadCallPointer || op == OP_LinkedThreadCallPointer;
  ScriptValue* at = top;
  if ((pointer && (at--)->type != VAR_FUNCTION) || (method && at->type != VAR_POINTER) ||
      vm.depth >= SCR_MAX_CALL_DEPTH || !Scr_HasFrameRoom(top)) {
    Q7_SYNC();
    Scr_Error();
  }
  if (!--s_scrExec.callCheckCountdown) {
    Q7_SYNC();
    Scr_CheckCallBound();
  }
  const uint8_t* target;
  uint32_t argCount;
  if (pointer) {
    target = reinterpret_cast<const uint8_t*>(top->u.codePosValue);
    argCount = *pos++;
  } else {
    target = Scr_CodeOffsetTarget(pos);
    argCount = pos[3];
    pos += 4;
  }
  uint32_t self;
  if (method) {
    self = at->u.pointerValue;
    at--;
  } else {
    self = vm.frame->self;
    Scr_AddRefToObject(self);
  }
  top = at;
  // Inheriting walks the caller's thread objects to its top thread.
  if (linked) Scr_MakeDeferredThreads();
  const uint32_t thread = linked ? Scr_AllocThreadInheritingEndons(self, fs.localId) : Scr_AllocThread(self);
  ScriptValue* startSlot = top - argCount;
  vm.frame->savedStartSlot = fs.startTop;
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  vm.frame->threadStartSlot = startSlot;
  vm.frame->savedType = startSlot->type;
  vm.frame->localVarCount = fs.localVarCount;
  startSlot->type = VAR_PRECODEPOS;
  fs.startTop = startSlot;
  fs.threadCount++;
  vm.depth++;
  vm.frame++;
  vm.frame->threadId = thread;
  vm.frame->self = static_cast<uint16_t>(self);
  vm.frame->localsLinked = static_cast<uint8_t>(s_scrExec.makeFramesAtOnce);
  vm.frame->objectDeferred = 0;
  fs.localVarCount = 0;
  fs.localId = thread;
  lpool = g_scrVar.children[Scr_PoolOf(thread)];
  pos = target;
  Q7_NEXT();
}

  // Builtins.
op_CallBuiltin0:
op_CallBuiltin1:
op_CallBuiltin2:
op_CallBuiltin3:
op_CallBuiltin4:
op_CallBuiltin5:
op_CallBuiltin:
op_CallBuiltinPointer:
op_CallBuiltinMethod0:
op_CallBuiltinMethod1:
op_CallBuiltinMethod2:
op_CallBuiltinMethod3:
op_CallBuiltinMethod4:
op_CallBuiltinMethod5:
op_CallBuiltinMethod:
op_CallBuiltinMethodPointer: {
  op = fs.pos[-1];
  uint32_t argCount;
  uint32_t id = 0;
  bool method = false;
  bool ok = true;
  if (op <= OP_CallBuiltin5) {
    argCount = op - OP_CallBuiltin0;
    id = Scr_ReadU16(pos);
    pos += 2;
  } else if (op == OP_CallBuiltin) {
    argCount = pos[0];
    id = Scr_ReadU16(pos + 1);
    pos += 3;
  } else if (op >= OP_CallBuiltinMethod0 && op <= OP_CallBuiltinMethod5) {
    argCount = op - OP_CallBuiltinMethod0;
    id = Scr_ReadU16(pos);
    pos += 2;
    method = true;
  } else if (op == OP_CallBuiltinMethod) {
    argCount = pos[0];
    id = Scr_ReadU16(pos + 1);
    pos += 3;
    method = true;
  } else {
    argCount = *pos++;
    method = op == OP_CallBuiltinMethodPointer;
    ok = top->type == (method ? VAR_BUILTIN_METHOD : VAR_BUILTIN_FUNCTION);
    if (ok) id = static_cast<uint32_t>(top->u.intValue);
    Scr_Release(*top);
    top--;
  }
  uint32_t entref = 0;
  if (method) {
    ok = ok && top->type == VAR_POINTER && Scr_ObjectType(top->u.pointerValue) == VAR_ENTITY;
    if (ok) entref = Scr_GetEntityRefFromObject(top->u.pointerValue);
    Scr_Release(*top);
    top--;
  }
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  vm.outCount = argCount;
  vm.top = top;
  vm.inCount = 0;
  Q7_SYNC();
  if (method) {
    const BuiltinMethod handler = Scr_GetBuiltinMethod(id);
    if (!ok || !handler) Scr_Error();
    handler(entref, id - SCR_BUILTIN_METHOD_BASE);
  } else {
    const BuiltinFunction handler = Scr_GetBuiltinFunction(id);
    if (!ok || !handler) Scr_Error();
    handler();
  }
  if (vm.outCount) Scr_ClearOutParams();
  top = vm.top;
  if (vm.inCount) {
    vm.inCount = 0;
  } else {
    Scr_SetUndefined(++top);
  }
  pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
  Q7_LOCALS();
  Q7_NEXT();
}

  // Returns.
op_Return:
  returnedValue = top->u;
  returnedType = top->type;
  top--;
  goto return_value;
op_End:
  returnedValue.raw = 0;
  returnedType = VAR_UNDEFINED;
return_value: {
  if (s_dispatch != s_labels) {
    if (__builtin_expect(top->type != VAR_CODEPOS, 0)) {
      Q7_MAKE_PASSING_FRAME();
    } else {
      // The caller's frame is still the running one.
      const uint32_t parent = fs.localId;
      Scr_PassFrameRecords(parent, s_passingName, s_passingLocal[1].value);
      top->u = returnedValue;
      top->type = returnedType;
      pos = s_passingReturn;
      lpool = g_scrVar.children[Scr_PoolOf(parent)];
      ltop = vm.localVarsTop;
      s_dispatch = s_labels;
      goto returned;
    }
  }
  {
    const uint32_t thread = fs.localId;
    ScriptCallFrame* const frame = vm.frame;
    ScriptObject& o = Scr_Object(thread);
    const bool deferred = frame->objectDeferred;
    if (deferred || ((o.typeWord & 0xFF) == VAR_CHILD_THREAD && !frame->localsLinked)) {
      // A called function whose locals were never linked: the steps below, in place. A thread
      // object that was never made goes as making and freeing it would take it: it held no self
      // reference and no end-on.
      const uint32_t parent = frame[-1].threadId;
      const uint32_t count = fs.localVarCount;
      uint32_t* const newest = vm.localVarsTop;
      Scr_FreeUnlinkedLocals(Scr_PoolOf(thread), newest, count);
      vm.localVarsTop = newest - count;
      if (!deferred) {
        Scr_DropObjectRef(o.data16);
        const uint32_t endonTable = vm.endonArrayId;
        if (endonTable && Scr_Object(endonTable).data16) Scr_RemoveEndonsOfThread(thread);
      }
      if (__builtin_expect(top->type != VAR_CODEPOS, 0)) top = Scr_PopToFrameMarkerCold(top);
      top->u = returnedValue;
      top->type = returnedType;
      if (deferred) {
        frame->objectDeferred = 0;
        Scr_FreeReservedObject(thread, parent);
      } else if (o.refCount == 0 && g_scrVar.freeDepth == 0) {
        // Its last reference: dead and free at once.
        Scr_PushFreeObject(thread);
        g_scrVar.objectCount--;
      } else {
        Scr_SetObjectType(thread, VAR_DEAD_THREAD);
        Scr_RemoveRefToObject(thread);
      }
      vm.frame = frame - 1;
      vm.depth--;
      pos = reinterpret_cast<const uint8_t*>(frame[-1].codePos);
      fs.localVarCount = frame[-1].localVarCount;
      fs.localId = parent;
      lpool = g_scrVar.children[Scr_PoolOf(parent)];
      ltop = newest - count;
      goto returned;
    }
  }
  const uint32_t parent = Scr_ObjectType(fs.localId) == VAR_CHILD_THREAD ? Scr_Object(fs.localId).typeWord >> 8 : 0;
  { ScriptValue* t = top; Scr_EndFrame(&t); top = t; }
  if (parent) {
    top->u = returnedValue;
    top->type = returnedType;
    Scr_DropLastRefToEmptyObject(fs.localId);
    const ScriptCallFrame* const frame = vm.frame;
    pos = reinterpret_cast<const uint8_t*>(frame->codePos);
    fs.localVarCount = frame->localVarCount;
    fs.localId = parent;
    Q7_LOCALS();
    Q7_NEXT();
  }
  fs.startTop[1].u = returnedValue;
  fs.startTop[1].type = returnedType;
  top = fs.startTop;
  goto thread_end;
}

  // Notifies and waits.
op_EndOn:
  if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
    Q7_SYNC();
    Scr_Error();
  }
  // The registration holds the thread and is found again through its callers' objects.
  Scr_MakeDeferredThreads();
  Scr_RegisterEndOn(top->u.pointerValue, fs.localId, top[-1].u.stringValue);
  { ScriptValue* t = top; Scr_PopValues(&t, 2); top = t; }
  Q7_NEXT();
op_Notify: {
  if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
    Q7_SYNC();
    Scr_Error();
  }
  ScriptValue* args = top - 2;
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  Q7_SYNC();
  Scr_NotifyObject(top->u.pointerValue, top[-1].u.stringValue, args);
  { ScriptValue* t = top; Scr_PopToMarker(&t); top = t; }
  top--;
  pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
  Q7_LOCALS();
  Q7_NEXT();
}
op_Wait:
op_WaitTillFrameEnd:
op_WaitNextStep:
op_WaitTill:
op_WaitTillMatch: {
  op = fs.pos[-1];
  uint32_t object = 0;
  uint32_t name = 0;
  uint32_t steps = 0;
  if (op == OP_Wait) {
    bool ok;
    steps = Scr_WaitSteps(*top, &ok);
    if (!ok) {
      Q7_SYNC();
      Scr_Error();
    }
    top--;
  } else if (op == OP_WaitTill || op == OP_WaitTillMatch) {
    if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
      Q7_SYNC();
      Scr_Error();
    }
    if (op == OP_WaitTillMatch) pos += 2;
    object = top->u.pointerValue;
    name = top[-1].u.stringValue;
    top -= 2;
  }
  Q7_SYNC();
  fs.pos = pos;  // where the thread resumes
  void* stack = Scr_ArchiveStack();
  if (object) {
    Scr_WaitForNotify(stack, object, name);
    Scr_RemoveRefToObject(object);
    SL_RemoveRefToString(name);
  } else {
    Scr_WaitForTime(stack, op, steps);
  }
  top = fs.startTop;
  Scr_SetUndefined(top + 1);
  goto thread_end;
}

op_skip:
  Q7_NEXT();

loop_check: {
  // The runaway-loop guard, on every backward jump; a quitting engine ends the loop at once.
  s_scrExec.loopCheckCountdown = SCR_LOOP_CHECK_INTERVAL;
  const uint32_t now = Scr_LoopCheckNow();
  const bool stop = Scr_IsStopRequested();
  if (!stop && now - static_cast<uint32_t>(vm.loopCheckTime) < SCR_LOOP_CHECK_MSEC) Q7_NEXT();
  vm.loopCheckTime = static_cast<int32_t>(now);
  if (!stop && vm.longLoop) Q7_NEXT();
  if (stop) {
    Scr_ReportRunBound(fs.pos - 1);
  } else {
    Scr_ReportRuntimeError(fs.pos - 1, 0, kScrLoopText, 0);
  }
  { ScriptValue* t = top; Scr_EndRunningThreadFrames(&t); top = t; }
}

thread_end:
  // The thread that started this run, or one it started, ended or waited.
  if (fs.threadCount == 0) {
    fs.top = top;
    return fs.localId;
  }
  fs.threadCount--;
  Scr_RemoveRefToObject(fs.localId);
  pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
  fs.localId = vm.frame->threadId;
  fs.localVarCount = vm.frame->localVarCount;
  top = vm.frame->threadStartSlot;
  top->type = vm.frame->savedType;
  top++;
  fs.startTop = vm.frame->savedStartSlot;
  Q7_LOCALS();
  Q7_NEXT();

#undef Q7_NEXT
#undef Q7_MAKE_PASSING_FRAME
#undef Q7_LOCALS
#undef Q7_LOCAL
#undef Q7_INT_COMPARE
#undef Q7_BOTH_INT
#undef Q7_SYNC
#define Q7_SYNC() (fs.top = top)
}

// Brings the stack to what the failed instruction leaves on success, its results undefined,
// and moves on to the next instruction.
void Scr_RecoverFromError() {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  // The failed instruction is the one fetched last: the loop writes the position at each fetch.
  const uint8_t* start = fs.pos - 1;
  const uint8_t op = *start;
  const uint8_t* next = start + Scr_InstructionSize(start, 1 << 24);
  ScriptValue* top = fs.top;
  auto pushUndefined = [&]() { Scr_SetUndefined(++top); };
  switch (op) {
    case OP_CallBuiltin0:
    case OP_CallBuiltin1:
    case OP_CallBuiltin2:
    case OP_CallBuiltin3:
    case OP_CallBuiltin4:
    case OP_CallBuiltin5:
    case OP_CallBuiltin:
    case OP_CallBuiltinPointer:
    case OP_CallBuiltinMethod0:
    case OP_CallBuiltinMethod1:
    case OP_CallBuiltinMethod2:
    case OP_CallBuiltinMethod3:
    case OP_CallBuiltinMethod4:
    case OP_CallBuiltinMethod5:
    case OP_CallBuiltinMethod:
    case OP_CallBuiltinMethodPointer:
      top = vm.top;
      Scr_PopValues(&top, vm.outCount);
      Scr_PopValues(&top, vm.inCount);
      vm.outCount = 0;
      vm.inCount = 0;
      pushUndefined();
      next = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
      break;
    case OP_MethodThreadCallFar:
    case OP_MethodLinkedThreadCallFar:
    case OP_MethodThreadCall:
    case OP_MethodLinkedThreadCall:
      Scr_PopValues(&top, 1 + start[4]);
      pushUndefined();
      break;
    case OP_MethodThreadCallPointer:
    case OP_MethodLinkedThreadCallPointer:
      Scr_PopValues(&top, 2 + start[1]);
      pushUndefined();
      break;
    case OP_LinkedThreadCallFar:
    case OP_LinkedThreadCall:
    case OP_ThreadCallFar:
    case OP_ThreadCall:
      Scr_PopValues(&top, start[4]);
      pushUndefined();
      break;
    case OP_ThreadCallPointer:
    case OP_LinkedThreadCallPointer:
      Scr_PopValues(&top, 1 + start[1]);
      pushUndefined();
      break;
    case OP_CallFar0Args:
    case OP_CallFar:
    case OP_Call0Args:
    case OP_Call:
    case OP_MethodCall:
    case OP_MethodCallFar:
    case OP_MethodCallPointer:
    case OP_CallPointer:
      Scr_PopToMarker(&top);
      Scr_SetUndefined(top);
      break;
    case OP_CheckParamsEnd:
      Scr_PopToMarker(&top);
      top->type = VAR_CODEPOS;
      break;
    case OP_JumpOnTrueKeep:
    case OP_JumpIfTrue:
    case OP_JumpOnFalseKeep:
    case OP_JumpIfFalse:
    case OP_Wait:
    case OP_ClearArrayElement:
    case OP_IncField:
    case OP_DecField:
    case OP_AppendToArray:
    case OP_SetField:
    case OP_SetSelfField:
      Scr_PopValues(&top, 1);
      vm.outCount = 0;
      if (op == OP_IncField || op == OP_DecField) next++;
      break;
    case OP_Switch:
      Scr_PopValues(&top, 1);
      next = Scr_SwitchFallback(start + 5 + Scr_ReadI32(start + 1));
      break;
    case OP_NotEqual:
    case OP_BitAnd:
    case OP_LessEqual:
    case OP_Divide:
    case OP_Plus:
    case OP_GreaterEqual:
    case OP_Less:
    case OP_ShiftLeft:
    case OP_Greater:
    case OP_Minus:
    case OP_Multiply:
    case OP_Mod:
    case OP_BitXor:
    case OP_Equal:
    case OP_BitOr:
    case OP_ShiftRight:
    case OP_EvalArray:
    case OP_EvalLocalArray:
      Scr_PopValues(&top, 1);
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_BuildVector:
      Scr_PopValues(&top, 2);
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_EndOn:
    case OP_WaitTill:
    case OP_WaitTillMatch:
      Scr_PopValues(&top, 2);
      break;
    case OP_Notify:
      Scr_PopToMarker(&top);
      top--;
      break;
    case OP_CreateLocalAndEvalArrayRef:
    case OP_EvalLocal0ArrayRef:
    case OP_EvalLocalArrayRef:
    case OP_EvalFieldArrayRef:
      s_field = Scr_TempField();
      Scr_PopValues(&top, 1);
      break;
    case OP_EvalObjectFieldRef:
    case OP_EvalSelfFieldRef:
    case OP_EvalLevelFieldRef:
    case OP_EvalGlobalObjectFieldRef:
      s_field = Scr_TempField();
      break;
    case OP_EvalObjectFromTop:
      s_object = Scr_TempObject();
      Scr_PopValues(&top, 1);
      break;
    case OP_EvalSelfObject:
    case OP_EvalLocalObject:
      s_object = Scr_TempObject();
      break;
    case OP_ClearObjectField:
      vm.outCount = 0;
      break;
    case OP_EvalSelfField:
    case OP_EvalObjectField:
    case OP_EvalLevelField:
    case OP_EvalGlobalObjectField:
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_LoopBack:
      next = start + 3 - Scr_ReadU16(start + 1);
      break;
    default:
      break;
  }
  fs.top = top;
  fs.pos = next;
}

}  // namespace

uint32_t Scr_ExecuteLoop() {
  ScriptVmState& vm = g_scrVm;
  vm.errorLevel++;
  for (;;) {
    vm.errorTempMarks[vm.errorLevel] = Hunk_GetTempMark();
    try {
      const uint32_t ended = Scr_Run();
      vm.errorLevel--;
      return ended;
    } catch (const ScriptErrorJump&) {
      Hunk_SetTempMark(vm.errorTempMarks[vm.errorLevel]);
      Scr_ReportRuntimeError(g_scrFs.pos - 1, 0, nullptr, 0);
      Scr_RecoverFromError();
    } catch (...) {
      // A level error leaves the running frames behind, for the shutdown to release.
      Scr_KeepRunningFrames();
      Scr_KeepRunningValues();
      throw;
    }
  }
}
