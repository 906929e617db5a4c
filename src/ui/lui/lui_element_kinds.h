#pragma once
// Element kinds: the setup rows that give an element its own update, drawing or both, the kind's
// parameters kept in the element's spacing slot, and the simple kinds (images, texts, borders,
// lines, loading dots, letterbox and full-window boxes, the world blur, the HUD layers).

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUILibraryRow;

constexpr float LUI_LETTERBOX_ASPECT = 1.7777778f;
constexpr float LUI_LOADING_DOTS_RATE = 0.005f;
constexpr uint64_t LUI_FLAG_INVISIBLE_TO_LIST = 1ull << 29;
// Kind data byte 2 of the tiled and sliced images.
constexpr uint8_t LUI_TILE_HORIZONTALLY = 1;
constexpr uint8_t LUI_TILE_VERTICALLY = 2;

// The rows of the element class that make or tune a kind, ended by a row of nulls.
const LUILibraryRow* LUI_GetElementKindRows();

// The kinds' own functions, as the walks call them.
void LUI_DrawImageKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawLitImageKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawTextKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawAutoScaleTextKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame,
                               lua_State* L);
void LUI_DrawBorderKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawLineKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawLoadingDotsKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawHudElemLayerKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame,
                              lua_State* L);
void LUI_DrawMenuFileLayerKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame,
                               lua_State* L);
void LUI_Draw9SliceKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_Draw3SliceKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawTilesKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawNothingKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);

void LUI_UpdateTightTextKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L);
void LUI_UpdateFullWindowKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                              bool inGame, lua_State* L);
void LUI_UpdateLetterboxKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L);
void LUI_UpdateWorldBlurKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L);
void LUI_UpdateNothingKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                           bool inGame, lua_State* L);

// The loading dots shown at a system time in ms: "", ".", ".." or "...".
const char* LUI_LoadingDotsText(uint32_t timeMs);
// The display's width over its height (16:9 before the renderer publishes one).
float LUI_DisplayAspectRatio();
