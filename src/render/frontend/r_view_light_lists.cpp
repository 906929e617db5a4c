/*
 * Turns the frame's dynamic lights into the view's light lists, each with the surfaces its light
 * reaches and a screen rectangle around it. A light passes through the hand-over once: its streams
 * are gathered, it is dropped if they are all empty, and otherwise it takes the next list, a
 * technique and a rectangle. The rectangle errs on the large side, falling back to the whole
 * viewport when the projection cannot be relied on. The view's sceneViewport must be set before
 * the hand-over, which reads it for the rectangles.
 */
#include "render/frontend/r_view_light_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/terminal.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_dlight.h"

namespace {

// A light's slot always fits a list of the merge.
static_assert(GFX_MAX_DYNAMIC_LIGHTS <= GFX_MAX_LIGHT_LISTS);

// Clip-space w below this: the corner lies at or behind the eye's plane.
constexpr float R_LIGHT_RECT_MIN_W = 0.001f;

}  // namespace

void R_LightSphereScreenRect(const GfxViewParms* parms, const GfxRect16* viewport, const float* centre, float radius,
                             int16_t* rect) {
  const GfxMatrix& m = parms->viewProjectionMatrix;
  float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
  bool whole = !(radius >= 0.0f);  // a NaN radius lights what the view sees
  for (int corner = 0; corner < 8 && !whole; corner++) {
    // The camera-relative corner of the sphere's box.
    float v[3];
    // The three bits of corner choose the sides: corner 5 (binary 101) is +x, -y, +z.
    for (int k = 0; k < 3; k++) v[k] = centre[k] - parms->origin[k] + ((corner >> k) & 1 ? radius : -radius);
    float clip[4];
    for (int j = 0; j < 4; j++) clip[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + m.m[3][j];
    // Dividing by a w near or below zero would throw the corner far off or mirror it, so one such
    // corner gives up the tight rectangle. Written as a negation so that a NaN w is caught too.
    if (!(clip[3] > R_LIGHT_RECT_MIN_W)) {
      whole = true;
      break;
    }
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    x0 = std::min(x0, nx);
    x1 = std::max(x1, nx);
    y0 = std::min(y0, ny);
    y1 = std::max(y1, ny);
  }
  const GfxRect16& vp = *viewport;
  if (whole) {
    rect[0] = vp.x;
    rect[1] = vp.y;
    rect[2] = vp.width;
    rect[3] = vp.height;
    return;
  }
  // Normalised device +y is the top of the picture; the rectangle grows outwards to whole pixels.
  const auto column = [&](float n) {
    return std::clamp(vp.x + (std::clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) * vp.width, float(vp.x), float(vp.x + vp.width));
  };
  const auto row = [&](float n) {
    return std::clamp(vp.y + (0.5f - std::clamp(n, -1.0f, 1.0f) * 0.5f) * vp.height, float(vp.y),
                      float(vp.y + vp.height));
  };
  // In a 1920 x 1080 viewport at 0, 0, x from -0.25 to 0.25 and y from -0.5 to 0.5 give columns
  // 720 to 1200 and rows 270 to 810. The top comes from y1, the larger y.
  const int left = static_cast<int>(std::floor(column(x0))), right = static_cast<int>(std::ceil(column(x1)));
  const int top = static_cast<int>(std::floor(row(y1))), bottom = static_cast<int>(std::ceil(row(y0)));
  // The extents started at 1 and -1, so a box wholly beyond one side has both its edges on that
  // side of the viewport and comes out empty here.
  if (x1 < -1.0f || x0 > 1.0f || y1 < -1.0f || y0 > 1.0f || right <= left || bottom <= top) {
    rect[0] = vp.x;
    rect[1] = vp.y;
    rect[2] = rect[3] = 0;
    return;
  }
  rect[0] = static_cast<int16_t>(left);
  rect[1] = static_cast<int16_t>(top);
  rect[2] = static_cast<int16_t>(right - left);
  rect[3] = static_cast<int16_t>(bottom - top);
}

void R_HandOverLightLists(const GfxDynamicLightView* lights, const GfxViewParms* parms, GfxViewInfo* info,
                          const GfxLitView* litView) {
  if (!info) return;
  // Reset before the checks, so that a view without lights does not keep its earlier lists.
  info->lightListCount = 0;
  if (!lights || !lights->slots || !lights->lights) return;
  uint32_t count = lights->dynamicLightCount;
  if (count > GFX_MAX_LIGHT_LISTS) {
    Plat_ErrorPrintf("R_HandOverLightLists: %u dynamic lights, more than the limit of %d light lists\n", count,
                     GFX_MAX_LIGHT_LISTS);
    count = GFX_MAX_LIGHT_LISTS;
  }
  for (uint32_t i = 0; i < count; i++) {
    const GfxDynamicLightSlot& slot = lights->slots[i];
    const GfxDynamicLightDraw& d = slot.draw;
    const uint32_t index = lights->lights->firstDynamic + i;
    if (index >= lights->lights->count) continue;
    GfxDrawSurfList streams = {};
    bool reaches = false;
    if (d.surfaces && d.surfaceCount) {
      streams.models = {d.surfaces, d.surfaceCount};
      reaches = true;
    }
    // A stream of a single word counts as empty.
    if (slot.litStream.words && slot.litStream.keys && slot.litStream.wordCount > 1) {
      streams.worldA = {slot.litStream.wordCount, slot.litStream.words, slot.litStream.keys};
      reaches = true;
    }
    static_assert(GFX_SMODEL_CATEGORY_SUBLISTS == 4, "a light's static-model lists are the list's four streams");
    for (int k = 0; k < GFX_SMODEL_CATEGORY_SUBLISTS; k++) {
      const GfxStaticModelListOutput& m = slot.staticModelLit[k];
      if (!m.start || !m.length) continue;
      streams.staticModels[k] = {m.length, m.start, m.instanceBase};
      reaches = true;
    }
    if (!reaches) continue;  // reaches nothing drawn
    const GfxLight& light = lights->lights->lights[index];
    float sphere[5] = {light.origin[0], light.origin[1], light.origin[2], light.radius, 0};
    if (light.type == GFX_LIGHT_SPOT) R_SpotLightBoundingSphere(&light, sphere);
    // The count moves only for a light that reaches something, so lists have no gaps and l can
    // fall behind i: if slot 1 of three reaches nothing, slot 2 takes list 1.
    const uint32_t l = info->lightListCount++;
    GfxDrawSurfList& list = info->lightLists[l];
    // Replaces the whole list, so the pass fields have to be set after it.
    list = streams;
    list.pass.lightIndex = d.shaderLightIndex;
    list.pass.view = litView;
    // The list adds its light on top of what the view's lit lists drew, by its light's kind.
    list.pass.techniqueType = R_SingleLightTechnique(litView, d.shaderLightIndex);
    R_LightSphereScreenRect(parms, &info->sceneViewport, sphere, sphere[3], info->lightListRects[l]);
  }
}
