#pragma once
// Text in the UI: the scripts' font and material handles, measuring one-line and wrapped boxes in
// root units, the element's text style and upper-casing.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct FontHandle;
struct Material;

constexpr int LUI_TEXT_BUFFER_SIZE = 512;
constexpr int LUI_MAX_LAYOUT_LINES = 128;
constexpr int LUI_TEXT_STYLE_UPPER = 32;
constexpr int LUI_TEXT_STYLE_RICH = 512;

int LUI_ToUpperChar(int c);
// The UTF-8 bytes of c: their count, 0 (nothing written) when they do not fit or c is too big.
int LUI_EncodeUtf8Char(int c, char* buffer, int room);
// The text upper-cased character by character into out (at most outSize - 1 bytes), stopping
// before a character that does not fit or is no valid UTF-8; the bytes written.
int LUI_UpperCaseText(const char* text, char* out, int outSize);
// The element's m_textStyle (nil is 0; anything but a number raises the empty error).
int LUI_GetTextStyle(LUIElement* element, lua_State* L);
// The placement factor of the UI 3-D window being drawn into (1 for none).
float LUI_GetPlacementFactor();

// The one-line box, y-up (left, top = height, right, bottom 0); nothing without a font.
void LUI_GetTextDimensions(const char* text, const FontHandle* font, float height, float* left, float* top,
                           float* right, float* bottom, float wrapWidth);
int LUI_CountWrappedLines(const char* text, const FontHandle* font, float height, float wrapWidth, lua_State* L);
int LUI_CountLayoutLines(const char* text, const FontHandle* font, float height, float wrapWidth, lua_State* L);
// Rich text's box: the runs' line heights summed, the widest line (or the wrap width when given).
void LUI_GetHtmlDimensions(const char* text, const FontHandle* font, float height, float wrapWidth, float* left,
                           float* top, float* right, float* bottom, lua_State* L);
// A line record's bytes without the two hidden control bytes, at most 511 and a terminator.
void LUI_CopyLineText(const char* first, const char* last, char* out);
void LUI_GetElementTextDimensions(LUIElement* element, lua_State* L, float* width, float* height);
float LUI_GetFontPixelHeight(const FontHandle* font);
float LUI_GetMaterialAspectRatio(const Material* material);
void LUI_RegisterFont(const char* name, int pixelHeight, lua_State* L);
void LUI_RegisterMaterial(const char* name, lua_State* L);
// A light userdata's pointer, a full userdata's payload, else null.
const void* LUI_ToHandleArg(lua_State* L, int index);

int LUI_LuaCall_GetTextDimensions(lua_State* L);
int LUI_LuaCall_GetTextDimensions2(lua_State* L);
int LUI_LuaCall_GetHtmlDimensions(lua_State* L);
int LUI_LuaCall_GetFontPixelHeight(lua_State* L);
int LUI_LuaCall_GetMaterialDimensions(lua_State* L);
int LUI_LuaCall_RegisterFont(lua_State* L);
int LUI_LuaCall_RegisterMaterial(lua_State* L);
int LUI_LuaCall_SaveBlur(lua_State* L);
int LUI_LuaCall_SetHudMotionEntity(lua_State* L);
void LUI_RegisterTextGlobals(lua_State* L);
