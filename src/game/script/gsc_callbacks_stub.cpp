#include "game/script/gsc_callbacks.h"

#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {
uint32_t s_callbacks[GSCR_CB_COUNT];
}

// Not built yet: handles set by hand; a set handle runs as a thread on the entity.
void GScr_SetGameTypeCallback(int callback, uint32_t handle) {
  if (callback >= 0 && callback < GSCR_CB_COUNT) s_callbacks[callback] = handle;
}

bool GScr_HasGameTypeCallback(int callback) {
  return callback >= 0 && callback < GSCR_CB_COUNT && s_callbacks[callback];
}

void GScr_RunGameTypeCallback(int callback, uint32_t entnum, uint32_t argCount) {
  const uint32_t handle = s_callbacks[callback];
  Scr_RemoveObjectRef(Scr_ExecEntThreadNum(entnum, 0, handle, argCount));
  Scr_ClearOutParams();
}
