// List-box geometry and selection.

#include "ui/menus/ui_list_box.h"

#include <algorithm>

#include "sound/snd_request.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_server_browser.h"

namespace {

bool Horizontal(const itemDef* item) { return (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) != 0; }

bool InPart(int localClient, const itemDef* item, float x, float y, float px, float py, float w, float h) {
  menuRect r = {px, py, w, h, item->window.rect.horzAlign, item->window.rect.vertAlign, {0, 0}};
  return Rect_ContainsPoint(localClient, &r, x, y);
}

}  // namespace

int ListBox_RowCount(int localClient, const itemDef* item) {
  const int rows = UI_FeederCount(localClient, item->special);
  return rows > 0 ? rows : 0;
}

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
  const float rows = std::max(span - 2.0f, 0.0f) / step;
  return rows < 1.0e6f ? static_cast<int>(rows) : 1000000;
}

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
  const int start = std::max(std::min(data->startPos[localClient], overflow), 0);
  if (Horizontal(item)) {
    const float step = overflow > 0 ? (r.w - 26.0f) / static_cast<float>(overflow) : 0.0f;
    thumb.track = r.w - 26.0f;
    thumb.offset = static_cast<float>(start) * step + 9.0f;
    return thumb;
  }
  float track = std::max(r.h - 20.0f, 0.0f);
  if (rows > 0) {
    const float proportional = static_cast<float>(ListBox_VisibleRows(localClient, item)) / rows * track;
    thumb.size = std::max(LISTBOX_MIN_THUMB, proportional);
    if (proportional < LISTBOX_MIN_THUMB) track -= LISTBOX_MIN_THUMB - proportional;
    thumb.offset = static_cast<float>(start) * (track / rows) + 9.0f;
  }
  thumb.track = track;
  return thumb;
}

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

void ListBox_SetCursor(int localClient, itemDef* item, int visible, int row) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int old = item->cursorPos[localClient];
  item->cursorPos[localClient] = row;
  int& start = data->startPos[localClient];
  if (start > row) start = row;
  if (start <= row - visible) start = row - visible + 1;
  UI_FeederSelection(localClient, item->special, row);
  if (item->cursorPos[localClient] != old) SND_PlayLocalSoundAliasByName(localClient, "mouse_over", 0);
}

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
