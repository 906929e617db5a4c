/*
 * Moves the flare pass's elements into the current frame's flare array, one contiguous run per
 * material. R_SubmitFlares cuts the batch to the space left and hands it to
 * R_GroupFlaresByMaterial, which builds a sorted key table and then copies key by key. The frame's
 * element count is the shared state: a submission appends behind it and then advances it.
 */
#include "render/frontend/r_flare_submit.h"

#include <algorithm>
#include <cstring>

#include "render/draw/r_flares.h"
#include "render/frontend/r_sparks.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"

namespace {

// First and last index of a material's elements. Other materials may lie in between, so the copy
// loop checks the key again. Keys 7, 3, 7 give {3, 1, 1} and {7, 0, 2}, and elements 1, 0, 2 are
// written.
struct FlareKeyRange {
  uint16_t key;
  uint16_t first;
  uint32_t last;
};

uint16_t R_FlareKey(const GfxFlareElem& e) { return static_cast<uint16_t>(R_GetMaterialSortedIndex(e.material)); }

}  // namespace

uint32_t R_GroupFlaresByMaterial(const GfxFlareElem* elements, uint32_t count, GfxFlareElem* out) {
  FlareKeyRange keys[R_FLARE_GROUP_KEYS];
  uint32_t keyCount = 0;
  int previous = -1;  // the previous element's entry
  bool dropped = false;
  for (uint32_t i = 0; i < count; i++) {
    const uint16_t key = R_FlareKey(elements[i]);
    if (previous >= 0 && keys[previous].key == key) {
      keys[previous].last = i;
      continue;
    }
    const FlareKeyRange* at = std::lower_bound(keys, keys + keyCount, key,
                                               [](const FlareKeyRange& r, uint16_t k) { return r.key < k; });
    const uint32_t slot = static_cast<uint32_t>(at - keys);
    if (slot < keyCount && keys[slot].key == key) {
      keys[slot].last = i;
    } else if (keyCount == R_FLARE_GROUP_KEYS) {
      dropped = true;  // its elements match no entry below
      previous = -1;
      continue;
    } else {
      std::memmove(keys + slot + 1, keys + slot, (keyCount - slot) * sizeof(keys[0]));
      keys[slot] = {key, static_cast<uint16_t>(i), i};
      keyCount++;
    }
    previous = static_cast<int>(slot);
  }
  if (dropped) R_WarnRateLimited(R_WARN_FLARE_ELEMS);
  uint32_t written = 0;
  for (uint32_t k = 0; k < keyCount; k++) {
    for (uint32_t i = keys[k].first; i <= keys[k].last; i++)
      if (R_FlareKey(elements[i]) == keys[k].key) out[written++] = elements[i];
  }
  return written;
}

void R_SubmitFlares(GfxFlareSubmission* out) {
  GfxBackEndData* frame = R_GetSparkFlareFrame();
  uint32_t count = 0;
  const GfxFlareElem* elements = R_GetFlareElems(&count);
  R_ResetFlareFrame();
  *out = {};
  if (!frame) return;
  // Clamped so that the subtraction below cannot wrap. With 4000 used and 200 new elements, 96 are
  // taken.
  const uint32_t used = std::min<uint32_t>(frame->flareElemCount, GFX_FRAME_FLARE_ELEMS);
  if (used + count > GFX_FRAME_FLARE_ELEMS) {
    R_WarnRateLimited(R_WARN_FLARE_ELEMS);
    count = GFX_FRAME_FLARE_ELEMS - used;
  }
  const uint32_t written = R_GroupFlaresByMaterial(elements, count, frame->flareElems + used);
  out->first = static_cast<uint16_t>(used);
  out->count = static_cast<uint16_t>(written);
  // Counts what was written, which is below count when the key table overflowed.
  frame->flareElemCount = used + written;
}
