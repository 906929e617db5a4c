#pragma once
// Text of the old menus: widths and drawing at a scale relative to the 48-pixel reference
// height, on the virtual 640 x 480 screen of a screen mapping.

struct FontHandle;
struct ScreenMapping;
struct UIRectDef;

// The width in whole pixels of at most maxChars characters (0: all) of text at the scale.
int UI_TextWidth(const char* text, int maxChars, const FontHandle* font, float scale);
// The height in whole pixels of a line of text at the scale.
float UI_TextHeight(const FontHandle* font, float scale);
// The point placed by the alignment modes and snapped to whole pixels; one text command.
void UI_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float scale, const float* colour, int style);
// The same without snapping to whole pixels.
void UI_DrawTextUnsnapped(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                          float y, int horzAlign, int vertAlign, float scale, const float* colour, int style);
// Centred on x (half the whole-pixel width left of it), with the screen alignment modes 0, 0.
void UI_DrawCenteredText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                         float y, float scale, const float* colour, int style);
// The text itself when it fits maxWidth pixels, else its longest beginning that fits with the
// localized ellipsis after it (the ellipsis alone when nothing does), in one of
// UI_TRUNCATE_BUFFERS rotating buffers: valid until that many further calls.
constexpr int UI_TRUNCATE_BUFFERS = 4;
constexpr int UI_TRUNCATE_SIZE = 1024;
const char* UI_TruncateTextWithEllipsis(const char* text, const FontHandle* font, float scale, int maxWidth);
// The same for each line of a text of lines; a line's last colour code carries on past its cut.
const char* UI_TruncateLinesWithEllipsis(const char* text, const FontHandle* font, float scale, int maxWidth);
// The same with the cursor character drawn before character cursorPos.
void UI_DrawTextWithCursor(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                           float x, float y, int horzAlign, int vertAlign, float scale, const float* colour, int style,
                           int cursorPos, char cursorChar);
// The letter effect of a text that types itself in and decays letter by letter (birth 0: none),
// drawn with the two glow materials.
struct Material;
struct UiTextEffects {
  const Material* glowMaterialA;
  const Material* glowMaterialB;
  int decayBirth;
  int decayLetterTime;
  int decayStart;
  int decayDuration;
};
// Placed and snapped as UI_DrawText. A subtitle is the renderer's glowing text in glowColour
// (subtitleFlag: its stronger glow); any other text the effect text with glowColour (alpha 0: no
// glow) and the letter effect (null: none).
void UI_DrawTextWithEffects(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                            float x, float y, int horzAlign, int vertAlign, float scale, const float* colour,
                            int style, const float* glowColour, bool subtitle, bool subtitleFlag,
                            const UiTextEffects* effects);
// Drawing cut to the rectangle placed through the mapping, in whole pixels; until cleared.
void UI_SetScissor(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign);
void UI_ClearScissor();

// Text alignment modes: horizontal in bits 0-1 (left, centred, right), the first baseline in
// bits 2-3 (at y, a line below y, the rectangle's middle, its last line on the bottom).
constexpr int UI_TEXT_ALIGN_HORZ_MASK = 0x3;
constexpr int UI_TEXT_ALIGN_CENTER = 1;
constexpr int UI_TEXT_ALIGN_RIGHT = 2;
constexpr int UI_TEXT_ALIGN_VERT_MASK = 0xC;
constexpr int UI_TEXT_ALIGN_TOP = 4;
constexpr int UI_TEXT_ALIGN_MIDDLE = 8;
constexpr int UI_TEXT_ALIGN_BOTTOM = 12;

// The width a text is broken at in the rectangle: unbroken for a rectangle of width 0, lines of
// like length for a centred text wider than it, else the rectangle's width.
int Text_GetWrapWidth(const char* text, const UIRectDef* rect, const FontHandle* font, float scale, int maxChars,
                      int alignMode);
// The first width from minWidth on in steps of 8, below maxWidth, that breaks the text into
// that many lines; maxWidth when none does.
int UI_FindWrapWidthForLines(const char* text, int maxChars, const FontHandle* font, float scale, int lines,
                             int minWidth, int maxWidth);
// One line height per line of the text broken for the rectangle.
float Text_GetWrappedHeight(const char* text, const UIRectDef* rect, const FontHandle* font, float scale,
                            int alignMode);
// The text broken into at most 128 lines for the rectangle and drawn line by line from (x, y) by
// the alignment mode, with the rectangle's alignment bytes; the extent (optional) is what was
// drawn: the widest line's x and width, and the height down to the baseline after the last line.
// With clip, drawing is cut to the rectangle and lines whose baseline lies above its top or more
// than a line below its bottom are not drawn.
void UI_DrawTextInRect(const ScreenMapping* mapping, const char* text, const UIRectDef* rect, const FontHandle* font,
                       float x, float y, float scale, const float* colour, int style, int alignMode,
                       UIRectDef* extent, bool clip);
// UI_DrawTextInRect with each line through UI_DrawTextWithEffects when effects is set (subtitle,
// glowColour, subtitleFlag and the letter effect passed on), and with snap the line height in
// whole pixels.
void UI_DrawWrappedText(const ScreenMapping* mapping, const char* text, const UIRectDef* rect, const FontHandle* font,
                        float x, float y, float scale, const float* colour, int style, int alignMode,
                        UIRectDef* extent, bool subtitle, bool effects, const float* glowColour, bool subtitleFlag,
                        bool clip, const UiTextEffects* letterEffect, bool snap);
// The height of the text broken for a rectangle of that width.
float UI_GetTextHeightForWidth(const char* text, float width, const FontHandle* font, float scale, int alignMode);
// The item's edit cursor moved delta characters through the text, colour codes stepped over
// without counting.
struct itemDef;
int UI_StepCursorOverColorCodes(int localClient, const itemDef* item, const char* text, int delta);
