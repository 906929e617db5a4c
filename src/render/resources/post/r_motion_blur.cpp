/*
 * Blurs the scene along its velocity in tiles. The velocity target is shrunk to tiles in a
 * horizontal and a vertical draw, the tiles are spread to their neighbours, and the last draw
 * reads those beside the full velocity and the source scene. Each draw takes its input from
 * texture slots the step before has set, so the order is fixed.
 */
#include "render/resources/post/r_motion_blur.h"

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"

namespace {

// The tiled blur; the back end's choice of the older single material has no setting here.
constexpr bool kTiledMotionBlur = true;

void R_MotionBlurTileDownsample(GfxRenderTargetId velocity) {
  GfxCodeState* state = R_PostCodeState();
  const float vw = R_PostTargetWidth(velocity), vh = R_PostTargetHeight(velocity);
  const float tw = R_PostTargetWidth(R_RENDERTARGET_SCENE_VELOCITY_TILE0);
  const float th = R_PostTargetHeight(R_RENDERTARGET_SCENE_VELOCITY_TILE0);
  if (vw <= 0 || vh <= 0 || tw <= 0 || th <= 0) return;
  R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY, velocity);
  // Offset from a tile's centre to its first texel's centre, then the step of one texel. For 1920
  // texels in 96 tiles the offset is 0.5 / 1920 - 0.5 / 96, or -9.5 texels of a 20-texel tile.
  R_SetCodeConstant(state, CONST_SRC_CODE_MOTION_BLUR_HQ_TILE_MAX_PARAMS, 0.5f / vw - 0.5f / tw, 0.0f, 1.0f / vw, 0.0f);
  R_PostDraw("mblur_tile_downsample_0", R_RENDERTARGET_SCENE_VELOCITY_TILE0_PINGPONG);
  R_SetCodeConstant(state, CONST_SRC_CODE_MOTION_BLUR_HQ_TILE_MAX_PARAMS, 0.0f, 0.5f / vh - 0.5f / th, 0.0f, 1.0f / vh);
  R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0, R_RENDERTARGET_SCENE_VELOCITY_TILE0_PINGPONG);
  R_PostDraw("mblur_tile_downsample_1", R_RENDERTARGET_SCENE_VELOCITY_TILE0);
}

}  // namespace

const char* R_MotionBlurMaterial(const GfxViewInfo* view, bool tiled) {
  static const char* const kByQuality[3] = {"mblur_low", "mblur_med", "mblur_high"};
  if (!tiled) return "mblur_old";
  const uint8_t q = view->post.motionBlurQuality;
  // A quality above 2 takes the high material instead of reading past the table.
  return kByQuality[q < 3 ? q : 2];
}

void R_MotionBlur(const GfxViewInfo* view, GfxRenderTargetId velocity, GfxRenderTargetId source,
                  GfxRenderTargetId destination, bool draw) {
  // Source and destination must be different targets, since the source is bound as a texture while
  // the destination is drawn.
  if (!draw || source >= R_RENDERTARGET_COUNT || destination >= R_RENDERTARGET_COUNT) return;
  R_MotionBlurTileDownsample(velocity);
  R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0, R_RENDERTARGET_SCENE_VELOCITY_TILE0);
  R_PostDraw("mblur_tile_neighbor", R_RENDERTARGET_SCENE_VELOCITY_TILE1);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, source);
  if (kTiledMotionBlur) R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY, velocity);
  // The blur reads the spread tiles' velocity bound.
  R_PostSetTexture(TEXTURE_SRC_CODE_SCENE_VELOCITY_TILE0, R_RENDERTARGET_SCENE_VELOCITY_TILE1);
  R_PostDraw(R_MotionBlurMaterial(view, kTiledMotionBlur), destination, view);
  // Leaves the blurred image in the scene slot, so a later draw reading that slot gets the result
  // and not the source.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, destination);
}
