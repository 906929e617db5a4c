#pragma once
// Keys for the old menu system while it has the input focus.

// Not built yet: a key for the menus (1 down / 0 up; a key with 0x400 is a typed character).
void UI_KeyEvent(int localClient, int key, int down);
// Not built yet: whether the active menu takes the key.
bool UI_MenuAcceptsKey(int localClient, int key);
// Not built yet: the text of the keys bound to a command, cut to the buffer; false (and the
// localized "KEY_UNBOUND") when none is.
bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size);
// Not built yet: every command group ("[{+command}]") of the text replaced by its keys' text.
void UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size);
