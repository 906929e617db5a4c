#include "core/platform/sys_thread.h"

#include <mutex>

// Interim: the slot table and the Linux thread layer replace this.
static std::recursive_mutex s_critSect[CRITSECT_COUNT];
static thread_local uint64_t s_threadValues[THREAD_VALUE_COUNT];

void Sys_InitCriticalSections() {}
void Sys_EnterCriticalSection(int section) { s_critSect[section].lock(); }
bool Sys_TryEnterCriticalSection(int section) { return s_critSect[section].try_lock(); }
void Sys_LeaveCriticalSection(int section) { s_critSect[section].unlock(); }
uint64_t Sys_GetThreadValue(int index) { return s_threadValues[index]; }
void Sys_SetThreadValue(int index, uint64_t value) { s_threadValues[index] = value; }
bool Sys_IsMainThread() { return true; }
