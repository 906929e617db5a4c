#include "anim/dobj.h"

// Not built yet: no skeleton is computed, so no part can be placed and none is hit.
bool DObj_HasModelWithContents(const DObj*, uint32_t) { return false; }
void DObj_GetCollisionPartBits(const DObj*, uint32_t, uint32_t* outBoneBits) {
  for (int i = 0; i < DOBJ_BONE_BIT_WORDS; ++i) outBoneBits[i] = 0;
}
void DObj_TraceCollisionSurfaces(const DObj*, const uint32_t*, const float*, const float*, uint32_t,
                                 DObjPartTrace*) {}
void DObj_TraceHitBoxes(const DObj*, const float*, const float*, const void*, DObjPartTrace*,
                        const void*, int) {}
