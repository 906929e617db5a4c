/*
 * Turns points and rectangles in virtual units into screen pixels. CL_RebuildScreenMappings fills
 * two cached mappings from the screen size, the pixel aspect and the safe-area dvars that
 * CL_InitScreenPlacement registers, so init comes first and a later change to these inputs shows
 * after another rebuild. The placement mode picks which mapping CL_GetActiveScreenMapping hands
 * out. The apply functions then scale by alignment code, add the offset of the chosen anchor and,
 * while screen tiling is enabled, zoom and shift the result.
 */
#include "client/cl_scrn.h"

#include <cmath>

#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "render/backend/r_screen_tiling.h"

namespace {

constexpr uint32_t CL_DVAR_FLAG_USER_SAFE = 8192;

struct ScreenPlacementGlobals {
  ScreenMapping view;
  ScreenMapping viewSecond;  // the mapping of placement mode 2, built from the same inputs
  int mode;
  // A single slot, not a stack: a second push before the pop would save mode 2 and lose the outer
  // mode.
  int savedMode;
  CmdFunction resetViewportCommand;
};

ScreenPlacementGlobals s_place;

// Lets changed safe-area dvars take effect, since the mappings hold values computed at the last
// rebuild.
void CL_ResetViewport_f() { CL_RebuildScreenMappings(); }

// Step 3 of building a mapping: one safe area from its two fractions.
void CL_SetSafeArea(ScreenMapping* m, float width43, float fx, float fy, int screenWidth, int screenHeight,
                    ScreenRect* pixels, ScreenRect* virt) {
  // Origin and size must already be set in the mapping, because the edges below are clipped to it
  // and stored relative to its origin.
  const float x = m->originX;
  const float y = m->originY;
  const float w = m->width;
  const float h = m->height;
  // The fraction is split over both sides and rounded to whole pixels: 0.9 of 1920 leaves a margin
  // of 96, so a full-screen mapping gets left 96 and right 1824. A fraction of 1 gives no margin.
  const float marginX = floorf((1.0f - fx) * 0.5f * static_cast<float>(screenWidth) + 0.5f);
  const float marginY = floorf((1.0f - fy) * 0.5f * static_cast<float>(screenHeight) + 0.5f);
  pixels->left = fmaxf(x, marginX) - x;
  pixels->top = fmaxf(y, marginY) - y;
  pixels->right = fminf(x + w, static_cast<float>(screenWidth) - marginX) - x;
  pixels->bottom = fminf(y + h, static_cast<float>(screenHeight) - marginY) - y;
  // Horizontally through the 4:3 area, vertically through the full height.
  virt->left = (w / width43) * pixels->left * (SCREEN_VIRTUAL_WIDTH / w);
  virt->right = (w / width43) * pixels->right * (SCREEN_VIRTUAL_WIDTH / w);
  virt->top = pixels->top * SCREEN_VIRTUAL_HEIGHT / h;
  virt->bottom = pixels->bottom * SCREEN_VIRTUAL_HEIGHT / h;
}

// The result is in pixels relative to the mapping's origin, which is not added here. Codes 1 to 3
// and 8 to 10 anchor to an edge or centre, so x is a scaled distance from it: at scale 2, x = -64
// with code 3 starts 128 pixels left of the title-safe right edge.
float CL_MapX(const ScreenMapping* m, float x, int align) {
  const float s = m->scaleX;
  switch (align) {
    case 1: return x * s + m->titleSafePixels.left;
    case 2: return x * s + m->width * 0.5f;
    case 3: return x * s + m->titleSafePixels.right;
    case 4: return x * m->fullScaleX;
    case 5: return x;
    case 6: return x * m->inverseScaleX;
    case 7: return x * s + (m->titleSafePixels.left + m->titleSafePixels.right) * 0.5f;
    case 8: return x * s + m->userSafePixels.left;
    case 9: return x * s + (m->userSafePixels.left + m->userSafePixels.right) * 0.5f;
    case 10: return x * s + m->userSafePixels.right;
    case 12: return x * s;
    default: return x * s + m->offsetX;  // 0, 11 for a single coordinate, 13 and any other
  }
}

// Uses the same codes as CL_MapX, but there is no vertical counterpart to offsetX, so the default
// codes measure from the top edge.
float CL_MapY(const ScreenMapping* m, float y, int align) {
  const float t = m->scaleY;
  switch (align) {
    case 1: return y * t + m->titleSafePixels.top;
    case 2: return y * t + m->height * 0.5f;
    case 3: return y * t + m->titleSafePixels.bottom;
    case 4: return y * m->fullScaleY;
    case 5: return y;
    case 6: return y * m->inverseScaleY;
    case 7: return y * t + (m->titleSafePixels.top + m->titleSafePixels.bottom) * 0.5f;
    case 8: return y * t + m->userSafePixels.top;
    case 9: return y * t + (m->userSafePixels.top + m->userSafePixels.bottom) * 0.5f;
    case 10: return y * t + m->userSafePixels.bottom;
    default: return y * t;  // 0, 11 for a single coordinate, 12, 13 and any other
  }
}

// The size that goes with a coordinate of that code.
float CL_MapSize(float size, int align, float scale, float fullScale, float inverseScale) {
  // Codes 4 to 6 must use the same factors as in CL_MapX and CL_MapY, or a rectangle's size and
  // position would scale differently.
  switch (align) {
    case 4: return size * fullScale;
    case 5: return size;
    case 6: return size * inverseScale;
    default: return size * scale;
  }
}

// Code 11 keeps a rectangle's centre where it was in virtual units.
float CL_MapRectStart(float start, float size, float mappedSize, float mappedStart, int align) {
  // For start 100, size 40 and mapped size 90 the result is 75: the centre stays at 120, and
  // mappedStart is ignored.
  return align == SCREEN_ALIGN_KEEP_CENTER ? start + size * 0.5f - mappedSize * 0.5f : mappedStart;
}

// Crops a span to low..high. With limits 96 and 1824, start 80 and size 50 become 96 and 34. A
// span wholly outside ends up with size 0 at the nearer limit.
void CL_ClampSpan(float* start, float* size, float low, float high) {
  if (*start > high) {
    *start = high;
    *size = 0.0f;
  } else if (*start < low) {
    *size = fmaxf(0.0f, *size - (low - *start));
    *start = low;
  }
  // Runs after the start has been moved, so a span that overhangs both limits is cut at both ends.
  if (*start + *size > high) *size = high - *start;
}

float CL_ScreenWidth() { return static_cast<float>(g_clRuntime.screenWidth); }
float CL_ScreenHeight() { return static_cast<float>(g_clRuntime.screenHeight); }

}  // namespace

void CL_InitScreenPlacement() {
  Dvar_RegisterFloat(CL_DVAR_TITLE_SAFE_X, "", 1.0f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(CL_DVAR_TITLE_SAFE_Y, "", 1.0f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(CL_DVAR_USER_SAFE_X, "", 1.0f, 0.0f, 1.0f, CL_DVAR_FLAG_USER_SAFE);
  Dvar_RegisterFloat(CL_DVAR_USER_SAFE_Y, "", 1.0f, 0.0f, 1.0f, CL_DVAR_FLAG_USER_SAFE);
  Cmd_AddCommand("resetViewport", CL_ResetViewport_f, &s_place.resetViewportCommand);
  s_place.mode = 3;
}

// Position and size are in pixels. The screen size is passed separately because safe margins are
// taken from the whole screen, even when the mapping covers part of it.
void ScreenMapping_Set(ScreenMapping* mapping, float x, float y, float w, float h, int screenWidth, int screenHeight) {
  mapping->originX = x;
  mapping->originY = y;
  mapping->width = w;
  mapping->height = h;
  // A cleared runtime record has no aspect factor yet: square pixels.
  const float aspectFactor = g_clRuntime.aspectFactor > 0.0f ? g_clRuntime.aspectFactor : 1.0f;
  // Width to height, in pixels, of an area that looks 4:3. Wider pixels need fewer across, hence
  // the division.
  const float a = SCREEN_ASPECT_4_3 / aspectFactor;
  float width43;
  float height43;
  // Fits the largest such area inside the mapping. With square pixels, 1920 by 1080 takes the else
  // branch: 1440 by 1080, which makes offsetX 240. A narrower mapping keeps its full width and
  // offsetX is 0.
  if (a > w / h) {
    width43 = w;
    height43 = w / a;
  } else {
    height43 = h;
    width43 = a * h;
  }
  CL_SetSafeArea(mapping, width43, Dvar_GetFloatByHash(CL_DVAR_TITLE_SAFE_X), Dvar_GetFloatByHash(CL_DVAR_TITLE_SAFE_Y),
                 screenWidth, screenHeight, &mapping->titleSafePixels, &mapping->titleSafeVirtual);
  CL_SetSafeArea(mapping, width43, Dvar_GetFloatByHash(CL_DVAR_USER_SAFE_X), Dvar_GetFloatByHash(CL_DVAR_USER_SAFE_Y),
                 screenWidth, screenHeight, &mapping->userSafePixels, &mapping->userSafeVirtual);
  mapping->scaleX = width43 / SCREEN_VIRTUAL_WIDTH;
  mapping->scaleY = height43 / SCREEN_VIRTUAL_HEIGHT;
  mapping->fullScaleX = w / SCREEN_VIRTUAL_WIDTH;
  mapping->fullScaleY = h / SCREEN_VIRTUAL_HEIGHT;
  mapping->inverseScaleX = SCREEN_VIRTUAL_WIDTH / width43;
  mapping->inverseScaleY = SCREEN_VIRTUAL_HEIGHT / height43;
  mapping->offsetX = (w - width43) * 0.5f;
}

void CL_RebuildScreenMappings() {
  const int w = g_clRuntime.screenWidth;
  const int h = g_clRuntime.screenHeight;
  // The mappings cover the whole screen, so their origin is 0 and relative coordinates equal
  // screen pixels.
  ScreenMapping_Set(&s_place.view, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), w, h);
  ScreenMapping_Set(&s_place.viewSecond, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), w, h);
}

void CL_SetPlacementMode0() { s_place.mode = 0; }
void CL_SetPlacementMode1() { s_place.mode = 1; }
void CL_SetPlacementMode3() { s_place.mode = 3; }

void CL_PushPlacementMode2() {
  s_place.savedMode = s_place.mode;
  s_place.mode = 2;
}

void CL_PopPlacementMode() { s_place.mode = s_place.savedMode; }

int CL_GetPlacementMode() { return s_place.mode; }

// Modes 0, 1 and 3 share one mapping. The pointer leads to shared static data, so a write through
// it affects later callers.
ScreenMapping* CL_GetActiveScreenMapping(int) { return s_place.mode == 2 ? &s_place.viewSecond : &s_place.view; }

ScreenMapping* CL_GetViewScreenMapping(int) { return &s_place.view; }

void CL_ApplyScreenMapping(const ScreenMapping* mapping, float* x, float* y, float* w, float* h, int horizontalAlign,
                           int verticalAlign) {
  // Mapping comes first because tiling works on pixels, not virtual units. All four values are
  // replaced in place.
  CL_ApplyScreenMappingBody(mapping, x, y, w, h, horizontalAlign, verticalAlign);
  CL_ApplyScreenTiling(x, y, w, h);
}

void CL_ApplyScreenMappingBody(const ScreenMapping* mapping, float* x, float* y, float* w, float* h,
                               int horizontalAlign, int verticalAlign) {
  // Sizes are mapped into locals first: code 11 needs both the old and the new size to place the
  // start, so the old ones must survive until then.
  const float mw = CL_MapSize(*w, horizontalAlign, mapping->scaleX, mapping->fullScaleX, mapping->inverseScaleX);
  const float mh = CL_MapSize(*h, verticalAlign, mapping->scaleY, mapping->fullScaleY, mapping->inverseScaleY);
  *x = CL_MapRectStart(*x, *w, mw, CL_MapX(mapping, *x, horizontalAlign), horizontalAlign);
  *y = CL_MapRectStart(*y, *h, mh, CL_MapY(mapping, *y, verticalAlign), verticalAlign);
  *w = mw;
  *h = mh;
}

void CL_ApplyScreenMappingClamped(const ScreenMapping* mapping, float* x, float* y, float* w, float* h,
                                  int horizontalAlign, int verticalAlign) {
  CL_ApplyScreenMapping(mapping, x, y, w, h, horizontalAlign, verticalAlign);
  // These limits are relative to the mapping's origin, as the mapped coordinates are. Cropping
  // changes the rectangle alone, and the caller is not told how much was cut.
  const ScreenRect& safe = mapping->titleSafePixels;
  CL_ClampSpan(x, w, safe.left, safe.right);
  CL_ClampSpan(y, h, safe.top, safe.bottom);
}

float CL_ScreenMappingApplyX(const ScreenMapping* mapping, float x, int horizontalAlign) {
  const float mapped = CL_MapX(mapping, x, horizontalAlign);
  const GfxScreenTiling* t = R_GetScreenTiling();
  // The tile offset is a fraction of the untiled screen, so it is zoomed too. At width 1920, zoom
  // 2 and offset 0.5, pixel 1200 becomes 2400 - 1920 = 480.
  return t->enabled ? mapped * t->zoomX - CL_ScreenWidth() * t->zoomX * t->offsetX : mapped;
}

float CL_ScreenMappingApplyY(const ScreenMapping* mapping, float y, int verticalAlign) {
  const float mapped = CL_MapY(mapping, y, verticalAlign);
  const GfxScreenTiling* t = R_GetScreenTiling();
  return t->enabled ? mapped * t->zoomY - CL_ScreenHeight() * t->zoomY * t->offsetY : mapped;
}

// Zoom factor for callers that compute pixel sizes themselves; 1 leaves sizes unchanged while
// tiling is off.
float CL_GetScreenScaleX() {
  const GfxScreenTiling* t = R_GetScreenTiling();
  return t->enabled ? t->zoomX : 1.0f;
}

float CL_GetScreenScaleY() {
  const GfxScreenTiling* t = R_GetScreenTiling();
  return t->enabled ? t->zoomY : 1.0f;
}

float CL_GetPixelAspectFactor() { return g_clRuntime.aspectFactor > 0.0f ? g_clRuntime.aspectFactor : 1.0f; }

void CL_ApplyScreenTiling(float* x, float* y, float* w, float* h) {
  const GfxScreenTiling* t = R_GetScreenTiling();
  if (!t->enabled) return;
  // Zoom before shifting: the amounts subtracted below are already zoomed and would otherwise be
  // scaled twice. Width and height take the zoom but no shift.
  CL_ScaleByScreenTiling(x, y, w, h);
  *x -= CL_ScreenWidth() * t->zoomX * t->offsetX;
  *y -= CL_ScreenHeight() * t->zoomY * t->offsetY;
}

// Zooms without the tile shift, which suits distances and sizes rather than final screen
// positions.
void CL_ScaleByScreenTiling(float* x, float* y, float* w, float* h) {
  const GfxScreenTiling* t = R_GetScreenTiling();
  if (!t->enabled) return;
  *x *= t->zoomX;
  *y *= t->zoomY;
  *w *= t->zoomX;
  *h *= t->zoomY;
}
