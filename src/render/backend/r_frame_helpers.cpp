/*
 * Draws textured rectangles and view borders through the shared 2-D tessellator, placing them in
 * target pixels and reading the source by fractions of its size. R_DrawTargetRect and
 * R_FillViewBorders flush the quads already queued, queue their own and flush again, so their
 * draws keep their place among other 2-D work. R_TessBorderQuads only queues its quads, and its
 * caller must flush. Where the video config gives no render size, the current target's size takes
 * its place and positions stay unscaled.
 */
#include "render/backend/r_frame_helpers.h"

#include <cmath>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_font.h"
#include "render/resources/r_tess.h"

// Null until R_RegisterDebugFont has run; R_GetDebugFont hands it out as it is.
static const FontHandle* s_debugFont;

void R_IntersectRect16(GfxRect16* a, const GfxRect16* b) {
  int left = a->x > b->x ? a->x : b->x;
  int top = a->y > b->y ? a->y : b->y;
  // Summed in int because x + width can pass the int16_t range. With a at x 0, width 100 and b at
  // x 60, width 100, left is 60 and right is 100, so the result is 40 wide. Rectangles that only
  // touch count as empty.
  int ar = a->x + a->width, br = b->x + b->width;
  int ab = a->y + a->height, bb = b->y + b->height;
  int right = ar < br ? ar : br;
  int bottom = ab < bb ? ab : bb;
  if (right <= left || bottom <= top) {
    *a = {b->x, b->y, 0, 0};
    return;
  }
  *a = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left),
        static_cast<int16_t>(bottom - top)};
}

static void R_FlushPending2D() {
  if (R_GetTess2D()->vertexCount) R_FlushTess2D();
}

void R_DrawTargetRect(const Material* material, uint32_t color, float scaleU, float scaleV,
                      const GfxRect16* rect, bool targetSpace, bool interpolate) {
  R_FlushPending2D();
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  float tw = state->targetWidth, th = state->targetHeight;
  const GfxVidConfig* vid = R_GetVidConfig();
  float rw = vid && vid->renderWidth ? vid->renderWidth : tw;
  float rh = vid && vid->renderHeight ? vid->renderHeight : th;
  float x, y, w, h, su, sv;
  if (targetSpace) {
    x = 0;
    y = 0;
    w = rect->width;
    h = rect->height;
    su = tw;
    sv = th;
  } else {
    // With a 1920-wide render size and a 960-wide target, a rectangle at x 960, width 960 lands at
    // x 480, width 480, and reads u from 0.5 to 1.
    x = rect->x * tw / rw;
    y = rect->y * th / rh;
    w = rect->width * tw / rw;
    h = rect->height * th / rh;
    su = rw;
    sv = rh;
  }
  if (su <= 0 || sv <= 0) return;  // no target to read from
  float l = rect->x / su, t = rect->y / sv;
  float r = (rect->x + rect->width) / su, b = (rect->y + rect->height) / sv;
  // Interpolating keeps the left and top edges and scales the extent; otherwise all four edges
  // scale about zero. Edges 0.25 and 0.75 with a scale of 0.5 become 0.25 and 0.5 in the first
  // case, 0.125 and 0.375 in the second.
  if (interpolate) {
    r = l + (r - l) * scaleU;
    b = t + (b - t) * scaleV;
  } else {
    l *= scaleU;
    r *= scaleU;
    t *= scaleV;
    b *= scaleV;
  }
  if (targetSpace && rect->width == state->targetWidth && rect->height == state->targetHeight) {
    R_TessFullTriangle(material, 0, 0, w, h, l, t, r, b, color);
  } else {
    R_TessQuad(material, x, y, w, h, l, t, r, b, color);
  }
  R_FlushTess2D();
}

void R_DrawTargetRectDefault(const Material* material, const GfxRect16* rect, bool targetSpace) {
  R_DrawTargetRect(material, 0xFFFFFFFFu, 1.0f, 1.0f, rect, targetSpace, false);
}

void R_TessBorderQuads(const Material* material, uint32_t color, int sides, float texelWidth,
                       float texelHeight, float innerLeft, float innerTop, float innerRight,
                       float innerBottom, float outerLeft, float outerTop, float outerRight,
                       float outerBottom) {
  R_SetTessMaterial(material, TESS2D_TECHNIQUE_TYPE);
  Tess2D* tess = R_GetTess2D();
  // The worst case is eight quads, four edges and four corners, at 4 vertices and 6 indices each,
  // so one test covers them all.
  if (tess->vertexCount + 32 > TESS2D_MAX_VERTS || tess->indexCount + 48 > TESS2D_MAX_INDICES)
    R_RefreshTessTechnique();
  // The edge texels, half a texel inside the inner rectangle.
  float uL = innerLeft * texelWidth + texelWidth * 0.5f;
  // An inner right edge at 100 gives 99.5 texels, the centre of the last column inside, so
  // filtering mixes in nothing from beyond the edge.
  float uR = innerRight * texelWidth - texelWidth * 0.5f;
  float vT = innerTop * texelHeight + texelHeight * 0.5f;
  float vB = innerBottom * texelHeight - texelHeight * 0.5f;
  bool left = sides & 0x1, top = sides & 0x2, right = sides & 0x4, bottom = sides & 0x8;
  // An edge quad keeps one coordinate constant in its outward direction, which stretches a single
  // row or column; a corner quad repeats one texel.
  if (left) R_TessQuadVerts(color, outerLeft, innerTop, innerLeft, innerBottom, uL, vT, uL, vB);
  if (top) R_TessQuadVerts(color, innerLeft, outerTop, innerRight, innerTop, uL, vT, uR, vT);
  if (right) R_TessQuadVerts(color, innerRight, innerTop, outerRight, innerBottom, uR, vT, uR, vB);
  if (bottom) R_TessQuadVerts(color, innerLeft, innerBottom, innerRight, outerBottom, uL, vB, uR, vB);
  if (left && top) R_TessQuadVerts(color, outerLeft, outerTop, innerLeft, innerTop, uL, vT, uL, vT);
  if (top && right) R_TessQuadVerts(color, innerRight, outerTop, outerRight, innerTop, uR, vT, uR, vT);
  if (right && bottom) R_TessQuadVerts(color, innerRight, innerBottom, outerRight, outerBottom, uR, vB, uR, vB);
  if (bottom && left) R_TessQuadVerts(color, outerLeft, innerBottom, innerLeft, outerBottom, uL, vB, uL, vB);
}

void R_FillViewBorders(GfxCmdBufContext context, const GfxViewInfo* view, int sides, float marginX, float marginY) {
  const float tw = context.state->targetWidth, th = context.state->targetHeight;
  if (tw <= 0 || th <= 0) return;
  const GfxVidConfig* vid = R_GetVidConfig();
  const float rw = vid && vid->renderWidth ? vid->renderWidth : tw;
  const float rh = vid && vid->renderHeight ? vid->renderHeight : th;
  const GfxRect16& v = view->sceneViewport;
  const float l = v.x * tw / rw, t = v.y * th / rh;
  const float r = (v.x + v.width) * tw / rw, b = (v.y + v.height) * th / rh;
  const float ol = fmaxf(l - marginX, 0.0f), ot = fmaxf(t - marginY, 0.0f);
  const float orr = fminf(r + marginX, tw), ob = fminf(b + marginY, th);
  int room = 0;
  // A side has room only if its outer edge still lies beyond the view after clamping. A view at x
  // 0 has ol equal to l, so a request of 0xF becomes 0xE.
  if (ol < l) room |= 0x1;
  if (ot < t) room |= 0x2;
  if (orr > r) room |= 0x4;
  if (ob > b) room |= 0x8;
  sides &= room;
  if (!sides) return;
  // Queued 2-D work has to go out before the feedback image and the 2-D view change, or it would
  // draw with the new ones.
  R_FlushPending2D();
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(static_cast<GfxRenderTargetId>(context.cache->renderTarget)));
  R_Set2DView(context.state);
  R_TessBorderQuads(R_GetCodeMaterial("feedbackreplace"), R_COLOR_WHITE, sides, 1.0f / tw, 1.0f / th, l, t, r, b, ol,
                    ot, orr, ob);
  R_FlushTess2D();
}

void R_RegisterDebugFont() { s_debugFont = R_RegisterFont("fonts/fira_mono_regular.ttf", 12); }
const FontHandle* R_GetDebugFont() { return s_debugFont; }

// No numbered code constant holds a 2-D texture-coordinate transform to reset to identity
// first, so this is the quad and its flush.
void R_DrawRectPlain(const Material* material, float x, float y, float width, float height, float uL, float vT,
                     float uR, float vB) {
  R_TessQuad(material, x, y, width, height, uL, vT, uR, vB, R_COLOR_WHITE);
  R_FlushTess2D();
}
