#include "render/frontend/r_glass_mesh.h"

#include <cstring>

// Not built yet: every piece is lit fully; its cache entry is taken.
void R_SampleGlassLight(const float*, uint16_t* cacheEntry, uint8_t* lighting) {
  if (*cacheEntry == 0) *cacheEntry = 1;
  std::memset(lighting, 255, 8);
}
