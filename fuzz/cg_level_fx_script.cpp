// A map's effect scripts: any text ends the read without reading past it, fills the tables
// within their room, and an invalid exploder id drops the level as an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_fx.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "script/scr_stringlist.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Scratch_Init();
  SL_Init();
  DB_InitThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CG_LEVEL_FX_IDS_SIZE) return 0;
  // The first byte splits the input: names before, entities after.
  const size_t split = size ? (data[0] * size) / 256 : 0;
  std::vector<char> ids(data, data + split), ents(data + split, data + size);
  ids.push_back('\0');
  ents.push_back('\0');
  static CgLevelEffectName names[CG_MAX_LEVEL_EFFECT_NAMES];
  int count = 0;
  CG_ParseLevelEffectIds(ids.data(), names, &count);
  if (count < 0 || count > CG_MAX_LEVEL_EFFECT_NAMES) abort();
  for (int i = 0; i < count; i++) {
    if (!memchr(names[i].name, 0, sizeof(names[i].name)) || !memchr(names[i].path, 0, sizeof(names[i].path))) abort();
  }
  // No effect is found by name here: the table's paths name no loaded asset.
  try {
    ComErrorJumpPoint jump;
    CG_ParseLevelEffectEnts(0, ents.data(), names, 0);
  } catch (const ComErrorJump&) {
    if (Com_GetErrorLevel() != ERR_DROP) abort();
    Com_ResetErrorState();
  }
  if (CG_GetExploderCount() > CG_MAX_EXPLODERS || CG_GetLoopSoundCount() > CG_MAX_LOOP_SOUNDS) abort();
  if (CG_GetReactiveEntCount() > CG_MAX_REACTIVE_ENTS || CG_GetDynamicAmbienceCount() > CG_MAX_DYNAMIC_AMBIENCE) abort();
  for (int i = 0; i < CG_GetExploderCount(); i++) {
    if (CG_GetExploder(i)->exploder < 0 || CG_GetExploder(i)->exploder > CG_EXPLODER_MAX_ID) abort();
  }
  CG_ShutdownLevelEffects(0);
  CG_ClearLevelEffectTables();
  return 0;
}
