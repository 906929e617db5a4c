#pragma once
// What the game fuzz targets share: the engine's memory, the script VM's classes and the game's
// canonical strings and entity fields, started once without a level.

#include <cstdint>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "game/g_init.h"
#include "game/g_scr_fields.h"
#include "script/scr_class.h"
#include "script/scr_memory.h"

inline void Fuzz_StartGameScripts() {
  Sys_InitMainThread();
  VMem_Init();
  Hunk_Init();
  Scratch_Init();
  Scr_InitMemory();
  Scr_SetClassesActive(true);
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_AllocClassArrays(c);
  G_InitCanonicalStrings();
  G_RegisterEntityFields();
}
