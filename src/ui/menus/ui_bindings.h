#pragma once
// The texts of the keys bound to commands, as menus show them.

// Not built yet: the keys bound to the command ("KEY_UNBOUND" translated when none, two keys
// joined by the translation of "KEY_OR"), into out, and whether any is bound; the first key
// only for the second.
bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size);
void UI_GetFirstKeyBindingText(int localClient, const char* command, char* out, int size);
// Not built yet: the text with each group "[{command}]" replaced by the keys bound to it.
void UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size);
