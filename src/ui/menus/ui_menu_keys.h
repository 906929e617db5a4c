#pragma once
// Keys and the cursor inside the menus of a context: the key route of a menu, the item focus,
// keyboard and gamepad navigation with its row rules, hover with its enter and exit scripts,
// clicks outside a menu, and hit tests in screen coordinates.

struct UiContext;
struct menuDef;
struct itemDef;
struct menuRect;

// Item_SetFocus modes.
constexpr int ITEM_FOCUS_DIRECT = 0;  // clicks, gamepad directions, focusing by command
constexpr int ITEM_FOCUS_STEP = 1;    // arrow keys, TAB, the wheel
constexpr int ITEM_FOCUS_HOVER = 2;
// The cursor counts as moving for this long after its last movement.
constexpr int MENU_HOVER_WINDOW_MS = 200;

void Menu_HandleKey(UiContext* context, menuDef* menu, int key, int down);
void Menus_HandleMouseMove(UiContext* context);
// 1 when an item took the focus.
int Menu_HandleMouseMove(UiContext* context, menuDef* menu, int isClick, int force);
void Menu_HandleOutOfBoundsClick(UiContext* context, menuDef* menu, int key, int down);
// 1 when a handler for the key ran.
int Menu_RunKeyHandlers(UiContext* context, menuDef* menu, int key);
// 1 when the item has the focus afterwards.
int Item_SetFocus(UiContext* context, itemDef* item, float x, float y, int mode);
// The item now under the cursor, or null.
itemDef* Menu_SetNextCursorItem(UiContext* context, menuDef* menu, int mode);
itemDef* Menu_SetPrevCursorItem(UiContext* context, menuDef* menu, int mode);
itemDef* Menu_FocusFirstItem(UiContext* context, menuDef* menu);
bool Menu_NextItemOnSameRow(int localClient, const menuDef* menu);
bool Menu_PrevItemOnSameRow(int localClient, const menuDef* menu);
bool Menu_HitTest(int localClient, const menuDef* menu, float x, float y);
bool Rect_ContainsPoint(int localClient, const menuRect* rect, float x, float y);
// The cursor over a visible item: its enter scripts, and the rows of a list box.
void Item_MouseEnter(UiContext* context, itemDef* item, float x, float y);
// The item's text rectangle with its top where the text starts (a zero rectangle for none).
menuRect Item_GetTextHitRect(int localClient, const itemDef* item);
void UI_SetCursorPos(UiContext* context, float x, float y);
// The selected row of every list box of the feeder in the menu (else the one named, else the
// focused one).
void Menus_SetFeederSelection(UiContext* context, menuDef* menu, int feeder, int index, const char* name);

// Edit, numeric, file-name, decimal, upper-case, e-mail and password fields.
bool Item_IsTextEntry(const itemDef* item);
// Text entry shared by the menus of every context: the cursor at the end of the field's text.
void Item_EditField_Begin(UiContext* context, itemDef* item);
// The item receiving the typed characters (null: text entry ends).
void UI_SetEditingItem(itemDef* item);
// A closing menu takes its text entry, its waiting key-binding item and its capture with it.
void Menu_EndItemInput(menuDef* menu);
bool UI_IsEditingActive();
itemDef* UI_GetEditingItem();
bool UI_IsEditingItem(const UiContext* context, const itemDef* item);
// A key-binding item waiting for its key (null: none).
void UI_SetBindingItem(itemDef* item);
itemDef* UI_GetBindingItem();
// Whether a key-binding item waits for its key.
bool UI_IsWaitingForBindKey();
// Tests: no text entry, no waiting binding, no guard, no capture.
void UI_ResetMenuInputForTest();
