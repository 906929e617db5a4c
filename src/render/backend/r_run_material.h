#pragma once
// The material set-up of a draw-surface run: the material and technique its state key selects,
// with pass 0 (or 1) made current on the command context.

#include <cstdint>

#include "render/backend/r_state_cache.h"

// False when the key selects no material or no technique; the bound technique's pass count is
// then in context.cache->bind.technique.
bool R_SetupRunMaterial(GfxCmdBufContext context, uint64_t stateKey, uint32_t techniqueType);
void R_SetupRunMaterialSecondPass(GfxCmdBufContext context);

// The keys asked for, in order (the stand-in's record, for tests).
constexpr int R_RUN_MATERIAL_LOG_CAPACITY = 512;
int R_GetRunMaterialLog(const uint64_t** keys);
void R_ClearRunMaterialLog();
