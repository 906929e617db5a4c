#pragma once
// Text drawing on the render thread: text commands laid out glyph by glyph into the 2-D batch,
// with colour escapes, inline images, button glyphs, line breaks, a character limit, rotation,
// shear, a transform, a style, a blinking cursor and the decode effect.

#include <cstdint>

struct FontHandle;
struct Material;
struct GfxCmdHeader;
struct GfxMatrix;
struct GlyphRecord;

constexpr int R_WARN_FOGABLE_2D_GLYPH = 76;
constexpr int TEXT_INLINE_IMAGE_HEADER = 5;  // '^', marker, width, height, name length

// How far the decode effect has gone.
struct TextRevealState {
  bool decoding;
  uint32_t seed;
  int visibleLength;
  bool fading;
  int fadeElapsed;
};

// False when the text is not to be drawn at all.
bool R_TextRevealTiming(const char* text, int length, uint32_t flags, int clockChoice,
                        int32_t start, int32_t perChar, int32_t duration, int32_t fade,
                        TextRevealState* out);

// Everything a 2-D text draw reads.
struct TextDrawParams {
  const char* text;
  const FontHandle* font;
  int fontHeight;
  float x, y;
  float sinA, cosA;
  float xScale, yScale;
  float shear, slope;
  float depth;
  uint8_t color[4];
  int maxChars;
  uint32_t flags;
  int cursorPos;
  int cursorChar;
  int clockChoice;
  int32_t revealStart, revealPerChar, revealDuration, revealFade;
  const GfxMatrix* transform;  // null without flag 0x4000
  float extraSpacing;
  const float* style;  // 14 floats, or null
};
void R_DrawText2D(const TextDrawParams* params);

void R_DrawGlyphQuad(const Material* material, float x, float y, float w, float h, float leftDy,
                     float rightDy, float topDx, float sinA, float cosA, const GfxMatrix* transform,
                     const GlyphRecord* glyph, uint32_t color, float depth);
void R_DrawTextCursor(const Material* material, int cursorChar, float x, float y, float sinA,
                      float cosA, const FontHandle* font, float xScale, float yScale, uint32_t color);
// The escape at `escape` ('^', marker, width, height, name length, name); gives the advance.
float R_DrawTextInlineImage(const char* escape, float x, float y, float sinA, float cosA,
                            const FontHandle* font, float xScale, float yScale, uint32_t color);
void R_DrawText3D(const char* text, const FontHandle* font, const float* origin, const float* axisA,
                  const float* axisB, uint32_t color);

const GfxCmdHeader* R_CmdDrawText(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawText3D(const GfxCmdHeader** cursor);

// The colours of escapes '8', '9' and ':' (bytes red, green, blue, alpha).
void R_SetTextColorCodes(const float* colour8, const float* colour9, const float* colourColon);
// The colour of a colour-code character; 0xFFFFFFFF for one that is not a code.
void R_ColorFromCodeChar(int c, uint32_t* out);
// True for the characters drawn as untinted icons.
bool R_IsIconChar(int c);
// The clock the text effects read in place of the client's real time (null: the client's).
void R_SetTextRealTimeForTest(int (*clock)());

// The 3-D text command, which no writer emits: origin, font, the two axes, colour, text.
#pragma pack(push, 4)
struct GfxCmdDrawText3D {
  uint8_t header[4];
  float origin[3];
  const FontHandle* font;
  float axisA[3];
  float axisB[3];
  uint8_t color[4];
  char text[4];
};
#pragma pack(pop)
