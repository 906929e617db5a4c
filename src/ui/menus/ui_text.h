#pragma once
// Text of the old menus: widths and drawing at a scale relative to the 48-pixel reference
// height, on the virtual 640 x 480 screen of a screen mapping.

struct FontHandle;
struct ScreenMapping;

// The width in whole pixels of at most maxChars characters (0: all) of text at the scale.
int UI_TextWidth(const char* text, int maxChars, const FontHandle* font, float scale);
// The height in whole pixels of a line of text at the scale.
float UI_TextHeight(const FontHandle* font, float scale);
// The point placed by the alignment modes and snapped to whole pixels; one text command.
void UI_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float scale, const float* colour, int style);
// The "connect" menu (asset type 35) drawn for the local client.
void UI_DrawConnectMenu(int localClient);
