#pragma once
// Test set-up: a fresh variable registry with the effects settings registered.

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_dvars.h"

inline void FxTest_ResetDvars(bool registerFx) {
  static bool threadReady = false;
  if (!threadReady) {
    Sys_InitMainThread();
    threadReady = true;
  }
  Dvar_Shutdown();
  Dvar_Init();
  if (registerFx) FX_RegisterDvars();
}
