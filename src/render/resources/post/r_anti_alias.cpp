/*
 * Smooths the edges of a rendered view, going from a source target to a destination by a chain of
 * post draws chosen from the view's anti-aliasing mode. FXAA takes one draw; SMAA finds edges,
 * turns them into blend weights and blends, with temporal and filmic steps added by mode. Those
 * steps read results kept from earlier frames, in targets picked by the back end's frame count.
 * The draws pass inputs through shared code textures and constants, so each is set up just before
 * its draw and the order has to hold.
 */
#include "render/resources/post/r_anti_alias.h"

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_state_cache.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"

namespace {

// The filmic filter's period in frames: the back end has no setting for it yet.
constexpr uint32_t kFilmicPeriod = 1;
constexpr uint8_t kNeighbourhoodSampler = 0x61;

// Leaves the target current. Clearing keeps an earlier frame's values out of pixels that the next
// draw does not write.
void R_ClearTargetColor(GfxRenderTargetId id) {
  static const float kZero[4] = {0, 0, 0, 0};
  R_MakeTargetCurrent(id);
  R_ClearBoundTargets(R_BackEndContext(), 4, kZero, 0.0f, 0);
}

}  // namespace

// A ring of four. Frame 10 writes offset 3, slot 1; it reads offset 2, slot 0, written by frame 9,
// and offset 0, slot 2, written by frame 7. The slot being written is thus neither of those read.
GfxRenderTargetId R_SMAAHistoryTarget(uint32_t frame, uint32_t offset) {
  return static_cast<GfxRenderTargetId>(R_RENDERTARGET_SMAA_TEMPORAL_0 + (frame + offset) % 4);
}

void R_FXAA(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId destination) {
  const float w = R_PostTargetWidth(source), h = R_PostTargetHeight(source);
  if (w <= 0 || h <= 0) return;
  const float v = view->post.fxaa;
  // A view smaller than the source gets a black frame, so that the filter's taps past the view's
  // edge do not blend in what lies beside it.
  R_MakeTargetCurrent(source);
  // The border is drawn into the source itself, so the source is changed by this pass.
  R_DrawViewBorder(R_BackEndContext(), view, R_VIEW_BORDER_ALL, 1, 1);
  // Offsets in texture units: for 1920 x 1080 and a setting of 0.5, 2/1920 and 2/1080, then
  // 0.5/1920 and 0.5/1080.
  R_SetCodeConstant(R_PostCodeState(), CONST_SRC_CODE_FXAA_RCPFRAMEOPT, 2.0f / w, 2.0f / h, v / w, v / h);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, source);
  R_PostDraw("fxaa", destination);
}

void R_SMAA(const GfxViewInfo* view, int, GfxRenderTargetId source, GfxRenderTargetId intermediate,
            GfxRenderTargetId destination) {
  const uint32_t mode = view->antiAliasMode;
  const uint32_t f = R_GetBackEndState()->frameCount;
  const bool temporal = mode == R_AA_SMAA_T2X || mode == R_AA_FILMIC_SMAA_T2X;
  const bool filmic = mode == R_AA_FILMIC_SMAA_1X || mode == R_AA_FILMIC_SMAA_T2X;
  GfxCodeState* state = R_PostCodeState();
  // 1.
  const float* p = view->post.antiAlias;
  R_SetCodeConstant(state, CONST_SRC_CODE_POSTFX_CONTROL0, temporal ? p[1] : p[0], p[2], p[3], 0.0f);
  // 2-3.
  R_ClearTargetColor(R_RENDERTARGET_SMAA_EDGES);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, source);
  R_PostDraw("smaa_edge_detection", R_RENDERTARGET_SMAA_EDGES, view);
  R_ClearTargetColor(R_RENDERTARGET_SMAA_BLEND);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, R_RENDERTARGET_SMAA_EDGES);
  R_PostDraw("smaa_blending_weight_calculation", R_RENDERTARGET_SMAA_BLEND, view);
  // 4.
  const GfxRenderTargetId blended = filmic ? intermediate : destination;
  uint8_t& sampler = state->constants.samplers[TEXTURE_SRC_CODE_POSTFX_TEXTURE_0];
  const uint8_t saved = sampler;
  sampler = kNeighbourhoodSampler;
  // The weight step left the edges in this slot, so the scene is bound again.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, source);
  R_PostSetTexture(TEXTURE_SRC_CODE_POSTFX_TEXTURE_0, R_RENDERTARGET_SMAA_BLEND);
  if (!temporal) {
    R_PostDraw("smaa_neighborhood_blending", blended, view);
  } else {
    R_PostSetTexture(TEXTURE_SRC_CODE_POSTFX_TEXTURE_1, R_SMAAHistoryTarget(f, 2));
    R_PostSetTexture(TEXTURE_SRC_CODE_POSTFX_TEXTURE_2, R_RENDERTARGET_SCENE_VELOCITY);
    R_PostSetTexture(TEXTURE_SRC_CODE_POSTFX_TEXTURE_3, R_SMAAHistoryTarget(f, 0));
    // The layer binds one target a draw: the result and its history copy are drawn in turn.
    R_PostDraw("smaa_neighborhood_blending_t2x", blended, view);
    R_PostDraw("smaa_neighborhood_blending_t2x", R_SMAAHistoryTarget(f, 3), view);
  }
  // Restored before the filmic step, which binds the same slot.
  sampler = saved;
  // 5.
  if (filmic) {
    const uint32_t g = f / kFilmicPeriod;
    // The two targets swap roles each period: frame 7 writes 1 and reads 0, frame 8 the reverse.
    const GfxRenderTargetId written = static_cast<GfxRenderTargetId>(R_RENDERTARGET_SMAA_FILMIC_0 + g % 2);
    const GfxRenderTargetId previous = static_cast<GfxRenderTargetId>(R_RENDERTARGET_SMAA_FILMIC_0 + (1 - g % 2));
    R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, intermediate);
    R_PostSetTexture(TEXTURE_SRC_CODE_POSTFX_TEXTURE_0, previous);
    R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY, R_RENDERTARGET_SCENE_VELOCITY);
    R_PostDraw("smaa_filmic_filter", destination, view);
    R_PostDraw("smaa_filmic_filter", written, view);
  }
}

bool R_AntiAlias(const GfxViewInfo* view, GfxRenderTargetId source, GfxRenderTargetId intermediate,
                 GfxRenderTargetId destination) {
  const uint32_t mode = view->antiAliasMode;
  if (mode == R_AA_FXAA) {
    R_FXAA(view, source, destination);
    return true;
  }
  // Relies on the SMAA modes being consecutive in the enumeration.
  if (mode >= R_AA_SMAA_1X && mode <= R_AA_FILMIC_SMAA_T2X) {
    R_SMAA(view, 0, source, intermediate, destination);
    return true;
  }
  // Nothing was drawn, so the destination holds no result.
  return false;
}
