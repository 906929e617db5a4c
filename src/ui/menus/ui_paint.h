#pragma once
// Painting the menus of a menu context into the render command list, once per frame: the main
// pass and the late pass, each menu's window and items, and the item painters of the text
// kinds, edit fields and sliders.

#include <cstdint>

struct UiContext;
struct menuDef;
struct itemDef;
struct windowDef;
struct UIRectDef;
struct FontHandle;
struct ScreenMapping;

constexpr float UI_BORDER_SHADE_DEFAULT = 0.5f;

// The settings painting reads: the menu-list display, item outlines, one menu shown alone and
// the darker tone of the bevelled borders.
// The debug display: the frame-rate text and the item outlines.
constexpr uint32_t UI_DVAR_DEBUG_DISPLAY = 0x3B679132;
void UI_RegisterPaintDvars();

// Pass 1 holds the menus of the late-pass static flag. A full-screen menu whose lerps did not
// end this frame hides the stack below it; without one, visible menus off the stack go first.
void Menus_PaintAll(UiContext* context, int pass);
void Menus_UpdateBlur(UiContext* context);
bool Menu_IsVisibleForPaint(const UiContext* context, const menuDef* menu);
bool Menu_Paint(UiContext* context, menuDef* menu);
// The background inset by the border and scaled about its centre; the border on the unscaled
// rectangle.
void Window_Paint(UiContext* context, itemDef* item, windowDef* window, const ScreenMapping* mapping, float scale,
                  float alpha, float fadeAmount, float fadeInAmount, float fadeClamp, int fadeCycle);
void Item_Paint(UiContext* context, const ScreenMapping* mapping, itemDef* item);

// Item painters.
void Item_PaintText(UiContext* context, itemDef* item);
// The text of an item with static flag 0x800000, laid out in lines in its rectangle inset by its
// border size; the extent drawn becomes its text rectangle.
void Item_PaintWrappedText(UiContext* context, itemDef* item, const char* text, const float* colour, bool subtitle,
                           const float* subtitleGlow, bool subtitleFlag);
void Item_GetTextColor(UiContext* context, itemDef* item, float* color);
// How far a scrolling text (kind 21) has moved up in its layout rectangle: still for the start
// delay, up at the set speed until its last line shows, held for the end pause, then faded out
// and faded in again at the top (the colour's alpha lowered) before the cycle starts again. 0
// for a text that fits.
float Item_GetTextScrollOffset(UiContext* context, itemDef* item, float alignY, const UIRectDef* rect, const char* text,
                               const FontHandle* font, int alignMode, float* colour);
// The scrolling text's start delay, speed, end pause and fade settings.
void UI_RegisterTextScrollDvars();
void Item_UpdateTextRect(UiContext* context, itemDef* item, const char* text);
void Item_PaintEditField(UiContext* context, itemDef* item);
void Item_PaintSlider(UiContext* context, itemDef* item);
// A key-binding item shows its command's keys, or "@MENU_BIND_KEY_PENDING" while it waits.
void BindItem_Paint(UiContext* context, itemDef* item);
// The x of the slider's value on its 96-unit track; 0 without edit-field data.
float Item_GetSliderValueX(int localClient, const itemDef* item);
// The left end of the slider's track.
float Item_GetSliderTrackX(const itemDef* item);
// An edit field's text: its local variable (empty when missing), else its setting's value text.
const char* Item_GetEditFieldText(UiContext* context, const itemDef* item, char* buffer, int size);
// The colour breathing between itself and 80 % of itself with the UI clock.
void Item_PulseColor(const UiContext* context, const float* base, float* out);
void Color_LerpClamped(const float* from, const float* to, float* out, float t);
constexpr float UI_SLIDER_WIDTH = 96.0f;

// Not built yet: the painters and texts of the other kinds, the focus step.
void ListBox_Paint(UiContext* context, itemDef* item);
void OwnerDrawItem_Paint(UiContext* context, itemDef* item);
// The UI font the item's textFont names.
const FontHandle* Item_GetFont(int localClient, const itemDef* item);
void GameMsgWindowItem_Paint(UiContext* context, itemDef* item);
void TickerItem_Paint(UiContext* context, itemDef* item);
// Back to the start: offsets 0 and the item's height; idle when the item has no text.
void TickerItem_Reset(UiContext* context, itemDef* item);
// A local client's ticker: 0 idle, 1 rising, 2 paused, 3 sliding left, 4 paused, 5 rising out.
struct TickerState {
  int32_t lastStep;
  int32_t pauseUntil;
  float offsetX;
  float offsetY;
  int32_t state;
};
TickerState* UI_GetTickerStateForTest(int localClient);
void UI_DrawFrameRate(UiContext* context);
