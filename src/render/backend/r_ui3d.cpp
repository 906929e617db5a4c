/*
 * Keeps the table of UI windows, the small stack that says which one is current, and the
 * per-window command counts. A window is set in fractions of the window texture and stored as
 * pixels, scales and a texture rectangle. While commands are written, the top of the stack names
 * their window and the counts grow. R_CopyUI3DWindowsToFrame then takes a snapshot for the back
 * end, and R_ClearUI3DCounters empties stack and counts for the next round. The state is one plain
 * global without a lock.
 */
#include "render/backend/r_ui3d.h"

#include <algorithm>
#include <cstring>

#include "render/backend/r_rendertarget.h"

namespace {

struct UI3DGlobals {
  GfxUI3DWindow windows[R_UI3D_WINDOW_COUNT];
  int stack[R_UI3D_STACK_DEPTH];
  uint32_t depth;
  uint32_t textureWidth, textureHeight;
  uint8_t active;
  uint8_t clearNeeded;
  float blend;
};

UI3DGlobals s_ui3d;

// The window texture's share of R_RENDERTARGET_UI3D (1 when the target is not made yet).
void R_UI3DTextureScale(float* sx, float* sy) {
  *sx = *sy = 1.0f;
  const GfxRenderTarget* target = R_GetRenderTarget(R_RENDERTARGET_UI3D);
  if (target && target->width && target->height) {
    *sx = float(s_ui3d.textureWidth) / float(target->width);
    *sy = float(s_ui3d.textureHeight) / float(target->height);
  }
}

// Turns fractions into everything a window stores. With a 2048 by 512 texture, x 0.25 and width
// 0.5 give pixel 512 and 1024 pixels, so scaleX is 1024 / 640 = 1.6 and invScaleX 0.625. Pixels
// are cut to whole numbers and must fit 16 bits.
void R_ComputeUI3DWindow(GfxUI3DWindow* w, float x, float y, float width, float height) {
  w->x = uint16_t(x * float(s_ui3d.textureWidth));
  w->y = uint16_t(y * float(s_ui3d.textureHeight));
  w->width = uint16_t(width * float(s_ui3d.textureWidth));
  w->height = uint16_t(height * float(s_ui3d.textureHeight));
  float pw = w->width, ph = w->height;
  w->scaleX = w->scaleX2 = pw / 640.0f;
  w->scaleY = w->scaleY2 = ph / 480.0f;
  // An empty window gets an inverse of 0 instead of a division by zero.
  w->invScaleX = pw > 0.0f ? 640.0f / pw : 0.0f;
  w->invScaleY = ph > 0.0f ? 480.0f / ph : 0.0f;
  for (float* slot : w->viewSize) {
    slot[0] = pw;
    slot[1] = ph;
    slot[2] = slot[3] = 0.0f;
  }
  float sx, sy;
  R_UI3DTextureScale(&sx, &sy);
  // Uses the fractions, not the cut pixels. If the target were 4096 wide for a 2048 window
  // texture, sx would be 0.5 and x 0.25 would become 0.125. The share is read only when a window
  // is set.
  w->texRect[0] = x * sx;
  w->texRect[1] = y * sy;
  w->texRect[2] = width * sx;
  w->texRect[3] = height * sy;
}

}  // namespace

void R_InitUI3DWindows(uint32_t textureWidth, uint32_t textureHeight) {
  // The sizes must be stored before the loop, because R_ComputeUI3DWindow multiplies by them.
  s_ui3d.textureWidth = textureWidth;
  s_ui3d.textureHeight = textureHeight;
  s_ui3d.active = 1;
  s_ui3d.blend = 0.0f;
  s_ui3d.clearNeeded = 1;
  s_ui3d.depth = 0;
  for (GfxUI3DWindow& w : s_ui3d.windows) {
    w = {};
    R_ComputeUI3DWindow(&w, 0.0f, 0.0f, 0.0f, 0.0f);
    // Comes after the reset, which zeroes the mode along with the counts.
    w.mode = R_UI3D_DEFAULT_MODE;
  }
}

void R_ShutdownUI3DWindows() {
  if (!s_ui3d.active) return;
  s_ui3d.active = 0;
  s_ui3d.blend = 0.0f;
}

bool R_UI3DWindowsActive() { return s_ui3d.active != 0; }

void R_SetUI3DWindow(int index, float x, float y, float width, float height, uint32_t mode) {
  if (index < 0 || index >= R_UI3D_WINDOW_COUNT) return;
  // NaN fails every comparison: it clamps to 0 like a negative number.
  x = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
  y = y > 0.0f ? std::min(y, 1.0f) : 0.0f;
  // The size is limited to what is left of the texture: x 0.75 with width 0.5 gives 0.25. x and y
  // must therefore be clamped first.
  width = width > 0.0f ? std::min(width, 1.0f - x) : 0.0f;
  height = height > 0.0f ? std::min(height, 1.0f - y) : 0.0f;
  GfxUI3DWindow* w = &s_ui3d.windows[index];
  // Rewrites only the geometry; the window's command and draw counts stay as they are.
  R_ComputeUI3DWindow(w, x, y, width, height);
  w->mode = mode;
}

const GfxUI3DWindow* R_GetUI3DWindow(int index) {
  return index >= 0 && index < R_UI3D_WINDOW_COUNT ? &s_ui3d.windows[index] : nullptr;
}

uint32_t R_GetUI3DWindowMode(int index) {
  const GfxUI3DWindow* w = R_GetUI3DWindow(index);
  return w ? w->mode : 0;
}

// Works on the stored pixels, so 2048 by 512 gives 4; a bad index or a window without height gives
// 1.
float R_GetUI3DWindowAspectRatio(int index) {
  const GfxUI3DWindow* w = R_GetUI3DWindow(index);
  if (!w || w->height == 0) return 1.0f;
  return float(w->width) / float(w->height);
}

void R_PushUI3DWindow(int index) {
  if (s_ui3d.depth >= R_UI3D_STACK_DEPTH) return;
  // The index is stored unchecked; R_CountUI3DCommand and R_GetUI3DWindow do the range check.
  s_ui3d.stack[s_ui3d.depth++] = index;
}

void R_PopUI3DWindow() {
  if (s_ui3d.depth) s_ui3d.depth--;
}

namespace {
float s_uiBlurAmount;
}  // namespace

void R_SetUIBlurAmount(float amount) { s_uiBlurAmount = amount; }
float R_GetUIBlurAmount() { return s_uiBlurAmount; }

int R_GetUI3DWindowStackDepth() { return static_cast<int>(s_ui3d.depth); }

// The innermost push wins: after pushing 1 and then 4 the result is 4, and one pop brings back 1.
int R_GetCurrentUI3DWindow() { return s_ui3d.depth ? s_ui3d.stack[s_ui3d.depth - 1] : -1; }

void R_CountUI3DCommand(int window, int drawWeight) {
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT) return;
  s_ui3d.windows[window].commandCount++;
  s_ui3d.windows[window].drawCount += uint32_t(drawWeight);
}

void R_GetUI3DWindowCounts(int window, int* commands, int* draws) {
  const GfxUI3DWindow* w = R_GetUI3DWindow(window);
  *commands = w ? int(w->commandCount) : 0;
  *draws = w ? int(w->drawCount) : 0;
}

void R_SetUI3DBlend(float value) { s_ui3d.blend = value; }
float R_GetUI3DBlend() { return s_ui3d.blend; }

void R_ClearUI3DCounters() {
  s_ui3d.depth = 0;
  for (GfxUI3DWindow& w : s_ui3d.windows) w.commandCount = w.drawCount = 0;
}

// The counts are only read here; zeroing them is left to R_ClearUI3DCounters. The frame is emptied
// first because the totals are added up in place.
void R_CopyUI3DWindowsToFrame(GfxUI3DFrame* frame) {
  *frame = {};
  for (int i = 0; i < R_UI3D_WINDOW_COUNT; i++) {
    const GfxUI3DWindow& w = s_ui3d.windows[i];
    frame->commandCount[i] = w.commandCount;
    frame->drawCount[i] = w.drawCount;
    frame->rect[i][0] = w.x;
    frame->rect[i][1] = w.y;
    frame->rect[i][2] = w.width;
    frame->rect[i][3] = w.height;
    // One view slot is enough, since R_ComputeUI3DWindow fills all three alike.
    std::memcpy(frame->viewSize[i], w.viewSize[0], sizeof(frame->viewSize[i]));
    std::memcpy(frame->texRect[i], w.texRect, sizeof(frame->texRect[i]));
    frame->totalCommands += w.commandCount;
    frame->totalDraws += w.drawCount;
  }
  frame->blend = s_ui3d.blend;
}

void R_SetUI3DViewConstants(float* state, const float* source) {
  if (source) {
    // The source must hold at least 24 floats.
    std::memcpy(state, source, 24 * sizeof(float));
    return;
  }
  // Six groups of a scale pair and an offset pair.
  for (int i = 0; i < 24; i++) state[i] = (i & 2) ? 0.0f : 0.01f;
}

bool R_UI3DClearNeeded() { return s_ui3d.clearNeeded != 0; }
void R_SetUI3DClearDone() { s_ui3d.clearNeeded = 0; }

void R_SetCurrentUI3DWindowForTest(int window) {
  R_ClearUI3DCounters();
  // After the clear the stack is empty, so a negative window leaves none current.
  if (window >= 0) R_PushUI3DWindow(window);
}
