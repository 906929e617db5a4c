#pragma once
// UI 3-D windows: up to six rectangles of R_RENDERTARGET_UI3D that the Lua UI draws into. Render
// commands written while a window is current carry its index and are replayed into it.

#include <cstdint>

struct GfxCmdList;
struct GfxCodeState;
struct GfxViewInfo;
struct GfxImageResource;

constexpr int R_UI3D_WINDOW_COUNT = 6;
constexpr int R_UI3D_STACK_DEPTH = 2;
constexpr uint32_t R_UI3D_DEFAULT_MODE = 2;
// The size of R_RENDERTARGET_UI3D the client UI draws into.
constexpr uint32_t R_UI3D_TEXTURE_WIDTH = 2048;
constexpr uint32_t R_UI3D_TEXTURE_HEIGHT = 512;

struct GfxUI3DWindow {
  uint16_t x, y, width, height;  // pixels of the window texture
  float scaleX, scaleY;          // width / 640, height / 480
  float scaleX2, scaleY2;
  float invScaleX, invScaleY;  // 640 / width, 480 / height
  float viewSize[3][4];        // width, height, 0, 0 per view slot
  float texRect[4];            // x, y, width, height in R_RENDERTARGET_UI3D's texture space
  uint32_t commandCount;
  uint32_t drawCount;
  uint32_t mode;
};

// What the scene set-up hands the back end for one frame.
struct GfxUI3DFrame {
  uint32_t commandCount[R_UI3D_WINDOW_COUNT];
  uint32_t drawCount[R_UI3D_WINDOW_COUNT];
  uint16_t rect[R_UI3D_WINDOW_COUNT][4];
  float viewSize[R_UI3D_WINDOW_COUNT][4];
  uint32_t totalCommands;
  uint32_t totalDraws;
  float blend;
  float texRect[R_UI3D_WINDOW_COUNT][4];
};

void R_InitUI3DWindows(uint32_t textureWidth, uint32_t textureHeight);
void R_ShutdownUI3DWindows();
bool R_UI3DWindowsActive();
// Fractions of the window texture; an index of 6 or more is ignored.
void R_SetUI3DWindow(int index, float x, float y, float width, float height, uint32_t mode);
const GfxUI3DWindow* R_GetUI3DWindow(int index);
uint32_t R_GetUI3DWindowMode(int index);
float R_GetUI3DWindowAspectRatio(int index);
// Pushing onto a full stack does nothing; popping an empty one too.
void R_PushUI3DWindow(int index);
void R_PopUI3DWindow();
// The index (0..5) of the window being drawn into, or -1 for none.
int R_GetCurrentUI3DWindow();
int R_GetUI3DWindowStackDepth();
// Counts one command written into a window, with its draw weight (none or 6 and above: nothing).
void R_CountUI3DCommand(int window, int drawWeight);
void R_GetUI3DWindowCounts(int window, int* commands, int* draws);
void R_SetUI3DBlend(float value);
// The amount the UI's blur pass draws with.
void R_SetUIBlurAmount(float amount);
float R_GetUIBlurAmount();
float R_GetUI3DBlend();
// Empties the stack and zeroes every window's counts.
void R_ClearUI3DCounters();
void R_CopyUI3DWindowsToFrame(GfxUI3DFrame* frame);
// 24 words of view constants from the source, or every scale 0.01 and the offsets 0 without one.
void R_SetUI3DViewConstants(float* state, const float* source);
// Whether the window target still needs its first clear, and marking it done.
bool R_UI3DClearNeeded();
void R_SetUI3DClearDone();

// Render thread. What the back end keeps for the world's in-game screens: the window target's
// surface and 24 words of view constants.
struct GfxUI3DState {
  const GfxImageResource* surface;
  float viewConstants[24];
};
GfxUI3DState* R_GetUI3DState();
// The surface of R_RENDERTARGET_UI3D (when it exists), then the view constants.
void R_PrepareUI3DState(GfxUI3DState* state, const float* source);
// Binds R_RENDERTARGET_UI3D at its full size and clears it.
void R_ClearUI3DTarget();
// Replays each window's commands of the list into its rectangle (the state takes each window's
// 2-D view), then the blend's blur.
void R_DrawUI3DWindows(const GfxCmdList* list, const GfxUI3DFrame* frame, GfxCodeState* state,
                       const GfxViewInfo* view);

// Makes a window current (-1 none) with every count cleared: the command writers' tests.
void R_SetCurrentUI3DWindowForTest(int window);
