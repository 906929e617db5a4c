#pragma once
// The Lua UI's share of the client's input: keys, characters and the cursor it may claim, and
// the pause menu and scoreboard that bound commands open.

// Whether the Lua UI runs.
bool LUI_IsRunning();
// Not built yet: a key for the Lua UI (focus flags and the key's presses since its release);
// true when the Lua UI took it.
bool LUI_KeyEvent(int localClient, int controller, int key, int down, unsigned focus, int repeats);
// Not built yet: whether the Lua UI asks for the key while it is not focused.
bool LUI_WantsKey(int localClient, int key);
// Not built yet: whether the Lua UI claims the talk keys for itself.
bool LUI_ClaimsTalk();
// Not built yet: a typed character for the focused Lua UI.
void LUI_CharEvent(int localClient, int character);
// Not built yet: the cursor position (window client coordinates) for the focused Lua UI.
void LUI_MouseMove(int localClient, int x, int y);
// Not built yet: opens or closes the pause menu.
void LUI_TogglePause(int localClient);
// Not built yet: shows (0) or hides (1) the scoreboard of a controller.
void LUI_ShowScores(int controller, int hide);
// Not built yet: opens the in-game menu.
void LUI_OpenInGameMenu(int localClient);
// Not built yet: a UI event without fields for the local client's Lua UI.
void LUI_SendEvent(int localClient, const char* name);
