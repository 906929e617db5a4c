// Stand-in, not built yet: no world image and no view constant buffers.
#include "render/resources/r_builtin_images.h"

void R_BindViewConstantBuffer(GfxGpuStateCache*, uint32_t) {}
const GfxImage* R_GetWorldCodeImage() { return nullptr; }
