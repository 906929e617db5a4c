#pragma once
// Kestrel, the engine's rigid-body library (prefix wq). It depends on nothing of the engine: the
// host installs these hooks once at start-up, before the first world exists, and never removes
// them. Without hooks the library uses the C runtime's aligned allocation and standard output.

#include <cstdint>

struct wqWorld;
class wqShape;
struct wqFilter;
class wqJobDispatcher;

using wqAllocFunc = void* (*)(int32_t size, int32_t alignment, const char* file, int32_t line,
                              const char* file2);
using wqFreeFunc = void (*)(void* pointer);
using wqTextHandler = void (*)(const char* text);
using wqFilterCallback = void (*)(wqWorld* world, const wqShape* shape, wqFilter* filter);

// Messages are cut to this many bytes (at a UTF-8 boundary).
constexpr int WQ_MESSAGE_MAX = 255;
// Named in the stack-overflow warning.
constexpr const char* WQ_MAINTAINER_CONTACT = "the physics maintainers";

void wqSetAllocator(wqAllocFunc allocate, wqFreeFunc release);
void wqSetPrintHandler(wqTextHandler handler);
void wqSetWarningHandler(wqTextHandler handler);
// Stored only: no library operation calls it.
void wqSetExtraHandler(wqTextHandler handler);
void wqSetContactFilter(wqFilterCallback callback);
// The dispatcher that worlds created afterwards run their step's jobs on; null (the start-up
// state) gives the library's own, which runs each job at once on the stepping thread.
void wqSetJobDispatcher(wqJobDispatcher* dispatcher);

// Every allocation of the library; the hook gets alignment 16, empty file texts and line 0.
void* wqAlloc(int32_t size, int32_t alignment);
void wqFree(void* pointer);

void wqPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows at most one warning per process: every call after the first does nothing.
void wqWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

wqFilterCallback wqGetContactFilter();
wqJobDispatcher* wqGetInstalledJobDispatcher();
wqTextHandler wqGetExtraHandler();

// The stack-overflow print happens once per process; the flag lives with the hooks.
bool wqHooks_TakeStackOverflowPrint();

// The world's stepping field: a plain load and store (the guard is against re-entry from
// listener callbacks, not against other threads).
inline int32_t wqAtomic_GetInt(const int32_t* location) { return *location; }
inline void wqAtomic_SetInt(int32_t* location, int32_t value) { *location = value; }

// Back to the state before any hook was installed, flags cleared (tests start from here).
void wqHooks_Reset();
