#pragma once
// The flare pass's elements join the frame at scene submission, grouped by material.

#include <cstdint>

#include "render/backend/r_backend_data.h"

constexpr uint32_t R_FLARE_GROUP_KEYS = 128;  // distinct materials one submission groups

// Elements grouped by ascending material key, the order given kept within a key; elements of a
// material past the 128th distinct one are dropped with warning 103. Returns how many were
// written.
uint32_t R_GroupFlaresByMaterial(const GfxFlareElem* elements, uint32_t count, GfxFlareElem* out);
// Takes the flare pass's elements into the current frame's array (what does not fit its 4096 is
// dropped with warning 103) and says where they went.
void R_SubmitFlares(GfxFlareSubmission* out);
