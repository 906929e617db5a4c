// List-box geometry and selection.

#include "ui/menus/ui_list_box.h"

#include <algorithm>
#include <cmath>

#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/platform/sys_time.h"
#include "sound/snd_request.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_feeders.h"

namespace {

// Works out which rows of a list fit in its box, where the scroll-bar thumb lies, and how keys and
// the mouse move the selection. Two numbers per local client carry the state: startPos, the first
// row shown, and cursorPos, the selected row. Most selection changes go through ListBox_SetCursor,
// which scrolls the row into view and tells the feeder. ListBox_MouseOver must run before a click
// reaches ListBox_HandleKey, because the click acts on the part and highlight flags it left.
// Mouse-over in turn relies on endPos, which painting sets.
constexpr int K_HOME_KEY = 165;
constexpr int K_END_KEY = 166;
constexpr int K_KP_HOME_KEY = 182;
constexpr int K_KP_UPARROW_KEY = 183;
constexpr int K_KP_PGUP_KEY = 184;
constexpr int K_KP_LEFTARROW_KEY = 185;
constexpr int K_KP_RIGHTARROW_KEY = 187;
constexpr int K_KP_END_KEY = 188;
constexpr int K_KP_DOWNARROW_KEY = 189;
constexpr int K_KP_PGDN_KEY = 190;
constexpr int K_KP_ENTER_KEY = 191;

// One record shared by all local clients: rightClick holds only while an activation runs, time
// stays until the next activation.
struct ListBoxActivation {
  bool rightClick;
  uint64_t time;
};
ListBoxActivation s_activation;
// Counts calls to PlaySelectSound, whichever client made them; nothing here resets it.
int s_selectSounds;

void PlaySelectSound(int localClient) {
  s_selectSounds++;
  SND_PlayLocalSoundAliasByName(localClient, "mouse_over", 0);
}

// The low bound wins when high is below low, so a range that ends under its start still gives low.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }
int LastRow(int localClient, const itemDef* item) { return std::max(ListBox_RowCount(localClient, item) - 1, 0); }
uint32_t& Flags(int localClient, itemDef* item) { return item->window.dynamicFlags[localClient]; }
// Both bits must be set: a list that has the focus but is hidden does not count.
bool Focused(int localClient, const itemDef* item) {
  const uint32_t both = WINDOW_VISIBLE | WINDOW_HASFOCUS;
  return (item->window.dynamicFlags[localClient] & both) == both;
}

bool Horizontal(const itemDef* item) { return (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) != 0; }

// The part takes over the list box's own alignment, so it is placed on the screen the same way as
// the box it belongs to.
bool InPart(int localClient, const itemDef* item, float x, float y, float px, float py, float w, float h) {
  menuRect r = {px, py, w, h, item->window.rect.horzAlign, item->window.rect.vertAlign, {0, 0}};
  return Rect_ContainsPoint(localClient, &r, x, y);
}

}  // namespace

int ListBox_RowCount(int localClient, const itemDef* item) {
  const int rows = UI_FeederCount(localClient, item->special);
  return rows > 0 ? rows : 0;
}

// An expression, when there is one, overrides the fixed height, so the row height can differ from
// one call to the next.
float ListBox_ElementHeight(int localClient, const itemDef* item) {
  const itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return 0.0f;
  if (data->elementHeightExp) return Expression_EvaluateFloat(localClient, data->elementHeightExp);
  return data->elementHeight;
}

int ListBox_VisibleRows(int localClient, const itemDef* item) {
  const itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return 0;
  const menuRect& r = item->window.rect;
  const float span = Horizontal(item) ? r.w : r.h;
  const float step = Horizontal(item) ? data->elementWidth : ListBox_ElementHeight(localClient, item);
  // A zero or negative row size (a bad asset or expression) shows no rows rather than dividing by it.
  if (!(step > 0.0f)) return 0;
  // Two units of the span go to the border: a box 102 high with rows of 20 shows 100 / 20 = 5. A
  // tiny step can give a quotient too large for an int, so the count stops at 1000000 before the
  // cast.
  const float rows = std::max(span - 2.0f, 0.0f) / step;
  return rows < 1.0e6f ? static_cast<int>(rows) : 1000000;
}

// Also the highest useful startPos: with 20 rows and 5 visible it is 15, where rows 15 to 19 fill
// the view.
int ListBox_Overflow(int localClient, const itemDef* item) {
  return std::max(ListBox_RowCount(localClient, item) - ListBox_VisibleRows(localClient, item), 0);
}

ListBoxThumb ListBox_ThumbRect(int localClient, const itemDef* item) {
  ListBoxThumb thumb = {LISTBOX_MIN_THUMB, 9.0f, 0.0f};
  const itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return thumb;
  const menuRect& r = item->window.rect;
  const int rows = ListBox_RowCount(localClient, item);
  const int overflow = ListBox_Overflow(localClient, item);
  // The stored start may be stale when rows have gone, so the thumb is placed from a clamped copy
  // and startPos itself is left alone.
  const int start = std::max(std::min(data->startPos[localClient], overflow), 0);
  if (Horizontal(item)) {
    // The 26 units cover both arrows, the thumb and their gaps. With a width of 126 and 10 rows
    // beyond the view, a row moves the thumb by 10, so start 3 gives offset 39.
    const float step = overflow > 0 ? (r.w - 26.0f) / static_cast<float>(overflow) : 0.0f;
    thumb.track = r.w - 26.0f;
    thumb.offset = static_cast<float>(start) * step + 9.0f;
    return thumb;
  }
  float track = std::max(r.h - 20.0f, 0.0f);
  if (rows > 0) {
    const float proportional = static_cast<float>(ListBox_VisibleRows(localClient, item)) / rows * track;
    thumb.size = std::max(LISTBOX_MIN_THUMB, proportional);
    // A thumb raised to its least size takes the extra length from the track, or it would run into
    // the lower arrow. With height 120, 100 rows and 5 visible, the share is 5 of 100, so size is
    // 8 and track 97. Start 95 then gives offset 101.15 and the thumb ends 111.15 below the top,
    // just above the arrow at 112; an uncut track would end it at 114.
    if (proportional < LISTBOX_MIN_THUMB) track -= LISTBOX_MIN_THUMB - proportional;
    thumb.offset = static_cast<float>(start) * (track / rows) + 9.0f;
  }
  thumb.track = track;
  return thumb;
}

// Tests the arrows first, then the thumb, then the stretches between them, which page. The
// rectangles repeat the numbers used for painting the bar, so a change to one must be made in the
// other.
unsigned ListBox_PartUnderCursor(int localClient, const itemDef* item, float x, float y) {
  if (!Item_GetListBoxData(item) || ListBox_Overflow(localClient, item) == 0) return 0;
  const menuRect& r = item->window.rect;
  const ListBoxThumb thumb = ListBox_ThumbRect(localClient, item);
  const float a = LISTBOX_ARROW_SIZE;
  if (Horizontal(item)) {
    const float bottom = r.y + r.h - a;
    const float thumbX = r.x + thumb.offset;
    if (InPart(localClient, item, x, y, r.x, bottom, a, a)) return LISTBOX_PART_UP;
    if (InPart(localClient, item, x, y, r.x + r.w - a, bottom, a, a)) return LISTBOX_PART_DOWN;
    if (InPart(localClient, item, x, y, thumbX, bottom, a, a)) return LISTBOX_PART_THUMB;
    if (InPart(localClient, item, x, y, r.x + a, bottom, thumbX - r.x - a, a)) return LISTBOX_PART_PAGE_UP;
    if (InPart(localClient, item, x, y, thumbX + a, bottom, r.x + r.w - a - thumbX - a, a)) {
      return LISTBOX_PART_PAGE_DOWN;
    }
    return 0;
  }
  const float left = r.x + r.w - 10.0f;
  const float thumbTop = r.y + 2.0f + thumb.offset;
  if (InPart(localClient, item, x, y, left, r.y + 2.0f, a, a)) return LISTBOX_PART_UP;
  if (InPart(localClient, item, x, y, left, r.y + r.h - a, a, a)) return LISTBOX_PART_DOWN;
  if (InPart(localClient, item, x, y, left, thumbTop, a, thumb.size)) return LISTBOX_PART_THUMB;
  if (InPart(localClient, item, x, y, left, r.y + 10.0f, a, thumbTop - r.y - 10.0f)) return LISTBOX_PART_PAGE_UP;
  const float thumbBottom = thumbTop + thumb.size;
  if (InPart(localClient, item, x, y, left, thumbBottom, a, r.y + r.h - a - thumbBottom)) {
    return LISTBOX_PART_PAGE_DOWN;
  }
  return 0;
}

// Expects a row already in range, since nothing is clamped here. The view moves just far enough:
// with 5 visible and start 0, row 7 gives start 3 and shows rows 3 to 7. The feeder is told even
// when the row stays the same, but the sound plays only on a change.
void ListBox_SetCursor(int localClient, itemDef* item, int visible, int row) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int old = item->cursorPos[localClient];
  item->cursorPos[localClient] = row;
  int& start = data->startPos[localClient];
  if (start > row) start = row;
  if (start <= row - visible) start = row - visible + 1;
  UI_FeederSelection(localClient, item->special, row);
  // Compared after the feeder call, so the sound goes by the cursor as it stands once the feeder
  // has run.
  if (item->cursorPos[localClient] != old) PlaySelectSound(localClient);
}

// Pulls a cursor outside the view to the nearest edge: with start 3 and 5 visible, row 1 becomes 3
// and row 9 becomes 7. A cursor already in view is left alone, with no feeder call and no sound.
void ListBox_KeepCursorInView(int localClient, itemDef* item) {
  const itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int visible = ListBox_VisibleRows(localClient, item);
  const int start = data->startPos[localClient];
  const int cursor = item->cursorPos[localClient];
  if (cursor < start) {
    ListBox_SetCursor(localClient, item, visible, start);
  } else if (cursor >= start + visible) {
    ListBox_SetCursor(localClient, item, visible, start + visible - 1);
  }
}

bool ListBox_MoveCursor(int localClient, itemDef* item, int last, int overflow, int visible, int delta, bool wrap) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return false;
  // Without selectable rows the keys scroll the view itself, and the feeder hears nothing.
  if (data->notselectable) {
    int& start = data->startPos[localClient];
    const int old = start;
    start = Clamp(start + delta, 0, overflow);
    return start != old;
  }
  const int old = item->cursorPos[localClient];
  // Adding last + 1 before the second modulo brings a negative remainder back into range. With
  // last 9, going down from row 9 gives 20 % 10 = 0, and going up from row 0 gives 9; a delta of
  // -15 from row 0 leaves -5 and ends at row 5.
  const int row =
      wrap ? ((old + last + delta + 1) % (last + 1) + (last + 1)) % (last + 1) : Clamp(old + delta, 0, last);
  ListBox_SetCursor(localClient, item, visible, row);
  return item->cursorPos[localClient] != old;
}

// View and selection move by the same delta, so the selected row keeps its place on the screen
// until an end is reached. From start 0 and cursor 2, a delta of 5 gives start 5 and cursor 7.
// ListBox_SetCursor then corrects the start if the clamped row fell outside the view.
void ListBox_Scroll(int localClient, itemDef* item, int last, int overflow, int visible, int delta) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  data->startPos[localClient] = Clamp(data->startPos[localClient] + delta, 0, overflow);
  if (!data->notselectable) {
    ListBox_SetCursor(localClient, item, visible, Clamp(item->cursorPos[localClient] + delta, 0, last));
  }
}

// Unlike ListBox_Scroll, the selection stays on its row while that row is in view and moves only
// when the view would leave it behind.
void ListBox_ScrollBy(int localClient, itemDef* item, int delta) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  data->startPos[localClient] = Clamp(data->startPos[localClient] + delta, 0, ListBox_Overflow(localClient, item));
  ListBox_KeepCursorInView(localClient, item);
}

// Uses the same step as the horizontal branch of ListBox_ThumbRect but returns an absolute x and
// does not clamp start. The two must agree, or the painted thumb and the one under the cursor
// drift apart.
float ListBox_ThumbPosition(int localClient, const itemDef* item, int start) {
  if (!Item_GetListBoxData(item)) return 0.0f;
  const menuRect& r = item->window.rect;
  const int overflow = ListBox_Overflow(localClient, item);
  const float step = overflow > 0 ? (r.w - 26.0f) / static_cast<float>(overflow) : 0.0f;
  return static_cast<float>(start) * step + r.x + 9.0f;
}

// Writes the cursor directly instead of calling ListBox_SetCursor, so the feeder is told but no
// sound plays.
void ListBox_ShowFirstRow(int localClient, itemDef* item) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  data->startPos[localClient] = 0;
  if (data->notselectable) return;
  item->cursorPos[localClient] = 0;
  UI_FeederSelection(localClient, item->special, 0);
}

void ListBox_ShowLastRow(int localClient, itemDef* item) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  if (data->notselectable) {
    data->startPos[localClient] = ListBox_Overflow(localClient, item);
    return;
  }
  // The setter brings the last row to the bottom of the view by itself, so the start needs no
  // separate step. It plays the sound when the row changes.
  ListBox_SetCursor(localClient, item, ListBox_VisibleRows(localClient, item), LastRow(localClient, item));
}

// A page is the number of rows that fit; negative pages go up.
void ListBox_ScrollPage(int localClient, itemDef* item, int pages) {
  if (!Item_GetListBoxData(item)) return;
  const int visible = ListBox_VisibleRows(localClient, item);
  ListBox_Scroll(localClient, item, LastRow(localClient, item), ListBox_Overflow(localClient, item), visible,
                 pages * visible);
}

namespace {

// The handled flag is separate from the result: a cursor already at the end returns false yet
// counts as handled, so the caller does not pass the same key on to activation or the item's
// scripts.
bool HandleVerticalKey(int lc, itemDef* item, itemListBoxData* data, int key, int last, int overflow, int visible,
                       bool* handled) {
  *handled = true;
  switch (key) {
    case K_DPAD_UP:
    case K_DPAD_DOWN: {
      const int sign = key == K_DPAD_UP ? -1 : 1;
      if (data->usePaging) {
        ListBox_Scroll(lc, item, last, overflow, visible, sign * visible);
        return true;
      }
      // Key movement sets the highlight because Activate refuses an unforced activation without
      // it, and mouse-over clears it when the cursor is on no row.
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      return ListBox_MoveCursor(lc, item, last, overflow, visible, sign, false);
    }
    case K_APAD_UP:
    case K_UPARROW:
    case K_KP_UPARROW_KEY:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      return ListBox_MoveCursor(lc, item, last, overflow, visible, -1, false);
    case K_APAD_DOWN:
    case K_DOWNARROW:
    case K_KP_DOWNARROW_KEY:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      return ListBox_MoveCursor(lc, item, last, overflow, visible, 1, false);
    case K_MWHEELDOWN:
    case K_MWHEELUP:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      ListBox_ScrollBy(lc, item, key == K_MWHEELDOWN ? 1 : -1);
      return true;
    default: *handled = false; return false;
  }
}

// Returns true for its keys even when an end stops the movement. Other keys, up and down among
// them, return false and go on to the later steps of ListBox_HandleKey.
bool HandleHorizontalKey(int lc, itemDef* item, itemListBoxData* data, int key, int last, int overflow, int visible) {
  int sign = 0;
  switch (key) {
    case K_APAD_LEFT:
    case K_DPAD_LEFT:
    case K_LEFTARROW:
    case K_KP_LEFTARROW_KEY: sign = -1; break;
    case K_APAD_RIGHT:
    case K_DPAD_RIGHT:
    case K_RIGHTARROW:
    case K_KP_RIGHTARROW_KEY: sign = 1; break;
    default: return false;
  }
  // Only the pad's direction buttons page; the arrow keys and the stick move one row even in a
  // paging list.
  const int step = data->usePaging && (key == K_DPAD_LEFT || key == K_DPAD_RIGHT) ? visible : 1;
  int& start = data->startPos[lc];
  if (data->notselectable) {
    start = sign < 0 ? std::max(start - step, 0) : std::min(start + step, overflow);
  } else {
    const int cursor = item->cursorPos[lc];
    ListBox_SetCursor(lc, item, visible, sign < 0 ? std::max(cursor - step, 0) : std::min(cursor + step, last));
  }
  return true;
}

bool IsActivationKey(int key) {
  return key == K_BUTTON_A || (key >= K_MOUSE1 && key <= K_MOUSE3) || key == K_ENTER || key == K_KP_ENTER_KEY;
}

// Acts on the part flags the last mouse-over stored: arrows and track move the view, and with no
// part set the selected row is activated. This holds for each activation key, not just the mouse
// buttons.
void Activate(UiContext* context, itemDef* item, itemListBoxData* data, int key, int force, int overflow, int visible) {
  const int lc = context->localClientNum;
  int& start = data->startPos[lc];
  switch (item->window.dynamicFlags[lc] & LISTBOX_PARTS) {
    case LISTBOX_PART_UP: start = std::max(start - 1, 0); break;
    case LISTBOX_PART_DOWN: start = std::min(start + 1, overflow); break;
    case LISTBOX_PART_PAGE_UP: start = std::max(start - visible, 0); break;
    case LISTBOX_PART_PAGE_DOWN: start = std::min(start + visible, overflow); break;
    // Pressing the thumb scrolls nothing here; it returns before the selection is adjusted.
    case LISTBOX_PART_THUMB: return;
    default: {
      const int row = item->cursorPos[lc];
      // The rows may have gone since the selection: a row past them is never activated.
      if (row < 0 || row >= ListBox_RowCount(lc, item)) return;
      if (!UI_FeederItemEnabled(lc, item->special, row)) return;
      // A click on the empty space under the rows has no highlight and must not activate the row
      // that is still selected.
      if (!force && !(item->window.dynamicFlags[lc] & WINDOW_LB_HIGHLIGHT)) return;
      s_activation.rightClick = key == K_MOUSE2;
      // The item's double-click script runs only when the feeder did not take the activation. Both
      // can ask UI_IsListBoxRightClick meanwhile, which is why the flag is set before and cleared
      // after.
      if (!UI_FeederItemActivate(lc, item->special, row)) Item_RunEventHandlers(context, item, data->onDoubleClick);
      s_activation.rightClick = false;
      s_activation.time = Sys_GetTimeUs();
      return;
    }
  }
  ListBox_KeepCursorInView(lc, item);
}

}  // namespace

bool ListBox_HandleKey(UiContext* context, itemDef* item, int key, int down, int force) {
  (void)down;
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return false;
  const int lc = context->localClientNum;
  // An unforced key needs all three: an active cursor, the cursor inside the box, and the item's
  // focus.
  if (!force &&
      !(context->cursorActive && Rect_ContainsPoint(lc, &item->window.rect, context->cursorX, context->cursorY) &&
        (item->window.dynamicFlags[lc] & WINDOW_HASFOCUS))) {
    return false;
  }
  // Must come before the counts and the movement, which start from cursorPos and would otherwise
  // work from a row that no longer exists.
  UI_FeederClampCursor(lc, item);
  const int last = LastRow(lc, item);
  const int overflow = ListBox_Overflow(lc, item);
  const int visible = ListBox_VisibleRows(lc, item);
  if (Horizontal(item)) {
    if (HandleHorizontalKey(lc, item, data, key, last, overflow, visible)) return true;
  } else {
    bool handled = false;
    const bool result = HandleVerticalKey(lc, item, data, key, last, overflow, visible, &handled);
    if (handled) return result;
  }
  // Comes after the movement keys and before the item's own scripts, so a script bound to an
  // activation key is not reached from here.
  if (IsActivationKey(key)) {
    Activate(context, item, data, key, force, overflow, visible);
    return true;
  }
  switch (key) {
    case K_HOME_KEY:
    case K_KP_HOME_KEY:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      ListBox_ShowFirstRow(lc, item);
      return true;
    case K_END_KEY:
    case K_KP_END_KEY:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      ListBox_ShowLastRow(lc, item);
      return true;
    case K_PGUP:
    case K_KP_PGUP_KEY:
    case K_PGDN:
    case K_KP_PGDN_KEY:
      Flags(lc, item) |= WINDOW_LB_HIGHLIGHT;
      ListBox_Scroll(lc, item, last, overflow, visible, key == K_PGUP || key == K_KP_PGUP_KEY ? -visible : visible);
      return true;
    default: break;
  }
  // Last in line: the item's scripts see only keys the list did not use, and the first matching
  // handler ends the search.
  for (const menuKeyHandler* h = item->onKey; h; h = h->next) {
    if (h->key == key) {
      Item_RunEventHandlers(context, item, h->action);
      return true;
    }
  }
  return false;
}

// Refreshes the part flags on each call for a visible list that is no decoration. A vertical list
// also moves its selection to the row under the cursor, while a horizontal one just records that
// row in mousePos.
void ListBox_MouseOver(int localClient, itemDef* item, float x, float y) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data || !Item_IsVisible(localClient, item) || (item->window.staticFlags & WINDOW_STATIC_DECORATION)) return;
  uint32_t& flags = Flags(localClient, item);
  flags &= ~LISTBOX_PARTS;
  const unsigned part = ListBox_PartUnderCursor(localClient, item, x, y);
  flags |= part;
  const int overflow = ListBox_Overflow(localClient, item);
  menuRect area = item->window.rect;
  const ScreenMapping* mapping = CL_GetViewScreenMapping(localClient);
  if (!Horizontal(item)) {
    const bool wasHighlighted = (flags & WINDOW_LB_HIGHLIGHT) != 0;
    // Cleared first and set again only over a real row, so leaving the rows drops the highlight
    // while cursorPos stays.
    flags &= ~WINDOW_LB_HIGHLIGHT;
    if (overflow > 0) area.w -= 8.0f;
    if (part || !Rect_ContainsPoint(localClient, &area, x, y)) return;
    // Rows are counted in screen units: the cursor and the box both placed on the screen.
    float left = area.x, top = area.y, w = area.w, h = ListBox_ElementHeight(localClient, item);
    CL_ApplyScreenMappingBody(mapping, &left, &top, &w, &h, area.horzAlign, area.vertAlign);
    const float cursorY = CL_ScreenMappingApplyY(mapping, y, SCREEN_ALIGN_FULLSCREEN);
    if (!(h > 0.0f)) return;
    // With the top at 100, rows 24 high and the cursor at 175, 75 / 24 floors to 3; a start of 5
    // makes that row 8.
    const float offset = std::floor((cursorY - top) / h);
    const int row = data->startPos[localClient] + (offset < 1.0e6f ? static_cast<int>(offset) : 1000000);
    const int rows = ListBox_RowCount(localClient, item);
    // Rows past the last one painted leave mousePos as it was. An empty list still lets row 0
    // through, since its endPos equals its start, so the row count is checked again before
    // highlighting.
    if (row <= data->endPos[localClient]) {
      data->mousePos = row;
      if (row < rows) {
        flags |= WINDOW_LB_HIGHLIGHT;
        if (!wasHighlighted) PlaySelectSound(localClient);
      }
    }
    int& cursor = item->cursorPos[localClient];
    if (cursor == data->mousePos) return;
    const bool cursorValid = cursor >= 0 && cursor < rows;
    // mousePos may be left over from a longer list; a valid selection is then kept. With 10 rows,
    // cursor 4 and mousePos 12, row 4 stays selected.
    const int next = data->mousePos >= rows && cursorValid ? cursor : data->mousePos;
    UI_FeederSelection(localClient, item->special, next);
    cursor = next;
    if (Focused(localClient, item) && next >= 0 && next < rows) PlaySelectSound(localClient);
    return;
  }
  if (data->elementStyle != 1 || part || !(data->elementWidth > 0.0f)) return;
  if (overflow > 0) area.h -= 8.0f;
  if (!Rect_ContainsPoint(localClient, &area, x, y)) return;
  float left = area.x, top = area.y, w = data->elementWidth, h = area.h;
  CL_ApplyScreenMappingBody(mapping, &left, &top, &w, &h, area.horzAlign, area.vertAlign);
  const float cursorX = CL_ScreenMappingApplyX(mapping, x, SCREEN_ALIGN_FULLSCREEN);
  if (!(w > 0.0f)) return;
  const float offset = std::floor((cursorX - left) / w);
  // Space to the right of the last painted row counts as that row.
  data->mousePos = std::min(data->startPos[localClient] + (offset < 1.0e6f ? static_cast<int>(offset) : 1000000),
                            data->endPos[localClient]);
}

bool UI_IsListBoxRightClick() { return s_activation.rightClick; }
uint64_t UI_GetListBoxActivationTime() { return s_activation.time; }
int ListBox_GetSelectSoundCountForTest() { return s_selectSounds; }
