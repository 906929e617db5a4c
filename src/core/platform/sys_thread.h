#pragma once
// Thread slots with their per-thread values, and the numbered critical sections.

#include <cstdint>

constexpr int THREAD_SLOT_COUNT = 20;
constexpr int THREAD_VALUE_COUNT = 5;
constexpr int CRITSECT_COUNT = 94;

// Per-thread value indices.
constexpr int THREAD_VALUE_SLOT = 0;
constexpr int THREAD_VALUE_VA = 2;
constexpr int THREAD_VALUE_ERROR_JUMP = 3;
constexpr int THREAD_VALUE_TRACE = 4;

// Numbered critical sections that more than one module takes.
constexpr int CRITSECT_DISCONNECT = 0;
constexpr int CRITSECT_COM_ERROR = 2;
constexpr int CRITSECT_RELAUNCH = 3;
constexpr int CRITSECT_SCRIPT_STRING = 17;
constexpr int CRITSECT_EVENT_RING = 19;
constexpr int CRITSECT_CMD_BUFFER = 72;
constexpr int CRITSECT_FILE_HANDLES = 74;
constexpr int CRITSECT_FILE_HANDLES_2 = 76;
constexpr int CRITSECT_ERROR_POPUP = 80;
constexpr int CRITSECT_RENDER_BACKEND_FRAME = 84;

void Sys_InitCriticalSections();
void Sys_EnterCriticalSection(int section);
bool Sys_TryEnterCriticalSection(int section);
void Sys_LeaveCriticalSection(int section);

uint64_t Sys_GetThreadValue(int index);
void Sys_SetThreadValue(int index, uint64_t value);

bool Sys_IsMainThread();
