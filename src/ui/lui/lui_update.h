#pragma once
// The per-frame update walk: each root's tree in order, transitions advanced, rectangles laid out
// from anchors and offsets in root units and in the root's pixels, text boxes placed. Unchanged
// elements keep their layout.

struct lua_State;
struct LUIElement;
struct LUIAnimationState;

constexpr float LUI_ROOT_UNIT_HEIGHT = 720.0f;
constexpr float LUI_UI3D_SPACE_WIDTH = 2048.0f;
constexpr float LUI_UI3D_SPACE_HEIGHT = 512.0f;

void LUI_UpdateSiblings(int localClient, LUIElement* first, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                        lua_State* L);
void LUI_DefaultUpdate(int localClient, LUIElement* element, LUIElement* root, int gameDelta, int realDelta,
                       bool inGame, lua_State* L);
// Layout and animation of one element: whether its layout may stay cached.
bool LUI_UpdateElement(LUIElement* element, LUIElement* root, int gameDelta, int realDelta, lua_State* L);
// The rectangle of state (the element's own, its fromState or its toState) against the parent.
void LUI_ComputeRect(LUIElement* element, LUIAnimationState* state);
void LUI_ComputeScreenRect(LUIElement* element, LUIElement* root, lua_State* L);
// Root units to the root's pixels: the scale.
float LUI_RootToPixels(float left, float top, float right, float bottom, const LUIElement* root, float* outLeft,
                       float* outTop, float* outRight, float* outBottom);
void LUI_InvalidateTextLayout(LUIElement* element);
bool LUI_UsingSplitscreenUpscaling();

// The root's walk with its frame table {root, deltaTime} on the stack.
void LUI_UpdateRoot(int localClient, const char* rootName, int gameDelta, int realDelta, bool inGame, lua_State* L);
// A root's frame: its time deltas, the world blur started again, the walk.
void LUI_RootFrame(int localClient, const char* rootName, bool running, bool inGame);
// The client's root frame (its own root in game, else the full-screen one).
void LUI_ClientFrame(int localClient, bool running, bool inGame);
