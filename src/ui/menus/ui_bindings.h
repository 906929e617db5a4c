#pragma once
// The texts of the keys bound to commands, as menus show them.

#include "client/cl_keys.h"

// The keys bound to the command, or else to its first alternative command that has keys (the
// gamepad's buttons for a player on the gamepad), into out: "KEY_UNBOUND" translated when none,
// two keys joined by the translation of "KEY_OR", one only when single is set. Gives the count
// of keys named.
int Binding_GetKeyText(int localClient, const char* command, char* out, int size, int single);
// The names of the keys of the command's first alternative command that has keys; their count.
int Binding_GetAlternateKeys(int localClient, const char* command, char names[2][CL_KEY_DISPLAY_NAME_SIZE]);
// Binding_GetKeyText with both keys, and whether any is bound; with the first key only.
bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size);
void UI_GetKeyBindingTextAlt(int localClient, const char* command, char* out, int size);
// The text shown for a key-binding group's contents: the keys of the first of its comma-separated
// commands that has any; else, for "FAKE_INTRO_SECONDS:n" and "FAKE_INTRO_TIME:h:m:s", a clock
// running with the client game's time; else "KEY_UNBOUND" translated.
void UI_GetCommandKeyText(int localClient, const char* spec, char* out, int size);
// "h:m:s" (missing parts 0) advanced by the client game's seconds, as "%02d:%02d:%02d".
void UI_FormatIntroTime(int localClient, const char* text, char* buffer, int size);
// The text into out (at most size - 1 characters, always ended) with each group "[{spec}]"
// replaced by UI_GetCommandKeyText of its spec. The characters of a group never closed are not
// copied and an empty group gives nothing; a spec longer than UI_KEY_GROUP_SIZE - 1 characters
// keeps only its commands that end before the cut (none left: "KEY_UNBOUND").
// Gives the length written.
constexpr int UI_KEY_GROUP_SIZE = 256;
int UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size);
// Whether the text holds a group; without one UI_ReplaceKeyBindings only copies it.
bool UI_HasKeyBindingGroup(const char* text);
