#pragma once
// Element kinds: the setup rows that give an element its own update, drawing or both, the kind's
// parameters kept in the element's spacing slot, and the simple kinds (images, texts, borders,
// lines, loading dots, letterbox and full-window boxes, the world blur, the HUD layers).

#include <cstdint>
#include <cstring>

#include "ui/lui/lui_element.h"

struct lua_State;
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

// The kind data in an element's spacing slot, byte 0 the lowest, and floats kept in kind words.
inline uint8_t LUI_KindByte(const LUIElement* e, int index) {
  return static_cast<uint8_t>(e->props.spacing >> (8 * index));
}
inline void LUI_SetKindByte(LUIElement* e, int index, uint32_t value) {
  const int shift = 8 * index;
  e->props.spacing = (e->props.spacing & ~(0xffu << shift)) | ((value & 0xffu) << shift);
}
inline float LUI_KindWordFloat(uint32_t word) {
  float f;
  memcpy(&f, &word, sizeof(f));
  return f;
}
inline uint32_t LUI_FloatKindWord(float f) {
  uint32_t word;
  memcpy(&word, &f, sizeof(word));
  return word;
}

// The loading dots shown at a system time in ms: "", ".", ".." or "...".
const char* LUI_LoadingDotsText(uint32_t timeMs);
// The display's width over its height (16:9 before the renderer publishes one).
float LUI_DisplayAspectRatio();
