// The veil's draws: the scene halved down its mip chain (blurred on the way where the placement
// says), then, when the view asks for the veil, blurred and added back up into the veil targets,
// level by level with the normalised weights; the tonemap draw reads VEIL_MIP2.

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_rendertarget.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"

namespace {

GfxRenderTargetId R_Mip(int k) { return static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIP1 + k - 1); }
GfxRenderTargetId R_Ping(int k) { return static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIP1_PINGPONG + k - 1); }
GfxRenderTargetId R_VeilMip(int k) { return static_cast<GfxRenderTargetId>(R_RENDERTARGET_VEIL_MIP1 + k - 1); }

float R_TargetWidth(GfxRenderTargetId id) { return R_PostTargetWidth(id); }
float R_TargetHeight(GfxRenderTargetId id) { return R_PostTargetHeight(id); }

// One draw of the chain: the destination current, the source as the resolved scene.
void R_VeilDraw(const GfxViewInfo* view, const char* material, GfxRenderTargetId source, GfxRenderTargetId destination) {
  if (!R_TargetImage(destination)) return;  // a level this display is too small for
  GfxCodeState* state = R_BackEndContext().state;
  R_MakeTargetCurrent(destination);
  R_SetViewportFullTarget(state);  // the levels are drawn whole, at their own sizes
  R_Set2DView(state);
  R_SetCodeImage(TEXTURE_SRC_CODE_RESOLVED_SCENE, R_TargetImage(source));
  R_ResetTexcoordClamp(state, CONST_SRC_CODE_TEXCOORD_CLAMP_0);
  R_DrawFullScreenMaterial(R_GetCodeMaterial(material), view);
  R_FlushTess2D();
}

const char* R_QualityName(const char* const* names, uint8_t quality) { return names[quality < 3 ? quality : 2]; }

}  // namespace

void R_VeilDownsample(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination, int filter) {
  static const char* const kFilters[3] = {"veil_downsample_linear", "veil_downsample_log", "veil_downsample_karis"};
  const char* material = kFilters[filter < 0 ? 0 : filter > 2 ? 2 : filter];
  R_SetRenderSourceSize(R_BackEndContext().state, source);
  const GfxRenderTarget* from = R_GetRenderTarget(source);
  const GfxRenderTarget* to = R_GetRenderTarget(destination);
  if (!from || !to || !to->image || !from->image || from->image->texture != to->image->texture) {
    R_VeilDraw(view, material, source, destination);
    return;
  }
  // One level of the scene's chain into the next: the device cannot read one level of a texture
  // while it draws into another, so the draw goes to the veil target of the destination's size
  // (rewritten later by the upsample chain) and is copied into the level.
  const GfxRenderTargetId twin = static_cast<GfxRenderTargetId>(R_RENDERTARGET_VEIL_MIP1 + (destination - R_RENDERTARGET_SCENE_MIP1));
  const GfxRenderTarget* temporary = R_GetRenderTarget(twin);
  if (!temporary || !temporary->image || temporary->width != to->width || temporary->height != to->height) return;
  R_VeilDraw(view, material, source, twin);
  Gpu_CopySubresourceRegion(R_BackEndContext().cache->context, to->image->texture, to->mipLevel, 0, 0, 0,
                            temporary->image->texture, 0, nullptr);
}

void R_VeilGaussianPass(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId secondSource,
                        GfxRenderTargetId destination, GfxRenderTargetId temporary, float offsetX, float offsetY,
                        float weight1, float weight2, bool add, int direction, uint8_t quality) {
  static const char* const kPlain[3] = {"veil_gaussian_low", "veil_gaussian_med", "veil_gaussian_high"};
  static const char* const kAdd[3] = {"veil_gaussian_add_low", "veil_gaussian_add_med", "veil_gaussian_add_high"};
  GfxCodeState* state = R_BackEndContext().state;
  // Direction 0 blurs down the columns first, direction 1 along the rows.
  const bool verticalFirst = direction == 0;
  const float tw = R_TargetWidth(temporary), th = R_TargetHeight(temporary);
  const float dw = R_TargetWidth(destination), dh = R_TargetHeight(destination);
  if (tw <= 0 || th <= 0 || dw <= 0 || dh <= 0) return;
  R_SetCodeConstant(state, CONST_SRC_CODE_VEIL_PARAMS, verticalFirst ? 0.0f : offsetX / tw / 3.0f,
                    verticalFirst ? offsetY / th / 3.0f : 0.0f, 1.0f, 1.0f);
  R_VeilDraw(view, R_QualityName(kPlain, quality), source, temporary);
  if (add) {
    R_SetCodeImage(TEXTURE_SRC_CODE_FEEDBACK, R_TargetImage(secondSource));
    R_ResetTexcoordClamp(state, CONST_SRC_CODE_TEXCOORD_CLAMP_1);
  }
  R_SetCodeConstant(state, CONST_SRC_CODE_VEIL_PARAMS, verticalFirst ? offsetX / dw / 3.0f : 0.0f,
                    verticalFirst ? 0.0f : offsetY / dh / 3.0f, weight1, weight2);
  R_VeilDraw(view, R_QualityName(add ? kAdd : kPlain, quality), temporary, destination);
}

void R_VeilBilinearPass(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination, float weight1,
                        float weight2, bool add) {
  R_SetCodeConstant(R_BackEndContext().state, CONST_SRC_CODE_MATERIAL_COLOR, weight1, weight1, weight1, weight2);
  R_VeilDraw(view, add ? "veil_bilinear_add" : "veil_bilinear", source, destination);
}

bool R_ViewReadsSceneMips(const GfxViewInfo* view) {
  const GfxTonemapSettings& s = view->tonemap;
  const bool metered = s.whiteScale > 0.0f && s.op != R_TONEMAP_LINEAR;
  const GfxVeilQueries options = R_VeilQueries(view);
  return metered || options.veil || options.blur;
}

void R_VeilDownsampleChain(const GfxViewInfo* view, GfxRenderTargetId source) {
  if (source >= R_RENDERTARGET_COUNT) return;
  const GfxVeilSettings& veil = view->veil;
  const GfxVeilTables* tables = R_GetVeilTables();
  R_VeilDownsample(view, source, R_Mip(1), veil.filter);
  R_VeilDownsample(view, R_Mip(1), R_Mip(2), 0);
  float rx, ry;
  R_RadiusFrom480(veil.radius, &rx, &ry);
  rx *= 1.0f / 8.0f;
  ry *= 1.0f / 8.0f;
  const int n = R_VeilDownsampleLevels(R_GetTonemapMeasureLevel(), R_GetSceneMipCount());
  for (int i = 0; i < n; i++) {
    float scale;
    if (!R_VeilDownsampleBlurs(veil.placement, i, &scale)) {
      R_VeilDownsample(view, R_Mip(i + 2), R_Mip(i + 3), 0);
      continue;
    }
    scale *= tables->radiusScales[i];
    R_VeilGaussianPass(view, R_Mip(i + 2), R_RENDERTARGET_NONE, R_Mip(i + 3), R_Ping(i + 2), rx * scale, ry * scale, 1.0f,
                       1.0f, false, 0, veil.quality);
  }
}

void R_VeilUpsampleAndGlare(GfxViewInfo* view) {
  const GfxVeilSettings& veil = view->veil;
  const GfxVeilQueries options = R_VeilQueries(view);
  if (options.veil) {
    const GfxVeilTables* tables = R_GetVeilTables();
    float rx, ry;
    R_RadiusFrom480(veil.radius, &rx, &ry);
    rx *= 1.0f / 4.0f;
    ry *= 1.0f / 4.0f;
    const int m = R_VeilUpsampleLevels(R_GetSceneMipCount());
    for (int i = 0; i < m; i++) {
      const int j = m - i;
      const bool last = i == m - 1;
      const GfxRenderTargetId from = i == 0 ? R_Mip(j + 2) : R_VeilMip(j + 2);
      const GfxRenderTargetId second = last ? R_RENDERTARGET_NONE : R_Mip(j + 1);
      const float w1 = i == 0 ? tables->weights[j - 1] : 1.0f;
      const float w2 = last ? 1.0f : tables->weights[j - 2];
      float scale;
      if (R_VeilUpsampleBlurs(veil.placement, i, m, &scale)) {
        scale *= tables->radiusScales[j - 1];
        R_VeilGaussianPass(view, from, second, R_VeilMip(j + 1), R_Ping(j + 1), rx * scale, ry * scale, w1, w2, !last, 1,
                           veil.quality);
      } else {
        // The add form reads the level's own scene mip as its second source.
        if (!last) R_SetCodeImage(TEXTURE_SRC_CODE_FEEDBACK, R_TargetImage(second));
        R_VeilBilinearPass(view, from, R_VeilMip(j + 1), w1, w2, !last);
      }
    }
  }
  if (options.blur) R_BlurRenderTarget(veil.blurRadius, R_RENDERTARGET_SCENE, R_RENDERTARGET_SCENE_MIP1, view);
  R_WriteVeilParams(view);
}

void R_WriteVeilParams(const GfxViewInfo* view) {
  const float* p = view->veil.params;
  R_SetCodeConstant(R_BackEndContext().state, CONST_SRC_CODE_PERCEPTUAL_PARMS, p[0], p[1], p[2], p[3]);
}
