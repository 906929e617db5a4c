#pragma once
// Keys for the old menu system while it has the input focus.

#include "ui/menus/ui_bindings.h"

// Not built yet: a key for the menus (1 down / 0 up; a key with 0x400 is a typed character).
void UI_KeyEvent(int localClient, int key, int down);
// Not built yet: whether the active menu takes the key.
bool UI_MenuAcceptsKey(int localClient, int key);
