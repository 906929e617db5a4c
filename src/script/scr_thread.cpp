/*
 * Parks, wakes, runs and ends script threads through shared tables in g_scrVm. A wait first calls
 * Scr_ArchiveStack, which moves the live stack into a saved block, then Scr_WaitForTime or
 * Scr_WaitForNotify hangs that block in a table under its top thread. Scr_RunTimeStep takes blocks
 * from the current step's list, restores them with Scr_UnarchiveStack and enters the execution
 * loop. A notify does not run its waiters itself: it moves them into the current step's list.
 * End-ons and vanishing objects cut frames off a saved block or end the whole thread. A saved
 * block has one table entry at a time, and whoever takes the entry out must requeue, restore or
 * free the block.
 */
#include "script/scr_thread.h"

#include <cstring>

#include "script/scr_animtree.h"
#include "script/scr_class.h"
#include "script/scr_endon.h"
#include "script/scr_exec.h"
#include "script/scr_memtree.h"
#include "script/scr_operators.h"
#include "script/scr_opcodes.h"
#include "script/scr_parser.h"
#include "script/scr_report.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable_local.h"
#include "script/scr_verify.h"
#include "script/scr_vm.h"

namespace {

// The nine fields the level object starts with: fixed string ids and their integers.
constexpr struct {
  uint32_t name;
  int32_t value;
} kLevelFields[SCR_LEVEL_FIELD_COUNT] = {{206, 0}, {1330, 0}, {841, 0}, {764, 0}, {1329, 0},
                                         {842, 0}, {763, 1},  {227, 0}, {687, 1}};

// The value is read as an object id without a type check, so callers must know that the child
// holds an array or an object.
uint32_t Scr_ChildObject(uint32_t parent, uint32_t child) { return Scr_GetChildValue(parent, child).pointerValue; }

// The list of a time step, made when create is set; 0 when there is none.
uint32_t Scr_TimeList(uint32_t step, bool create) {
  const uint32_t table = g_scrVm.timeArrayId;
  // A plain lookup must not create the step: a caller that finds no list takes it to mean that
  // nothing is queued there.
  if (!create) {
    const uint32_t child = Scr_FindVariable(table, step);
    return child ? Scr_ChildObject(table, child) : 0;
  }
  return Scr_GetArrayOfVariable(table, Scr_GetVariable(table, step));
}

// Writes over the child's type and value without releasing what was there, so it is meant for a
// child just made. The entry takes over the block; nothing is copied.
void Scr_SetStackChild(uint32_t parent, uint32_t child, ScriptSavedStack* stack) {
  ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(parent), child);
  c->type = VAR_STACK;
  c->value.raw = 0;
  c->value.stackValue = stack;
}

// Puts a saved stack at the front of the current step's list under the thread.
void Scr_QueueNow(uint32_t thread, ScriptSavedStack* stack) {
  const uint32_t list = Scr_TimeList(g_scrVm.time, true);
  Scr_SetStackChild(list, Scr_GetNewObjectVariable(list, thread), stack);
  Scr_SetTimeThread(thread, g_scrVm.time);
}

void Scr_ReleaseEntry(const ScriptStackEntry& e) {
  const ScriptValue v = Scr_GetEntry(e);
  Scr_RemoveRefToValue(v.type, v.u);
}

// The size field is the allocated size, which can be smaller than the count implies once
// Scr_AppendArguments has used spare room in the block. Freeing must go by this field and not by
// the count.
void Scr_FreeSavedStack(ScriptSavedStack* stack) { MT_Free(stack, stack->size); }

// A frame of a parked thread ends: its thread object is terminated and released.
uint32_t Scr_EndParkedFrame(uint32_t thread) {
  // The parent is read first, because the thread object may be gone once its reference is dropped.
  const uint32_t parent = Scr_GetParentThread(thread);
  Scr_TerminateThreadObject(thread);
  Scr_RemoveRefToObject(thread);
  return parent;
}

bool Scr_IsMatchWait(const ScriptSavedStack* stack) {
  // The saved position is just past the wait's bytes: the byte before it is the opcode, and for a
  // match wait the one before that is the number of values to match.
  return reinterpret_cast<const uint8_t*>(stack->pos)[-1] == OP_WaitTillMatchMark;
}

// Whether a notify's arguments (argTop down to argBottom, exclusive) match the values a match
// wait keeps on its stack. Errors inside the comparison are suppressed and mean no match.
bool Scr_NotifyMatches(ScriptSavedStack* stack, const ScriptValue* argTop, const ScriptValue* argBottom) {
  // With 5 entries and a count of 2, entries[3] is compared with argTop and entries[4] with argTop
  // - 1: the kept values go upwards while the arguments go downwards.
  const int count = static_cast<int8_t>(reinterpret_cast<const uint8_t*>(stack->pos)[-2]);
  if (count > stack->count) return false;
  const ScriptStackEntry* entries = Scr_StackEntries(stack);
  const ScriptValue* arg = argTop;
  for (int k = 0; k < count; k++) {
    const ScriptStackEntry& e = entries[stack->count - count + k];
    // This marker among the kept values ends the comparison early as a match, whatever arguments
    // remain.
    if (e.type == VAR_PRECODEPOS) return true;
    // The notify brought fewer arguments than the wait asks for.
    if (arg == argBottom) return false;
    ScriptValue a = Scr_CopyValue(*arg--);
    ScriptValue b = Scr_GetEntry(e);
    // The comparison overwrites its operands, a with the result, so it works on copies with
    // references of their own. The saved entry and the argument stay intact for the next waiter.
    Scr_AddRefToValue(a.type, a.u);
    Scr_AddRefToValue(b.type, b.u);
    Scr_OpEqual(&a, &b);
    // A comparison that failed leaves something other than integer 1 and so counts as different.
    const bool equal = a.type == VAR_INTEGER && a.u.intValue == 1;
    Scr_RemoveRefToValue(a.type, a.u);
    Scr_RemoveRefToValue(b.type, b.u);
    if (!equal) return false;
  }
  return true;
}

// A notify's arguments appended to a woken stack, deepest first, each with a reference. At
// most a frame's worth are taken, so that the stack still fits when it resumes.
ScriptSavedStack* Scr_AppendArguments(ScriptSavedStack* stack, const ScriptValue* argTop, const ScriptValue* argBottom) {
  uint32_t add = static_cast<uint32_t>(argTop - argBottom);
  // When the limit cuts the arguments, those nearest argBottom are kept, since the copying below
  // starts there.
  if (add > SCR_MAX_FRAME_HEIGHT) add = SCR_MAX_FRAME_HEIGHT;
  if (!add) return stack;
  const uint32_t count = stack->count + add;
  const int size = Scr_SavedStackSize(count);
  // A block whose size class already holds the larger stack is extended in place. For example, 4
  // entries take 15 + 36 = 51 bytes and 2 more make 69.
  if (!MT_SizeClassFits(stack->size, size, MT_TYPE_THREAD_STACK)) {
    auto* grown = static_cast<ScriptSavedStack*>(MT_Alloc(size, MT_TYPE_THREAD_STACK));
    // The entries move bytewise and their references move with them, so the old block is freed
    // without releasing any value. The header copied along still has the old size, which is why
    // size is set afterwards.
    memcpy(grown, stack, static_cast<size_t>(Scr_SavedStackSize(stack->count)));
    Scr_FreeSavedStack(stack);
    grown->size = static_cast<uint16_t>(size);
    stack = grown;
  }
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  const ScriptValue* arg = argBottom + 1;
  for (uint32_t i = stack->count; i < count; i++, arg++) {
    Scr_AddRefToValue(arg->type, arg->u);
    Scr_SetEntry(&entries[i], arg->type, arg->u);
  }
  stack->count = static_cast<uint16_t>(count);
  return stack;
}

// The list of notify table [object][string], or 0.
uint32_t Scr_FindNotifyList(uint32_t object, uint32_t stringValue) {
  // Both levels are looked up without creating them, so a notify nobody waits for leaves no
  // entries behind.
  const uint32_t table = g_scrVm.notifyArrayId;
  const uint32_t objectEntry = Scr_FindObjectVariable(table, object);
  if (!objectEntry) return 0;
  const uint32_t perObject = Scr_ChildObject(table, objectEntry);
  const uint32_t stringEntry = Scr_FindVariable(perObject, stringValue);
  return stringEntry ? Scr_ChildObject(perObject, stringEntry) : 0;
}

// A thread of a time list ends where it waits, without running: its frames' threads are
// terminated and its values released.
void Scr_EndQueuedThread(uint32_t list, uint32_t child) {
  const uint32_t thread = Scr_GetChildObjectKey(list, child);
  auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, child).stackValue);
  // Keeps the thread object alive after its list entry, which is keyed by it, has gone.
  Scr_AddRefToObject(thread);
  Scr_RemoveVariable(list, child);
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  uint32_t current = stack->threadId;
  // Goes from the innermost frame outwards. For the entries a, code position, b, c it releases c
  // and b, ends the inner function's thread at the code position, then releases a. The outermost
  // frame has no marker, so its thread is ended after the loop.
  for (int i = stack->count - 1; i >= 0; i--) {
    if (entries[i].type == VAR_CODEPOS) {
      current = Scr_EndParkedFrame(current);
    } else {
      Scr_ReleaseEntry(entries[i]);
    }
  }
  Scr_TerminateThreadObject(current);
  Scr_RemoveRefToObject(current);
  Scr_RemoveRefToObject(thread);
  Scr_FreeSavedStack(stack);
}

// The runaway guard of a time step. A thread that starts over within the step (a wait of 0, a
// wait for the step's end, a notify to a waiter it made) takes no backward jump, so the loop
// guard never sees it. Once the step has run as long as the loop guard allows a loop, a thread
// that waited within this very step ends instead of running again; one that waited in an
// earlier step still runs once. Long loops being allowed changes nothing here: such a thread
// never lets the step end. A quitting engine ends every thread of the step.
bool Scr_HasStepRunAway(const ScriptSavedStack* stack) {
  if (Scr_IsStopRequested()) return true;
  return stack->time == static_cast<uint8_t>(g_scrVm.time) && Scr_RunElapsedMs() >= SCR_LOOP_CHECK_MSEC;
}

}  // namespace

// Archiving and restoring stacks

void* Scr_ArchiveStack() {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  // Counts the values and also the code-position markers between the frames, since both take an
  // entry.
  const uint32_t count = static_cast<uint32_t>(fs.top - fs.startTop);
  const int size = Scr_SavedStackSize(count);
  auto* stack = static_cast<ScriptSavedStack*>(MT_Alloc(size, MT_TYPE_THREAD_STACK));
  stack->pos = reinterpret_cast<const char*>(fs.pos);
  stack->count = static_cast<uint16_t>(count);
  stack->size = static_cast<uint16_t>(size);
  stack->threadId = static_cast<uint16_t>(fs.localId);
  // Keeps the low byte: step 0x105 is stored as 5. Code that compares it must cut the current time
  // down in the same way.
  stack->time = static_cast<uint8_t>(vm.time);
  // A resumed thread finds its locals among its thread objects' children, which the walk below
  // goes through to their parents.
  Scr_MakeDeferredThreads();
  // The innermost frame's locals are on top of the shared locals stack, so they are linked and
  // popped before those of its callers.
  Scr_LinkFrameLocals(vm.frame, fs.localId, vm.localVarsTop, fs.localVarCount);
  g_scrVm.localVarsTop -= fs.localVarCount;
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  uint32_t thread = fs.localId;
  uint32_t i = count;
  // Fills the entries from the last to the first, so that they end up in stack order. The values
  // move without a change of references: the block now owns what the live stack owned.
  for (ScriptValue* v = fs.top; v > fs.startTop; v--) {
    ScriptStackEntry& e = entries[--i];
    // A marker on the live stack separates a function from its caller. The caller's resume
    // position is in the frame record, so the frame is popped first and its codePos is stored in
    // the entry.
    if (v->type == VAR_CODEPOS) {
      vm.depth--;
      vm.frame--;
      ScriptVariableUnion pos;
      pos.raw = 0;
      pos.codePosValue = vm.frame->codePos;
      Scr_SetEntry(&e, VAR_CODEPOS, pos);
      thread = Scr_GetParentThread(thread);
      Scr_LinkFrameLocals(vm.frame, thread, vm.localVarsTop, vm.frame->localVarCount);
      g_scrVm.localVarsTop -= vm.frame->localVarCount;
    } else {
      Scr_SetEntry(&e, v->type, v->u);
    }
  }
  // Pops the outermost frame, which has no marker: two markers mean three frames.
  vm.depth--;
  vm.frame--;
  // The loop has climbed to the top thread. The wait functions read it from fs.localId and use it
  // as the key of the table entry, so archiving must come before them.
  Scr_AddRefToObject(thread);
  fs.localId = thread;
  fs.top = fs.startTop;
  return stack;
}

void Scr_UnarchiveStack(uint32_t thread, void* saved) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  auto* stack = static_cast<ScriptSavedStack*>(saved);
  const ScriptStackEntry* entries = Scr_StackEntries(stack);
  ScriptCallFrame* first = vm.frame + 1;
  // Undoes the layout of Scr_ArchiveStack: each code position goes into the frame record below the
  // one it opens. This first write is overwritten only if a marker follows at the same level.
  vm.frame->codePos = stack->pos;
  vm.depth++;
  vm.frame++;
  ScriptValue* top = fs.startTop;
  for (uint32_t i = 0; i < stack->count; i++) {
    *++top = Scr_GetEntry(entries[i]);
    if (top->type == VAR_CODEPOS) {
      vm.frame->codePos = top->u.codePosValue;
      vm.depth++;
      vm.frame++;
    }
  }
  fs.pos = reinterpret_cast<const uint8_t*>(stack->pos);
  fs.localId = stack->threadId;
  fs.top = top;
  Scr_SetThreadRunning(thread);
  uint32_t id = stack->threadId;
  // The frames' locals are their thread objects' children, made and linked.
  for (ScriptCallFrame* f = vm.frame; f >= first; f--) {
    f->threadId = id;
    f->self = Scr_Object(id).data16;
    f->localsLinked = 1;
    f->objectDeferred = 0;
    id = Scr_GetParentThread(id);
  }
  // Locals are pushed from the outermost frame inwards, so that the innermost frame's locals end
  // on top, where Scr_ArchiveStack expects to pop them first.
  for (ScriptCallFrame* f = first; f <= vm.frame; f++) {
    uint32_t locals = 0;
    for (uint32_t c = Scr_GetLastChild(f->threadId); c; c = Scr_GetPrevSibling(f->threadId, c)) {
      *++vm.localVarsTop = c;
      locals++;
    }
    f->localVarCount = locals;
  }
  fs.localVarCount = vm.frame->localVarCount;
  // A thread that resumes within the step it waited in gets no fresh loop time; one from another
  // step does.
  if (stack->time != static_cast<uint8_t>(vm.time)) Scr_ResetLoopCheck();
  // The block alone is freed, as its values now belong to the live stack.
  Scr_FreeSavedStack(stack);
}

// Waits

void Scr_WaitForTime(void* saved, uint8_t opcode, uint32_t steps) {
  ScriptVmState& vm = g_scrVm;
  const uint32_t thread = g_scrFs.localId;
  auto* stack = static_cast<ScriptSavedStack*>(saved);
  uint32_t wake = vm.time;
  if (opcode == OP_WaitNextStep) steps = 1;
  // A wait of 0 steps stays in the current step, and so does a wait for the step's end.
  if (opcode != OP_WaitTillFrameEnd && steps) {
    // Time wraps at 24 bits: at 0xFFFFFE a wait of 3 steps wakes at step 1.
    wake = (vm.time + steps) & SCR_TIME_MASK;
    Scr_ResetLoopCheck();
  }
  const uint32_t list = Scr_TimeList(wake, true);
  // A wait for the step's end goes behind the marker that Scr_RunTimeStep put in the list, so the
  // first pass does not reach it.
  const uint32_t child =
      opcode == OP_WaitTillFrameEnd ? Scr_GetNewObjectVariableAtEnd(list, thread) : Scr_GetNewObjectVariable(list, thread);
  Scr_SetStackChild(list, child, stack);
  Scr_SetTimeThread(thread, wake);
}

void Scr_WaitForNotify(void* saved, uint32_t object, uint32_t stringValue) {
  const uint32_t thread = g_scrFs.localId;
  const uint32_t notifyTable = g_scrVm.notifyArrayId;
  // The wait is entered twice: the notify table, by object and string, holds the stack, and the
  // end-on table, by the thread's self and the thread, holds the object. The second entry lets the
  // wait be found again from the thread alone.
  const uint32_t perObject = Scr_GetArrayOfVariable(notifyTable, Scr_GetObjectVariable(notifyTable, object));
  const uint32_t list = Scr_GetArrayOfVariable(perObject, Scr_GetVariable(perObject, stringValue));
  Scr_SetStackChild(list, Scr_GetNewObjectVariable(list, thread), static_cast<ScriptSavedStack*>(saved));
  const uint32_t endonTable = g_scrVm.endonArrayId;
  const uint32_t self = Scr_GetObjectData16(thread);
  const uint32_t owned = Scr_GetArrayOfVariable(endonTable, Scr_GetObjectVariable(endonTable, self));
  ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(owned), Scr_GetObjectVariable(owned, thread));
  c->type = VAR_POINTER;
  c->value.raw = 0;
  c->value.pointerValue = object;
  Scr_AddRefToObject(object);
  SL_AddRefToString(stringValue);
  // Stores the string in the thread object, where Scr_TerminateNotifyThread reads it to find the
  // notify list.
  Scr_SetNotifyThread(thread, stringValue);
}

// Running lists

void Scr_RunThreadList(uint32_t list, uint32_t time) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  // Engine code can get here while a script is running, so the outer function state is kept and
  // put back on both ways out.
  const ScriptFunctionState saved = fs;
  Scr_ResetLoopCheck();
  // Holds the list while its threads run, since they can cause its entry in the time table to be
  // removed.
  Scr_AddRefToObject(list);
  fs.threadCount = 0;
  fs.startTop = &vm.stack[0];
  // Fetches the first child anew on each pass, because a running thread can add entries to this
  // list or take some out.
  while (const uint32_t c = Scr_GetFirstChild(list)) {
    // An undefined child is the end marker set by Scr_RunTimeStep; the entries behind it wait for
    // a later pass.
    if (Scr_GetChildType(list, c) == VAR_UNDEFINED) break;
    const uint32_t thread = Scr_GetChildObjectKey(list, c);
    void* stack = Scr_GetChildValue(list, c).stackValue;
    if (Scr_HasStepRunAway(static_cast<const ScriptSavedStack*>(stack))) {
      Scr_ReportRuntimeError(reinterpret_cast<const uint8_t*>(static_cast<const ScriptSavedStack*>(stack)->pos), 0,
                             Scr_IsStopRequested() ? "the engine is quitting: the thread ends where it waits"
                                                   : "the thread started over for 5000 ms within one time step: it ends",
                             0);
      Scr_EndQueuedThread(list, c);
      continue;
    }
    // The entry goes before the thread runs, so that the thread can queue itself in this same list
    // again.
    Scr_RemoveVariable(list, c);
    Scr_UnarchiveStack(thread, stack);
    uint32_t ended;
    try {
      ended = Scr_ExecuteLoop();
    } catch (...) {
      // A level error: the list stays in the time table, which the shutdown empties.
      Scr_RemoveRefToObject(list);
      fs = saved;
      throw;
    }
    Scr_RemoveRefToObject(ended);
    // The loop leaves the thread's result in the first slot above the base; nobody reads it here.
    Scr_RemoveRefToValue(vm.stack[1].type, vm.stack[1].u);
    vm.stack[1].type = VAR_UNDEFINED;
  }
  // A list that still has its marker or entries behind it stays in the time table for the next
  // pass.
  if (!Scr_GetFirstChild(list)) Scr_SafeRemoveVariable(vm.timeArrayId, time);
  Scr_RemoveRefToObject(list);
  Scr_ClearVariableValue(0, vm.tempVariable);
  vm.top = &vm.stack[0];
  fs = saved;
}

// Runs what is queued up to the marker without advancing the time, so waits for the step's end
// stay queued.
void Scr_RunCurrentThreads() {
  Scr_BeginRunBound();
  const uint32_t list = Scr_TimeList(g_scrVm.time, false);
  if (list) Scr_RunThreadList(list, g_scrVm.time);
}

void Scr_RunTimeStep() {
  ScriptVmState& vm = g_scrVm;
  Scr_BeginRunBound();
  // The first pass stops at the marker. If it is still at the front, it is removed and a second
  // pass runs the waits for the step's end and whatever they queue. An emptied list is dropped by
  // Scr_RunThreadList, which ends the loop.
  for (;;) {
    uint32_t list = Scr_TimeList(vm.time, false);
    if (!list) break;
    Scr_RunThreadList(list, vm.time);
    list = Scr_TimeList(vm.time, false);
    if (!list || !Scr_GetFirstChild(list)) break;
    Scr_RemoveArrayVariable(list, 0);
  }
  Scr_FreeRemovedEntities();
  vm.time = (vm.time + 1) & SCR_TIME_MASK;
  // Puts the marker into the next step's list in advance. Threads already waiting for that step
  // stay in front of it, and waits for that step's end will be added behind it.
  const uint32_t next = Scr_TimeList(vm.time, true);
  if (!Scr_FindArrayVariable(next, 0)) Scr_GetNewArrayVariableAtEnd(next, 0);
}

uint32_t Scr_GetCurrentTime() { return g_scrVm.time; }

// Starting threads from engine code

// A thread engine code starts outside any run begins a run of its own.
static void Scr_BeginEngineRun() {
  // A thread started from inside a running script shares that run's time bounds.
  if (g_scrVm.depth != 0) return;
  Scr_ResetLoopCheck();
  Scr_BeginRunBound();
}

void Scr_ExecEntThread(uint32_t handle, uint32_t self, uint32_t argCount) {
  ScriptVmState& vm = g_scrVm;
  Scr_BeginEngineRun();
  Scr_AddRefToObject(self);
  // The handle is an offset from the start of the program, not an address.
  const uint32_t ended = Scr_RunFunction(Scr_AllocThread(self), Scr_GetProgramBase() + handle, argCount);
  Scr_RemoveRefToObject(ended);
  // The result stays readable as parameter 0 until the next push.
  vm.inCount--;
  vm.outCount = 1;
}

void Scr_ExecThread(uint32_t handle, uint32_t argCount) { Scr_ExecEntThread(handle, g_scrVm.levelId, argCount); }

// Unlike Scr_ExecEntThread it discards the result and hands the thread's reference to the caller,
// who gives it back through Scr_RemoveObjectRef.
uint16_t Scr_ExecEntThreadKeepRef(uint32_t handle, uint32_t self, uint32_t argCount) {
  ScriptVmState& vm = g_scrVm;
  Scr_BeginEngineRun();
  Scr_AddRefToObject(self);
  const uint32_t ended = Scr_RunFunction(Scr_AllocThread(self), Scr_GetProgramBase() + handle, argCount);
  Scr_RemoveRefToValue(vm.top->type, vm.top->u);
  vm.top--;
  vm.inCount--;
  return static_cast<uint16_t>(ended);
}

uint16_t Scr_ExecThreadKeepRef(uint32_t handle, uint32_t argCount) {
  return Scr_ExecEntThreadKeepRef(handle, g_scrVm.levelId, argCount);
}

uint16_t Scr_ExecEntThreadNum(uint32_t entnum, uint32_t classNum, uint32_t handle, uint32_t argCount) {
  return Scr_ExecEntThreadKeepRef(handle, Scr_GetEntityId(entnum, classNum), argCount);
}

void Scr_RemoveObjectRef(uint32_t id) { Scr_RemoveRefToObject(id); }

// Notifies

void Scr_NotifyId(uint32_t object, uint32_t stringValue, uint32_t count) {
  ScriptVmState& vm = g_scrVm;
  if (vm.outCount) Scr_ClearOutParams();
  const uint32_t inCount = vm.inCount;
  if (object) {
    // The slot under the arguments is turned into a stop marker for the duration of the notify, so
    // that Scr_NotifyObject can find where they end. With 2 arguments it is top - 2. Its type must
    // be put back, as the slot may hold a live value.
    ScriptValue* below = vm.top - count;
    const uint32_t savedType = below->type;
    below->type = VAR_PRECODEPOS;
    // The arguments are hidden from the input count while the notify works, and the count is
    // restored less those popped.
    vm.inCount = 0;
    Scr_NotifyObject(object, stringValue, vm.top);
    below->type = savedType;
  }
  // The arguments are released even when object is 0, so a notify on an entity without an object
  // still leaves the stack balanced.
  for (uint32_t i = 0; i < count; i++) {
    Scr_RemoveRefToValue(vm.top->type, vm.top->u);
    vm.top--;
  }
  vm.inCount = inCount - count;
}

void Scr_NotifyLevel(uint32_t stringValue, uint32_t count) { Scr_NotifyId(g_scrVm.levelId, stringValue, count); }

void Scr_NotifyEntityNum(uint32_t entnum, uint32_t classNum, uint32_t stringValue, uint32_t count) {
  Scr_NotifyId(Scr_GetEntityIdIfExists(entnum, classNum), stringValue, count);
}

void Scr_NotifyObject(uint32_t object, uint32_t stringValue, ScriptValue* argTop) {
  ScriptVmState& vm = g_scrVm;
  const uint32_t list = Scr_FindNotifyList(object, stringValue);
  if (!list) return;
  const ScriptValue* argBottom = argTop;
  while (argBottom->type != VAR_PRECODEPOS) argBottom--;
  // Waking or ending the last waiter can remove the list from the notify table while it is still
  // being scanned.
  Scr_AddRefToObject(list);
  vm.errorsSuppressed = 1;
  bool acted = true;
  // Each action can change the list in ways the sibling links do not survive, so the scan starts
  // over after it. It ends with a full pass that finds nothing to end or wake.
  while (acted) {
    acted = false;
    for (uint32_t c = Scr_GetLastChild(list); c; c = Scr_GetPrevSibling(list, c)) {
      const uint32_t reg = Scr_GetChildObjectKey(list, c);
      if (Scr_GetChildType(list, c) == VAR_UNDEFINED) {
        // An end-on registration: the function that registered it ends.
        const uint32_t owner = Scr_GetObjectData16(reg);
        // The registration is removed before its owner is ended; otherwise the next scan would
        // find it again.
        Scr_UnlinkNotifyRegistration(reg, object);
        Scr_KillThread(reg);
        Scr_RemoveEndonEntry(owner, reg);
        // The type of the top thread tells where its stack is: live in the frames, in the notify
        // or waiting table, or in a time list.
        const uint32_t top = Scr_GetTopThread(owner);
        const uint32_t type = Scr_GetObjectTypeById(top);
        if (type == VAR_THREAD) {
          Scr_TerminateRunningThread(owner);
        } else if (type == VAR_NOTIFY_THREAD) {
          Scr_TerminateNotifyThread(owner, top);
        } else {
          Scr_TerminateTimeThread(owner, top);
        }
        acted = true;
        break;
      }
      auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, c).stackValue);
      const bool match = Scr_IsMatchWait(stack);
      if (match && !Scr_NotifyMatches(stack, argTop, argBottom)) continue;
      // Woken: it runs when the current step's list runs next.
      const uint32_t now = Scr_TimeList(vm.time, true);
      const uint32_t queued = Scr_GetNewObjectVariable(now, reg);
      // A match wait already holds the values it compared, so it gets no arguments.
      if (!match) stack = Scr_AppendArguments(stack, argTop, argBottom);
      Scr_SetStackChild(now, queued, stack);
      Scr_RemoveEndonEntry(Scr_GetObjectData16(reg), reg);
      Scr_UnlinkNotifyRegistration(reg, object);
      Scr_SetTimeThread(reg, vm.time);
      acted = true;
      break;
    }
  }
  Scr_RemoveRefToObject(list);
  vm.errorsSuppressed = 0;
}

// Ending what an end-on covers

void Scr_TerminateRunningThread(uint32_t thread) {
  ScriptVmState& vm = g_scrVm;
  // The search below compares thread ids, so frames whose thread objects were put off need them
  // first.
  Scr_MakeDeferredThreads();
  int f = vm.depth;
  while (f >= 1 && vm.frames[f].threadId != thread) f--;
  if (f < 1) return;
  // The registering function and the functions it called; a thread it started runs on.
  for (int g = f; g <= vm.depth; g++) {
    const uint32_t id = vm.frames[g].threadId;
    if (!id || Scr_GetObjectTypeById(id) == VAR_DEAD_THREAD) break;
    // A called function has a child thread; any other type marks a separately started thread,
    // where the ending stops.
    if (g != f && Scr_GetObjectTypeById(id) != VAR_CHILD_THREAD) break;
    // Nothing is unwound here: the frame's resume position is swapped for the end position, so the
    // function finishes when control gets back to it.
    vm.frames[g].codePos = reinterpret_cast<const char*>(Scr_GetEndPos());
  }
}

void Scr_TerminateTimeThread(uint32_t thread, uint32_t topThread) {
  ScriptVmState& vm = g_scrVm;
  const uint32_t step = Scr_GetObjectData24(topThread);
  const uint32_t list = Scr_TimeList(step, false);
  const uint32_t child = list ? Scr_FindObjectVariable(list, topThread) : 0;
  Scr_SetThreadRunning(topThread);
  if (!child) return;
  auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, child).stackValue);
  Scr_RemoveVariable(list, child);
  // The current step's list is left in place even when empty, because Scr_RunThreadList may be
  // walking it and removes it itself.
  if (!Scr_GetFirstChild(list) && step != vm.time) Scr_SafeRemoveVariable(vm.timeArrayId, step);
  Scr_EndFramesUpTo(thread, topThread, stack);
}

void Scr_TerminateNotifyThread(uint32_t thread, uint32_t topThread) {
  ScriptVmState& vm = g_scrVm;
  const uint32_t stringValue = Scr_GetObjectData24(topThread);
  ScriptSavedStack* stack = nullptr;
  // String 0 means that the thread waits for no notify and is parked in the waiting table, as
  // Scr_CancelWaitingThread sets it up.
  if (stringValue) {
    const uint32_t self = Scr_GetObjectData16(topThread);
    const uint32_t entry = Scr_FindObjectVariable(vm.endonArrayId, self);
    const uint32_t owned = entry ? Scr_ChildObject(vm.endonArrayId, entry) : 0;
    const uint32_t waits = owned ? Scr_FindObjectVariable(owned, topThread) : 0;
    if (!waits) return;
    const uint32_t object = Scr_ChildObject(owned, waits);
    const uint32_t list = Scr_FindNotifyList(object, stringValue);
    const uint32_t child = list ? Scr_FindObjectVariable(list, topThread) : 0;
    if (!child) return;
    // The stack pointer must be taken before the registration is unlinked, since that removes the
    // entry holding it.
    stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, child).stackValue);
    Scr_UnlinkNotifyRegistration(topThread, object);
    Scr_RemoveEndonEntry(self, topThread);
  } else {
    const uint32_t child = Scr_FindObjectVariable(vm.waitingStackArrayId, topThread);
    if (!child) return;
    stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(vm.waitingStackArrayId, child).stackValue);
    Scr_RemoveVariable(vm.waitingStackArrayId, child);
    Scr_SetThreadRunning(topThread);
  }
  Scr_EndFramesUpTo(thread, topThread, stack);
}

// For x, code position A, y, code position B, z with the middle function ending: z is released,
// the inner thread ends at B, y is released and the middle thread ends at A. Entry 1 turns into
// undefined, the count becomes 2, and the outer function resumes at A.
void Scr_EndFramesUpTo(uint32_t thread, uint32_t topThread, ScriptSavedStack* stack) {
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  uint32_t current = stack->threadId;
  for (int i = stack->count - 1; i >= 0; i--) {
    ScriptStackEntry& e = entries[i];
    if (e.type != VAR_CODEPOS) {
      Scr_ReleaseEntry(e);
      continue;
    }
    const uint32_t ended = current;
    current = Scr_EndParkedFrame(ended);
    if (ended == thread) {
      // The registering function's caller goes on with undefined as the call's result.
      stack->pos = Scr_GetEntry(e).u.codePosValue;
      Scr_SetEntry(&e, VAR_UNDEFINED, ScriptVariableUnion{});
      stack->count = static_cast<uint16_t>(i + 1);
      stack->threadId = static_cast<uint16_t>(current);
      Scr_QueueNow(topThread, stack);
      return;
    }
  }
  // No marker belonged to the given thread, so the end reaches the outermost frame and nothing is
  // left to resume.
  Scr_TerminateThreadObject(current);
  Scr_RemoveRefToObject(current);
  Scr_FreeSavedStack(stack);
}

// Objects that go away

void Scr_CancelWaitingThread(uint32_t thread, ScriptSavedStack* stack, bool parked) {
  ScriptVmState& vm = g_scrVm;
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  uint32_t current = stack->threadId;
  for (int i = stack->count - 1; i >= 0; i--) {
    ScriptStackEntry& e = entries[i];
    if (e.type != VAR_CODEPOS) {
      Scr_ReleaseEntry(e);
      continue;
    }
    // Stops at the innermost function whose thread is a key in the end-on table. Its own values
    // are already released, but its marker is kept on top, so that a later end-on can still return
    // to its caller.
    if (Scr_FindObjectVariable(vm.endonArrayId, current)) {
      // This function can still end through its own end-ons: the thread waits for them.
      stack->count = static_cast<uint16_t>(i + 1);
      stack->threadId = static_cast<uint16_t>(current);
      Scr_SetThreadSelfToLevel(current);
      // A stack that was already parked keeps its entry, which points to the same block.
      if (!parked) {
        Scr_SetNotifyThread(thread, 0);
        Scr_SetStackChild(vm.waitingStackArrayId, Scr_GetNewObjectVariable(vm.waitingStackArrayId, thread), stack);
      }
      return;
    }
    current = Scr_EndParkedFrame(current);
  }
  Scr_TerminateThreadObject(thread);
  if (parked) Scr_RemoveObjectVariable(vm.waitingStackArrayId, thread);
  Scr_RemoveRefToObject(thread);
  Scr_FreeSavedStack(stack);
}

void Scr_CancelNotifyList(uint32_t object) {
  ScriptVmState& vm = g_scrVm;
  if (!vm.notifyArrayId) return;
  // Looks everything up from the object again on each round, because cancelling one entry can
  // remove the lists above it.
  for (;;) {
    const uint32_t objectEntry = Scr_FindObjectVariable(vm.notifyArrayId, object);
    if (!objectEntry) return;
    const uint32_t perObject = Scr_ChildObject(vm.notifyArrayId, objectEntry);
    const uint32_t stringEntry = Scr_GetFirstChild(perObject);
    const uint32_t list = stringEntry ? Scr_ChildObject(perObject, stringEntry) : 0;
    const uint32_t c = list ? Scr_GetFirstChild(list) : 0;
    if (!c) {
      Scr_RemoveVariable(vm.notifyArrayId, objectEntry);
      return;
    }
    const uint32_t reg = Scr_GetChildObjectKey(list, c);
    const uint32_t owner = Scr_GetObjectData16(reg);
    if (Scr_GetChildType(list, c) == VAR_UNDEFINED) {
      // The registration is used after both of its table entries have gone, so a reference keeps
      // it until then.
      Scr_AddRefToObject(reg);
      Scr_UnlinkNotifyRegistration(reg, object);
      Scr_RemoveEndonEntry(owner, reg);
      const uint32_t top = Scr_GetTopThread(owner);
      // A parked thread waits just for its end-ons. With one of them gone, its stack is checked
      // again and may be cut further or ended.
      const uint32_t parked = Scr_FindObjectVariable(vm.waitingStackArrayId, top);
      if (parked) {
        auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(vm.waitingStackArrayId, parked).stackValue);
        Scr_CancelWaitingThread(top, stack, true);
      }
      Scr_KillThread(reg);
      Scr_RemoveRefToObject(reg);
      continue;
    }
    auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, c).stackValue);
    Scr_AddRefToObject(reg);
    Scr_UnlinkNotifyRegistration(reg, object);
    Scr_RemoveEndonEntry(owner, reg);
    Scr_CancelWaitingThread(reg, stack, false);
    Scr_RemoveRefToObject(reg);
  }
}

// Lifecycle

void Scr_FreeTimeList(uint32_t list) {
  while (const uint32_t c = Scr_GetFirstChild(list)) {
    // The end marker carries no stack and is simply removed.
    if (Scr_GetChildType(list, c) == VAR_STACK) {
      Scr_EndQueuedThread(list, c);
    } else {
      Scr_RemoveVariable(list, c);
    }
  }
}

void Scr_StartVm() {
  ScriptVmState& vm = g_scrVm;
  vm.timeArrayId = Scr_AllocObject();
  vm.endonArrayId = Scr_AllocArray();
  vm.notifyArrayId = Scr_AllocArray();
  vm.waitingStackArrayId = Scr_AllocArray();
  vm.levelId = Scr_AllocObject();
  for (const auto& f : kLevelFields) {
    ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(vm.levelId), Scr_GetNewVariable(vm.levelId, f.name));
    c->type = VAR_INTEGER;
    c->value.raw = 0;
    c->value.intValue = f.value;
  }
  vm.globalId = Scr_AllocObject();
  // The first step finds no list, so it just moves the time from 0 to 1 and puts the marker into
  // step 1.
  vm.time = 0;
  vm.errorLevel = -1;
  Scr_RunTimeStep();
}

static void Scr_ReleaseRoot(uint32_t* id) {
  if (!*id) return;
  // The contents go before the reference, so that members referring back to the root cannot keep
  // it alive.
  Scr_ClearObject(*id);
  Scr_RemoveRefToObject(*id);
  *id = 0;
}

void Scr_ShutdownVm() {
  ScriptVmState& vm = g_scrVm;
  // Scripts still running keep the thread objects their calls made.
  if (vm.depth) Scr_MakeDeferredThreads();
  memset(g_scrSaveIdMap.forward, 0, sizeof(g_scrSaveIdMap.forward));
  Scr_FreeRemovedEntities();
  // Without a time table the tables were never set up or are already released, so a second call
  // stops here.
  if (!vm.timeArrayId) return;
  const int32_t depth = vm.depth;
  // What a level error left running goes first, while its end-ons can still be found.
  if (depth) Scr_ReleaseRunningFrames();
  // The depth reads 0 while the tables are emptied, as the running frames have been released; the
  // saved value later decides whether the state is reset.
  vm.depth = 0;
  while (const uint32_t c = Scr_GetFirstChild(vm.timeArrayId)) {
    const uint32_t list = Scr_ChildObject(vm.timeArrayId, c);
    Scr_FreeTimeList(list);
    Scr_RemoveVariable(vm.timeArrayId, c);
  }
  // Cancels by the object each entry refers to. Since that can remove other entries and owners as
  // well, the walk takes the first owner again each time.
  while (const uint32_t owner = Scr_GetFirstChild(vm.endonArrayId)) {
    const uint32_t owned = Scr_ChildObject(vm.endonArrayId, owner);
    const uint32_t c = Scr_GetFirstChild(owned);
    if (!c) {
      Scr_RemoveVariable(vm.endonArrayId, owner);
      continue;
    }
    const uint32_t object = Scr_ChildObject(owned, c);
    Scr_CancelNotifyList(object);
    // A registration the notify table did not list cannot stop the walk.
    if (Scr_FindVariable(owned, Scr_GetChildName(owned, c)) == c && Scr_GetFirstChild(vm.endonArrayId) == owner) {
      Scr_RemoveVariable(owned, c);
    }
  }
  Scr_ReleaseRoot(&vm.levelId);
  Scr_ReleaseRoot(&vm.globalId);
  Scr_ReleaseRoot(&vm.timeArrayId);
  Scr_ReleaseRoot(&vm.endonArrayId);
  Scr_ReleaseRoot(&vm.notifyArrayId);
  Scr_ReleaseRoot(&vm.waitingStackArrayId);
  vm.depth = depth;
  if (depth) Scr_ResetVm();
}

void Scr_ResetVm() {
  Scr_ClearClassIds();
  Scr_InitVmState();
  g_scrVm.loading = 0;
  if (Scr_AnimTreesActive()) Scr_EndAnimTrees();
  Scr_SetClassesActive(true);
}

void Scr_FreeVmState() {
  // Makes a repeated call do nothing until Scr_ResetVm turns the classes on again.
  if (!Scr_AreClassesActive()) return;
  Scr_SetClassesActive(false);
  if (g_scrVm.tempVariable) {
    Scr_FreeChildValue(0, g_scrVm.tempVariable);
    g_scrVm.tempVariable = 0;
  }
  Scr_FreeGameVariable();
}

void Scr_ResetLoopCheck() { g_scrVm.loopCheckTime = static_cast<int32_t>(Scr_LoopCheckNow()); }

void Scr_SetLongLoopAllowed(bool allowed) { g_scrVm.longLoop = allowed ? 1 : 0; }
