#pragma once
// Script threads, waits, notifies and end-on. A waiting thread's stack (its values and the
// frames of every function it is inside) is archived into one saved stack and parked: in the
// time table for a time step, in the notify table for a notify. Each server frame runs the
// threads of the current step and advances the time; a notify wakes the threads waiting for
// it and fires the end-on conditions registered for it. Server thread only.

#include <cstdint>

#include "script/scr_variable.h"

constexpr uint32_t SCR_TIME_MASK = 0xFFFFFF;
constexpr int SCR_LEVEL_FIELD_COUNT = 9;

#include <cstring>

#pragma pack(push, 1)
// The value is unaligned: it is read and written through Scr_GetEntry and Scr_SetEntry.
struct ScriptStackEntry {
  uint8_t type;
  uint8_t value[8];
};
// A memory-tree block of 15 + 9 x count bytes.
struct ScriptSavedStack {
  const char* pos;
  uint16_t count;
  uint16_t size;
  uint16_t threadId;  // the innermost frame's thread
  uint8_t time;       // the low byte of the script time when the stack was saved
};
#pragma pack(pop)
static_assert(sizeof(ScriptStackEntry) == 9);
static_assert(sizeof(ScriptSavedStack) == 15);

inline ScriptStackEntry* Scr_StackEntries(ScriptSavedStack* stack) {
  return reinterpret_cast<ScriptStackEntry*>(reinterpret_cast<uint8_t*>(stack) + sizeof(ScriptSavedStack));
}
inline const ScriptStackEntry* Scr_StackEntries(const ScriptSavedStack* stack) {
  return reinterpret_cast<const ScriptStackEntry*>(reinterpret_cast<const uint8_t*>(stack) + sizeof(ScriptSavedStack));
}
inline ScriptValue Scr_GetEntry(const ScriptStackEntry& e) {
  ScriptValue v;
  v.type = e.type;
  memcpy(&v.u, e.value, sizeof(v.u));
  return v;
}
inline void Scr_SetEntry(ScriptStackEntry* e, uint32_t type, ScriptVariableUnion u) {
  e->type = static_cast<uint8_t>(type);
  memcpy(e->value, &u, sizeof(u));
}
inline int Scr_SavedStackSize(uint32_t count) { return static_cast<int>(sizeof(ScriptSavedStack) + 9 * count); }

// Starting threads from engine code (the arguments pushed first).
void Scr_ExecThread(uint32_t handle, uint32_t argCount);
void Scr_ExecEntThread(uint32_t handle, uint32_t self, uint32_t argCount);
uint16_t Scr_ExecThreadKeepRef(uint32_t handle, uint32_t argCount);
uint16_t Scr_ExecEntThreadKeepRef(uint32_t handle, uint32_t self, uint32_t argCount);
uint16_t Scr_ExecEntThreadNum(uint32_t entnum, uint32_t classNum, uint32_t handle, uint32_t argCount);
void Scr_RemoveObjectRef(uint32_t id);

// Notifies (the arguments are the top count values).
void Scr_NotifyId(uint32_t object, uint32_t stringValue, uint32_t count);
void Scr_NotifyLevel(uint32_t stringValue, uint32_t count);
void Scr_NotifyEntityNum(uint32_t entnum, uint32_t classNum, uint32_t stringValue, uint32_t count);
void Scr_NotifyObject(uint32_t object, uint32_t stringValue, ScriptValue* argTop);

// Time steps.
void Scr_RunCurrentThreads();
void Scr_RunTimeStep();
uint32_t Scr_GetCurrentTime();

// Lifecycle.
void Scr_StartVm();
void Scr_ShutdownVm();
void Scr_ResetVm();
// Resets the state of one script instance (the client game's is 0).
void Scr_ResetInstance(int instance);
void Scr_FreeVmState();
// Ends every wait and end-on registration on an object that goes away.
void Scr_CancelNotifyList(uint32_t object);
void Scr_ResetLoopCheck();
void Scr_SetLongLoopAllowed(bool allowed);

// Used by the execution loop. Archiving takes the running thread's stack from the function
// state, pops its frames and leaves its top thread, with a reference added, as the state's
// thread id.
void* Scr_ArchiveStack();
void Scr_UnarchiveStack(uint32_t thread, void* stack);
void Scr_WaitForTime(void* stack, uint8_t opcode, uint32_t steps);
void Scr_WaitForNotify(void* stack, uint32_t object, uint32_t stringValue);
void Scr_RunThreadList(uint32_t list, uint32_t time);
void Scr_TerminateRunningThread(uint32_t thread);
void Scr_TerminateTimeThread(uint32_t thread, uint32_t topThread);
void Scr_TerminateNotifyThread(uint32_t thread, uint32_t topThread);
void Scr_EndFramesUpTo(uint32_t thread, uint32_t topThread, ScriptSavedStack* stack);
void Scr_CancelWaitingThread(uint32_t thread, ScriptSavedStack* stack, bool parked);
void Scr_FreeTimeList(uint32_t list);
