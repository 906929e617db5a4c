// A map's createart fog script: any text gives at most the table's records, each with a
// terminated name, a staged list within its room and cross references into the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgame/art/cg_art_fog.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Scratch_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CG_ART_FOG_SCRIPT_SIZE) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  CG_ClearVisionSetFogs();
  CG_ParseCreateArtFog(text.data());
  const CgVisionSetFogTable* t = CG_GetVisionSetFogTable();
  if (t->count > CG_MAX_VISION_SET_FOGS) abort();
  for (uint32_t i = 0; i < t->count; i++) {
    const VisionSetFog& f = t->fogs[i];
    if (!memchr(f.name, 0, sizeof(f.name))) abort();
    if (f.stagedCount > CG_MAX_STAGED_VISION_SETS) abort();
    if (f.hdrOverride != CG_VISION_SET_FOG_NONE && f.hdrOverride >= t->count) abort();
    for (int s = 0; s < f.stagedCount; s++) {
      if (f.stagedVisionSets[s] >= t->count) abort();
    }
  }
  // Blends between any two records stay within the records.
  if (t->count >= 2) {
    VisionSetFog out{};
    CG_BlendVisionSetFog(&t->fogs[0], &t->fogs[1], &out, size % 2 ? 0.25f : 0.5f);
  }
  return 0;
}
