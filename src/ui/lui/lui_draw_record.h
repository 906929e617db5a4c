#pragma once
// Recorded drawing: an element's text lines and image quads kept as a chain of draw records and
// written again each frame without laying anything out, until its layout marks them stale.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUIDrawRecord;
struct FontHandle;
struct Material;

constexpr int LUI_TEXT_NO_LIMIT = 0x7fffffff;
constexpr int LUI_GLOW_PRESET_COUNT = 5;

void ColorToBytes(const float* color, uint8_t* bytes);
// Records one text line after previous (none: it starts the element's chain, replacing any).
LUIDrawRecord* LUI_AddTextDrawRecord(LUIElement* element, lua_State* L, const float* corners, float depth,
                                     const uint8_t* colorBytes, const FontHandle* font, const char* text,
                                     int textStyle, float rotation, float scale, float skewY, float skewX,
                                     int styleIndex, LUIDrawRecord* previous, float lineX, float lineBottom,
                                     bool followsMotion);
void LUI_ReplayDrawRecords(lua_State* L, const LUIDrawRecord* first, uint8_t pulseByte, uint32_t pulseStartTime);
// One text command from a line quad's bottom-left corner.
void LUI_DrawStyledText(int styleIndex, const char* text, const FontHandle* font, float depth, float xFactor,
                        float scale, const float* color, int textStyle, const float* quad, float dx, float dy,
                        float rotation, float skewY, float skewX, bool pulseOn, uint8_t pulseByte,
                        uint32_t pulseStartTime);
void LUI_DrawStyledText3D(const float* matrix, float x, float bottom, float depth, float xFactor, float scale,
                          const float* color, const char* text, const FontHandle* font, int textStyle,
                          int styleIndex);
constexpr int LUI_TECHNIQUE_2D = 8;  // the technique slot 2-D drawing uses
constexpr uint8_t LUI_TECHNIQUE_FLAG_SCALED_QUAD = 1;
const Material* LUI_GetLoaderMaterial(const Material* material);
// Whether the material's 2-D technique draws at render size (through the late pass).
bool LUI_MaterialDrawsScaledQuad(const Material* material);
// One image quad: texture coordinates (first u, v, second u, v; none: 0, 0, 1, 1) moved to the
// material's atlas frame, the second pair times the repeats.
void LUI_WriteImageQuad(const float* corners, const float* color, const Material* material, const float* texCoords,
                        float uRepeat, float vRepeat);
