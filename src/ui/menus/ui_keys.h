#pragma once
// Keys for the old menu system while it has the input focus.

#include "ui/menus/ui_bindings.h"

// A key for the menus (1 down / 0 up; a key with 0x400 is a typed character): the focused menu
// gets it while the menus hold the focus; with no menu focused afterwards the focus goes back.
void UI_KeyEvent(int localClient, int key, int down);
// Whether the focused menu takes the key before the client runs its binding: always while a
// binding is being chosen, else when the menu's key handlers list it (keys up to 256).
bool UI_MenuHandlesKey(int localClient, int key);
// Set while a key-binding item waits for its key.
void UI_SetBindingOverride(bool on);
