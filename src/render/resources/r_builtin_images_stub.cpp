#include "render/resources/r_builtin_images.h"

// Not built yet: no built-in images, the override off, no world image, no view constant buffers.
static const GfxBuiltinImages s_builtinImages = {};

const GfxBuiltinImages* R_GetBuiltinImages() { return &s_builtinImages; }
void R_BindViewConstantBuffer(GfxGpuStateCache*, uint32_t) {}
const GfxImage* R_GetWorldCodeImage() { return nullptr; }
