#pragma once
// Frame copies (the saved screen drawn back faded or blended) and the helpers that draw one
// material over a whole render target or over a view's rectangle, all through the 2-D batch.

#include <cstdint>

#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"

struct Material;
struct GfxViewInfo;
struct GfxCmdHeader;

constexpr int R_CODE_TEXTURE_FEEDBACK = 12;  // "feedbackSampler"
constexpr int R_CODE_TEXTURE_POST_EFFECT_0 = 18;
constexpr int R_CODE_TEXTURE_POST_EFFECT_1 = 19;
constexpr int R_CODE_TEXTURE_FLOAT_Z = 29;
constexpr uint16_t CONST_SRC_CODE_VIEWPORT_DIMENSIONS = 296;
constexpr uint32_t R_COLOR_WHITE = 0xFFFFFFFFu;
constexpr int R_MAX_FRAME_COPY_CLIENTS = 4;

// The back end's command context: its code state and the immediate context's cache.
GfxCmdBufContext R_BackEndContext();
// Makes a target current: the code state's target size, then the binding.
void R_MakeTargetCurrent(GfxRenderTargetId id);
// A target's image; null for the frame buffer, a left-out target or no target (303).
const GfxImageResource* R_TargetImage(GfxRenderTargetId id);
// Binds an image to a code-texture slot of the back end's code state.
void R_SetCodeImage(int slot, const GfxImageResource* image);

// The view's output viewport has the current target's size; has the frame buffer's size.
bool R_ViewMatchesTargetSize(const GfxViewInfo* view);
bool R_IsFullTargetViewport(const GfxViewInfo* view);

struct GfxTexRect {
  float uL, vT, uR, vB;
};
GfxTexRect R_GetViewTexRect(const GfxViewInfo* view);
// The fade's alpha byte e ms into a fade of the duration; -1 when nothing is drawn.
int R_FrameCopyFadeAlpha(int32_t elapsed, int32_t duration);

void R_DrawFullTargetPic(const Material* material, float uL, float vT, float uR, float vB, uint32_t color);
void R_DrawClipSpacePic(const Material* material, float uL, float vT, float uR, float vB, uint32_t color);
void R_DrawFullTargetPicColor(const Material* material, uint32_t color);
void R_DrawFullTargetMaterial(const Material* material);
// R_DrawQuadMaterial's flag: the rectangle becomes the viewport and the quad fills it; without it
// the quad covers the rectangle given in the current viewport's pixels.
constexpr uint32_t R_QUAD_MATERIAL_VIEWPORT = 0x1;
// The material over a rectangle of the current target, texture coordinates 0 to 1, drawn now.
void R_DrawQuadMaterial(const Material* material, const GfxRect16& rect, uint32_t flags,
                        uint32_t color = R_COLOR_WHITE);
void R_DrawClipSpaceMaterial(const Material* material);
void R_DrawViewMaterial(const Material* material, const GfxViewInfo* view);
void R_DrawViewRectMaterial(const Material* material, const GfxViewInfo* view);
void R_DrawViewMaterialClipSpace(const Material* material, const GfxViewInfo* view);
void R_DrawViewRectClipSpace(const Material* material, const GfxViewInfo* view);
// The edges of R_DrawViewBorder's mask.
constexpr uint32_t R_VIEW_BORDER_LEFT = 0x1;
constexpr uint32_t R_VIEW_BORDER_RIGHT = 0x2;
constexpr uint32_t R_VIEW_BORDER_TOP = 0x4;
constexpr uint32_t R_VIEW_BORDER_BOTTOM = 0x8;
constexpr uint32_t R_VIEW_BORDER_ALL = 0xF;
// Black strips of width (left, right) and height (top, bottom) pixels just outside the view's
// rectangle in the current target, on the edges of the mask; the top and bottom strips cover
// the corners of the side strips drawn. What lies outside the target is not drawn.
void R_DrawViewBorder(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t edges, int width, int height);
void R_DrawScreenBlur(const GfxViewInfo* view, float width, float height, GfxRenderTargetId target);

// The current target resolved into the saved screen, unless the frame forbids it.
// Resolves the source target's colour into the destination target.
void R_ResolveMsaaColor(GpuCommandBuffer* context, const GfxRenderTarget* dest, const GfxRenderTarget* source);
void R_UpdateSavedScreen();

const GfxCmdHeader* R_CmdFrameCopy(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdFrameCopyHint(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawFrameCopyFade(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawFrameCopyBlend(const GfxCmdHeader** cursor);
// The last frame-copy times start again at 0.
void R_ResetFrameCopyTimes();
