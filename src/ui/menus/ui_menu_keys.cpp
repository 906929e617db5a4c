// The key route of a menu, item focus, navigation, hover and hit tests.

#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"

#include <cmath>

#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/input/mouse.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_menu_commands.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_feeders.h"

namespace {

constexpr int K_SHIFT_KEY = 160;
constexpr int K_F11_KEY = 177;
constexpr int K_F12_KEY = 178;
constexpr int K_KP_UPARROW_KEY = 183;
constexpr int K_KP_DOWNARROW_KEY = 189;
constexpr int K_KP_ENTER_KEY = 191;
// Marks a character event rather than a key press. Such values start at 1024, so they skip the
// allowed-binding check and lie above MENU_KEY_HANDLER_LAST.
constexpr int MENU_CHARACTER_BIT = 0x400;
constexpr int MENU_LAST_ROUTED_KEY = K_MWHEELUP;
constexpr int MENU_KEY_HANDLER_LAST = 255;
constexpr uint32_t UI_DVAR_DEVELOPER_KEYS = 0xC4724D65;
// Used with HasAny, so either bit counts as shown.
constexpr uint32_t WINDOW_SHOWN = WINDOW_VISIBLE | WINDOW_HIT_VISIBLE;
// Tested with Has, so both bits are required: a focus bit on a hidden window doesn't count.
constexpr uint32_t WINDOW_FOCUSED = WINDOW_VISIBLE | WINDOW_HASFOCUS;
constexpr uint32_t WINDOW_HOVER_FLAGS = 0x300;
// The same bit as WINDOW_STATIC_HORIZONTAL, read here on list boxes only.
constexpr uint32_t WINDOW_STATIC_FOCUS_FIRST_ROW = 0x200000;
// Covers WINDOW_STATIC_MODAL and WINDOW_STATIC_OUTOFBOUNDS_ESC together, so a comparison can tell
// modal alone from modal with the escape flag.
constexpr uint32_t WINDOW_STATIC_MODAL_MASK = 0x3000000;
constexpr char MENU_SELECT_TOP_LISTS[][20] = {"playlist_listing", "recipe_selection", "map_selection"};

// One set of input state shared by all menus: at most one item is edited and one waits for a bind
// key. The pointers are borrowed, which is why Menu_EndItemInput drops those that belong to a
// given menu.
struct MenuInputGlobals {
  bool editingActive;
  itemDef* editingItem;
  itemDef* bindingItem;
  // True while an outside click is being passed on. That route calls Menu_HandleKey again for
  // another menu, and without the guard the call could start the same route over.
  bool outOfBoundsGuard;
};
MenuInputGlobals s_input;

int Client(const UiContext* context) { return context->localClientNum; }
uint32_t Flags(const UiContext* context, const windowDef* w) { return w->dynamicFlags[Client(context)]; }
bool Has(const UiContext* context, const windowDef* w, uint32_t bits) { return (Flags(context, w) & bits) == bits; }
bool HasAny(const UiContext* context, const windowDef* w, uint32_t bits) { return (Flags(context, w) & bits) != 0; }
void Add(UiContext* context, windowDef* w, uint32_t bits) { w->dynamicFlags[Client(context)] |= bits; }
// Clears just the given bits. Unlike Window_RemoveDynamicFlags it doesn't drop focus along with
// visibility; the callers here pass focus and hover bits only.
void Remove(UiContext* context, windowDef* w, uint32_t bits) { w->dynamicFlags[Client(context)] &= ~bits; }

// Returns a reference, so the walks below move the stored cursor as they go.
int& Cursor(const UiContext* context, menuDef* menu) { return menu->data->cursorItem[Client(context)]; }

// K_MOUSE3 is in this set and is a mouse button as well: it runs the focused item without the
// rectangle test that K_MOUSE1 and K_MOUSE2 get.
bool IsActivateKey(int key) {
  return key == K_BUTTON_A || key == K_ENTER || key == K_BUTTON_START || key == K_KP_ENTER_KEY || key == K_MOUSE3;
}
// Relies on the mouse button key numbers being consecutive.
bool IsMouseButton(int key) { return key >= K_MOUSE1 && key <= K_MOUSE3; }
bool IsWheel(int key) { return key == K_MWHEELDOWN || key == K_MWHEELUP; }

// The text rectangle of a text item: its stored rectangle with the top placed h above y.
bool InsideTextRect(const UiContext* context, const itemDef* item, float x, float y) {
  const menuRect r = Item_GetTextHitRect(Client(context), item);
  return Rect_ContainsPoint(Client(context), &r, x, y);
}

bool InsideRect(const UiContext* context, const menuRect* rect, float x, float y) {
  return Rect_ContainsPoint(Client(context), rect, x, y);
}

bool IsTextItemWithText(const itemDef* item) { return item->type == ITEM_TYPE_TEXT && item->text; }

// Stricter than Item_CanFocus: the enable test runs here even when the item has neither the enable
// nor the disable flag.
bool CanTakeRowFocus(int localClient, const itemDef* item) {
  return item && !(item->window.staticFlags & WINDOW_STATIC_DECORATION) && Item_CanFocus(localClient, item) &&
         Item_DvarTest(item, ITEM_DVAR_ENABLE);
}

// Turns cursor values outside the array, such as -1 or itemCount, into null.
itemDef* ItemAt(const menuDef* menu, int index) {
  return index >= 0 && index < menu->itemCount ? menu->items[index] : nullptr;
}

menuDef* FocusedMenu(const UiContext* context) { return Menus_GetFocused(context); }

// The last item with the focus that is shown and not disabled.
itemDef* FocusedItem(UiContext* context, menuDef* menu) {
  itemDef* found = nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (item && Has(context, &item->window, WINDOW_FOCUSED) && Item_IsVisible(Client(context), item) &&
        !Item_IsDisabled(Client(context), item)) {
      found = item;
    }
  }
  return found;
}

void RunAction(UiContext* context, itemDef* item) { Item_RunEventHandlers(context, item, item->action); }

// Runs a script command when a step walk enters one of the listed list boxes: feederTop when
// coming from above, feederBottom from below. Hover and direct focus leave the list as it was.
void SelectListEdge(UiContext* context, itemDef* item, int mode, const char* command) {
  if (!item || mode != ITEM_FOCUS_STEP || item->type != ITEM_TYPE_LISTBOX || !item->window.name) return;
  for (const char* name : MENU_SELECT_TOP_LISTS) {
    if (I_stricmp(item->window.name, name) == 0) {
      Item_RunScript(context, item, command);
      return;
    }
  }
}

// Undoes Item_MouseEnter in reverse order, text first and then the item. Each flag is cleared
// after its handlers, so they still see the hover state.
void ItemMouseLeave(UiContext* context, itemDef* item) {
  if (HasAny(context, &item->window, WINDOW_MOUSEOVERTEXT)) {
    Item_RunEventHandlers(context, item, item->mouseExitText);
    Remove(context, &item->window, WINDOW_MOUSEOVERTEXT);
  }
  Item_RunEventHandlers(context, item, item->mouseExit);
  Remove(context, &item->window, WINDOW_HOVER_FLAGS | WINDOW_MOUSEOVER);
}

// Lets hover act only for a short time after the cursor moved, so a resting cursor doesn't take
// focus back from key navigation.
bool CursorMovedRecently(const UiContext* context) {
  return UI_MenuTimeNow() - context->cursorMoveTime <= MENU_HOVER_WINDOW_MS;
}

// Step 10 of the key route: keys the items did not take.
void HandleMenuKey(UiContext* context, menuDef* menu, itemDef* focused, int key) {
  const int client = Client(context);
  // Activation keys end here even with nothing focused; they don't fall through to navigation.
  if (IsActivateKey(key)) {
    if (!focused) return;
    if (Item_IsTextEntry(focused)) {
      // Typing starts at the first character with overstrike on. A mouse click goes through
      // Item_EditField_Begin instead.
      focused->cursorPos[client] = 0;
      UI_SetEditingItem(focused);
      CL_SetOverstrikeMode(client, true);
    } else if (!Item_IsDisabled(client, focused)) {
      RunAction(context, focused);
    }
    return;
  }
  switch (key) {
    case K_BUTTON_B:
    case K_ESCAPE:
      if (!s_input.bindingItem) Menu_RunEventHandlers(context, menu, menu->data->onEsc);
      return;
    case K_TAB:
    case K_DOWNARROW:
    case K_RIGHTARROW:
    case K_KP_DOWNARROW_KEY:
    case K_MWHEELDOWN: Menu_SetNextCursorItem(context, menu, ITEM_FOCUS_STEP); return;
    case K_UPARROW:
    case K_LEFTARROW:
    case K_KP_UPARROW_KEY:
    case K_MWHEELUP: Menu_SetPrevCursorItem(context, menu, ITEM_FOCUS_STEP); return;
    case K_DPAD_UP:
    case K_APAD_UP:
      // Up and left split the same question: if the previous focusable item is on this row, up
      // does nothing and left moves to it; otherwise up moves and left does nothing. Down and
      // right do the same with the next item.
      if (!Menu_PrevItemOnSameRow(client, menu)) Menu_SetPrevCursorItem(context, menu, ITEM_FOCUS_DIRECT);
      return;
    case K_DPAD_DOWN:
    case K_APAD_DOWN:
      if (!Menu_NextItemOnSameRow(client, menu)) Menu_SetNextCursorItem(context, menu, ITEM_FOCUS_DIRECT);
      return;
    case K_DPAD_LEFT:
    case K_APAD_LEFT:
      if (Menu_PrevItemOnSameRow(client, menu)) Menu_SetPrevCursorItem(context, menu, ITEM_FOCUS_DIRECT);
      return;
    case K_DPAD_RIGHT:
    case K_APAD_RIGHT:
      if (Menu_NextItemOnSameRow(client, menu)) Menu_SetNextCursorItem(context, menu, ITEM_FOCUS_DIRECT);
      return;
    case K_F11_KEY:
      if (Dvar_GetIntByHash(UI_DVAR_DEVELOPER_KEYS) != 0) {
        if (Dvar* debug = Dvar_FindByHash(UI_DVAR_DEBUG_DISPLAY)) Dvar_SetBool(debug, !Dvar_GetBool(debug));
      }
      return;
    case K_F12_KEY:
      if (Dvar_GetIntByHash(UI_DVAR_DEVELOPER_KEYS) != 0) CmdBuf_AddText(client, "screenshot\n");
      return;
    case K_MOUSE1:
    case K_MOUSE2:
      if (!focused) return;
      // A text item answers to clicks on its text rectangle, other kinds to their whole window
      // rectangle.
      if (focused->type == ITEM_TYPE_TEXT) {
        if (InsideTextRect(context, focused, context->cursorX, context->cursorY)) RunAction(context, focused);
      } else if (InsideRect(context, &focused->window.rect, context->cursorX, context->cursorY)) {
        if (Item_IsTextEntry(focused)) {
          Item_EditField_Begin(context, focused);
        } else {
          RunAction(context, focused);
        }
      }
      return;
    default: return;
  }
}

}  // namespace

// Narrower than Item_IsEditFieldKind: it goes by type, not dataType, and leaves out text, slider,
// yes/no and bind items. A null item gives false.
bool Item_IsTextEntry(const itemDef* item) {
  switch (item ? item->type : -1) {
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD:
    case ITEM_TYPE_VALIDFILEFIELD:
    case ITEM_TYPE_DECIMALFIELD:
    case ITEM_TYPE_UPREDITFIELD:
    case ITEM_TYPE_EMAILFIELD:
    case ITEM_TYPE_PASSWORDFIELD: return true;
    default: return false;
  }
}

// Called for each mouse move over the item, so the flags are what make the enter handlers run once
// per visit. Text items keep a second flag for their text rectangle, which can be entered and left
// while the cursor stays inside the item.
void Item_MouseEnter(UiContext* context, itemDef* item, float x, float y) {
  if (!item || !Item_IsVisible(Client(context), item)) return;
  bool inside = false;
  if (IsTextItemWithText(item)) {
    inside = InsideTextRect(context, item, x, y);
    if (inside && !HasAny(context, &item->window, WINDOW_MOUSEOVERTEXT)) {
      Item_RunEventHandlers(context, item, item->mouseEnterText);
      Add(context, &item->window, WINDOW_MOUSEOVERTEXT);
    } else if (!inside && HasAny(context, &item->window, WINDOW_MOUSEOVERTEXT)) {
      Item_RunEventHandlers(context, item, item->mouseExitText);
      Remove(context, &item->window, WINDOW_MOUSEOVERTEXT);
    }
  }
  if (!HasAny(context, &item->window, WINDOW_MOUSEOVER)) {
    Item_RunEventHandlers(context, item, item->mouseEnter);
    Add(context, &item->window, WINDOW_MOUSEOVER);
  }
  if (!inside && item->type == ITEM_TYPE_LISTBOX) ListBox_MouseOver(Client(context), item, x, y);
}

menuRect Item_GetTextHitRect(int localClient, const itemDef* item) {
  if (!item) return {};
  // With a stored y of 100 and a height of 12, the result starts at 88 and ends at 100. A width of
  // 0 leaves y as it is.
  menuRect r = item->textRect[localClient];
  // Text rectangles are kept by their baseline.
  if (r.w != 0.0f) r.y -= r.h;
  return r;
}

// Maps the rectangle through its own alignment and the point through the full-screen alignment, so
// both are compared in the same screen space. Comparing the raw numbers would be wrong for an
// aligned rectangle. The edges count as inside, so touching rectangles share theirs.
bool Rect_ContainsPoint(int localClient, const menuRect* rect, float x, float y) {
  if (!rect) return false;
  const ScreenMapping* mapping = CL_GetViewScreenMapping(localClient);
  float left = rect->x, top = rect->y, w = rect->w, h = rect->h;
  CL_ApplyScreenMappingBody(mapping, &left, &top, &w, &h, rect->horzAlign, rect->vertAlign);
  const float px = CL_ScreenMappingApplyX(mapping, x, SCREEN_ALIGN_FULLSCREEN);
  const float py = CL_ScreenMappingApplyY(mapping, y, SCREEN_ALIGN_FULLSCREEN);
  return px >= left && px <= left + w && py >= top && py <= top + h;
}

bool Menu_HitTest(int localClient, const menuDef* menu, float x, float y) {
  if (!menu || !(menu->window.dynamicFlags[localClient] & (WINDOW_VISIBLE | WINDOW_HIT_VISIBLE))) return false;
  // Being inside the menu is not enough: a shown item that is not decoration must also contain the
  // point, so empty menu areas give no hit.
  if (!Rect_ContainsPoint(localClient, &menu->window.rect, x, y)) return false;
  for (int i = 0; i < menu->itemCount; i++) {
    const itemDef* item = menu->items[i];
    if (!item || (item->window.staticFlags & WINDOW_STATIC_DECORATION)) continue;
    if (!(item->window.dynamicFlags[localClient] & (WINDOW_VISIBLE | WINDOW_HIT_VISIBLE))) continue;
    if (IsTextItemWithText(item)) {
      menuRect r = item->textRect[localClient];
      r.y -= r.h;
      if (Rect_ContainsPoint(localClient, &r, x, y)) return true;
    } else if (Rect_ContainsPoint(localClient, &item->window.rect, x, y)) {
      return true;
    }
  }
  return false;
}

// Returns 1 when the request is accepted, which for a text item doesn't mean that it has the
// focus: with the cursor off its text, the flag goes back to the previous item, yet the menu
// cursor still moves and 1 is returned. Walks rely on this to stop at text items.
int Item_SetFocus(UiContext* context, itemDef* item, float x, float y, int mode) {
  const int client = Client(context);
  if (!item || !Item_CanFocus(client, item)) return 0;
  // An item that already has the focus is left alone, so its onFocus handlers don't run again.
  if (Has(context, &item->window, WINDOW_FOCUSED) && Item_IsVisible(client, item)) return 1;
  menuDef* parent = item->parent;
  if (!parent) return 0;
  if (mode != ITEM_FOCUS_DIRECT && (parent->window.staticFlags & WINDOW_STATIC_EDIT_FOCUS_ONLY) &&
      !Item_IsEditFieldKind(item)) {
    return 0;
  }
  const menuDef* focusedMenu = FocusedMenu(context);
  // Where the focused menu and the item's menu both cover the point, the focused one wins and the
  // other can't take focus through it.
  if (focusedMenu && focusedMenu != parent && InsideRect(context, &focusedMenu->window.rect, x, y) &&
      InsideRect(context, &parent->window.rect, x, y)) {
    return 0;
  }
  // The old focus is cleared before the new one is set, so at most one of them holds it; the old
  // item is kept for the text case below.
  itemDef* previous = Menu_ClearItemFocus(context, parent);
  if (item->type != ITEM_TYPE_TEXT) {
    Add(context, &item->window, WINDOW_HASFOCUS);
    if (item->type == ITEM_TYPE_LISTBOX && !(item->window.staticFlags & WINDOW_STATIC_FOCUS_FIRST_ROW)) {
      Add(context, &item->window, WINDOW_LB_HIGHLIGHT);
    }
    Item_RunEventHandlers(context, item, item->onFocus);
  } else if (InsideTextRect(context, item, x, y)) {
    Add(context, &item->window, WINDOW_HASFOCUS);
  } else if (previous) {
    // The text was missed, so the previous item gets its focus back and its onFocus handlers run
    // again.
    Add(context, &previous->window, WINDOW_HASFOCUS);
    Item_RunEventHandlers(context, previous, previous->onFocus);
  }
  // Text entries leave the menu cursor where it is.
  if (!Item_IsTextEntry(item)) {
    for (int i = 0; i < parent->itemCount; i++) {
      if (parent->items[i] == item) Cursor(context, parent) = i;
    }
  }
  return 1;
}

// Walks forward from the stored cursor until an item accepts focus, wrapping at the end. With
// three items and the cursor at 2 it tries 0, then 1, and is then back at its start. From -1 it
// tries 0, 1 and 2 once, restores -1 and returns null.
itemDef* Menu_SetNextCursorItem(UiContext* context, menuDef* menu, int mode) {
  int& cursor = Cursor(context, menu);
  // Below -1 the walk would never meet its start again.
  if (cursor < -1) cursor = -1;
  const int start = cursor;
  if (start >= menu->itemCount) return nullptr;
  bool secondTry = false;
  for (;;) {
    cursor++;
    if (cursor >= menu->itemCount) {
      if (start == -1) {
        cursor = start;
        return nullptr;
      }
      cursor = 0;
    }
    // Full circle. Step mode tries the starting item once more; the other modes return it without
    // asking it to take focus.
    if (cursor == start) {
      if (mode != ITEM_FOCUS_STEP || secondTry) return ItemAt(menu, start);
      secondTry = true;
    }
    itemDef* item = ItemAt(menu, cursor);
    if (Item_SetFocus(context, item, context->cursorX, context->cursorY, mode)) {
      SelectListEdge(context, item, mode, "feederTop");
      return item;
    }
    if (secondTry && cursor == start) return ItemAt(menu, start);
  }
}

// The backward twin of Menu_SetNextCursorItem. A negative cursor becomes itemCount, so with three
// items the walk tries 2, 1 and 0 and then gives up, because index 3 is never reached again.
itemDef* Menu_SetPrevCursorItem(UiContext* context, menuDef* menu, int mode) {
  int& cursor = Cursor(context, menu);
  if (cursor < 0) cursor = menu->itemCount;
  const int start = cursor;
  // An empty menu has to leave here: wrapping would otherwise set the cursor to -1 and look for an
  // item that doesn't exist.
  if (start > menu->itemCount || menu->itemCount <= 0) return nullptr;
  bool secondTry = false;
  for (;;) {
    cursor--;
    if (cursor < 0) cursor = menu->itemCount - 1;
    if (cursor == start) {
      if (mode != ITEM_FOCUS_STEP || secondTry) return ItemAt(menu, start);
      secondTry = true;
    }
    itemDef* item = ItemAt(menu, cursor);
    if (Item_SetFocus(context, item, context->cursorX, context->cursorY, mode)) {
      SelectListEdge(context, item, mode, "feederBottom");
      return item;
    }
    if (secondTry && cursor == start) return ItemAt(menu, start);
    // A start past the last item is never met again: one full turn ends the walk.
    if (start == menu->itemCount && cursor == 0) return nullptr;
  }
}

// Tells whether the next focusable item lies to the right on the same row, without moving the
// cursor.
bool Menu_NextItemOnSameRow(int localClient, const menuDef* menu) {
  const int at = menu->data->cursorItem[localClient];
  const itemDef* current = ItemAt(menu, at);
  if (!current) return false;
  // The row test uses the vertical centre of the current item: y 100 and height 20 give 110, which
  // is on the row of an item from 95 to 115 but not of one starting at 110, as the comparison is
  // strict.
  const float c = current->window.rect.y + current->window.rect.h * 0.5f;
  for (int i = at + 1; i < menu->itemCount; i++) {
    const itemDef* item = menu->items[i];
    if (!CanTakeRowFocus(localClient, item)) continue;
    // The first focusable candidate decides; items after it are not looked at, even if they are on
    // the row.
    return c > item->window.rect.y && c < item->window.rect.y + item->window.rect.h &&
           item->window.rect.x > current->window.rect.x;
  }
  return false;
}

// Looks backward from the cursor and wants a smaller x; otherwise as Menu_NextItemOnSameRow.
bool Menu_PrevItemOnSameRow(int localClient, const menuDef* menu) {
  const int at = menu->data->cursorItem[localClient];
  const itemDef* current = ItemAt(menu, at);
  if (!current) return false;
  const float c = current->window.rect.y + current->window.rect.h * 0.5f;
  for (int i = at - 1; i >= 0; i--) {
    const itemDef* item = menu->items[i];
    if (!CanTakeRowFocus(localClient, item)) continue;
    return c > item->window.rect.y && c < item->window.rect.y + item->window.rect.h &&
           item->window.rect.x < current->window.rect.x;
  }
  return false;
}

// Prefers the item under the cursor and otherwise takes the first in item order that accepts
// focus. If none does, the cursor is left at 0 and the result is null.
itemDef* Menu_FocusFirstItem(UiContext* context, menuDef* menu) {
  if (!menu) return nullptr;
  Menu_ClearItemFocus(context, menu);
  // Force skips the recent-movement test, since the cursor may have been at rest for some time.
  if (Menu_HandleMouseMove(context, menu, 0, 1)) return ItemAt(menu, Cursor(context, menu));
  Menu_ClearItemFocus(context, menu);
  int& cursor = Cursor(context, menu);
  // The loop variable is the stored cursor itself, so it must be reset if the loop runs out.
  for (cursor = 0; cursor < menu->itemCount; cursor++) {
    itemDef* item = menu->items[cursor];
    if (Item_SetFocus(context, item, context->cursorX, context->cursorY, ITEM_FOCUS_DIRECT)) return item;
  }
  cursor = 0;
  return nullptr;
}

// Updates hover and focus for one menu and returns 1 only when an item accepted the focus. A click
// asks for direct focus, which gets past the edit-fields-only rule; a plain move asks for hover
// focus.
int Menu_HandleMouseMove(UiContext* context, menuDef* menu, int isClick, int force) {
  if (!context->cursorActive || !menu || !HasAny(context, &menu->window, WINDOW_SHOWN)) return 0;
  // A list-box capture or a pending bind owns the mouse, so hover must not change focus meanwhile.
  if (UI_IsCaptureActive() || s_input.bindingItem) return 0;
  if (!force && !CursorMovedRecently(context)) return 0;
  const int client = Client(context);
  const float x = context->cursorX, y = context->cursorY;
  itemDef* focused = nullptr;
  // Leaving is handled in a pass of its own, so exit handlers of the old item run before enter
  // handlers of the new one.
  for (int i = menu->itemCount - 1; i >= 0; i--) {
    itemDef* item = menu->items[i];
    if (!item || !HasAny(context, &item->window, WINDOW_SHOWN) || !Item_IsVisible(client, item)) continue;
    if (!focused && Has(context, &item->window, WINDOW_FOCUSED)) focused = item;
    if (!InsideRect(context, &item->window.rect, x, y) && HasAny(context, &item->window, WINDOW_MOUSEOVER)) {
      ItemMouseLeave(context, item);
    }
  }
  bool took = false;
  for (int i = menu->itemCount - 1; i >= 0; i--) {
    itemDef* item = menu->items[i];
    if (!item || !HasAny(context, &item->window, WINDOW_SHOWN) || !Item_IsVisible(client, item)) continue;
    if (!InsideRect(context, &item->window.rect, x, y)) continue;
    if (IsTextItemWithText(item) && !InsideTextRect(context, item, x, y)) continue;
    // Visible and not fading out: the mask has to leave exactly WINDOW_VISIBLE.
    if ((Flags(context, &item->window) & (WINDOW_VISIBLE | WINDOW_FADINGOUT)) != WINDOW_VISIBLE) continue;
    Item_MouseEnter(context, item, x, y);
    // Each item under the cursor gets its enter handling, but focus is offered only until one
    // accepts. Going from the last index down gives later items precedence where they overlap.
    if (!took) took = Item_SetFocus(context, item, x, y, isClick ? ITEM_FOCUS_DIRECT : ITEM_FOCUS_HOVER) != 0;
  }
  if (took) return 1;
  // Focus is dropped only when the cursor is off the focused item, so hovering over a gap clears
  // it.
  if (focused && !InsideRect(context, &focused->window.rect, x, y)) Menu_ClearItemFocus(context, menu);
  return 0;
}

// Offers the move to open menus from the top of the stack down, and stops at the first that takes
// focus or at a full-screen menu, which covers the rest.
void Menus_HandleMouseMove(UiContext* context) {
  menuDef* focused = FocusedMenu(context);
  if (focused && (focused->window.staticFlags & WINDOW_STATIC_MODAL)) {
    Menu_HandleMouseMove(context, focused, 0, 0);
    return;
  }
  for (int i = context->openMenuCount - 1; i >= 0; i--) {
    menuDef* menu = context->menuStack[i];
    if (Menu_HandleMouseMove(context, menu, 0, 0)) return;
    if (menu->data->fullScreen) return;
  }
}

// Handles a mouse button outside the menu: either it acts as escape, or the topmost open menu that
// is really hit gets the focus and the key.
void Menu_HandleOutOfBoundsClick(UiContext* context, menuDef* menu, int key, int down) {
  if (down && (menu->window.staticFlags & WINDOW_STATIC_OUTOFBOUNDS_ESC)) {
    Menu_RunEventHandlers(context, menu, menu->data->onEsc);
    Menus_HandleMouseMove(context);
    return;
  }
  const int client = Client(context);
  for (int i = context->openMenuCount - 1; i >= 0; i--) {
    menuDef* hit = context->menuStack[i];
    if (!Menu_IsFocusable(hit) || !Menu_HitTest(client, hit, context->cursorX, context->cursorY)) continue;
    // Focus is exclusive among open menus, so it is removed from all of them before the hit menu
    // receives it.
    for (int j = 0; j < context->openMenuCount; j++) Remove(context, &context->menuStack[j]->window, WINDOW_HASFOCUS);
    Add(context, &hit->window, WINDOW_FOCUSED);
    Menus_HandleMouseMove(context);
    // Focus has to settle on the item under the cursor before the key is handled, or the click
    // would act on the item focused earlier. K_MOUSE1 counts as a click here, other buttons as
    // hover.
    Menu_HandleMouseMove(context, hit, key == K_MOUSE1, 0);
    Menu_HandleKey(context, hit, key, down);
    break;
  }
  bool anyShown = false;
  for (int i = 0; i < context->menuCount; i++) {
    if (HasAny(context, &context->menus[i]->window, WINDOW_SHOWN)) anyShown = true;
  }
  // With no menu shown any more, the menus give up the input focus.
  if (!anyShown) UI_SetMenuFocus(client, false);
}

int Menu_RunKeyHandlers(UiContext* context, menuDef* menu, int key) {
  // Handlers need an item to run on. This temporary one carries just the parent menu, and item
  // handlers run on it too, so they don't see their own item.
  itemDef runner{};
  runner.parent = menu;
  // The menu's own handlers come before those of its items, and the first match ends the search.
  for (const menuKeyHandler* h = menu->data->onKey; h; h = h->next) {
    if (h->key == key) {
      Item_RunEventHandlers(context, &runner, h->action);
      return 1;
    }
  }
  const int client = Client(context);
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (!item) continue;
    // Decoration can't be focused, so its key handlers work whenever it is visible; other items
    // need the focus.
    const bool eligible = HasAny(context, &item->window, WINDOW_VISIBLE) &&
                          (HasAny(context, &item->window, WINDOW_HASFOCUS) ||
                           (item->window.staticFlags & WINDOW_STATIC_DECORATION));
    if (!eligible || !Item_IsVisible(client, item) || Item_IsDisabled(client, item)) continue;
    for (const menuKeyHandler* h = item->onKey; h; h = h->next) {
      if (h->key == key) {
        Item_RunEventHandlers(context, &runner, h->action);
        return 1;
      }
    }
  }
  return 0;
}

// Routes one key event, stopping at the first stage that takes it: a pending bind, text editing,
// the allowed binding, an outside click, the list box at the cursor, the focused item's kind, the
// scripted key handlers and last the built-in navigation. The order matters, since each stage may
// use keys that a later one would also accept.
void Menu_HandleKey(UiContext* context, menuDef* menu, int key, int down) {
  const int client = Client(context);
  // Releases are swallowed as well, so nothing else reacts while a bind waits.
  if (s_input.bindingItem) {
    if (down) BindItem_HandleKey(context, s_input.bindingItem, key, down);
    return;
  }
  if (s_input.editingActive && down) {
    // A result of zero ends the editing and uses up the key. Otherwise a normal key stays with the
    // editor, while a mouse button ends the editing and goes on below as a click.
    if (!Item_EditField_HandleKey(context, s_input.editingItem, key)) {
      UI_SetEditingItem(nullptr);
      return;
    }
    if (!IsMouseButton(key)) return;
    UI_SetEditingItem(nullptr);
    // Refreshes hover and focus so that the click is judged by what is under the cursor now.
    Menus_HandleMouseMove(context);
  }
  if (!menu) return;
  const bool character = (key & MENU_CHARACTER_BIT) != 0;
  if (down && !character && menu->data->allowedBinding && key >= 0 && key < CL_KEY_COUNT) {
    const int binding = CL_GetKeyBinding(client, key);
    // The binding runs here, not through the client's key route, which would hand the key
    // straight back to the menus.
    if (binding && binding == Cmd_FindActionCommand(menu->data->allowedBinding)) {
      CL_ExecuteBinding(client, binding, key, 0);
      return;
    }
  }
  // A menu covering 640 by 480 from the origin is treated like a full-screen one, as it has no
  // outside. A modal menu keeps outside clicks to itself unless it also has the escape flag.
  if (down && IsMouseButton(key) && !menu->data->fullScreen &&
      (menu->window.staticFlags & WINDOW_STATIC_MODAL_MASK) != WINDOW_STATIC_MODAL &&
      !(menu->window.rect.x == 0.0f && menu->window.rect.y == 0.0f && menu->window.rect.w == 640.0f &&
        menu->window.rect.h == 480.0f) &&
      !InsideRect(context, &menu->window.rect, context->cursorX, context->cursorY) && !s_input.outOfBoundsGuard) {
    s_input.outOfBoundsGuard = true;
    Menu_HandleOutOfBoundsClick(context, menu, key, down);
    s_input.outOfBoundsGuard = false;
    return;
  }
  itemDef* focused = FocusedItem(context, menu);
  // The wheel only serves a focused list box; elsewhere it would step the focus through the items.
  if (IsWheel(key) && (!focused || focused->type != ITEM_TYPE_LISTBOX)) return;
  itemDef* cursorItem = ItemAt(menu, Cursor(context, menu));
  // The list box at the cursor gets keys even when it doesn't hold the focus; a nonzero result
  // runs its action and ends the route.
  if (cursorItem && cursorItem->type == ITEM_TYPE_LISTBOX && Item_CanFocus(client, cursorItem) && down &&
      !IsMouseButton(key) && !IsWheel(key)) {
    if (!focused) Item_SetFocus(context, cursorItem, context->cursorX, context->cursorY, ITEM_FOCUS_STEP);
    if (ListBox_HandleKey(context, cursorItem, key, down, 0)) {
      RunAction(context, cursorItem);
      return;
    }
  }
  // Releases reach the item's kind handler too; everything after it needs a press.
  if (focused && Item_HandleKindKey(context, focused, key, down)) {
    RunAction(context, focused);
    return;
  }
  if (!down) return;
  // Runs ahead of the navigation, so a menu script can give keys such as the arrows or escape
  // another meaning.
  if (key >= 1 && key <= MENU_KEY_HANDLER_LAST && Menu_RunKeyHandlers(context, menu, key)) return;
  // Shift with tab is dropped here, so it doesn't step forward like plain tab.
  if (key == K_TAB && CL_IsKeyDown(client, K_SHIFT_KEY)) return;
  if (key < 0 || key > MENU_LAST_ROUTED_KEY) return;
  HandleMenuKey(context, menu, focused, key);
}

// Scales a full-screen menu position to pixels and rounds to the nearest. It moves the system
// cursor only; cursorX and cursorY in the context are not written here.
void UI_SetCursorPos(UiContext* context, float x, float y) {
  const ScreenMapping* mapping = CL_GetViewScreenMapping(Client(context));
  const float px = x * mapping->fullScaleX * CL_GetScreenScaleX();
  const float py = y * mapping->fullScaleY * CL_GetScreenScaleY();
  Sys_SetCursorPos(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)));
}

// Selects a row in each item fed by the given feeder. The menu is the one passed in, else the one
// found by name, else the focused one; with none of them nothing happens.
void Menus_SetFeederSelection(UiContext* context, menuDef* menu, int feeder, int index, const char* name) {
  if (!menu && name) menu = Menus_FindByName(context, name);
  if (!menu) menu = FocusedMenu(context);
  if (!menu) return;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (!item || item->special != static_cast<float>(feeder)) continue;
    const int client = Client(context);
    item->cursorPos[client] = index;
    // The feeder is told for each matching item, list box or not; scrolling below needs list-box
    // data.
    UI_FeederSelection(client, item->special, index);
    itemListBoxData* list = item->type == ITEM_TYPE_LISTBOX ? Item_GetListBoxData(item) : nullptr;
    if (!list) continue;
    const int visible = ListBox_VisibleRows(client, item);
    int& start = list->startPos[client];
    if (index >= start && index < start + visible) continue;
    // Puts the row near the middle: index 50 with 10 visible rows gives a start of 46. With 52
    // rows the next line caps it at 42.
    start = index - (visible - 1) / 2;
    if (start > ListBox_RowCount(client, item) - visible) start = ListBox_RowCount(client, item) - visible;
    // Has to come after the cap, which goes negative for short lists: 5 rows with 10 visible give
    // -5.
    if (start < 0) start = 0;
  }
}

// Keeps the flag and the pointer in step; null ends the editing.
void UI_SetEditingItem(itemDef* item) {
  s_input.editingActive = item != nullptr;
  s_input.editingItem = item;
}

// Drops the editing, binding and mouse capture that belong to this menu's items, so that later
// keys are not sent to them. State held for other menus stays.
void Menu_EndItemInput(menuDef* menu) {
  if (s_input.editingItem && s_input.editingItem->parent == menu) UI_SetEditingItem(nullptr);
  if (s_input.bindingItem && s_input.bindingItem->parent == menu) {
    s_input.bindingItem = nullptr;
    // The override goes with the pending bind; UI_SetBindingItem changes the pointer alone.
    UI_SetBindingOverride(false);
  }
  const MenuCapture* capture = UI_GetCapture();
  // The capture's item is checked for null because a capture can be active without one.
  if (UI_IsCaptureActive() && capture->item && capture->item->parent == menu) UI_ReleaseListBoxCapture();
}

bool UI_IsEditingActive() { return s_input.editingActive; }
itemDef* UI_GetEditingItem() { return s_input.editingItem; }
bool UI_IsEditingItem(const UiContext*, const itemDef* item) { return s_input.editingActive && s_input.editingItem == item; }
void UI_SetBindingItem(itemDef* item) { s_input.bindingItem = item; }
itemDef* UI_GetBindingItem() { return s_input.bindingItem; }
bool UI_IsWaitingForBindKey() { return s_input.bindingItem != nullptr; }
void UI_ResetMenuInputForTest() {
  // Clears the pointers and the guard, then ends a capture, which is kept outside s_input.
  s_input = {};
  UI_ReleaseListBoxCapture();
}
