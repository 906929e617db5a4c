#include "ui/menus/ui_text.h"

// Not built yet: the menus draw nothing of their own.
void UI_DrawConnectMenu(int) {}
