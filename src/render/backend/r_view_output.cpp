/*
 * Turns each view's finished scene into the picture in the frame buffer. R_DrawViewsOutput drives
 * it: for each view that draws a scene it runs the output pass, then the screen blur or else the
 * anti-aliasing, then overlays, a scaled copy if the result is still elsewhere, and the view's UI.
 * The 3-D UI windows follow for the views in reverse order, and the mip debug picture comes last.
 * Depth of field, colour and grain are choices within one output material, whose name is looked up
 * by a bit mask. Passes pass images on through shared code-image slots and the current target, so
 * the order of calls matters.
 */
#include "render/backend/r_view_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kDvarPostEffects = 0xBF5836E6;
constexpr uint32_t kDvarScreenBlurRadius = 0x0221B677;
constexpr uint32_t kDvarForceLut = 0xA8CDC9EB;
constexpr uint32_t kDvarSceneMipDebug = 0x145D49F5;
// At most this many mips are drawn, even when the scene has more.
constexpr int kSceneMipDebugLevels = 8;
constexpr uint32_t kDvarDofExponent = 0x232CFE15;
constexpr int kDofConstant = 147;  // DOF_EQUATION_VIEWMODEL_AND_FAR_BLUR .. DOF_ROW_DELTA

// Indexed by two bits: 1 for the second colour set and 2 for a lookup table.
const char* const kBlurFilmMaterials[4] = {"blur_apply_film", "blur_apply_film_color2", "blur_apply_film_clut",
                                           "blur_apply_film_color2_clut"};

// The longest name, "postfx_daltonize_dofphy_color2_clut", has 35 characters and fits with its
// terminator.
struct PostFxNames {
  char names[R_POSTFX_VARIANT_COUNT][48];
};

// The table of output materials: every combination of at most one colour set, at most one
// depth of field, grain without lookup table or colour-blindness filter.
const PostFxNames kPostFx = [] {
  // Everything starts empty, so a skipped combination keeps an empty name, which
  // R_GetPostFxMaterialName reports as null.
  PostFxNames t{};
  for (uint32_t v = 0; v < R_POSTFX_VARIANT_COUNT; v++) {
    const bool c1 = v & R_POSTFX_COLOR_SET_1, c2 = v & R_POSTFX_COLOR_SET_2, clut = v & R_POSTFX_CLUT;
    const bool dof = v & R_POSTFX_DOF, phy = v & R_POSTFX_DOF_PHYSICAL, grain = v & R_POSTFX_GRAIN;
    const bool dalt = v & R_POSTFX_DALTONIZE;
    if ((c1 && c2) || (dof && phy) || (grain && (clut || dalt))) continue;
    // The suffix order is part of the material's name: second colour set, depth of field and
    // lookup table give "postfx_dof_color2_clut".
    snprintf(t.names[v], sizeof(t.names[v]), "postfx%s%s%s%s%s", dalt ? "_daltonize" : "", grain ? "_grain" : "",
             dof ? "_dof" : phy ? "_dofphy" : "", c1 ? "_color" : c2 ? "_color2" : "", clut ? "_clut" : "");
  }
  return t;
}();

GfxCodeState* R_State() { return &R_GetBackEndState()->codeState; }

void R_LoadView(const GfxViewInfo* view) {
  R_SetupCodeStateForView(R_State(), &view->viewParms, nullptr, view->viewTime);
}

void R_SetViewportRect16(const GfxRect16& r) { R_SetViewportValues(R_State(), r.x, r.y, r.width, r.height); }

bool R_ClientRunsLocalServer() {
  const GfxBackEndData* data = R_GetBackEndCurrentFrame();
  // Having no current frame counts as not running a local server.
  return data && data->clientFlag;
}

void R_DrawBlurApply(const GfxViewInfo* view, const GfxRect16& rect, GfxRenderTargetId source,
                     GfxRenderTargetId destination) {
  const float setting = Dvar_GetFloatByHash(kDvarScreenBlurRadius);
  // The setting and the view's own radius add as squares, so 3 and 4 give 5 and either one alone
  // passes unchanged.
  float radius = sqrtf(setting * setting + view->blurRadius * view->blurRadius);
  // An unset viewport height would divide by zero below.
  const float height = R_State()->viewport.height ? R_State()->viewport.height : 1.0f;
  const float minimum = 1440.0f / height;
  uint8_t rgba[4] = {255, 255, 255, 255};
  if (radius < minimum) {
    // A blur under the minimum is drawn at the minimum and faded by alpha instead. At height 1080
    // the minimum is 1.333, so a radius of 1 gives 0.75 * 255 + 0.5 = 191.75 and an alpha of 191.
    rgba[3] = static_cast<uint8_t>(floorf(radius / minimum * 255.0f + 0.5f));
    radius = minimum;
  }
  R_GaussianBlur(radius, source, R_RENDERTARGET_POST_EFFECT_0, view, 0);
  // The sharp source and its blurred copy are bound together, each in its own slot, for the one
  // draw into the destination.
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(source));
  R_MakeTargetCurrent(destination);
  R_SetCodeImage(R_CODE_TEXTURE_POST_EFFECT_0, R_TargetImage(R_RENDERTARGET_POST_EFFECT_0));
  R_DrawQuadMaterial(R_GetCodeMaterial("blur_apply_replace"), rect, R_QUAD_MATERIAL_VIEWPORT, R_PackColorBytes(rgba));
}

bool R_ViewCoversRenderSize(const GfxViewInfo* view) {
  const GfxVidConfig* vid = R_GetVidConfig();
  return view->sceneViewport.x == 0 && view->sceneViewport.y == 0 &&
         static_cast<uint32_t>(view->sceneViewport.width) == vid->renderWidth &&
         static_cast<uint32_t>(view->sceneViewport.height) == vid->renderHeight;
}

bool R_DrawBlurredFrame(const GfxViewInfo* view, bool fullDisplay) {
  // False means that nothing was drawn, and the caller goes on to the anti-aliasing instead.
  if (!Dvar_GetBoolByHash(kDvarPostEffects) || !R_IsScreenBlurActive(view)) return false;
  R_MakeTargetCurrent(R_RENDERTARGET_FRAME_BUFFER);
  const GfxRect16 r = R_GetViewportInTarget(view, R_RENDERTARGET_FRAME_BUFFER);
  R_SetViewportRect16(r);
  // A view that fills the render size is drawn at the viewport scaled to the frame buffer; a
  // partial view keeps its scene rectangle.
  R_DrawBlurApply(view, fullDisplay ? r : view->sceneViewport, R_RENDERTARGET_LDR_SCENE_PINGPONG_1,
                  R_RENDERTARGET_FRAME_BUFFER);
  return true;
}

GfxRenderTargetId R_ResolveViewAntiAliasing(const GfxViewInfo* view) {
  const bool blurred = Dvar_GetBoolByHash(kDvarPostEffects) && R_IsScreenBlurActive(view);
  const bool aa = view->antiAliasMode != 0 || view->sampleCount > 1;
  // This must choose as R_GetViewOutputTarget does, because it names the target the output pass
  // has just drawn into.
  const GfxRenderTargetId s = blurred || aa ? R_RENDERTARGET_LDR_SCENE_PINGPONG_1 : R_RENDERTARGET_FRAME_BUFFER;
  // With no anti-aliasing mode there is no pass to run, and the caller copies the target if it is
  // not the frame buffer.
  if (view->antiAliasMode == 0) return s;
  uint16_t sw = 0, sh = 0, fw = 0, fh = 0;
  R_GetRenderTargetSize(s, &sw, &sh);
  R_GetRenderTargetSize(R_RENDERTARGET_FRAME_BUFFER, &fw, &fh);
  R_RunPostPass(R_POST_ANTI_ALIAS, view, R_GetBackEndCurrentFrame());
  // Single-sampled and equally large targets leave the result in the frame buffer, which saves the
  // scaled copy.
  if (view->sampleCount < 2 && sw == fw && sh == fh) {
    R_SetViewportRect16(view->outputViewport);
    return R_RENDERTARGET_FRAME_BUFFER;
  }
  R_SetViewportRect16(view->sceneViewport);
  // Otherwise the mode decides where the result is: modes 4 and 5 keep the input target, the
  // others end in the first ping-pong target.
  return view->antiAliasMode == 4 || view->antiAliasMode == 5 ? s : R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
}

// Only a zone's material: the blank stand-in of a missing name would cover the view in white.
static void R_DrawLoadedViewOverlay(const char* name, const GfxRect16& rect) {
  const Material* material = R_GetCodeMaterial(name);
  if (material && !R_IsCodeMaterial(material)) R_DrawQuadMaterial(material, rect, R_QUAD_MATERIAL_VIEWPORT);
}

void R_DrawViewOverlays(const GfxViewInfo* view) {
  const bool o = R_ViewNeedsOverlays(view);
  const bool g = view->nightVision != 0;
  if (!o && !g) return;
  const GfxRect16& r = R_ViewMatchesTargetSize(view) ? view->outputViewport : view->sceneViewport;
  // The plain grain goes first, so the goggles overlay lies on top when both are wanted.
  if (o) R_DrawLoadedViewOverlay("nightvision_grain", r);
  if (g) R_DrawLoadedViewOverlay("nightvision_overlay_goggles_grain", r);
}

void R_DrawViewUiCommands(const GfxViewInfo* view) {
  if (!view->uiCommands) return;
  // The code state starts again from the template, so constants and images of the scene passes do
  // not leak into the UI. The target, viewport and scene image must therefore be set after this
  // line.
  R_InitCodeState(R_State(), R_GetCodeStateTemplate(), false);
  GfxCmdBufContext context = R_BackEndContext();
  R_AcquireGpuState(0, context.cache);
  R_MakeTargetCurrent(R_RENDERTARGET_FRAME_BUFFER);
  R_SetViewportRect16(view->outputViewport);
  const GfxImageResource* scene =
      R_TargetImage(static_cast<GfxRenderTargetId>(view->pingPong.finalTarget));
  // UI materials that read the feedback slot get the view's finished scene.
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, scene);
  R_ExecuteCommandsForCategory(view->uiCommands, nullptr, false);
  R_ReleaseGpuState(0, context.cache);
}

void R_DrawSceneMipDebug() {
  if (!Dvar_GetBoolByHash(kDvarSceneMipDebug)) return;
  // This also keeps the target index below from running past the mips that exist.
  const uint32_t levels = R_GetSceneMipCount() < kSceneMipDebugLevels ? R_GetSceneMipCount() : kSceneMipDebugLevels;
  float y = 0;
  for (uint32_t i = 0; i < levels; i++) {
    const GfxRenderTarget* t = R_GetRenderTarget(static_cast<GfxRenderTargetId>(R_RENDERTARGET_SCENE_MIP1 + i));
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, t->image);
    R_TessQuad(R_GetCodeMaterial("feedbackreplace"), 0, y, t->width, t->height, 0, 0, 1, 1, R_COLOR_WHITE);
    // The mips are stacked downwards: after heights of 200 and 100 the third one starts at 300.
    y += t->height;
  }
  R_FlushTess2D();
}

// The output target as the only colour target of the generic suite.
void R_BindGenericSuite(GfxRenderTargetId output) {
  GfxCmdBufContext context = R_BackEndContext();
  uint16_t* suite = context.state->constants.suites[R_RENDERTARGET_SUITE_GENERIC];
  suite[0] = static_cast<uint16_t>(output);
  // Slots left from an earlier use would bind further colour targets along with the output.
  suite[1] = suite[2] = static_cast<uint16_t>(R_RENDERTARGET_NONE);
  R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_GENERIC);
}

void R_DrawPostFxPass(const GfxViewInfo* view, const GfxRect16& rect, GfxRenderTargetId output) {
  // The two post-effect slots point at the HDR pair for this pass, which is where the
  // depth-of-field blur leaves its results.
  R_SetCodeImage(R_CODE_TEXTURE_POST_EFFECT_0, R_TargetImage(R_RENDERTARGET_HDR_POSTFX_0));
  R_SetCodeImage(R_CODE_TEXTURE_POST_EFFECT_1, R_TargetImage(R_RENDERTARGET_HDR_POSTFX_1));
  uint32_t variant = R_GetPostFxVariant(view);
  if (variant & (R_POSTFX_DOF | R_POSTFX_DOF_PHYSICAL)) {
    R_SetCodeImage(R_CODE_TEXTURE_FLOAT_Z, R_TargetImage(R_RENDERTARGET_FLOAT_Z));
    R_SetupDepthOfField(view);
    // The depth-of-field setup draws its own passes into other targets, so the output must be
    // bound again before the final quad.
    R_MakeTargetCurrent(output);
    R_BindGenericSuite(output);
  }
  // Grain with a lookup table or the colour-blindness filter has no material; the view then loses
  // its grain rather than its whole output pass.
  if (!R_GetPostFxMaterialName(variant)) variant &= ~R_POSTFX_GRAIN;
  // With post effects off the plain material still draws, since this quad is what carries the
  // scene into the output target.
  const char* name = Dvar_GetBoolByHash(kDvarPostEffects) ? R_GetPostFxMaterialName(variant) : "postfx";
  if (name) R_DrawQuadMaterial(R_GetCodeMaterial(name), rect, R_QUAD_MATERIAL_VIEWPORT);
  // The slots go back to the usual pair, so that later passes do not read the HDR images by
  // mistake.
  R_SetCodeImage(R_CODE_TEXTURE_POST_EFFECT_0, R_TargetImage(R_RENDERTARGET_POST_EFFECT_0));
  R_SetCodeImage(R_CODE_TEXTURE_POST_EFFECT_1, R_TargetImage(R_RENDERTARGET_POST_EFFECT_1));
}

}  // namespace

// Turns the blur distances into scale and bias pairs. Rows 0 and 1 are filled here; rows 2 to 4
// stay zero for R_SetupDepthOfField.
GfxDofConstants R_SetupDofRanges(const GfxViewInfo* view, float blurExponent) {
  const GfxDepthOfField& d = view->dof;
  const float z = view->viewParms.zNear;
  GfxDofConstants c = {};
  float ns = d.nearStart, ne = d.nearEnd;
  // An empty near range, or one that ends before the near plane, is replaced by 0 to half the near
  // distance. That lies in front of all that is drawn, and the divisor ne - ns stays above zero
  // for a positive near plane.
  if (fmaxf(ns, z) >= ne) {
    ns = 0.0f;
    ne = z * 0.5f;
  }
  // With a near plane of 4 and a range of 10 to 50 the scale is 3.9375 / -40 = -0.0984 and the
  // bias 50 / 40 = 1.25.
  const float nearScale = 0.984375f * z / (ns - ne), nearBias = ne / (ne - ns);
  float farScale = 0.0f, farBias = 0.0f;
  // An empty far range keeps scale and bias at zero. With the same near plane, 1000 to 3000 gives
  // 3.9375 / 2000 = 0.00197 and -0.5.
  if (!(fmaxf(z, d.farStart) >= d.farEnd)) {
    farScale = 0.984375f * z / (d.farEnd - d.farStart);
    farBias = d.farStart / (d.farStart - d.farEnd);
  }
  float s = d.viewModelStart, t = d.viewModelEnd;
  if (fmaxf(s, 0.1f) >= t) {
    s = 0.0f;
    t = 0.05f;
  }
  c.v[1][0] = nearScale;
  c.v[1][1] = farScale;
  c.v[1][2] = nearBias;
  c.v[1][3] = farBias;
  c.v[0][0] = 0.0015625f / (s - t);
  // The far scale is repeated beside the view model's values, but the far bias is not: it is found
  // in row 1 alone.
  c.v[0][1] = farScale;
  c.v[0][2] = t / (t - s);
  c.v[0][3] = powf(d.farBlur / d.nearBlur, blurExponent);
  return c;
}

void R_SetupDepthOfField(const GfxViewInfo* view) {
  const float e = Dvar_GetFloatByHash(kDvarDofExponent);
  const float height = static_cast<float>(R_GetVidConfig()->renderHeight);
  const bool physical = view->dof.physicalCamera & 0x1;
  // A physical camera brings its own blur amount, of which half is used in place of the near blur.
  const float b = physical ? view->dof.physicalBlurAmount * 0.5f : view->dof.nearBlur;
  // The lens computation of a physical camera belongs to the client game; its ranges stand in.
  GfxDofConstants c = R_SetupDofRanges(view, e);
  // Two blur limits as fractions of the full blur b, raised to the setting's exponent. At height
  // 1080, b = 4 and exponent 1 they are 0.156 and 0.4.
  const float x = powf(672.0f / height / b, e), y = powf(1728.0f / height / b, e);
  const float k4[4] = {0.0f, 1.0f / height, 0.0f, 0.0f};
  // Taken as slopes, with k3 as their offsets, these make four ramps over 0 to 1: falling from 0
  // to x, from x to y and from y to 1, and the last one rising from y to 1. The first three are
  // each 1 where their span begins and 0 where it ends.
  const float k2[4] = {-1.0f / x, -1.0f / (y - x), -1.0f / (1.0f - y), 1.0f / (1.0f - y)};
  const float k3[4] = {1.0f, y / (y - x), 1.0f / (1.0f - y), y / (y - 1.0f)};
  memcpy(c.v[2], k2, sizeof(k2));
  memcpy(c.v[3], k3, sizeof(k3));
  memcpy(c.v[4], k4, sizeof(k4));
  GfxCodeState* state = R_State();
  // The five rows fill five constants in a row from kDofConstant, and they are in place before the
  // blur passes draw.
  for (int i = 0; i < 5; i++) R_SetCodeConstantIfChanged(state, kDofConstant + i, c.v[i]);
  R_DrawDofBlurPasses(view, b * 0.25f, physical);
}

void R_SetWaterSheetingConstants(const GfxViewInfo* view) {
  const float* p = view->waterSheetingParms;
  const int32_t* t = view->waterSheetingTimes;
  // A p[1] of zero or less gives 0 instead of a division; p[3] is not used here.
  const float a[4] = {p[0], p[2], p[1] > 0.0f ? 1.0f / p[1] : 0.0f, p[4]};
  const float n = static_cast<float>(t[2]);
  // This comes to (t[1] - t[0]) / t[2], the share of the duration that is left: 1000, 2500 and
  // 2000 give 1 - 500 / 2000 = 0.75. A zero duration counts as none left.
  const float left = t[2] != 0 ? 1.0f - (static_cast<float>(t[0]) - static_cast<float>(t[1]) + n) / n : 0.0f;
  const float b[4] = {0.0f, 1.0f, 0.0f, left};
  R_SetCodeConstantIfChanged(R_State(), R_WATER_SHEETING_CONSTANT, a);
  R_SetCodeConstantIfChanged(R_State(), R_WATER_SHEETING_CONSTANT + 1, b);
}

// Ends with the wide blur in HDR_POSTFX_0 and the softened near mask in HDR_POSTFX_1. The second
// target holds the downsampled scene first, so it may be overwritten only after the wide blur has
// read it.
void R_DrawDofBlurPasses(const GfxViewInfo* view, float radius, bool physical) {
  R_MakeTargetCurrent(R_RENDERTARGET_HDR_POSTFX_1);
  R_DrawViewMaterial(R_GetCodeMaterial(physical ? "dofphy_downsample" : "dof_downsample"), view);
  // The blur reads past the view's edges: they are repeated out to the kernel's reach.
  uint16_t bw = 0, bh = 0;
  R_GetRenderTargetSize(R_RENDERTARGET_HDR_POSTFX_0, &bw, &bh);
  float kx, ky;
  R_GaussianKernelSizes(&kx, &ky, radius, bw, bh);
  const GfxCmdBufContext context = R_BackEndContext();
  R_FillViewBorders(context, view, 0xF, kx, ky);
  R_GaussianBlur(radius, R_RENDERTARGET_HDR_POSTFX_1, R_RENDERTARGET_HDR_POSTFX_0, view, R_BLUR_LINEAR);
  R_MakeTargetCurrent(R_RENDERTARGET_HDR_PINGPONG);
  R_DrawViewMaterial(R_GetCodeMaterial("dof_near_coc"), view);
  // The small blur that reads this target next also reaches over the view's edge, and a border of
  // one is filled for it.
  R_FillViewBorders(context, view, 0xF, 1.0f, 1.0f);
  R_MakeTargetCurrent(R_RENDERTARGET_HDR_POSTFX_1);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_HDR_PINGPONG));
  R_DrawViewMaterial(R_GetCodeMaterial("small_blur"), view);
}

// The output pass of one view: its constants, its final scene target as the source.
void R_DrawViewOutput(const GfxViewInfo* view) {
  GfxCmdBufContext context = R_BackEndContext();
  // The view's state is loaded before the viewport and source image, which are this pass's own
  // settings on top of it.
  R_LoadView(view);
  R_AcquireGpuState(0, context.cache);
  R_SetViewportRect16(view->sceneViewport);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(static_cast<GfxRenderTargetId>(view->pingPong.finalTarget)));
  R_DrawFinalPostEffects(view, R_ViewCoversRenderSize(view));
  R_ReleaseGpuState(0, context.cache);
}

// Null stands for an index past the table as well as for a combination without a material;
// R_DrawPostFxPass relies on it to drop the grain.
const char* R_GetPostFxMaterialName(uint32_t variant) {
  if (variant >= R_POSTFX_VARIANT_COUNT || !kPostFx.names[variant][0]) return nullptr;
  return kPostFx.names[variant];
}

// Builds the mask so that the two colour sets never meet, nor the two kinds of depth of field, as
// the name table has no entry for such pairs.
uint32_t R_GetPostFxVariant(const GfxViewInfo* view) {
  uint32_t v = view->colorSet ? R_POSTFX_COLOR_SET_2 : R_POSTFX_COLOR_SET_1;
  if (Dvar_GetBoolByHash(kDvarForceLut)) {
    // The forced lookup table replaces the colour set, whereas a view's own table is added to it.
    v = R_POSTFX_CLUT;
  } else if (view->colorLut) {
    v |= R_POSTFX_CLUT;
  }
  if (!R_ClientRunsLocalServer() && R_IsColorBlindFilterActive(view)) v |= R_POSTFX_DALTONIZE;
  // Grain belongs to the output material just when no blur follows; a blurred view would smear it
  // and gets it from the overlays instead.
  if (view->nightVision && !R_IsScreenBlurActive(view) && !R_HasNoViewGrain(view)) v |= R_POSTFX_GRAIN;
  // Both low bits set means no depth of field here at all. With bit 0 alone the physical variant
  // is taken, with bit 0 clear the ordinary one.
  if (R_ViewWantsDOF(view) && (view->dof.physicalCamera & 0x3) != 0x3) {
    v |= (view->dof.physicalCamera & 0x1) ? R_POSTFX_DOF_PHYSICAL : R_POSTFX_DOF;
  }
  return v;
}

// A later blur or anti-aliasing step needs an image to read, so the output goes to an intermediate
// target; otherwise it goes straight to the frame buffer.
GfxRenderTargetId R_GetViewOutputTarget(const GfxViewInfo* view) {
  const bool blurred = Dvar_GetBoolByHash(kDvarPostEffects) && R_IsScreenBlurActive(view);
  const bool aa = view->antiAliasMode != 0 || view->sampleCount > 1;
  return blurred || aa ? R_RENDERTARGET_LDR_SCENE_PINGPONG_1 : R_RENDERTARGET_FRAME_BUFFER;
}

bool R_IsScreenBlurActive(const GfxViewInfo* view) {
  const int index = (view->colorSet ? 1 : 0) + (view->colorLut ? 2 : 0);
  // Without the film material for this colour combination the blur counts as off, whatever the
  // radius.
  if (!R_GetCodeMaterial(kBlurFilmMaterials[index])) return false;
  return Dvar_GetFloatByHash(kDvarScreenBlurRadius) > 0.0f || view->blurRadius > 0.0f;
}

bool R_ViewWantsDOF(const GfxViewInfo* view) {
  const GfxDepthOfField& d = view->dof;
  // A range has to be more than one unit long to count: 50 to 51 does not, 50 to 52 does. The far
  // range also needs a blur above zero.
  return d.physicalBlurAmount > 0.01f || d.viewModelEnd > d.viewModelStart + 1.0f || d.nearEnd > d.nearStart + 1.0f ||
         (d.farEnd > d.farStart + 1.0f && d.farBlur > 0.0f);
}

GfxRect16 R_GetViewportInTarget(const GfxViewInfo* view, GfxRenderTargetId target) {
  const GfxVidConfig* vid = R_GetVidConfig();
  uint16_t tw = 0, th = 0;
  R_GetRenderTargetSize(target, &tw, &th);
  // A render size of zero is taken as 1, so the divisions below are always defined.
  const int64_t rw = vid->renderWidth ? vid->renderWidth : 1, rh = vid->renderHeight ? vid->renderHeight : 1;
  const GfxRect16& v = view->sceneViewport;
  // Scales position and size by target over render size, rounding towards zero: x = 1280 of 2560
  // on a target 1920 wide becomes 960.
  return {static_cast<int16_t>(v.x * int64_t(tw) / rw), static_cast<int16_t>(v.y * int64_t(th) / rh),
          static_cast<int16_t>(v.width * int64_t(tw) / rw), static_cast<int16_t>(v.height * int64_t(th) / rh)};
}

// One component above zero is enough for the view to have grain.
bool R_HasNoViewGrain(const GfxViewInfo* view) {
  for (float g : view->grain) {
    if (g > 0.0f) return false;
  }
  return true;
}

bool R_ViewNeedsOverlays(const GfxViewInfo* view) {
  // The overlays supply the grain where the output material cannot: behind a screen blur, or when
  // water sheeting has replaced that material.
  return !R_HasNoViewGrain(view) && view->nightVision && !view->nightVisionNoGrain &&
         (R_IsScreenBlurActive(view) || view->waterSheeting);
}

void R_DrawFinalPostEffects(const GfxViewInfo* view, bool fullDisplay) {
  const GfxRenderTargetId output = R_GetViewOutputTarget(view);
  GfxCmdBufContext context = R_BackEndContext();
  R_MakeTargetCurrent(output);
  const GfxRect16 scaled = R_GetViewportInTarget(view, output);
  R_SetViewportRect16(scaled);
  // The lookup table must be up to date before the pass below samples it.
  if (view->colorLut || Dvar_GetBoolByHash(kDvarForceLut)) R_UpdateColorGrading(view, context);
  const GfxRect16& r = fullDisplay ? scaled : view->sceneViewport;
  // Water sheeting replaces the whole output material, so depth of field and the material's own
  // grain are left out for such a view.
  if (view->waterSheeting) {
    R_SetWaterSheetingConstants(view);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK,
                   R_TargetImage(static_cast<GfxRenderTargetId>(view->pingPong.finalTarget)));
    R_DrawQuadMaterial(R_GetCodeMaterial(view->daltonize == 1 ? "postfx_watersheeting_color2_daltonize"
                                                              : "postfx_watersheeting_color2"),
                       r, R_QUAD_MATERIAL_VIEWPORT);
  } else {
    R_DrawPostFxPass(view, r, output);
  }
  // Whatever the passes above have bound, the caller finds the output current.
  R_MakeTargetCurrent(output);
  (void)context;
}

void R_DrawViewsOutput() {
  GfxBackEndData* data = R_GetBackEndCurrentFrame();
  if (!data) return;
  GfxCmdBufContext context = R_BackEndContext();
  // The frame's count is clamped to the array's size before it is used as a loop bound.
  const uint32_t count = data->viewCount < GFX_MAX_FRAME_VIEWS ? data->viewCount : GFX_MAX_FRAME_VIEWS;
  for (uint32_t i = 0; i < count; i++) {
    const GfxViewInfo* view = &data->views[i];
    if (!R_ViewDrawsScene(view)) continue;
    const bool fullDisplay = R_ViewCoversRenderSize(view);
    Gpu_MarkPass("view output");
    R_DrawViewOutput(view);
    R_AcquireGpuState(0, context.cache);
    // Blur and anti-aliasing exclude each other: a blurred view is already in the frame buffer and
    // skips the resolve.
    const GfxRenderTargetId target =
        R_DrawBlurredFrame(view, fullDisplay) ? R_RENDERTARGET_FRAME_BUFFER : R_ResolveViewAntiAliasing(view);
    R_MakeTargetCurrent(target);
    R_SetViewportRect16(view->outputViewport);
    Gpu_MarkPass("overlays and the scaled copy");
    // The overlays go into whichever target now holds the view, before the copy, so they are
    // scaled along with the scene.
    R_DrawViewOverlays(view);
    if (target != R_RENDERTARGET_FRAME_BUFFER) {
      R_CopyTargetScaled(view, target, R_RENDERTARGET_FRAME_BUFFER, true, false);
    }
    // Released here because the UI replay acquires the GPU state for itself.
    R_ReleaseGpuState(0, context.cache);
    Gpu_MarkPass("view UI");
    R_DrawViewUiCommands(view);
  }
  Gpu_MarkPass("3-D UI and the rest of the frame");
  // The decrement inside the test lets an unsigned index run down to 0 without wrapping, so view 0
  // is handled last. Views that draw no scene are included here.
  for (uint32_t i = count; i-- > 0;) {
    const GfxViewInfo* view = &data->views[i];
    R_LockDevice();
    // R_DrawUI3DWindows works on the code state it is given, so this view's values have to be
    // loaded first.
    R_LoadView(view);
    R_DrawUI3DWindows(view->uiCommands, &data->ui3d, R_State(), view);
    R_UnlockDevice();
  }
  if (count) {
    // A scene index out of range falls back to view 0, which exists because count is not zero.
    const GfxViewInfo* scene = &data->views[data->sceneViewIndex < count ? data->sceneViewIndex : 0];
    R_LoadView(scene);
    R_LockDevice();
    R_AcquireGpuState(0, context.cache);
    R_MakeTargetCurrent(R_RENDERTARGET_FRAME_BUFFER);
    R_SetViewportRect16(scene->outputViewport);
    R_DrawSceneMipDebug();
    R_ReleaseGpuState(0, context.cache);
    R_UnlockDevice();
  }
}
