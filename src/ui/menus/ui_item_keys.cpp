// Value keys, text entry and the mouse capture of the menu items.

#include "ui/menus/ui_item_keys.h"

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_item_values.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr int K_SHIFT_KEY = 160;
constexpr int K_INS_KEY = 161;
constexpr int K_DEL_KEY = 162;
constexpr int K_HOME_KEY = 165;
constexpr int K_END_KEY = 166;
constexpr int K_KP_HOME_KEY = 182;
constexpr int K_KP_UPARROW_KEY = 183;
constexpr int K_KP_LEFTARROW_KEY = 185;
constexpr int K_KP_RIGHTARROW_KEY = 187;
constexpr int K_KP_END_KEY = 188;
constexpr int K_KP_DOWNARROW_KEY = 189;
constexpr int K_KP_ENTER_KEY = 191;
constexpr int K_KP_INS_KEY = 192;
constexpr int K_KP_DEL_KEY = 193;
// Marks a key event that carries a typed character: 0x441 is the letter A, 0x41, with this bit
// set. The bit is masked off before the character is used.
constexpr int MENU_CHARACTER_BIT = 0x400;
// Backspace in a field is handled as a typed character and so is not among the keys of EditKey.
constexpr int MENU_CHAR_BACKSPACE = 8;
constexpr int EDIT_TEXT_SIZE = 1024;
constexpr int YESNO_TEXT_SIZE = 25;
constexpr float SLIDER_DRAG_HALF_WIDTH = 4.0f;

using CaptureHandler = void (*)(UiContext*, void*);

// There is one capture for the whole UI, not one for each client. A set capturedItem is what makes
// it count as active, and handlerData points back at the capture member of this same record.
struct ItemKeyGlobals {
  MenuCapture capture;
  CaptureHandler handler;
  void* handlerData;
  itemDef* capturedItem;
  const Dvar* sliderSteps;
};
ItemKeyGlobals s_keys;

int Client(const UiContext* context) { return context->localClientNum; }
// Counts on the mouse buttons having consecutive key numbers.
bool IsMouseButton(int key) { return key >= K_MOUSE1 && key <= K_MOUSE3; }

bool CursorInRect(const UiContext* context, const menuRect* rect) {
  return Rect_ContainsPoint(Client(context), rect, context->cursorX, context->cursorY);
}

void SetDvarText(const char* name, const char* text) { Dvar_SetFromStringByName(name, text, DVAR_SOURCE_UISCRIPT); }

float DvarNumber(const char* name) {
  char text[EDIT_TEXT_SIZE];
  Dvar_GetValueTextToBuffer(Dvar_HashName(name), text, sizeof(text));
  return static_cast<float>(atof(text));
}

void SetDvarNumber(const char* name, float value) {
  // This format keeps six significant digits and drops trailing zeros: a third is stored as
  // 0.333333 and twenty as 20.
  char text[64];
  snprintf(text, sizeof(text), "%g", value);
  SetDvarText(name, text);
}

// The result is used as a divisor, so a missing setting or a value that is not above 0 becomes 1.
// The lookup by name serves calls made before UI_RegisterItemKeyDvars has run.
float SliderSteps() {
  const Dvar* steps = s_keys.sliderSteps ? s_keys.sliderSteps : Dvar_FindByHash(Dvar_HashName("ui_sliderSteps"));
  const float value = steps ? Dvar_GetFloat(steps) : 0.0f;
  return value > 0.0f ? value : 1.0f;
}

// --- Text entry -------------------------------------------------------------------------------

struct EditState {
  char text[EDIT_TEXT_SIZE];
  // Not kept in step while the text is being edited; ReadEditText sets it again at the end of each
  // write.
  int length;
};

void ReadEditText(UiContext* context, const itemDef* item, EditState* edit) {
  Item_GetEditFieldText(context, item, edit->text, EDIT_TEXT_SIZE);
  edit->length = static_cast<int>(strlen(edit->text));
}

// Writes the text back and reads what was stored (a setting may refuse or change it).
void WriteEditText(UiContext* context, const itemDef* item, EditState* edit) {
  if (item->localVar) {
    if (LocalVar* var = UI_FindLocalVar(&context->localVars, item->localVar)) UI_SetLocalVarString(var, edit->text);
  } else {
    SetDvarText(item->dvar, edit->text);
  }
  ReadEditText(context, item, edit);
}

// Moves the first painted character only as far as needed. With 10 painted characters, cursor 15
// moves the offset from 0 to 5, and a cursor then set to 3 moves it to 3.
void FollowCursor(const UiContext* context, itemDef* item, itemEditFieldData* data) {
  const int cursor = item->cursorPos[Client(context)];
  if (cursor < data->paintOffset) {
    data->paintOffset = cursor;
  } else if (data->maxPaintChars > 0 && cursor - data->maxPaintChars > data->paintOffset) {
    data->paintOffset = cursor - data->maxPaintChars;
  }
}

// The focus moved on from a field: an edit field reached takes the entry. 0 when the focus went
// to an item that is no edit field (the entry ends with it).
int MoveEntry(UiContext* context, itemDef* item, bool next, int mode, bool resetCursor) {
  menuDef* menu = item->parent;
  if (!menu) return 0;
  itemDef* reached = next ? Menu_SetNextCursorItem(context, menu, mode) : Menu_SetPrevCursorItem(context, menu, mode);
  // With nowhere to go the entry stays in the field it is in.
  if (!reached) return 1;
  if (resetCursor) reached->cursorPos[Client(context)] = 0;
  // Coming round to the starting item does not end the entry; reaching another item that takes no
  // text does.
  if (!Item_IsTextEntry(reached)) return reached == item ? 1 : 0;
  UI_SetEditingItem(reached);
  return 1;
}

// The character after the kind's filter: 0 drops it, -1 ends the entry.
int FilterCharacter(const itemDef* item, int c) {
  if (c < ' ' || c > '~') return 0;  // control codes, and bytes that would split a UTF-8 text
  if (c == '@' && item->type != ITEM_TYPE_EMAILFIELD && item->type != ITEM_TYPE_PASSWORDFIELD) return 0;
  // The range test above also keeps the character within what the ctype functions accept.
  switch (item->type) {
    case ITEM_TYPE_VALIDFILEFIELD: return isalnum(c) || c == '-' || c == '_' ? c : 0;
    // A character that is no digit ends the entry here, while the file name field above merely
    // drops what it does not take.
    case ITEM_TYPE_NUMERICFIELD: return isdigit(c) ? c : -1;
    case ITEM_TYPE_DECIMALFIELD:
      // The separator is stored as a point whatever the language. Where it is a comma, typing a
      // comma stores a point, and a typed point is no digit and ends the entry.
      if (c == Com_GetDecimalSeparator()) return '.';
      return isdigit(c) ? c : -1;
    case ITEM_TYPE_UPREDITFIELD: return toupper(c);
    default: return c;
  }
}

// Answers 1 while the entry goes on and 0 when it ends. A character that is dropped or finds no
// room still answers 1, so the field keeps the keys.
int TypeCharacter(UiContext* context, itemDef* item, itemEditFieldData* data, EditState* edit, int c) {
  int& cursor = item->cursorPos[Client(context)];
  if (c == MENU_CHAR_BACKSPACE) {
    if (cursor > 0) {
      // The extra byte takes the terminator along. With length 5 and cursor 3, three bytes move
      // down by one: two characters and the terminator.
      memmove(edit->text + cursor - 1, edit->text + cursor, static_cast<size_t>(edit->length - cursor) + 1);
      cursor--;
      WriteEditText(context, item, edit);
      FollowCursor(context, item, data);
    }
    return 1;
  }
  c = FilterCharacter(item, c);
  if (c < 0) return 0;
  if (c == 0) return 1;
  if (CL_GetOverstrikeMode(Client(context))) {
    // Overstrike replaces the character at the cursor, so the limit applies to the cursor's place.
    // Insertion below makes the text longer and tests its length instead.
    if (data->maxChars > 0 && cursor >= data->maxChars) {
      if (data->maxCharsGotoNext) return MoveEntry(context, item, true, ITEM_FOCUS_DIRECT, false);
      return 1;
    }
    // Leaves room for the terminator: the last character can go to index 1022, with the terminator
    // at 1023.
    if (cursor >= EDIT_TEXT_SIZE - 1) return 1;
    // At the end of the text the new character takes the terminator's place, so another one is set
    // behind it first.
    if (cursor == edit->length) edit->text[cursor + 1] = '\0';
  } else {
    if (edit->length >= MENU_EDIT_INSERT_LIMIT || (data->maxChars > 0 && edit->length >= data->maxChars)) return 1;
    // Opens a gap at the cursor by moving the rest of the text, terminator included, up by one.
    memmove(edit->text + cursor + 1, edit->text + cursor, static_cast<size_t>(edit->length - cursor) + 1);
  }
  edit->text[cursor] = static_cast<char>(c);
  WriteEditText(context, item, edit);
  // The length is now that of the stored text. If the setting refused a character typed at the end
  // of abc, the length is still 3 and the cursor stays at 3; if it took it, the cursor moves to 4.
  if (cursor < edit->length) cursor++;
  FollowCursor(context, item, data);
  // In a field of 4 characters the fourth one brings the cursor to 4, and the entry moves on to
  // the start of the next field, so a value split over several fields can be typed in one go.
  if (data->maxCharsGotoNext && data->maxChars > 0 && cursor >= data->maxChars) {
    return MoveEntry(context, item, true, ITEM_FOCUS_DIRECT, true);
  }
  return 1;
}

// Non-character keys; -1 when the key is no editing key.
int EditKey(UiContext* context, itemDef* item, itemEditFieldData* data, EditState* edit, int key) {
  const int client = Client(context);
  int& cursor = item->cursorPos[client];
  switch (key) {
    case K_DEL_KEY:
    case K_KP_DEL_KEY:
      if (cursor < edit->length) {
        // The count includes the terminator: with length 5 and cursor 1, four bytes move, three
        // characters and the terminator. The cursor stays where it is.
        memmove(edit->text + cursor, edit->text + cursor + 1, static_cast<size_t>(edit->length - cursor));
        WriteEditText(context, item, edit);
      }
      return 1;
    case K_RIGHTARROW:
    case K_KP_RIGHTARROW_KEY:
    case K_LEFTARROW:
    case K_KP_LEFTARROW_KEY: {
      const int delta = key == K_RIGHTARROW || key == K_KP_RIGHTARROW_KEY ? 1 : -1;
      cursor = UI_StepCursorOverColorCodes(client, item, edit->text, delta);
      FollowCursor(context, item, data);
      return 1;
    }
    case K_HOME_KEY:
    case K_KP_HOME_KEY:
      cursor = 0;
      data->paintOffset = 0;
      return 1;
    case K_END_KEY:
    case K_KP_END_KEY:
      cursor = edit->length;
      FollowCursor(context, item, data);
      return 1;
    case K_INS_KEY:
    case K_KP_INS_KEY: CL_SetOverstrikeMode(client, !CL_GetOverstrikeMode(client)); return 1;
    default: return -1;
  }
}

int NavigateFromField(UiContext* context, itemDef* item, int key) {
  switch (key) {
    // Tab goes forward and Shift with Tab goes back.
    case K_TAB: return MoveEntry(context, item, !CL_IsKeyDown(Client(context), K_SHIFT_KEY), ITEM_FOCUS_STEP, false);
    case K_UPARROW:
    case K_KP_UPARROW_KEY: return MoveEntry(context, item, false, ITEM_FOCUS_STEP, false);
    case K_DOWNARROW:
    case K_KP_DOWNARROW_KEY: return MoveEntry(context, item, true, ITEM_FOCUS_STEP, false);
    case K_ENTER:
    // Enter runs the accept handlers before the entry ends, and Escape ends it without them.
    // Escape does not bring back the earlier text, because each edit was stored as it was made.
    case K_KP_ENTER_KEY: Item_RunEventHandlers(context, item, item->onAccept); return 0;
    case K_ESCAPE: return 0;
    default: return 1;
  }
}

// --- Capture ----------------------------------------------------------------------------------

void BeginCapture(itemDef* item, int key, CaptureHandler handler) {
  // Callers fill the capture in first and call this last: they begin by resetting the whole
  // record, which would wipe the item and key set here.
  s_keys.capture.item = item;
  s_keys.capture.key = key;
  s_keys.capturedItem = item;
  s_keys.handler = handler;
  s_keys.handlerData = &s_keys.capture;
}

void StartRepeat(const UiContext* context, MenuCapture* capture) {
  capture->nextRepeatTime = context->realTime + MENU_CAPTURE_FIRST_REPEAT_MS;
  capture->nextSpeedUpTime = context->realTime + MENU_CAPTURE_SPEED_UP_MS;
  capture->repeatInterval = MENU_CAPTURE_FIRST_REPEAT_MS;
}

// Both due times are counted from the present time and not from the time missed, so one long frame
// causes a single repeat and not a burst of them.
void RunRepeat(UiContext* context, MenuCapture* capture) {
  if (context->realTime > capture->nextRepeatTime) {
    ListBox_HandleKey(context, capture->item, capture->key, 1, 0);
    capture->nextRepeatTime = context->realTime + capture->repeatInterval;
  }
  if (context->realTime > capture->nextSpeedUpTime) {
    capture->nextSpeedUpTime = context->realTime + MENU_CAPTURE_SPEED_UP_MS;
    // Each speed-up takes one fixed step off the interval, until half a step or less is left; from
    // then on the rate stays the same.
    if (capture->repeatInterval >= MENU_CAPTURE_SPEED_UP_STEP_MS / 2 + 1) {
      capture->repeatInterval -= MENU_CAPTURE_SPEED_UP_STEP_MS;
    }
  }
}

int ClampRow(float row, int overflow) {
  // Written as a negated test so that a value that is not a number also gives row 0 and never
  // reaches the conversion below.
  if (!(row > 0.0f)) return 0;
  if (row > static_cast<float>(overflow)) return overflow;
  // Rounds to the nearest row: 2.6 gives row 3. Values above the overflow were cut before this, so
  // the conversion stays in range.
  return static_cast<int>(row + 0.5f);
}

}  // namespace

// A mouse button counts only with the pointer on the item. While the pointer is active, Tab counts
// only with the pointer off it. Other keys need just a visible item with the focus.
bool Item_AcceptsKey(const UiContext* context, const itemDef* item, int key) {
  if (!item || !Window_HasDynamicFlags(Client(context), &item->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) return false;
  if (IsMouseButton(key)) return context->cursorActive && CursorInRect(context, &item->window.rect);
  if (key == K_TAB && context->cursorActive) return !CursorInRect(context, &item->window.rect);
  return true;
}

bool Item_Slider_HandleKey(UiContext* context, itemDef* item, int key) {
  const itemEditFieldData* data = Item_GetEditFieldData(item);
  if (!data || !item->dvar || !Item_AcceptsKey(context, item, key)) return false;
  if (IsMouseButton(key)) {
    Item_Slider_SetFromCursor(context, item);
    return true;
  }
  // A step set on the item wins. Otherwise the range is divided: 0 to 1 with 20 steps moves by
  // 0.05 a key press.
  const float step = data->stepVal > 0.0f ? data->stepVal : (data->maxVal - data->minVal) / SliderSteps();
  float value = DvarNumber(item->dvar);
  switch (key) {
    case K_DPAD_LEFT:
    case K_APAD_LEFT:
    case K_LEFTARROW:
    case K_PGUP:
      value -= step;
      // Only the end the value is moving towards is tested, here and in the case below.
      if (value < data->minVal) value = data->minVal;
      break;
    case K_DPAD_RIGHT:
    case K_APAD_RIGHT:
    case K_RIGHTARROW:
    case K_PGDN:
      value += step;
      if (value > data->maxVal) value = data->maxVal;
      break;
    default: return false;
  }
  SetDvarNumber(item->dvar, value);
  return true;
}

void Item_Slider_SetFromCursor(UiContext* context, itemDef* item) {
  const itemEditFieldData* data = Item_GetEditFieldData(item);
  if (!data || !item->dvar) return;
  const ScreenMapping* mapping = CL_GetViewScreenMapping(Client(context));
  float left = Item_GetSliderTrackX(item), top = item->window.rect.y, width = UI_SLIDER_WIDTH, height = 0.0f;
  // The track is brought into screen units with the item's own alignment, and the pointer is
  // mapped below, so that the two can be subtracted.
  CL_ApplyScreenMappingBody(mapping, &left, &top, &width, &height, item->window.rect.horzAlign,
                            item->window.rect.vertAlign);
  // The width is a divisor below, so a track that has collapsed changes nothing.
  if (!(width > 0.0f)) return;
  float along = CL_ScreenMappingApplyX(mapping, context->cursorX, SCREEN_ALIGN_FULLSCREEN) - left;
  along = along < 0.0f ? 0.0f : along > width ? width : along;
  // On a track 200 wide with a range of 0 to 100, a pointer 50 along stores 25. The clamp above
  // keeps the result between the two ends.
  SetDvarNumber(item->dvar, data->minVal + along / width * (data->maxVal - data->minVal));
}

bool Item_YesNo_HandleKey(UiContext* context, itemDef* item, int key) {
  if (!item->dvar || !Item_AcceptsKey(context, item, key)) return false;
  switch (key) {
    case K_ENTER:
    case K_LEFTARROW:
    case K_RIGHTARROW:
    case K_PGDN:
    case K_PGUP:
    case K_MOUSE1:
    case K_MOUSE2:
    case K_MOUSE3: break;
    default: return false;
  }
  char text[YESNO_TEXT_SIZE];
  Dvar_GetValueTextToBuffer(Dvar_HashName(item->dvar), text, sizeof(text));
  char out[4];
  // Anything that reads as nonzero counts as yes: 2 becomes 0, while 0 or a text that is no number
  // becomes 1.
  snprintf(out, sizeof(out), "%i", atoi(text) != 0 ? 0 : 1);
  SetDvarText(item->dvar, out);
  return true;
}

void Item_EditField_Begin(UiContext* context, itemDef* item) {
  if (!item) return;
  const int client = Client(context);
  if (itemEditFieldData* data = Item_GetEditFieldData(item)) data->paintOffset = 0;
  char text[EDIT_TEXT_SIZE];
  item->cursorPos[client] = static_cast<int>(strlen(Item_GetEditFieldText(context, item, text, sizeof(text))));
  UI_SetEditingItem(item);
  // Overstrike at the end of a text still appends, so typing right after the entry begins extends
  // the text; characters are replaced only once the cursor has been moved back.
  CL_SetOverstrikeMode(client, true);
  if (menuDef* menu = item->parent) {
    // MoveEntry steps from the menu's cursor item and not from the field itself, so that index
    // must point at this field before Tab or an arrow key is pressed.
    for (int i = 0; i < menu->itemCount; i++) {
      if (menu->items[i] == item) menu->data->cursorItem[client] = i;
    }
  }
}

int Item_EditField_HandleKey(UiContext* context, itemDef* item, int key) {
  itemEditFieldData* data = Item_GetEditFieldData(item);
  if (!data || (!item->dvar && !item->localVar)) return 0;
  // A local variable that no longer exists ends the entry, as there is nothing to read or write.
  if (item->localVar && !UI_FindLocalVar(&context->localVars, item->localVar)) return 0;
  EditState edit;
  ReadEditText(context, item, &edit);
  int& cursor = item->cursorPos[Client(context)];
  // Cuts only the working copy. The stored text keeps its full length until the next edit writes
  // the shorter one back.
  if (data->maxChars > 0 && edit.length > data->maxChars) {
    edit.text[data->maxChars] = '\0';
    edit.length = data->maxChars;
  }
  if (cursor < 0) cursor = 0;
  // The text may have been shortened elsewhere since the last key. The cursor is pulled back
  // before it serves as an offset, or the moves in TypeCharacter would get a negative size.
  if (cursor > edit.length) {
    cursor = edit.length;
    FollowCursor(context, item, data);
  }
  if (key & MENU_CHARACTER_BIT) return TypeCharacter(context, item, data, &edit, key & ~MENU_CHARACTER_BIT);
  const int handled = EditKey(context, item, data, &edit, key);
  if (handled >= 0) return handled;
  return NavigateFromField(context, item, key);
}

bool Item_HandleKindKey(UiContext* context, itemDef* item, int key, int down) {
  if (!item) return false;
  // While a capture runs, a key event of either direction ends it and cannot start another. A
  // press then still goes on to the item's own handling below.
  if (UI_IsCaptureActive()) {
    UI_ReleaseListBoxCapture();
  } else if (down && IsMouseButton(key)) {
    Item_StartCapture(context, item, key);
  }
  // Releases matter only to the capture above, so the handlers below see presses alone.
  if (!down) return false;
  switch (item->type) {
    // Only the focused item comes here: its list takes the keys wherever the pointer is, so
    // that the keyboard and the gamepad move and pick its rows too.
    case ITEM_TYPE_LISTBOX: return ListBox_HandleKey(context, item, key, down, 1);
    case ITEM_TYPE_OWNERDRAW: return Item_OwnerDraw_HandleKey(context, item, key);
    case ITEM_TYPE_SLIDER: return Item_Slider_HandleKey(context, item, key);
    case ITEM_TYPE_YESNO: return Item_YesNo_HandleKey(context, item, key);
    case ITEM_TYPE_MULTI: return MultiItem_HandleKey(context, item, key);
    case ITEM_TYPE_DVARENUM: return EnumItem_HandleKey(context, item, key);
    case ITEM_TYPE_BIND: return BindItem_HandleKey(context, item, key, down);
    default: return false;
  }
}

bool BindItem_HandleKey(UiContext* context, itemDef* item, int key, int down) {
  if (!item || !down) return false;
  const int client = Client(context);
  // The first press only arms the item; the key to bind arrives with a later call, once this item
  // is the binding one.
  if (UI_GetBindingItem() != item) {
    const bool click = key == K_MOUSE1 && context->cursorActive && CursorInRect(context, &item->window.rect);
    if (key != K_ENTER && !click) return false;
    UI_SetBindingItem(item);
    UI_SetBindingOverride(true);
    return true;
  }
  // Swallowed, and the item goes on waiting: a character event carries no key number that could be
  // bound.
  if (key & MENU_CHARACTER_BIT) return true;
  if (key == K_GRAVE) return true;  // the console key never becomes a binding
  // Escape and numbers outside the key table change no binding, but they still end the waiting
  // below.
  if (key != K_ESCAPE && key >= 0 && key < CL_KEY_COUNT && item->dvar) {
    const int binding = Cmd_FindActionCommand(item->dvar);
    // Held over the search and the changes together, so that code taking the same section cannot
    // see the old keys cleared and the new one not yet set.
    Sys_EnterCriticalSection(CRITSECT_KEY_BINDINGS);
    int bound[CL_KEY_COUNT];
    int count = 0;
    for (int k = 0; k < CL_KEY_COUNT; k++) {
      // An unknown command is 0 and collects nothing; without that test every unbound key would
      // match it.
      if (binding && CL_GetKeyBinding(client, k) == binding) bound[count++] = k;
    }
    // A command holds at most two keys set this way. With one bound, the new key becomes the
    // second; with two bound, both are cleared and the new key stands alone. Backspace clears them
    // and binds nothing.
    if (key == K_BACKSPACE || count >= 2) {
      for (int i = 0; i < count; i++) CL_SetKeyBinding(client, bound[i], 0);
    }
    if (key != K_BACKSPACE && binding) CL_SetKeyBinding(client, key, binding);
    Sys_LeaveCriticalSection(CRITSECT_KEY_BINDINGS);
  }
  UI_SetBindingItem(nullptr);
  UI_SetBindingOverride(false);
  return true;
}

void Item_StartCapture(UiContext* context, itemDef* item, int key) {
  const int client = Client(context);
  const float x = context->cursorX, y = context->cursorY;
  MenuCapture& capture = s_keys.capture;
  if (item->type == ITEM_TYPE_LISTBOX) {
    const unsigned part = ListBox_PartUnderCursor(client, item, x, y);
    if (part & (LISTBOX_PART_UP | LISTBOX_PART_DOWN)) {
      capture = {};
      StartRepeat(context, &capture);
      capture.scrollDown = (part & LISTBOX_PART_DOWN) != 0;
      BeginCapture(item, key, ListBox_CaptureAutoScroll);
    } else if (part & LISTBOX_PART_THUMB) {
      capture = {};
      StartRepeat(context, &capture);
      capture.isThumbDrag = true;
      capture.lastX = x;
      capture.lastY = y;
      if (!(item->window.staticFlags & WINDOW_STATIC_HORIZONTAL)) {
        // Remembers how far below the thumb's top it was grabbed, so that the thumb does not jump
        // to the pointer when the drag begins. The horizontal drag does not use it.
        capture.grabOffset = y - (item->window.rect.y + 2.0f + ListBox_ThumbRect(client, item).offset);
      }
      BeginCapture(item, key, ListBox_CaptureThumbDrag);
    }
    return;
  }
  if (item->type == ITEM_TYPE_SLIDER && Item_GetEditFieldData(item)) {
    const float valueX = Item_GetSliderValueX(client, item);
    // The knob's hit area is 8 units wide and 4 high around the present value: at x 100 it spans
    // 96 to 104. A press beside it starts no drag.
    menuRect hit = {valueX - SLIDER_DRAG_HALF_WIDTH, item->window.rect.y - 2.0f, SLIDER_DRAG_HALF_WIDTH * 2.0f,
                    4.0f, item->window.rect.horzAlign, item->window.rect.vertAlign, {0, 0}};
    if (!Rect_ContainsPoint(client, &hit, x, y)) return;
    capture = {};
    capture.lastX = x;
    capture.lastY = y;
    BeginCapture(item, key, Item_Slider_CaptureDrag);
  }
}

void ListBox_CaptureAutoScroll(UiContext* context, void* data) {
  MenuCapture* capture = static_cast<MenuCapture*>(data);
  if (!capture->item) return;
  RunRepeat(context, capture);
}

void ListBox_CaptureThumbDrag(UiContext* context, void* data) {
  MenuCapture* capture = static_cast<MenuCapture*>(data);
  itemDef* item = capture->item;
  itemListBoxData* list = Item_GetListBoxData(item);
  if (!item || !context->cursorActive || item->type != ITEM_TYPE_LISTBOX || !list) return;
  const int client = Client(context);
  const menuRect& r = item->window.rect;
  const int overflow = ListBox_Overflow(client, item);
  int& start = list->startPos[client];
  if (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) {
    // The first row is set only when the pointer has moved since the last call, so a still pointer
    // does not undo the scrolling RunRepeat does.
    if (context->cursorX != capture->lastX) {
      const float track = r.w - 26.0f;
      // The 26 taken from the width leaves the track: a list 126 wide has 100, and a position 25
      // along it with an overflow of 20 gives row 5.
      if (track > 0.0f) start = ClampRow((context->cursorX - 4.0f - (r.x + 9.0f)) / track * overflow, overflow);
      capture->lastX = context->cursorX;
    }
  } else if (context->cursorY != capture->lastY) {
    const ListBoxThumb thumb = ListBox_ThumbRect(client, item);
    const int rows = ListBox_RowCount(client, item);
    if (thumb.track > 0.0f && rows > 0) {
      const float top = context->cursorY - capture->grabOffset - (r.y + 11.0f);
      // The vertical track stands for all rows and not for the overflow: 60 along a track of 200
      // with 50 rows gives row 15, which is then limited to the overflow.
      start = ClampRow(top / thumb.track * static_cast<float>(rows), overflow);
    }
    capture->lastY = context->cursorY;
    // The drag moves the view and not the cursor, so the two are brought together again here.
    ListBox_KeepCursorInView(client, item);
  }
  RunRepeat(context, capture);
}

void Item_Slider_CaptureDrag(UiContext* context, void* data) {
  itemDef* item = static_cast<MenuCapture*>(data)->item;
  if (!item) return;
  Item_Slider_SetFromCursor(context, item);
  // Run on each call, whether the pointer moved or not, and after the value is stored, so that the
  // handlers read the new one.
  Item_RunEventHandlers(context, item, item->action);
}

bool UI_IsCaptureActive() { return s_keys.capturedItem != nullptr; }
const MenuCapture* UI_GetCapture() { return &s_keys.capture; }

// Ends slider drags as well as list box ones. Times and offsets stay in the capture, since
// Item_StartCapture resets the record before it is used again.
void UI_ReleaseListBoxCapture() {
  s_keys.capture.item = nullptr;
  s_keys.capturedItem = nullptr;
  s_keys.handler = nullptr;
  s_keys.handlerData = nullptr;
}

// Repeats and drags advance only through this call, so it has to run regularly while a button is
// held. Without a capture it does nothing.
void Menus_RunCapture(UiContext* context) {
  if (s_keys.handler && s_keys.capturedItem) s_keys.handler(context, s_keys.handlerData);
}

void UI_RegisterItemKeyDvars() {
  s_keys.sliderSteps = Dvar_RegisterFloat(Dvar_HashName("ui_sliderSteps"), "ui_sliderSteps", 20.0f, 1.0f, FLT_MAX, 0);
}
