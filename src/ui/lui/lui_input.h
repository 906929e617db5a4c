#pragma once
// The Lua UI's share of the client's input: keys, characters and the cursor it may claim, and
// the pause menu and scoreboard that bound commands open.

// Whether the Lua UI runs.
bool LUI_IsRunning();
// A key for the Lua UI (the client's focus flags and the key's presses since its release): a
// pending binding, the text field, the mouse buttons, else a named button event.
void LUI_KeyEvent(int localClient, int controller, int key, int down, unsigned focus, int repeats);
// Whether the Lua UI takes the key during gameplay, without the focus: only the scoreboard's keys.
bool LUI_WantsGameplayKey(int localClient, int key);
// The key pressed for the binding that Engine.BindKey waits for.
void LUI_BindPendingKey(int localClient, int key);
// True when the key is a mouse button (then its event is sent, or dropped).
bool LUI_MouseButton(int localClient, int key, int down);
// The cursor position in window pixels: "mousemove" when it changed.
void LUI_MouseMove(int localClient, int x, int y);
// The sticks of the controller driving the client, while the UI has the focus.
void LUI_UpdateSticks(int localClient);
// Whether the old menu layer opens the Lua main menu instead of its own.
bool LUI_UseLuaMainMenu();
// Whether the key may be bound to the command (the mouse wheel refused for the movement ones).
bool LUI_IsKeyAllowedForCommand(const char* command, int key);
// Not built yet: whether the Lua UI claims the talk keys for itself.
bool LUI_ClaimsTalk();
// A typed character for the client's active text field, if it has one.
void LUI_CharEvent(int localClient, int character);
// "toggle_pause" for the controller's client (held back in the virtual lobby unless allowed).
void LUI_TogglePause(int controller);
// Not built yet: opens the in-game menu.
void LUI_OpenInGameMenu(int localClient);
// A UI event without fields for the local client's root.
void LUI_SendEvent(int localClient, const char* name);
