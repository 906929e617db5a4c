#pragma once
// The material set-up of a draw-surface run: the material and technique its state key selects,
// with pass 0 (or 1) made current on the command context: its shaders, fixed-function state and
// material constant buffers bound, the per-surface code constants back at their defaults.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxDrawListContext;

// False when the key's sorted index names no material, when the material is marked in the
// database's per-material set (images not all available) or when no technique draws the key.
// With a list selection the technique is the selection's (surface type, object field and key
// flags over its base technique type); without one it is the set's slot techniqueType. The
// technique's pass count is then in context.cache->bind.technique.
bool R_SetupRunMaterial(GfxCmdBufContext context, uint64_t stateKey, uint32_t techniqueType,
                        GfxDrawListContext* selection = nullptr);
// Pass 1 of the technique the last R_SetupRunMaterial selected, with the same resets.
void R_SetupRunMaterialSecondPass(GfxCmdBufContext context);
