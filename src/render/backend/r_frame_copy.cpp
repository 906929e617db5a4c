/*
 * Draws one material over the current target, a rectangle or a view's part of it by queuing
 * geometry in the 2-D batch, and runs the commands that copy the current target into the saved
 * screen and draw it back faded or blended. The draw helpers read the target size from the back
 * end's code state, so a target has to be made current before they are called. The command
 * handlers share one view time per client: the copy and the hint write it, and the fade measures
 * its age from it. The saved screen and the blur's source reach their materials through the
 * feedback texture slot, which is set before the quad is queued.
 */
#include "render/backend/r_frame_copy.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_screen_tiling.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

constexpr uint32_t kDvarScreenBlurStrength = 0x0006D120;
constexpr uint32_t kDvarBlurQuality = 0x3DD16BAB;  // "Fast", "PostSun", "PostSun HQ", "Scene HQ"
// Positions in the dvar's value list, counted from 0; the screen blur runs for these two settings
// and does nothing for the others.
constexpr int kBlurPostSunHq = 2;
constexpr int kBlurSceneHq = 3;

// View time of each client's last frame copy or hint, in the same milliseconds as the fade's
// duration.
struct FrameCopyGlobals {
  int32_t lastCopyTime[R_MAX_FRAME_COPY_CLIENTS];
};
FrameCopyGlobals s_fc;

// Steps the cursor past the command by its stored size before the handler runs its checks, so a
// handler that returns early still leaves the cursor on the next command. T has to begin with the
// command header, as the same address is read as both.
template <typename T>
const T* R_TakeFrameCopyCommand(const GfxCmdHeader** cursor) {
  const GfxCmdHeader* cmd = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  return reinterpret_cast<const T*>(cmd);
}

uint32_t R_ColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  return R_PackColorBytes(rgba);
}

// Rounds to the nearest byte and clamps: 0.5 gives floor(128.0) = 128, and 1.0 or more gives 255.
uint8_t R_UnitToByte(float f) {
  float v = floorf(f * 255.0f + 0.5f);
  // Written as a negated comparison because every comparison with NaN is false; converting NaN or
  // a negative value to a byte would be undefined.
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

GfxCmdBufContext R_BackEndContext() { return {&R_GetBackEndState()->codeState, R_GetImmediateStateCache()}; }

const GfxImageResource* R_TargetImage(GfxRenderTargetId id) {
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  return target ? target->image : nullptr;
}

void R_MakeTargetCurrent(GfxRenderTargetId id) {
  // The previous target stays current in this case, so later draws would go there.
  if (id >= R_RENDERTARGET_COUNT) return;  // a view without that target
  GfxCmdBufContext context = R_BackEndContext();
  R_SetRenderTargetSize(context.state, id);
  R_BindRenderTarget(context, id);
}

// The slot is not range-checked, so callers pass one of the code-texture constants.
void R_SetCodeImage(int slot, const GfxImageResource* image) {
  R_GetBackEndState()->codeState.constants.textures[slot] = const_cast<GfxImageResource*>(image);
}

bool R_ViewMatchesTargetSize(const GfxViewInfo* view) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  return view->outputViewport.width == state->targetWidth && view->outputViewport.height == state->targetHeight;
}

bool R_IsFullTargetViewport(const GfxViewInfo* view) {
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(R_RENDERTARGET_FRAME_BUFFER, &w, &h);
  return view->outputViewport.width == w && view->outputViewport.height == h;
}

// Normalises the scene viewport by the render size, not by the current target's, so the result
// fits targets of any resolution. With a render width of 1280, a viewport at x 640 and 640 wide
// gives uL 0.5 and uR 1.0; in a target 640 wide that is pixels 320 to 640.
GfxTexRect R_GetViewTexRect(const GfxViewInfo* view) {
  const GfxVidConfig* vid = R_GetVidConfig();
  const float rw = static_cast<float>(vid->renderWidth), rh = static_cast<float>(vid->renderHeight);
  GfxTexRect r;
  r.uL = view->sceneViewport.x / rw;
  r.vT = view->sceneViewport.y / rh;
  r.uR = r.uL + view->sceneViewport.width / rw;
  r.vB = r.vT + view->sceneViewport.height / rh;
  return r;
}

// The alpha falls exponentially from nearly opaque to about one hundredth. For a duration of 1000,
// elapsed 0 is capped at 0.99 and gives 252, elapsed 250 gives 0.01^0.25 = 0.316 and so 81, and
// just before the end it is 3; from 1000 on nothing is drawn.
int R_FrameCopyFadeAlpha(int32_t elapsed, int32_t duration) {
  // Also keeps the division below from a zero duration, since any elapsed time of 0 or more is
  // then already past the end.
  if (elapsed < 0 || elapsed >= duration) return -1;
  const float f = fminf(0.99f, powf(0.01f, static_cast<float>(elapsed) / static_cast<float>(duration)));
  return static_cast<int>(floorf(f * 255.0f + 0.5f));
}

// Sets the constant to the whole unit rectangle, so that a full-target or clip-space draw does not
// inherit the dimensions set for an earlier one.
static void R_ResetViewportDimensions() {
  static const float kUnit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  R_SetCodeConstantIfChanged(&R_GetBackEndState()->codeState, CONST_SRC_CODE_VIEWPORT_DIMENSIONS, kUnit);
}

// The first flush draws what was queued before the 2-D view changes; the last one draws this piece
// at once, so the caller may change target or images right after.
void R_DrawFullTargetPic(const Material* material, float uL, float vT, float uR, float vB, uint32_t color) {
  R_FlushTess2D();
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_Set2DView(state);
  R_TessFullTriangle(material, 0, 0, state->targetWidth, state->targetHeight, uL, vT, uR, vB, color);
  R_FlushTess2D();
}

// The corner (-1, -1) with size 2 by 2 spans clip space from -1 to 1, so the quad fills the
// current viewport whatever the target size. No 2-D view is set, so the material has to take its
// positions as they are.
void R_DrawClipSpacePic(const Material* material, float uL, float vT, float uR, float vB, uint32_t color) {
  R_FlushTess2D();
  R_TessQuad(material, -1, -1, 2, 2, uL, vT, uR, vB, color);
  R_FlushTess2D();
}

void R_DrawFullTargetPicColor(const Material* material, uint32_t color) {
  R_DrawFullTargetPic(material, 0, 0, 1, 1, color);
}

void R_DrawFullTargetMaterial(const Material* material) {
  R_ResetViewportDimensions();
  R_DrawFullTargetPic(material, 0, 0, 1, 1, R_COLOR_WHITE);
}

void R_DrawQuadMaterial(const Material* material, const GfxRect16& rect, uint32_t flags, uint32_t color) {
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  float x = rect.x, y = rect.y;
  // With the flag the rectangle's origin moves into the viewport, so the quad starts at 0, 0. The
  // viewport stays set after the call.
  if (flags & R_QUAD_MATERIAL_VIEWPORT) {
    R_SetViewportValues(state, rect.x, rect.y, rect.width, rect.height);
    x = y = 0;
  }
  R_FlushTess2D();
  R_Set2DView(state);
  R_TessQuad(material, x, y, rect.width, rect.height, 0, 0, 1, 1, color);
  R_FlushTess2D();
}

void R_DrawClipSpaceMaterial(const Material* material) {
  R_ResetViewportDimensions();
  R_DrawClipSpacePic(material, 0, 0, 1, 1, R_COLOR_WHITE);
}

// Compares sizes only; the viewport's position is not looked at.
static bool R_ViewFillsTarget(const GfxViewInfo* view) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  return view->sceneViewport.width == state->targetWidth && view->sceneViewport.height == state->targetHeight;
}

// Scales the texture rectangle by the target size to get pixels, so each texel of a render-sized
// image lands at the same relative place in the target.
void R_DrawViewRectMaterial(const Material* material, const GfxViewInfo* view) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  const GfxTexRect r = R_GetViewTexRect(view);
  const float tw = state->targetWidth, th = state->targetHeight;
  R_FlushTess2D();
  R_Set2DView(&R_GetBackEndState()->codeState);
  R_DrawRectPlain(material, r.uL * tw, r.vT * th, (r.uR - r.uL) * tw, (r.vB - r.vT) * th, r.uL, r.vT, r.uR, r.vB);
}

void R_DrawViewMaterial(const Material* material, const GfxViewInfo* view) {
  if (R_ViewFillsTarget(view)) {
    R_DrawFullTargetMaterial(material);
  } else {
    R_DrawViewRectMaterial(material, view);
  }
}

// Strips lie outside the view's rectangle and do not overlap. For a view from x 100 to 300 with
// width 4 and all edges, the top and bottom strips run from 96 to 304, while the side strips keep
// to the view's own height. A zero width or height leaves out just the strips of that thickness.
void R_DrawViewBorder(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t edges, int width, int height) {
  if (!(edges & R_VIEW_BORDER_ALL) || width < 0 || height < 0) return;
  GfxCodeState* state = context.state;
  const GfxTexRect r = R_GetViewTexRect(view);
  const float tw = state->targetWidth, th = state->targetHeight;
  const float x0 = r.uL * tw, y0 = r.vT * th, x1 = r.uR * tw, y1 = r.vB * th;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // "white" tinted: the strips are a flat colour whatever the target held.
  const Material* material = R_GetCodeMaterial("white");
  constexpr uint32_t kBlack = 0xFF000000u;
  R_FlushTess2D();
  // The strips lie outside the view, so a viewport limited to the view would cut them off; the
  // positions are pixels of the whole target.
  R_SetViewportFullTarget(state);
  R_Set2DView(state);
  // The top and bottom strips reach over a corner only where that side's strip is requested.
  const float left = (edges & R_VIEW_BORDER_LEFT) ? x0 - w : x0;
  const float right = (edges & R_VIEW_BORDER_RIGHT) ? x1 + w : x1;
  if ((edges & R_VIEW_BORDER_TOP) && h > 0) R_TessQuad(material, left, y0 - h, right - left, h, 0, 0, 1, 1, kBlack);
  if ((edges & R_VIEW_BORDER_BOTTOM) && h > 0) R_TessQuad(material, left, y1, right - left, h, 0, 0, 1, 1, kBlack);
  if ((edges & R_VIEW_BORDER_LEFT) && w > 0) R_TessQuad(material, x0 - w, y0, w, y1 - y0, 0, 0, 1, 1, kBlack);
  if ((edges & R_VIEW_BORDER_RIGHT) && w > 0) R_TessQuad(material, x1, y0, w, y1 - y0, 0, 0, 1, 1, kBlack);
  R_FlushTess2D();
}

// Fills the current viewport with just the view's part of the source image: the positions are
// fixed and only the texture coordinates follow the view.
void R_DrawViewRectClipSpace(const Material* material, const GfxViewInfo* view) {
  R_ResetViewportDimensions();
  R_FlushTess2D();
  const GfxTexRect r = R_GetViewTexRect(view);
  R_TessQuad(material, -1, -1, 2, 2, r.uL, r.vT, r.uR, r.vB, R_COLOR_WHITE);
  R_FlushTess2D();
}

void R_DrawViewMaterialClipSpace(const Material* material, const GfxViewInfo* view) {
  if (R_ViewFillsTarget(view)) {
    R_DrawClipSpaceMaterial(material);
  } else {
    R_DrawViewRectClipSpace(material, view);
  }
}

// The render targets are single-sampled, so resolving one is copying it whole; a target without
// an image of its own (the frame buffer) or of another size is left as it is.
void R_ResolveMsaaColor(GpuCommandBuffer* context, const GfxRenderTarget* dest, const GfxRenderTarget* source) {
  if (!dest->image || !dest->image->texture || !source->image || !source->image->texture) return;
  if (source->width != dest->width || source->height != dest->height) return;
  Gpu_CopyResource(context, dest->image->texture, source->image->texture);
}

void R_UpdateSavedScreen() {
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  // The cached target is a plain number, checked before it is cast and looked up. Callers flush
  // the 2-D batch first, so that queued quads are part of the copy.
  if (cache->renderTarget < R_RENDERTARGET_COUNT) {
    R_ResolveMsaaColor(cache->context, R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN),
                       R_GetRenderTarget(static_cast<GfxRenderTargetId>(cache->renderTarget)));
  }
  R_MarkSavedScreenCaptured();
}

// Null for a client outside the table; the handlers then skip their work.
static int32_t* R_FrameCopyTime(uint32_t localClient) {
  return localClient < R_MAX_FRAME_COPY_CLIENTS ? &s_fc.lastCopyTime[localClient] : nullptr;
}

void R_ResetFrameCopyTimes() { memset(&s_fc, 0, sizeof(s_fc)); }

const GfxCmdHeader* R_CmdFrameCopy(const GfxCmdHeader** cursor) {
  const GfxCmdFrameCopy* cmd = R_TakeFrameCopyCommand<GfxCmdFrameCopy>(cursor);
  R_FlushTess2D();
  int32_t* last = R_FrameCopyTime(cmd->localClient);
  const int32_t now = R_GetBackEndState()->codeState.viewTime;
  // Copies at most once per client for an unchanged view time, so a repeated command in the same
  // frame keeps the first capture. Testing for inequality also lets a copy happen after the time
  // has gone backwards.
  if (last && *last != now) {
    R_UpdateSavedScreen();
    *last = now;
  }
  return &cmd->header;
}

// Restarts the client's fade clock without touching the saved screen's content.
const GfxCmdHeader* R_CmdFrameCopyHint(const GfxCmdHeader** cursor) {
  const GfxCmdFrameCopyRect* cmd = R_TakeFrameCopyCommand<GfxCmdFrameCopyRect>(cursor);
  R_FlushTess2D();
  int32_t* last = R_FrameCopyTime(cmd->localClient);
  if (!last) return &cmd->header;
  // The driver's keep-content hint for linked GPUs has no counterpart here: only the time counts.
  *last = R_GetBackEndState()->codeState.viewTime;
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawFrameCopyFade(const GfxCmdHeader** cursor) {
  const GfxCmdDrawFrameCopyFade* cmd = R_TakeFrameCopyCommand<GfxCmdDrawFrameCopyFade>(cursor);
  R_FlushTess2D();
  const int32_t* last = R_FrameCopyTime(cmd->localClient);
  if (!last || R_IsSavedScreenUndefined()) return &cmd->header;
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  // Negative when the view time has gone back since the copy; the alpha is then -1 and nothing is
  // drawn.
  const int32_t elapsed = state->viewTime - *last;
  const int alpha = R_FrameCopyFadeAlpha(elapsed, cmd->durationMs);
  if (alpha < 0) return &cmd->header;
  float uL = cmd->x, vT = cmd->y, uR = cmd->x + cmd->w, vB = cmd->y + cmd->h;
  const GfxScreenTiling* tiling = R_GetScreenTiling();
  if (tiling && tiling->enabled) {
    // Maps the rectangle into the tiled part of the image: with zoom 2 and offset 0.5, x 0 and w 1
    // give 0.5 to 1.0. Only the texture coordinates change; the quad's size on the target still
    // comes from the command.
    uL = cmd->x / tiling->zoomX + tiling->offsetX;
    vT = cmd->y / tiling->zoomY + tiling->offsetY;
    uR = uL + cmd->w / tiling->zoomX;
    vB = vT + cmd->h / tiling->zoomY;
  }
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_SAVED_SCREEN));
  // The quad starts at the target's origin; the command's x and y choose only where the saved
  // screen is sampled. It stays queued until a later flush.
  R_TessQuad(R_GetCodeMaterial("shellshock"), 0, 0, state->targetWidth * cmd->w, state->targetHeight * cmd->h, uL,
             vT, uR, vB, R_ColorBytes(255, 255, 255, static_cast<uint8_t>(alpha)));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawFrameCopyBlend(const GfxCmdHeader** cursor) {
  const GfxCmdDrawFrameCopyBlend* cmd = R_TakeFrameCopyCommand<GfxCmdDrawFrameCopyBlend>(cursor);
  R_FlushTess2D();
  if (R_IsSavedScreenUndefined()) return &cmd->header;
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_SAVED_SCREEN));
  const Material* material;
  uint32_t color;
  // A nonzero source draws the saved screen with an untinted white. Otherwise blendA becomes the
  // grey tint and blendB the alpha, so 0.5 and 1.0 give grey 128 with alpha 255.
  if (cmd->source) {
    material = R_GetCodeMaterial("feedbackreplace");
    color = R_COLOR_WHITE;
  } else {
    material = R_GetCodeMaterial("shellshock_flashed");
    const uint8_t grey = R_UnitToByte(cmd->blendA);
    color = R_ColorBytes(grey, grey, grey, R_UnitToByte(cmd->blendB));
  }
  R_TessQuad(material, 0, 0, state->targetWidth * cmd->w, state->targetHeight * cmd->h, cmd->x, cmd->y,
             cmd->x + cmd->w, cmd->y + cmd->h, color);
  return &cmd->header;
}

// Copies the target into the first post-effect target, blurs that into the second and draws the
// result back over the target. The detour is needed because a target cannot be sampled while it is
// being drawn to.
void R_DrawScreenBlur(const GfxViewInfo* view, float width, float height, GfxRenderTargetId target) {
  const float strength = Dvar_GetFloatByHash(kDvarScreenBlurStrength);
  const int mode = Dvar_GetIntByHash(kDvarBlurQuality);
  if (!(strength > 0.0f) || (mode != kBlurPostSunHq && mode != kBlurSceneHq)) return;
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_MakeTargetCurrent(R_RENDERTARGET_HDR_POSTFX_0);
  R_Set2DView(state);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(target));
  R_DrawFullTargetMaterial(R_GetCodeMaterial("feedbackreplace"));
  R_GaussianBlur(strength, R_RENDERTARGET_HDR_POSTFX_0, R_RENDERTARGET_HDR_POSTFX_1, view, 0);
  R_MakeTargetCurrent(target);
  // The blurred image is now the source, so the source size has to follow it before the quad is
  // drawn.
  R_SetRenderSourceSize(state, R_RENDERTARGET_HDR_POSTFX_1);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(R_RENDERTARGET_HDR_POSTFX_1));
  // In the other mode the quad keeps the viewport already in the code state.
  if (mode == kBlurPostSunHq) R_SetViewportFullTarget(state);
  R_Set2DView(state);
  R_TessQuad(R_GetCodeMaterial("feedbackreplace"), 0, 0, width, height, 0, 0, 1, 1, R_COLOR_WHITE);
  R_FlushTess2D();
}
