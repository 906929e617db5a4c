#pragma once
// The middleware's memory as the engine's start-up sets it up: the module, then the game's hooks.

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_memory.h"

inline void BenchQvInstallHooks() {
  static const bool installed = [] {
    qvMemory::initialise(false);
    zqMemory_InstallHooks();
    return true;
  }();
  (void)installed;
}
