/*
 * Supplies small per-view and per-frame services to the back end. The tessellation overloads
 * reduce a box or sphere to its nearest view depth and share one level formula, with the placed
 * box first turned into a world-axis box. The volume search yields an index that a getter, which
 * never returns null, turns into a record to copy into the view's slot. Two pieces of state
 * outlive a call: the shadow setting's modified flag and the registered statistics record, without
 * which updates do nothing. The rest converts display units or forwards to the capture, blur and
 * draw code.
 */
#include "render/backend/r_backend_services.h"

#include <cmath>

#include "collision/cm_shape.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_quat.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_screenshot.h"
#include "render/resources/r_material_overrides.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t kDvarMaxTessellation = 0x466B1C5F;
constexpr uint32_t kDvarTessellationScale = 0xC611589A;
constexpr uint32_t kDvarShadowQuality = 0xD30C9806;  // "Default", "Default Clamp", "Small"
constexpr uint32_t kDvarShadowSlope = 0x0C0B789B, kDvarShadowBias = 0x7A548302, kDvarShadowClamp = 0xA47AADC0;
constexpr int kShadowDefaultClamp = 1, kShadowSmall = 2;
constexpr float kNearestDistance = 0.001f;

// The level for a nearest view distance d.
int R_TessellationLevelAt(const GfxTessellationView* view, float d, float p, float q) {
  int maximum = Dvar_GetIntByHash(kDvarMaxTessellation);
  if (maximum < 0) maximum = 0;
  if (maximum > R_MAX_TESSELLATION_LEVEL) maximum = R_MAX_TESSELLATION_LEVEL;
  // Written as a negated test so that a NaN distance also lands here. A shape that reaches or
  // surrounds the eye has a tiny or negative distance and gets the maximum, and the division below
  // never sees zero.
  if (!(d >= kNearestDistance)) return maximum;
  const float s = Dvar_GetFloatByHash(kDvarTessellationScale);
  // With m[1][1] = 1, d = 64, p = 1024, q = 4 and s = 1 this is floor(64 / 24) = 2; halving d
  // gives 5, which is capped to the maximum.
  const float level = std::floor(view->projection->m[1][1] / d * p * q * s / 24.0f);
  if (!(level > 0.0f)) return 0;
  // The comparison is made in float, before the cast, because a huge level would not fit an int.
  return level < static_cast<float>(maximum) ? static_cast<int>(level) : maximum;
}

// The view's depth of the centre: the fourth column of the view matrix as a row.
float R_ViewDepth(const GfxTessellationView* view, const float* centre) {
  const GfxMatrix& m = *view->view;
  return m.m[0][3] * (centre[0] - view->eye[0]) + m.m[1][3] * (centre[1] - view->eye[1]) +
         m.m[2][3] * (centre[2] - view->eye[2]) + m.m[3][3];
}

}  // namespace

int R_GetTessellationLevel(const GfxTessellationView* view, const float* centre, const float* halfExtents, float p,
                           float q) {
  const GfxMatrix& m = *view->view;
  // The absolute values give the depth reach of the corner nearest the eye without testing all
  // eight: a depth column of (0.6, 0.8, 0) and half extents (10, 5, 2) reach 6 + 4 + 0 = 10.
  const float reach = std::fabs(m.m[0][3] * halfExtents[0]) + std::fabs(m.m[1][3] * halfExtents[1]) +
                      std::fabs(m.m[2][3] * halfExtents[2]);
  return R_TessellationLevelAt(view, R_ViewDepth(view, centre) - reach, p, q);
}

int R_GetTessellationLevel(const GfxTessellationView* view, const GfxPlacement* placement, const float* centre,
                           const float* halfExtents, float p, float q) {
  Mat33 axis;
  Quat_UnitToAxis(placement->quat, axis);
  float worldCentre[3], worldExtents[3];
  for (int k = 0; k < 3; k++) {
    worldCentre[k] = placement->origin[k];
    worldExtents[k] = 0.0f;
    for (int j = 0; j < 3; j++) {
      worldCentre[k] += centre[j] * axis[j][k];
      // Builds the world-axis box that encloses the rotated one: a 10 by 10 half extent turned 45
      // degrees grows to about 14.1 on both axes. The nearest depth can only come out smaller, so
      // the level is never too low.
      worldExtents[k] += std::fabs(axis[j][k]) * halfExtents[j];
    }
  }
  return R_GetTessellationLevel(view, worldCentre, worldExtents, p, q);
}

int R_GetTessellationLevel(const GfxTessellationView* view, const float* centre, float radius, float p, float q) {
  // The projection's m[2][3] scales the radius: at 1 the sphere's nearest point is measured, at 0
  // its centre.
  return R_TessellationLevelAt(view, R_ViewDepth(view, centre) - radius * view->projection->m[2][3], p, q);
}

int R_GetTessellationCount(int level) {
  static const int kCounts[R_MAX_TESSELLATION_LEVEL + 1] = {1, 4, 9, 12};
  if (level < 0) level = 0;
  if (level > R_MAX_TESSELLATION_LEVEL) level = R_MAX_TESSELLATION_LEVEL;
  return kCounts[level];
}

// World volumes

int R_FindWorldVolume(const float* point) {
  const GfxWorldVolumes* table = R_GetWorldVolumes();
  if (!table || table->count < 2 || !table->records) return 0;
  for (uint32_t i = 1; i < table->count; i++) {
    // The first hit wins, so where volumes overlap their order in the table decides.
    const GfxWorldVolume& v = table->records[i];
    const float local[3] = {point[0] - v.origin[0], point[1] - v.origin[1], point[2] - v.origin[2]};
    if (CM_ShapeContainsPoint(v.shape, local)) return static_cast<int>(i);
  }
  return 0;
}

const GfxWorldVolume* R_GetWorldVolume(int index) {
  static const GfxWorldVolume kNone = {};
  const GfxWorldVolumes* table = R_GetWorldVolumes();
  // Index 0 is accepted here, so a point outside every volume gets record 0 as its default, or the
  // zeroed record when there is no table. The sign is tested before the cast, which would turn -1
  // into a huge index.
  if (!table || !table->records || index < 0 || static_cast<uint32_t>(index) >= table->count) return &kNone;
  return &table->records[index];
}

void R_SetViewWorldVolume(GfxViewWorldVolume* slot, const float* point) {
  // Set even when no volume holds the point; the slot then carries the default record.
  slot->valid = 1;
  slot->volume = *R_GetWorldVolume(R_FindWorldVolume(point));
}

// Settings

void R_ApplyShadowQualityPreset() {
  Dvar* quality = Dvar_FindByHash(kDvarShadowQuality);
  if (!quality || !quality->modified) return;
  // Cleared so that the preset is applied once per change; the three settings can then be adjusted
  // by hand until the quality setting is modified again.
  Dvar_ClearModified(quality);
  const int preset = Dvar_GetInt(quality);
  Dvar_SetFloatByHash(kDvarShadowSlope, "", preset == kShadowSmall ? 2.0f : 4.0f);
  Dvar_SetIntByHash(kDvarShadowBias, "", preset == kShadowSmall ? 64 : 128);
  Dvar_SetFloatByHash(kDvarShadowClamp, "", preset == kShadowDefaultClamp ? 0.00005f : 0.0f);
}

void R_UnpackHalfColor(uint32_t packed, float* out) { Vec3_UnpackR11G11B10(packed, out); }

bool R_GetImageSize(const GfxImage* image, uint16_t* widthOut, uint16_t* heightOut) {
  const bool streamed = image->streamingKind != 0;
  *widthOut = streamed ? image->streamParts[0].width : image->width;
  *heightOut = streamed ? image->streamParts[0].height : image->height;
  return true;
}

void R_LoadMaterialOverridesForGame() { R_LoadMaterialParameterOverrides(); }

// Borrowed from the caller: the record must stay alive until another one, or null, is set.
static uint32_t* s_statsRecord;

void R_SetStatsRecord(uint32_t* record) {
  // Only a different record is reset, so registering the same one again keeps its minimum. The
  // large start value lets the first ordinary count replace it.
  if (record && record != s_statsRecord) record[8] = record[9] = 0x7FFFFFFFu;
  s_statsRecord = record;
}

void R_UpdateStatsRecord(uint32_t freeBytes) {
  uint32_t* record = s_statsRecord;
  if (!record) return;
  record[7] = freeBytes;
  // Counts of 500, 300 and 400 leave 300 here and 400 in word 7.
  if (freeBytes < record[8]) record[8] = freeBytes;
  record[9] = R_GetModelLightingMinFree();
}

void R_SaveCaptureToFile(const char* destination, bool fromTarget, GfxRenderTargetId target, int x, int y, int width,
                         int height, bool lookupTable) {
  if (fromTarget) {
    R_TakeScreenshotTga(destination, target, x, y, width, height, lookupTable);
  } else {
    R_TakeScreenshotTga(destination, true, target, x, y, width, height, lookupTable);
  }
}

float R_GetResolutionScale() {
  const GfxVidConfig* vid = R_GetVidConfig();
  if (!vid->displayWidth || !vid->displayHeight) return 1.0f;
  // A 1280 x 1080 display at 16:9 gives 1920 / 1280 = 1.5: its pixels are wider than tall.
  return static_cast<float>(vid->displayHeight) * vid->aspectRatio / static_cast<float>(vid->displayWidth);
}

void R_RadiusFrom480(float radius, float* x, float* y) {
  *y = radius * static_cast<float>(R_GetVidConfig()->displayHeight) / 480.0f;
  // On that display a radius of 10 gives y = 22.5 and x = 15, which looks round on screen. A zero
  // aspect ratio makes the scale 0, and x then falls back to y.
  const float scale = R_GetResolutionScale();
  *x = scale > 0.0f ? *y / scale : *y;
}

void R_ResetTexcoordClamp(GfxCodeState* state, int constant) { R_SetCodeConstantUnitRect(state, constant); }

void R_DrawFullScreenMaterial(const Material* material, const GfxViewInfo* view) { R_DrawViewMaterial(material, view); }

void R_BlurRenderTarget(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view) {
  R_GaussianBlurEx(radius, source, destination, view);
}

int R_SetResourceHint(const void* resource) { return resource ? 1 : 0; }

bool R_ReadbackRenderTarget(GfxRenderTargetId target, int x, int y, int width, int height, uint32_t* texels) {
  // The 4 is the size of one uint32_t, so texels needs room for width x height elements.
  return R_ReadRenderTargetPixels(target, x, y, width, height, 4, reinterpret_cast<uint8_t*>(texels));
}
