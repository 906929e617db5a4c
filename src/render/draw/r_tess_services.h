#pragma once
// The terrain tessellation's constants as the shader binding asks for them.

struct GfxGpuStateCache;

// Binds the terrain tessellation constant buffer to hull-shader constant slot 5.
void R_BindTessellationConstantBuffer(GfxGpuStateCache* cache);
