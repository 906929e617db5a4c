#pragma once
// List-box geometry and selection: visible rows, the rows beyond the view, the scroll-bar part
// under the cursor, the thumb, and the selection setter that keeps the selected row in view.

#include <cstdint>

struct UiContext;
struct itemDef;

// The scroll-bar parts (dynamic flags of the list box while the cursor is over them).
constexpr unsigned LISTBOX_PART_UP = 0x100;  // up or left arrow
constexpr unsigned LISTBOX_PART_DOWN = 0x200;  // down or right arrow
constexpr unsigned LISTBOX_PART_THUMB = 0x400;
constexpr unsigned LISTBOX_PART_PAGE_UP = 0x800;
constexpr unsigned LISTBOX_PART_PAGE_DOWN = 0x1000;
constexpr unsigned LISTBOX_PARTS = 0x1F00;
// A vertical list's arrows are this tall; its track starts below the upper one.
constexpr float LISTBOX_ARROW_SIZE = 8.0f;
constexpr float LISTBOX_MIN_THUMB = 8.0f;

struct ListBoxThumb {
  float size;    // along the track
  float offset;  // from the list box's top (vertical) or left edge (horizontal) plus 2
  float track;   // usable track length once the thumb's least size is taken out
};

int ListBox_RowCount(int localClient, const itemDef* item);
float ListBox_ElementHeight(int localClient, const itemDef* item);
int ListBox_VisibleRows(int localClient, const itemDef* item);
int ListBox_Overflow(int localClient, const itemDef* item);
// One of the LISTBOX_PART_ values, or 0 (always 0 without rows beyond the view).
unsigned ListBox_PartUnderCursor(int localClient, const itemDef* item, float x, float y);
// The thumb where the first shown row places it.
ListBoxThumb ListBox_ThumbRect(int localClient, const itemDef* item);
// Selects the row, scrolls it into view and tells the feeder.
void ListBox_SetCursor(int localClient, itemDef* item, int visible, int row);
// Moves the selection into the shown rows.
void ListBox_KeepCursorInView(int localClient, itemDef* item);
// Moves the selection by delta rows (or the first shown row, when rows cannot be selected);
// true when anything changed.
bool ListBox_MoveCursor(int localClient, itemDef* item, int last, int overflow, int visible, int delta, bool wrap);
// Moves the first shown row by delta, and the selection with it when rows can be selected.
void ListBox_Scroll(int localClient, itemDef* item, int last, int overflow, int visible, int delta);
// Moves the first shown row by delta and keeps the selection in view (the wheel).
void ListBox_ScrollBy(int localClient, itemDef* item, int delta);
// A horizontal list's thumb x where the first shown row start places it.
float ListBox_ThumbPosition(int localClient, const itemDef* item, int start);
// The first row, the last row and a page up or down (the feeder script commands and keys).
void ListBox_ShowFirstRow(int localClient, itemDef* item);
void ListBox_ShowLastRow(int localClient, itemDef* item);
void ListBox_ScrollPage(int localClient, itemDef* item, int pages);
// The list box's keys; force takes a key whatever the cursor and focus.
bool ListBox_HandleKey(UiContext* context, itemDef* item, int key, int down, int force);
// The cursor over the list: the scroll-bar part, the row under it and the selection it moves.
void ListBox_MouseOver(int localClient, itemDef* item, float x, float y);
// Set while a row's activation runs for MOUSE2; the moment of the last activation.
bool UI_IsListBoxRightClick();
uint64_t UI_GetListBoxActivationTime();
// Tests: how often the selection sound was played.
int ListBox_GetSelectSoundCountForTest();
