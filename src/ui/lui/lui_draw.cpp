/*
 * Draws one UI root per LUI_DrawRoot call, inside a protected Lua call, by walking its element
 * tree depth first with each element drawn before its children. On the way down an element may
 * open a 3-D window, a transform, a clip rectangle and a depth projection, which are closed again
 * on the way up. The clip stack is a file-wide static, so pushes and pops have to pair up within a
 * walk, and it is emptied before each one. A root with a live blur can be walked twice, the second
 * time with its blur element hidden from the walk.
 */
#include "ui/lui/lui_draw.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_main.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_draw_record.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_hud_motion.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr uint64_t LUI_FLAG_USE_STENCIL = 1ull << 2;
constexpr uint32_t LUI_PROJECTION_FLAT = 0;
constexpr uint32_t LUI_PROJECTION_DEPTH = 2;
constexpr int LUI_GC_STEP_ROOTS = 60;
constexpr float LUI_SCISSOR_LIMIT = 8192.0f;

// clip is already cut to the enclosing clips and is what the scissor gets. rect stays
// untransformed, so that LUI_ReapplyClipRects can run it through a different matrix later.
struct LUIClipRecord {
  float clip[4];  // pixels: x0, y0, x1, y1
  float rect[4];  // the element rectangle it came from
};

// clipDepth is the index of the top clip and may run past the array: with five records, a depth of
// 6 means seven open clips, two of them not recorded. rootCount runs from 0 to 59 and paces the
// collector steps.
struct LUIDrawGlob {
  LUIClipRecord clips[LUI_CLIP_STACK_SIZE];
  int clipDepth;
  int rootCount;
};

LUIDrawGlob s_luiDraw = {{}, -1, 0};

// Pixels for the integer scissor: never from a value out of its range.
int ScissorInt(float v) {
  // Written as a negated comparison so that a NaN gives 0 too, as a negative does.
  if (!(v > 0.0f)) return 0;
  return v >= LUI_SCISSOR_LIMIT ? static_cast<int>(LUI_SCISSOR_LIMIT) : static_cast<int>(v);
}

// Clips that do not overlap arrive with their edges crossed: x0 = 200 and x1 = 100 give width 0,
// not -100.
void SendScissor(const float* clip) {
  const int x0 = ScissorInt(clip[0]), y0 = ScissorInt(clip[1]);
  const int x1 = ScissorInt(clip[2]), y1 = ScissorInt(clip[3]);
  const int w = x1 > x0 ? x1 - x0 : 0;
  const int h = y1 > y0 ? y1 - y0 : 0;
  R_AddCmdSetScissor(x0, y0, w, h);
  R_AddCmdSetScissorLate(x0, y0, w, h);
}

void ClearScissor() {
  R_AddCmdClearScissor();
  R_AddCmdClearScissorLate();
}

// The command is queued twice, first tagged for the late pass and then plain. The first call may
// return null, in which case there is nothing to tag.
void SetProjectionMode(uint32_t mode) {
  if (GfxCmdSetProjectionMode* tagged = R_AddCmdSetProjectionMode(mode)) tagged->header.tag = GFX_CMD_TAG_LATE;
  R_AddCmdSetProjectionMode(mode);
}

bool Finite(float v) { return std::isfinite(v); }

// Values from scripts that would carry a NaN or an infinity into the matrix or the scissor.
bool DrawableValues(const LUIElement* e) {
  const LUIAnimationState& p = e->props;
  const float values[] = {e->screenLeft, e->screenTop, e->screenRight, e->screenBottom, p.scale, p.xRot, p.yRot,
                          p.zRot,        p.skewAngleX, p.skewAngleY,    p.z,            p.perspective, p.alpha};
  for (float v : values) {
    if (!Finite(v)) return false;
  }
  return true;
}

// LUI_DrawRootFn clears blurActive and saveBlur before its second walk, so this turns false and
// that walk draws as a plain one.
bool BlurPassWanted(const LUIRootData* data) { return data->saveBlur || (data->blurActive && data->blurElement); }

struct LUIDrawRootArgs {
  int localClient;
  const char* rootName;
  bool inGame;
};

// Runs under LUI_CPCall, so a Lua error leaves it at any point; LUI_DrawRoot resets what it may
// have left behind.
int LUI_DrawRootFn(lua_State* L) {
  const auto* a = static_cast<const LUIDrawRootArgs*>(lua_touserdata(L, 1));
  LUIRootData* data;
  LUIElement* root = LUI_PushRootElement(L, a->rootName, &data);
  if (!root || !data) return 0;
  LUI_UpdateHudMotion(a->localClient, data, root, a->inGame);
  LUI_BeginRootTransform(data->horizontalStretch != 0.0f ? data->horizontalStretch : 1.0f);
  LUI_ResetClipStack();
  if (!data->blurElement && !data->blurStartTime && !data->saveBlur) {
    LUI_SetBlurPass(false);
    LUI_DrawSiblings(a->localClient, root, root, data, a->inGame, 1.0f, L);
    return 0;
  }
  LUI_DrawRootBlur(root, data);
  LUI_SetBlurPass(BlurPassWanted(data));
  // Taken before the push, this depth tells after the walk whether window 0 is still open:
  // LUI_DrawSiblings pops it on meeting the blur element.
  const int windowDepth = R_GetUI3DWindowStackDepth();
  R_PushUI3DWindow(0);
  LUI_PushWindowScale(root, true, L);
  LUI_DrawSiblings(a->localClient, root, root, data, a->inGame, 1.0f, L);
  if (R_GetUI3DWindowStackDepth() != windowDepth) {
    LUI_ClearWindowScale();
    R_PopUI3DWindow();
  }
  if (BlurPassWanted(data)) {
    // With blurElement left in place the second walk would pop a window that was not pushed for
    // it. The pointer is put back afterwards, while blurActive and saveBlur stay cleared.
    LUIElement* blurElement = data->blurElement;
    data->blurElement = nullptr;
    data->blurActive = false;
    data->saveBlur = false;
    LUI_SetBlurPass(false);
    LUI_BeginRootTransform(data->horizontalStretch != 0.0f ? data->horizontalStretch : 1.0f);
    LUI_ResetClipStack();
    LUI_DrawSiblings(a->localClient, root, root, data, a->inGame, 1.0f, L);
    data->blurElement = blurElement;
  }
  return 0;
}

}  // namespace

// ---- clip stack ----

void LUI_ResetClipStack() { s_luiDraw.clipDepth = -1; }

int LUI_GetClipDepth() { return s_luiDraw.clipDepth; }

// Gives the clip in pixels after cutting, not the element's rectangle. On false, rect is left
// untouched.
bool LUI_GetClipRect(float* rect) {
  const int d = s_luiDraw.clipDepth;
  if (d < 0 || d >= LUI_CLIP_STACK_SIZE) return false;
  memcpy(rect, s_luiDraw.clips[d].clip, sizeof(s_luiDraw.clips[d].clip));
  return true;
}

// The scissor is axis-aligned, so a rotated rectangle clips to the bounding box of its four
// transformed corners.
void LUI_PushClipRect(float left, float top, float right, float bottom) {
  const int d = ++s_luiDraw.clipDepth;
  if (d >= LUI_CLIP_STACK_SIZE) return;  // counted, not recorded: the enclosing clip holds
  const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1], z = 0.0f, w = 1.0f;
    LUI_TransformPoint(&x, &y, &z, &w);
    if (w != 0.0f) {
      x /= w;
      y /= w;
    }
    if (i == 0 || x < lo[0]) lo[0] = x;
    if (i == 0 || y < lo[1]) lo[1] = y;
    if (i == 0 || x > hi[0]) hi[0] = x;
    if (i == 0 || y > hi[1]) hi[1] = y;
  }
  LUIClipRecord& r = s_luiDraw.clips[d];
  r.clip[0] = lo[0] > 0.0f ? lo[0] : 0.0f;
  r.clip[1] = lo[1] > 0.0f ? lo[1] : 0.0f;
  r.clip[2] = hi[0];
  r.clip[3] = hi[1];
  // Cutting against the level below is enough, as that one was cut the same way: an outer 0 to 100
  // and an inner 50 to 200 leave 50 to 100.
  if (d > 0) {
    const float* outer = s_luiDraw.clips[d - 1].clip;
    if (outer[0] > r.clip[0]) r.clip[0] = outer[0];
    if (outer[1] > r.clip[1]) r.clip[1] = outer[1];
    if (outer[2] < r.clip[2]) r.clip[2] = outer[2];
    if (outer[3] < r.clip[3]) r.clip[3] = outer[3];
  }
  r.rect[0] = left;
  r.rect[1] = top;
  r.rect[2] = right;
  r.rect[3] = bottom;
  SendScissor(r.clip);
}

// Coming down from depth 6 to 5 sends nothing, because the scissor of the fifth record is still in
// force; the next pop, to 4, sends that record again.
void LUI_PopClipRect() {
  const int d = --s_luiDraw.clipDepth;
  if (d < 0) {
    s_luiDraw.clipDepth = -1;
    ClearScissor();
  } else if (d < LUI_CLIP_STACK_SIZE) {
    SendScissor(s_luiDraw.clips[d].clip);
  }
}

// Only the recorded levels are pushed again; the levels counted beyond them stay counted so
// that their pops still balance.
void LUI_ReapplyClipRects() {
  // The rectangles are copied out first because pushing them again overwrites the records. An
  // empty stack has depth -1, so recorded is 0 and the scissor is just cleared.
  const int depth = s_luiDraw.clipDepth;
  const int recorded = depth + 1 < LUI_CLIP_STACK_SIZE ? depth + 1 : LUI_CLIP_STACK_SIZE;
  float rects[LUI_CLIP_STACK_SIZE][4];
  for (int i = 0; i < recorded; ++i) memcpy(rects[i], s_luiDraw.clips[i].rect, sizeof(rects[i]));
  ClearScissor();
  s_luiDraw.clipDepth = recorded - 1;
  while (s_luiDraw.clipDepth >= 0) LUI_PopClipRect();
  for (int i = 0; i < recorded; ++i) LUI_PushClipRect(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
  if (depth >= LUI_CLIP_STACK_SIZE) s_luiDraw.clipDepth = depth;
}

// ---- quads ----

void LUI_BuildQuad(float left, float top, float right, float bottom, float depth, float* quad) {
  // Rounds to the nearest pixel: 10.4 becomes 10 and 10.5 becomes 11. Under a transform the edges
  // stay fractional.
  if (LUI_GetTransformDepth() == 0) {
    left = std::floor(left + 0.5f);
    top = std::floor(top + 0.5f);
    right = std::floor(right + 0.5f);
    bottom = std::floor(bottom + 0.5f);
  }
  const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; ++i) {
    float* c = quad + i * 4;
    c[0] = corners[i][0];
    c[1] = corners[i][1];
    c[2] = 0.0f;
    c[3] = 1.0f;
    LUI_TransformPoint(&c[0], &c[1], &c[2], &c[3]);
    if (depth > -1.0f) c[2] = depth;
  }
}

// ---- blur ----

void LUI_DrawRootBlur(LUIElement* root, LUIRootData* data) {
  // f is the blur's strength from 0 to 1. With a start time of 1000, at 1125 it is 125 / 250 =
  // 0.5, and the amount set is 0.5 * 2.99 = 1.495.
  float f = 1.0f;
  if (data->blurStartTime) {
    f = static_cast<float>(static_cast<int32_t>(Sys_GetTimeMs()) - data->blurStartTime) / LUI_BLUR_FADE_MS;
    f = f < 0.0f ? 0.0f : f;
    if (f >= 1.0f) {
      f = 1.0f;
      data->blurStartTime = 0;
      data->layoutDirty = true;
    }
  }
  // Without a blur element the same ramp runs backwards as a fade-out. Its end clears
  // blurStartTime, so the next frame takes the plain path in LUI_DrawRootFn unless saveBlur is
  // set.
  if (!data->blurElement) f = 1.0f - f;
  if (data->saveBlur) f = 1.0f;
  R_AddCmdSetCodeConstant(LUI_UI_SHADER_CONSTANT, LUI_BLUR_DARKENING, 0.0f, 0.0f, 0);
  R_SetUIBlurAmount(f * LUI_BLUR_AMOUNT);
  if (BlurPassWanted(data)) return;
  float quad[16];
  LUI_BuildQuad(root->screenLeft, root->screenTop, root->screenRight, root->screenBottom, -1.0f, quad);
  const float white[4] = {1, 1, 1, 1};
  R_AddCmdDrawTexturedQuad(reinterpret_cast<const float(*)[4]>(quad), 0, 0, 1, 1, white,
                           R_RegisterMaterial(LUI_BLUR_MATERIAL, 0));
}

// ---- walk ----

bool LUI_DrawCachedText(LUIElement* e, lua_State* L) {
  // False tells the caller to run the element's draw function instead. During a blur pass the
  // records are not used, even when they are current.
  if (!e->textLayout || (e->textLayout->flags & LUI_DRAW_RECORD_NEEDS_LAYOUT) || LUI_GetBlurPass()) return false;
  LUI_ReplayDrawRecords(L, e->textLayout, e->usePulseFX2 ? e->usePulseFX2 : e->usePulseFX, e->pulseStartTime);
  return true;
}

void LUI_DrawSiblings(int localClient, LUIElement* first, LUIElement* root, LUIRootData* data, bool inGame,
                      float listAlpha, lua_State* L) {
  for (LUIElement* e = first; e; e = e->nextSibling) {
    if (!(e->props.flags & LUI_FLAG_VISITED)) return;  // added after the update walk
    // The client game keeps no kill cam yet: hideInKillcam never hides.
    const float alpha = listAlpha * e->props.alpha;
    // Alpha multiplies down the tree: 0.5 inside 0.5 draws at 0.25. Skipping here also skips the
    // children, and a NaN alpha fails the comparison.
    if (!(alpha > LUI_MIN_VISIBLE_ALPHA) || !DrawableValues(e)) continue;
    // Closes the window LUI_DrawRootFn opened around the walk. The clips were computed under the
    // old matrix, so they are transformed afresh.
    if (e == data->blurElement) {
      LUI_ClearWindowScale();
      R_PopUI3DWindow();
      LUI_ReapplyClipRects();
      if (data->blurActive) return;
    }
    const bool window = e->props.ui3DWindow >= 0;
    if (window) {
      R_PushUI3DWindow(e->props.ui3DWindow);
      LUI_PushWindowScale(root, false, L);
    }
    if (e->props.flags & LUI_FLAG_SHADER_VECTOR) {
      // The fourth component travels as raw bits, copied with memcpy rather than converted from
      // float.
      const float* v = e->props.shaderVector0;
      uint32_t w;
      memcpy(&w, &v[3], sizeof(w));
      R_AddCmdSetCodeConstant(LUI_UI_SHADER_CONSTANT, v[0], v[1], v[2], w);
    }
    LUI_ApplyElementTransform(e, data, L);
    const bool stencil = (e->props.flags & LUI_FLAG_USE_STENCIL) != 0;
    // Pushed after the element's transform, so the rectangle goes through that matrix; it clips
    // the element itself as well as its children.
    if (stencil) LUI_PushClipRect(e->screenLeft, e->screenTop, e->screenRight, e->screenBottom);
    const bool depth = e->props.depth > -1.0f;
    // The depth projection covers the element's own drawing and is set back to flat before its
    // children are walked.
    if (depth) SetProjectionMode(LUI_PROJECTION_DEPTH);
    if (e->drawFunc) {
      if (!LUI_DrawCachedText(e, L)) e->drawFunc(localClient, e, root, alpha, inGame, L);
      LUI_SetBlurPass(BlurPassWanted(data));
    }
    if (depth) SetProjectionMode(LUI_PROJECTION_FLAT);
    LUI_DrawSiblings(localClient, e->firstChild, root, data, inGame, alpha, L);
    if (stencil) LUI_PopClipRect();
    if (window) {
      const int current = R_GetCurrentUI3DWindow();
      if (current >= 0 && current < R_UI3D_WINDOW_COUNT) LUI_PopTransform(L);
    }
    LUI_UndoElementTransforms(e, L);
    if (window) R_PopUI3DWindow();
  }
}

void LUI_DrawRoot(int localClient, const char* rootName, bool inGame, lua_State* L) {
  LUIDrawRootArgs args = {localClient, rootName, inGame};
  const int top = lua_gettop(L);
  if (LUI_CPCall(L, LUI_DrawRootFn, &args) != 0) LUI_ReportError("Error drawing root", L);
  lua_settop(L, top);
  // An error may have ended the walk halfway, so the blur flag and window scale are reset whatever
  // the outcome.
  LUI_SetBlurPass(false);
  LUI_ClearWindowScale();
  // Counts 0 to 59, so one root in sixty can trigger a collector step.
  s_luiDraw.rootCount = (s_luiDraw.rootCount + 1) % LUI_GC_STEP_ROOTS;
  if (s_luiDraw.rootCount == 0 && R_IsRenderThreadUpdatingScreen()) lua_gc(L, LUA_GCSTEP, 0);
}
