#include "ui/menus/ui_paint.h"

// Not built yet: owner draws, game-message windows and tickers
// paint nothing of their own (their windows are drawn).
void OwnerDrawItem_Paint(UiContext*, itemDef*) {}
void GameMsgWindowItem_Paint(UiContext*, itemDef*) {}
void TickerItem_Paint(UiContext*, itemDef*) {}
// Not built yet: no frame-rate text.
void UI_DrawFrameRate(UiContext*) {}
