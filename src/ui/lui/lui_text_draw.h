#pragma once
// The UI's drawing primitives: image quads, an element's text in wrapped lines, a caret line and lines,
// written at once in a blur pass and otherwise recorded on the element and replayed.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct FontHandle;
struct Material;

constexpr int LUI_LINE_BUFFER_SIZE = 512;
constexpr float LUI_SNAP_SHEAR_LIMIT = 0.000001f;

void LUI_DrawImage(LUIElement* element, float left, float top, float right, float bottom, float depth, float uRepeat,
                   float vRepeat, float red, float green, float blue, float alpha, const Material* material,
                   const float* texCoords, uint8_t kind, bool followMotion, lua_State* L);
void LUI_DrawText(LUIElement* element, float x, float y, float depth, float red, float green, float blue, float alpha,
                  const char* text, const FontHandle* font, float height, float width, int alignment, int styleIndex,
                  bool followMotion, float lineSpacing, bool shrinkToFit, lua_State* L);
void LUI_DrawTextWithCursor(LUIElement* element, float red, float green, float blue, float alpha, const char* text,
                            const FontHandle* font, float height, int caretPosition, char caretChar, lua_State* L);
// One screen line from the quad's top-left to its bottom-right corner, always written at once (lines
// are never recorded); consecutive lines of one width join one command.
void LUI_DrawLine(float x0, float y0, float x1, float y1, uint8_t width, float depth, float red, float green,
                  float blue, float alpha);

int LUI_LuaCall_DrawRectangle(lua_State* L);
int LUI_LuaCall_DrawText(lua_State* L);
void LUI_RegisterDrawGlobals(lua_State* L);
