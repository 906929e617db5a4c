#pragma once
// The keys of the item kinds: the common gate of value keys, slider and yes/no keys, text entry
// in edit fields, and the mouse capture that keeps a list-box arrow or thumb, or a slider,
// working while a mouse button is held.

#include <cstdint>

struct UiContext;
struct itemDef;

// The mouse capture; active while `item` is set.
struct MenuCapture {
  int32_t nextRepeatTime;
  int32_t nextSpeedUpTime;
  int32_t repeatInterval;
  int32_t key;
  float lastX;
  float lastY;
  float grabOffset;
  bool isThumbDrag;
  itemDef* item;
  int32_t scrollDown;
};
// The capture's first repeat, its speed-up step and the fastest repeat.
constexpr int MENU_CAPTURE_FIRST_REPEAT_MS = 500;
constexpr int MENU_CAPTURE_SPEED_UP_MS = 150;
constexpr int MENU_CAPTURE_SPEED_UP_STEP_MS = 40;
// Text entry holds at most this many characters in insert mode.
constexpr int MENU_EDIT_INSERT_LIMIT = 255;

// The per-kind key entry for the focused item: true when the kind took the key.
bool Item_HandleKindKey(UiContext* context, itemDef* item, int key, int down);
// The common gate of slider, yes/no, multiple-choice and enumeration keys.
bool Item_AcceptsKey(const UiContext* context, const itemDef* item, int key);
bool Item_Slider_HandleKey(UiContext* context, itemDef* item, int key);
void Item_Slider_SetFromCursor(UiContext* context, itemDef* item);
bool Item_YesNo_HandleKey(UiContext* context, itemDef* item, int key);
// 1 to keep editing, 0 when text entry ends with the key.
int Item_EditField_HandleKey(UiContext* context, itemDef* item, int key);

// A key-binding item: ENTER or a click on it waits for a key; the next key press is bound to its
// command (a third key replaces both, BACKSPACE unbinds, ESCAPE keeps the keys; characters and
// the console key are ignored). True when the item took the key.
bool BindItem_HandleKey(UiContext* context, itemDef* item, int key, int down);

// On a mouse-button press handled by an item: a list-box arrow or thumb, or a slider's value.
void Item_StartCapture(UiContext* context, itemDef* item, int key);
void ListBox_CaptureAutoScroll(UiContext* context, void* capture);
void ListBox_CaptureThumbDrag(UiContext* context, void* capture);
void Item_Slider_CaptureDrag(UiContext* context, void* capture);
bool UI_IsCaptureActive();
const MenuCapture* UI_GetCapture();
void UI_ReleaseListBoxCapture();
// Once a frame: the capture's handler.
void Menus_RunCapture(UiContext* context);
// The slider-steps setting.
void UI_RegisterItemKeyDvars();

// Kinds handled elsewhere.
bool Item_OwnerDraw_HandleKey(UiContext* context, itemDef* item, int key);
