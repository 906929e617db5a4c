#pragma once
// The drawing code's setters of the time, system-time and script-parameter code constants.

#include <cstdint>

struct GfxCodeState;
struct GfxCmdBufContext;
struct Material;

// Time in seconds: (sin 2 pi f, cos 2 pi f, f, t mod 43200) with f the fraction of t.
void R_SetGameTimeConstant(GfxCodeState* state, float seconds);
// x: the system time in ms modulo 10800000, in seconds.
void R_SetSystemTimeConstant(GfxCodeState* state);
// Not built yet: (v, v, v, w) with w 0 (no script parameters are switched on).
void R_SetScriptParmsConstant(GfxCodeState* state, float value);

// The per-surface constants a surface kind starts from. Not built yet: the material colour from
// a packed R, G, B, A colour; the material time and the surface float are not read by any shader.
void R_SetMaterialTimeConstant(GfxCodeState* state, float seconds);
void R_SetMaterialColor(GfxCodeState* state, uint32_t packedColor);
void R_SetSurfaceFloatConstant(GfxCodeState* state, float value);
// Not built yet: a surface has no material overrides of its own.
void R_ResetMaterialOverrides(GfxCodeState* state);

// What the drawing code's preparation of a draw surface needs (not built yet: a surface is its
// material and technique type).
struct GfxPreparedSurface {
  const Material* material;
  int techType;
};
// Not built yet: selects the surface's material and technique on the context; the material,
// or null when there is nothing to draw.
const Material* R_PrepareDrawSurface(GfxCmdBufContext context, const void* surface);
