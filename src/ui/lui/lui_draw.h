#pragma once
// The drawing walk: each root's tree parents first, alpha multiplied down, invisible subtrees
// skipped, element transforms on the matrix stack, children clipped to stencil elements, and the
// world blur behind a chosen element.

struct lua_State;
struct LUIElement;
struct LUIRootData;

constexpr int LUI_CLIP_STACK_SIZE = 5;
constexpr float LUI_MIN_VISIBLE_ALPHA = 0.0001f;
constexpr int LUI_BLUR_FADE_MS = 250;
constexpr float LUI_BLUR_AMOUNT = 2.99f;
constexpr float LUI_BLUR_DARKENING = 1.0f;
constexpr unsigned LUI_UI_SHADER_CONSTANT = 100;
constexpr char LUI_BLUR_MATERIAL[] = "ui_blur";

void LUI_DrawRoot(int localClient, const char* rootName, bool inGame, lua_State* L);
void LUI_DrawSiblings(int localClient, LUIElement* first, LUIElement* root, LUIRootData* rootData, bool inGame,
                      float alpha, lua_State* L);
void LUI_DrawRootBlur(LUIElement* root, LUIRootData* rootData);
void LUI_PushClipRect(float left, float top, float right, float bottom);
void LUI_PopClipRect();
void LUI_ReapplyClipRects();
// The clip stack's depth index (-1 when empty) and the record on top (false beyond the fifth).
int LUI_GetClipDepth();
bool LUI_GetClipRect(float* rect);
void LUI_ResetClipStack();
bool LUI_DrawCachedText(LUIElement* element, lua_State* L);
// Four corners {x, y, z, w} from the top-left clockwise through the current matrix; integral
// pixels while no transform is active; depth above -1 replaces z.
void LUI_BuildQuad(float left, float top, float right, float bottom, float depth, float* quad);
