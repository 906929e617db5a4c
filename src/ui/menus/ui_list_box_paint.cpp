// List-box painting: the scroll bar and the rows the feeder gives.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_feeders.h"

namespace {

// Paints a list box in one pass: the scroll bar first, then the rows from startPos until the next
// one no longer fits. ListBox_Paint gathers what the cells share in a ListPaint and hands it to
// the row and cell painters, which ask the feeder for text, images and colours. Painting also
// writes state: it clamps startPos, and it records in endPos the last row shown, which mouse-over
// later uses to find the row under the cursor. Bar positions must match the geometry that tests
// the parts.
constexpr uint32_t PARTY_DVAR_LIST_FOCUSED = 0x140263A4;
constexpr float FEEDER_LOBBY_MEMBERS = 17.0f;
constexpr float FEEDER_PARTY_MEMBERS = 23.0f;
constexpr float kTrackColor[4] = {0.1294f, 0.149f, 0.1137f, 1.0f};
constexpr float kThumbColor[4] = {0.3098f, 0.349f, 0.2745f, 1.0f};
constexpr float kThumbOverColor[4] = {0.4941f, 0.5216f, 0.4745f, 1.0f};
// Lists whose selected row keeps its colour.
constexpr float kSteadyFeeders[] = {17, 23, 27, 28, 29, 31, 32, 33};
// Lists whose text is shortened with an ellipsis to the cell width. The ids are small whole
// numbers, which a float holds exactly, so comparing them with == works.
constexpr float kEllipsisFeeders[] = {26, 35};

// Lives for one ListBox_Paint call and owns none of what it points to.
struct ListPaint {
  UiContext* context;
  itemDef* item;
  itemListBoxData* data;
  const ScreenMapping* mapping;
  int lc;
  int rows;
  int overflow;
  float rowHeight;
  bool focused;
  // Read once a paint: the same for every cell.
  const FontHandle* font;
  // The item's own scale, multiplied by the menu's scale lerp while one runs.
  float textScale;
  float alpha;  // the menu's alpha lerp, 1 when none runs
  float alignY;
  bool pulses;
  bool ellipsis;
};

// True only when every bit asked for is set, unlike a plain test of flags & bits.
bool AllSet(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }
bool IsIn(float feeder, const float* list, size_t n) { return std::find(list, list + n, feeder) != list + n; }

const Material* Mat(const char* name) { return R_RegisterMaterial(name, 3); }

// Coordinates are in the list box's space; the item's alignment is passed along so rows and bar
// stay attached to the box.
void Draw(const ListPaint& p, float x, float y, float w, float h, const Material* material, const float* color) {
  UI_DrawMaterial(p.mapping, x, y, w, h, p.item->window.rect.horzAlign, p.item->window.rect.vertAlign, material, color);
}
void Fill(const ListPaint& p, float x, float y, float w, float h, const float* color) {
  UI_FillRect(p.mapping, x, y, w, h, p.item->window.rect.horzAlign, p.item->window.rect.vertAlign, color);
}

// An item without a parent menu counts as unfocused, so its bar parts never light up.
bool ParentFocused(const ListPaint& p) {
  return p.item->parent && AllSet(p.item->parent->window.dynamicFlags[p.lc], WINDOW_VISIBLE | WINDOW_HASFOCUS);
}
// The part flags keep their value from the last mouse-over, so the menu's focus is checked too;
// otherwise a part could stay lit in a menu that lost it.
bool Over(const ListPaint& p, unsigned part) {
  return ParentFocused(p) && (p.item->window.dynamicFlags[p.lc] & LISTBOX_PARTS) == part;
}
// The capture may belong to another item or be another kind of drag, so both are checked.
bool ThumbDragged(const ListPaint& p) {
  return UI_IsCaptureActive() && UI_GetCapture()->item == p.item && UI_GetCapture()->isThumbDrag;
}

// Draws the track, both arrows and then the thumb over it, at the same places
// ListBox_PartUnderCursor tests.
void PaintVerticalBar(const ListPaint& p) {
  const menuRect& r = p.item->window.rect;
  const float left = r.x + r.w - 10.0f;
  static const float kWhite[4] = {1, 1, 1, 1};
  Fill(p, left, r.y + 2.0f, 8.0f, r.h - 2.0f, kTrackColor);
  Draw(p, left, r.y + 2.0f, 8.0f, 8.0f,
       Mat(Over(p, LISTBOX_PART_UP) ? "scrollbar_arrow_up_over" : "scrollbar_arrow_up"), kWhite);
  Draw(p, left, r.y + r.h - 8.0f, 8.0f, 8.0f,
       Mat(Over(p, LISTBOX_PART_DOWN) ? "scrollbar_arrow_down_over" : "scrollbar_arrow_down"), kWhite);
  const ListBoxThumb thumb = ListBox_ThumbRect(p.lc, p.item);
  float top = r.y + 2.0f + thumb.offset;
  const bool dragged = ThumbDragged(p);
  if (dragged) {
    const float low = r.y + 11.0f, high = r.y + r.h - 9.0f - thumb.size;
    // A dragged thumb follows the cursor within the track. With height 120 and size 10 its top
    // stays between 11 and 101 below the box's top, the lower arrow starting at 112. In a box too
    // short for that range, high falls below low and the thumb stays at low.
    top = std::max(low, std::min(p.context->cursorY - UI_GetCapture()->grabOffset, std::max(high, low)));
  }
  // A dragged thumb stays lit even when the cursor slides off it.
  const bool lit = ParentFocused(p) && (dragged || Over(p, LISTBOX_PART_THUMB));
  Fill(p, left, top, 8.0f, thumb.size, lit ? kThumbOverColor : kThumbColor);
}

void PaintHorizontalBar(const ListPaint& p) {
  static const float kWhite[4] = {1, 1, 1, 1};
  const menuRect& r = p.item->window.rect;
  const float y = r.y + r.h - 9.0f;
  const Material* bar = Mat("ui_scrollbar");
  Draw(p, r.x + 1.0f, y, 8.0f, 8.0f, Mat("ui_scrollbar_arrow_left"), kWhite);
  Draw(p, r.x + 8.0f, y, r.w - 15.0f, 8.0f, bar, kWhite);
  Draw(p, r.x + r.w - 9.0f, y, 8.0f, 8.0f, Mat("ui_scrollbar_arrow_right"), kWhite);
  float x = ListBox_ThumbPosition(p.lc, p.item, p.data->startPos[p.lc]);
  if (ThumbDragged(p)) x = p.context->cursorX - UI_GetCapture()->grabOffset;
  // At the last start the offset reaches the width less 17; the limit of 18 leaves a unit free
  // before the right arrow. With width 126 the thumb stops at 108 instead of 109 and ends at 116,
  // where the arrow begins at 117.
  Draw(p, std::min(x, r.x + r.w - 18.0f), y, 8.0f, 8.0f, bar, kWhite);
}

// The feeder picks the colour and the menu's fade scales its alpha. The selected row of a pulsing
// list then swings between that colour and 80 percent of it, alpha included.
void CellColor(const ListPaint& p, int row, int column, bool selected, float* color) {
  const int lc = p.lc;
  UI_FeederItemColor(lc, p.item, p.item->special, row, column, color, selected);
  color[3] *= p.alpha;
  if (!selected || !p.pulses) return;
  // The sine is moved from -1..1 to 0..1. A full swing takes 2 * pi * 75, about 471 units of
  // realTime.
  const float t = std::clamp(std::sin(static_cast<float>(p.context->realTime) / 75.0f) * 0.5f + 0.5f, 0.0f, 1.0f);
  float dim[4] = {color[0] * 0.8f, color[1] * 0.8f, color[2] * 0.8f, color[3] * 0.8f};
  float out[4];
  Color_LerpClamped(color, dim, out, t);
  memcpy(color, out, sizeof(out));
}

void PaintCell(const ListPaint& p, int row, int column, bool selected, float x, float y, float w, float h, int maxChars,
               int alignment) {
  const itemDef* item = p.item;
  const Material* handle = nullptr;
  const char* text = UI_FeederItemText(p.lc, item, item->special, row, column, &handle);
  // An image from the feeder replaces the text. It is drawn as a square of the cell's height,
  // whatever the width, and does not take the menu's fade.
  if (handle) {
    static const float kWhite[4] = {1, 1, 1, 1};
    Draw(p, x, y, h, h, handle, kWhite);
    return;
  }
  if (!text || !text[0]) return;
  float color[4];
  CellColor(p, row, column, selected, color);
  const float scale = p.textScale;
  const FontHandle* font = p.font;
  // Shortened before measuring, so that centring and right alignment go by the text really drawn.
  if (p.ellipsis) text = UI_TruncateTextWithEllipsis(text, font, scale, static_cast<int>(w));
  float offset = 0.0f;
  if (alignment == 1 || alignment == 2) {
    // Alignment 1 centres and 2 aligns right: a text 60 wide in a cell of 100 is moved by 20 or
    // 40. A text wider than its cell gives a negative spare and starts at the left edge instead.
    const float spare = w - static_cast<float>(UI_TextWidth(text, maxChars, font, scale));
    offset = std::max(alignment == 1 ? spare * 0.5f : spare, 0.0f);
  }
  UI_DrawText(p.mapping, text, maxChars, font, x + offset + item->textAlignX, y + h + p.alignY,
              item->window.rect.horzAlign, item->window.rect.vertAlign, scale, color, item->textStyle);
}

// The image is inset by one unit on each side, which leaves room for the selection border. The
// border is drawn even when the feeder has no image for the row.
void PaintImageRow(const ListPaint& p, int row, float x, float y, float w, float h, bool selected) {
  static const float kWhite[4] = {1, 1, 1, 1};
  if (const Material* image = UI_FeederItemImage(p.lc, p.item->special, row)) {
    Draw(p, x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f, image, kWhite);
  }
  if (selected) {
    UI_DrawRect(p.mapping, x, y, w, h, p.item->window.rect.horzAlign, p.item->window.rect.vertAlign, 1.0f,
                p.item->window.borderColor);
  }
}

void PaintTextRow(const ListPaint& p, int row, float x, float y, bool selected) {
  const itemDef* item = p.item;
  const itemListBoxData* data = p.data;
  const float h = p.rowHeight;
  if (item->window.style == 0) {
    float background[4];
    UI_FeederRowBackground(p.lc, item, item->special, row, background);
    Fill(p, x + 2.0f, y + 2.0f, item->window.rect.w - 12.0f, h, background);
  }
  const bool horizontal = (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) != 0;
  // In a vertical list, focus and selection are not enough: the highlight flag set by keys or
  // mouse-over is needed too.
  const bool lit = selected && p.focused && (horizontal || (item->window.dynamicFlags[p.lc] & WINDOW_LB_HIGHLIGHT));
  if (lit) {
    // The bar shows only with rows beyond the view, so the fill gives up its 8 units just then: a
    // box 200 wide gets 188 instead of 196.
    const float w = item->window.rect.w - 4.0f - (p.overflow > 0 ? 8.0f : 0.0f);
    Fill(p, x + 2.0f, y + 2.0f, w, h, item->window.outlineColor);
    UI_DrawRect(p.mapping, x + 2.0f, y + 2.0f, w, h, item->window.rect.horzAlign, item->window.rect.vertAlign, 1.0f,
                data->selectBorder);
    if (!data->notselectable && data->selectIcon) {
      static const float kWhite[4] = {1, 1, 1, 1};
      Draw(p, x + 4.0f, y + 4.0f, h - 8.0f, h - 8.0f, data->selectIcon, kWhite);
    }
  }
  // Keeps a bad column count from reading past the end of columnInfo.
  const int columns = std::clamp(data->numColumns, 0, ITEM_LISTBOX_MAX_COLUMNS);
  // A list without columns is painted as a single cell of the element's size, asking the feeder
  // for column 0.
  if (columns == 0) {
    PaintCell(p, row, 0, selected, x, y, data->elementWidth, data->elementHeight, 0, 0);
    return;
  }
  for (int c = 0; c < columns; c++) {
    const ListBoxColumn& col = data->columnInfo[c];
    // A column without its own height takes the element's height.
    const float cellHeight = col.height > 0 ? static_cast<float>(col.height) : data->elementHeight;
    PaintCell(p, row, c, selected, x + static_cast<float>(col.pos), y + static_cast<float>(col.posY),
              static_cast<float>(col.width), cellHeight, std::max(col.maxChars, 0), col.alignment);
  }
}

}  // namespace

// The order matters: the cursor is clamped, then rows and overflow are read, then startPos is
// clamped to that overflow, and only then are rows painted.
void ListBox_Paint(UiContext* context, itemDef* item) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int lc = context->localClientNum;
  ListPaint p{};
  p.context = context;
  p.item = item;
  p.data = data;
  p.mapping = CL_GetActiveScreenMapping(lc);
  p.lc = lc;
  p.focused = AllSet(item->window.dynamicFlags[lc], WINDOW_VISIBLE | WINDOW_HASFOCUS);
  p.font = Item_GetFont(lc, item);
  const menuDef* menu = item->parent;
  p.textScale = item->textScale * (Menu_IsLerpingScale(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_SCALE) : 1.0f);
  p.alpha = Menu_IsLerpingAlpha(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_ALPHA) : 1.0f;
  p.alignY = item->textAlignYExp ? Expression_EvaluateFloat(lc, item->textAlignYExp) : item->textAlignY;
  p.pulses = !IsIn(item->special, kSteadyFeeders, std::size(kSteadyFeeders));
  p.ellipsis = IsIn(item->special, kEllipsisFeeders, std::size(kEllipsisFeeders));
  if (item->special == FEEDER_LOBBY_MEMBERS || item->special == FEEDER_PARTY_MEMBERS) {
    if (Dvar* focused = Dvar_FindByHash(PARTY_DVAR_LIST_FOCUSED)) {
      const bool on = p.focused && item->cursorPos[lc] >= 0;
      // Written only when the value changes, not on each paint.
      if (Dvar_GetBool(focused) != on) Dvar_SetBool(focused, on);
    }
  }
  const bool horizontal = (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) != 0;
  if (!horizontal) UI_FeederClampCursor(lc, item);
  // The count is read after the clamp: rows may have gone since the selection was made.
  p.rows = ListBox_RowCount(lc, item);
  p.overflow = ListBox_Overflow(lc, item);
  p.rowHeight = horizontal ? data->elementHeight : ListBox_ElementHeight(lc, item);
  if (horizontal) {
    PaintHorizontalBar(p);
  } else if (!data->noScrollBars && p.overflow > 0) {
    PaintVerticalBar(p);
  }
  const menuRect& r = item->window.rect;
  const float step = horizontal ? data->elementWidth : p.rowHeight;
  const float room = horizontal ? r.w : r.h - 2.0f;
  int& start = data->startPos[lc];
  // The overflow may have shrunk since the last scroll; an old start would leave empty space under
  // the rows.
  start = std::clamp(start, 0, p.overflow);
  // Reset before the early return and the loop, so a list that paints no rows does not keep an
  // endPos from an earlier paint.
  data->endPos[lc] = start;
  data->lastRowCut = 0;
  // With a zero step the loop would never run out of room and would paint all remaining rows on
  // top of each other.
  if (!(step > 0.0f) || (horizontal && data->elementStyle != 1)) return;
  const int cursor = item->cursorPos[lc];
  float used = 0.0f;
  for (int row = start; row < p.rows; row++) {
    if (used + step > room) {
      // How much of the next row does not fit: with room 100 and rows of 24, four rows use 96, the
      // fifth would reach 120, and the cut is 20. It stays 0 when the rows end first.
      data->lastRowCut = static_cast<int>(used + step - room);
      break;
    }
    const float x = r.x + 1.0f + (horizontal ? used : 0.0f);
    const float y = r.y + 1.0f + (horizontal ? 0.0f : used);
    const bool selected = row == cursor;
    if (data->elementStyle == 1) {
      PaintImageRow(p, row, x, y, horizontal ? step : data->elementWidth, horizontal ? data->elementHeight : step,
                    selected);
    } else {
      PaintTextRow(p, row, x, y, selected);
    }
    data->endPos[lc] = row;
    used += step;
  }
}
