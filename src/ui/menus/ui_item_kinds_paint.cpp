// Painting of the item kinds that draw on their own: owner draws, game message windows, the
// ticker and the frame-rate text.

#include <cstdio>
#include <cstring>

#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_owner_draw.h"
#include "ui/menus/ui_paint.h"

namespace {

// Valid window indexes are 0 to 3, so the check below uses >=; GAME_MSG_LAST_MODE is itself a
// valid mode, so its check uses >.
constexpr int GAME_MSG_WINDOWS = 4;
constexpr int GAME_MSG_LAST_MODE = 3;
constexpr int TICKER_LINE_SIZE = 1024;
constexpr int TICKER_RISE_PAUSE_MS = 5000;
constexpr int TICKER_SLIDE_PAUSE_MS = 3000;

// One state per local client, not per item: the ticker items a client paints share its offsets and
// pause. The states run 1 rise, 2 rest, 3 slide left, 4 rest at the end, 5 leave upwards; 0 is
// idle and draws nothing.
TickerState s_tickers[MENU_LOCAL_CLIENTS];

int Client(const UiContext* context) { return context->localClientNum; }

// Units per second. An item whose data is missing or belongs to another kind gives 0, and its line
// then stands still.
int TickerSpeed(const itemDef* item) {
  const auto* data = static_cast<const itemTickerData*>(item->typeData);
  if (!data || item->dataType != ITEM_TYPE_NEWSTICKER) return 0;
  int32_t speed;
  // Copied out with memcpy because the data is a plain byte array, so no alignment is assumed for
  // the number at byte 4.
  memcpy(&speed, data->bytes + 4, sizeof(speed));
  return speed;
}

// The item's text, translated, up to its first line break.
const char* TickerLine(const itemDef* item, char* line) {
  const char* text = item->text[0] == '@' ? Loc_TranslateOrCopy(item->text) : item->text;
  size_t n = strcspn(text, "\n\r");
  // Keeps one byte for the terminator: a line of 1024 bytes or more is cut to 1023.
  if (n >= TICKER_LINE_SIZE) n = TICKER_LINE_SIZE - 1;
  memcpy(line, text, n);
  line[n] = '\0';
  return line;
}

float ScreenWidth(int lc, const itemDef* item) {
  const menuRect& r = item->window.rect;
  // The mapping call writes through its pointers, so it gets copies and the item's own rectangle
  // stays as it is.
  float x = r.x, y = r.y, w = r.w, h = r.h;
  CL_ApplyScreenMappingBody(CL_GetViewScreenMapping(lc), &x, &y, &w, &h, r.horzAlign, r.vertAlign);
  return w;
}

// One step of the ticker; false while it is idle.
bool StepTicker(UiContext* context, itemDef* item, TickerState* t, const char* line, const FontHandle* font) {
  const int now = context->realTime;
  const int elapsed = now - t->lastStep;
  // A second paint at the same time must not move the line again; the state alone then tells
  // whether to draw.
  if (elapsed <= 0) return t->state != 0;
  t->lastStep = now;
  // Movement follows elapsed time, not frames: 20 ms at speed 50 moves the line by 1 unit.
  const float move = static_cast<float>(elapsed) / 1000.0f * static_cast<float>(TickerSpeed(item));
  const float width = ScreenWidth(Client(context), item);
  const float textWidth = static_cast<float>(UI_TextWidth(line, 0, font, item->textScale));
  switch (t->state) {
    case 0: return false;
    case 1:
      t->offsetY -= move;
      if (t->offsetY <= 0.0f) {
        // A long frame can carry the line past its resting place, so it is put back to exactly 0
        // before the pause.
        t->offsetY = 0.0f;
        t->pauseUntil = now + TICKER_RISE_PAUSE_MS;
        t->state = 2;
      }
      break;
    case 2:
      // Only a line wider than its window needs the slide; a shorter one goes straight to leaving.
      if (now >= t->pauseUntil) t->state = textWidth > width ? 3 : 5;
      break;
    case 3:
      t->offsetX -= move;
      // The offset at which the line's end has come into view: width 600 and text 900 stop the
      // slide at -300.
      if (t->offsetX <= width - textWidth) {
        t->pauseUntil = now + TICKER_SLIDE_PAUSE_MS;
        t->state = 4;
      }
      break;
    case 4:
      if (now >= t->pauseUntil) t->state = 5;
      break;
    case 5:
      t->offsetY -= move;
      if (t->offsetY <= -item->window.rect.h) TickerItem_Reset(context, item);
      break;
    default: t->state = 0; return false;
  }
  return true;
}

}  // namespace

void GameMsgWindowItem_Paint(UiContext* context, itemDef* item) {
  const int lc = Client(context);
  if (!CL_IsCGameRunning(lc)) return;
  if (item->gameMsgWindowIndex < 0 || item->gameMsgWindowIndex >= GAME_MSG_WINDOWS) {
    Com_Error(ERR_DROP, "Game message window index %d is not valid. Must be in [0, %d).", item->gameMsgWindowIndex,
              GAME_MSG_WINDOWS);
    return;
  }
  if (item->gameMsgWindowMode < 0 || item->gameMsgWindowMode > GAME_MSG_LAST_MODE) {
    Com_Error(ERR_DROP, "Game message window mode %d is not valid.", item->gameMsgWindowMode);
    return;
  }
  const menuRect& r = item->window.rect;
  // The position is cut to whole units, so 10.7 is drawn at 10.
  CL_DrawGameMessageWindow(lc, item->gameMsgWindowIndex, static_cast<float>(static_cast<int>(r.x)),
                           static_cast<float>(static_cast<int>(r.y)), r.horzAlign, r.vertAlign, Item_GetFont(lc, item),
                           item->textScale, item->window.foreColor, 0x7FFFFFFF, static_cast<int>(item->textAlignMode),
                           item->gameMsgWindowMode);
}

void OwnerDrawItem_Paint(UiContext* context, itemDef* item) {
  const int lc = Client(context);
  float color[4];
  Item_GetTextColor(context, item, color);
  const menuRect& window = item->window.rect;
  UIRectDef rect{window.x, window.y, window.w, window.h, window.horzAlign, window.vertAlign};
  if (item->text) {
    // Has to come before textRect is read, since painting the label is what updates that
    // rectangle.
    Item_PaintText(context, item);
    const menuRect& text = item->textRect[lc];
    // The owner draw starts right of its label, 8 units on when the label isn't empty: a label at
    // 100 with width 60 gives 168.
    rect.x = text.x + text.w + (item->text[0] ? 8.0f : 0.0f);
  }
  const menuRect& t = item->textRect[lc];
  const UIRectDef textRect{t.x, t.y, t.w, t.h, t.horzAlign, t.vertAlign};
  UIOwnerDrawArgs args{};
  args.rect = rect;
  args.textX = item->textAlignX;
  args.textY = item->textAlignY;
  args.ownerDraw = item->window.ownerDraw;
  args.ownerDrawFlags = item->window.ownerDrawFlags;
  args.align = static_cast<int>(item->textAlignMode);
  args.special = item->special;
  args.font = Item_GetFont(lc, item);
  args.scale = item->textScale;
  // The color and textRect pointers lead to locals of this call, so they are valid only until
  // UI_OwnerDraw returns.
  args.color = color;
  args.material = item->window.background;
  args.textStyle = item->textStyle;
  args.textRect = &textRect;
  args.text = item->text;
  UI_OwnerDraw(lc, &args);
}

// Puts the line one window height below its resting place and restarts the clock, so the next step
// doesn't count the time before the reset.
void TickerItem_Reset(UiContext* context, itemDef* item) {
  TickerState* t = &s_tickers[Client(context)];
  t->lastStep = context->realTime;
  t->offsetX = 0.0f;
  t->offsetY = item->window.rect.h;
  if (!item->text) t->state = 0;
}

void TickerItem_Paint(UiContext* context, itemDef* item) {
  const int lc = Client(context);
  TickerState* t = &s_tickers[lc];
  char line[TICKER_LINE_SIZE];
  // The null test has to come first, as TickerLine reads the text's first character. The call also
  // fills the line used below.
  if (!item->text || !TickerLine(item, line)[0]) {
    TickerItem_Reset(context, item);
    return;
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(lc);
  const FontHandle* font = Item_GetFont(lc, item);
  if (!StepTicker(context, item, t, line, font)) return;
  const menuRect& r = item->window.rect;
  // Centres the line by its lower edge: text height 20 in a window of 30 gives 25.
  const int lineY = (static_cast<int>(UI_TextHeight(font, item->textScale)) + static_cast<int>(r.h)) / 2;
  UI_DrawText(mapping, line, 0, font, r.x + t->offsetX, r.y + t->offsetY + static_cast<float>(lineY), r.horzAlign,
              r.vertAlign, item->textScale, item->window.foreColor, item->textStyle);
}

// Gives the live state, not a copy; localClient must be below MENU_LOCAL_CLIENTS.
TickerState* UI_GetTickerStateForTest(int localClient) { return &s_tickers[localClient]; }

void UI_DrawFrameRate(UiContext* context) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const Dvar* debug = Dvar_FindByHash(UI_DVAR_DEBUG_DISPLAY);
  if (!debug || !Dvar_GetBool(debug)) return;
  char text[128];
  snprintf(text, sizeof(text), "fps: %f\n%.0f, %.0f", static_cast<double>(context->fps),
           static_cast<double>(context->cursorX), static_cast<double>(context->cursorY));
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(Client(context));
  UI_DrawText(mapping, text, 0, UI_GetFontHandle(mapping, 0), 5.0f, 25.0f, 0, 0, 0.5f, kWhite, 0);
}
