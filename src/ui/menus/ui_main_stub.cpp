#include "ui/menus/ui_main.h"

// Not built yet: no menu is ever shown.
int UI_GetActiveMenu(int) { return UIMENU_NONE; }
int UI_GetReturnMenuCommand() { return UIMENU_MAIN; }
void UI_SetActiveMenu(int, int) {}
