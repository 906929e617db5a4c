// A vision file: any text gives a record whose every value was either read whole or left at its
// default, and blends of it stay finite where its values are.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cgame/art/cg_vision.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CG_VISION_FILE_SIZE) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  VisionRecord r, defaults, blend;
  CG_ParseVisionFile(text.data(), "fuzz", &r);
  CG_SetVisionDefaults(&defaults);
  // The two markers are always replaced.
  if (r.filmDesaturationDark == -1e8f && r.filmDesaturation != -1e8f) abort();
  if (r.filmMediumTint[0] == -1e8f && r.filmLightTint[0] + r.filmDarkTint[0] != -2e8f) abort();
  CG_BlendVisionRecords(&defaults, &r, 0.5f, &blend);
  if (std::isfinite(r.filmBrightness) && !std::isfinite(blend.filmBrightness)) abort();
  return 0;
}
