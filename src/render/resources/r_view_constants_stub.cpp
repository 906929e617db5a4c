#include "render/resources/r_builtin_images.h"

// Not built yet: no world image and no view constant buffers.
void R_BindViewConstantBuffer(GfxGpuStateCache*, uint32_t) {}
const GfxImage* R_GetWorldCodeImage() { return nullptr; }
