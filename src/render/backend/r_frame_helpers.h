#pragma once
// Small drawing helpers the back-end passes share: a rectangle of a render target drawn as a
// textured quad, border quads around a view, rectangle tests, and the debug console font.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct Material;
struct FontHandle;
struct GfxViewInfo;

struct GfxRect16 {
  int16_t x, y, width, height;
};

// a := the intersection of a and b; an empty rectangle at b's position when they do not overlap.
void R_IntersectRect16(GfxRect16* a, const GfxRect16* b);

// Draws a rectangle of a source. In target space the quad sits at (0, 0) with the rectangle's
// size and reads the rectangle's edges over the current target's size; otherwise it sits at the
// rectangle scaled from render size to target size and reads its edges over the render size.
void R_DrawTargetRect(const Material* material, uint32_t color, float scaleU, float scaleV,
                      const GfxRect16* rect, bool targetSpace, bool interpolate);
void R_DrawTargetRectDefault(const Material* material, const GfxRect16* rect, bool targetSpace);

// Border quads between an inner and an outer rectangle: sides 0x1 left, 0x2 top, 0x4 right,
// 0x8 bottom, with the corners between two present sides.
void R_TessBorderQuads(const Material* material, uint32_t color, int sides, float texelWidth,
                       float texelHeight, float innerLeft, float innerTop, float innerRight,
                       float innerBottom, float outerLeft, float outerTop, float outerRight,
                       float outerBottom);

// Repeats the edge texels of the view's rectangle of the current target outwards by the margins
// (target pixels, clamped to the target) on the sides asked (R_TessBorderQuads' bits) that have
// room, with "feedbackreplace" reading the current target.
void R_FillViewBorders(GfxCmdBufContext context, const GfxViewInfo* view, int sides, float marginX, float marginY);
// One white quad of the material with the texture coordinates given, drawn at once.
void R_DrawRectPlain(const Material* material, float x, float y, float width, float height, float uL, float vT,
                     float uR, float vB);

// The debug console font ("fonts/fira_mono_regular.ttf" at 12 pixels).
void R_RegisterDebugFont();
const FontHandle* R_GetDebugFont();
