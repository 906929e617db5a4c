#include "ui/menus/ui_keys.h"

// Not built yet: no menu is shown, so no menu takes a key.
void UI_KeyEvent(int, int, int) {}
bool UI_MenuAcceptsKey(int, int) { return false; }
