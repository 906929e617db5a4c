#pragma once
// The Lua UI lock, menu stack and text focus as the core runtime uses them, and the loading of
// UI files that game scripts ask for.

struct LuiState;

// Not built yet: takes the Lua UI lock (recursive, named for its holder). The lock is real:
// the server thread loads UI files under it while the main thread runs the UI.
void LUI_Lock(const char* name);
// Not built yet: leaves the Lua UI lock.
void LUI_Unlock();
// Not built yet: releases the Lua UI lock when the calling thread holds it.
void LUI_ReleaseLockIfHeld();
// Not built yet: empties the Lua UI menu stack.
void LUI_ClearMenuStack();
// Not built yet: whether the front-end UI runs.
bool LUI_IsFrontend();
// Not built yet: whether a UI text field has the keyboard focus.
bool LUI_HasTextFieldFocus();
// Not built yet: whether the UI takes keypad keys as keys (alternate input) while typing.
bool LUI_IsAlternateInput();
// Not built yet: the UI's Lua state (null while no Lua UI runs).
LuiState* LUI_GetState();
// Not built yet: loads and runs a UI Lua file in the state; false when it cannot. The caller
// holds the lock.
bool LUI_LoadFile(const char* name, LuiState* state);
// Stand-in only, under the lock: the number of files asked for, and the last name asked for.
int LUI_GetLoadRequestCountForTest();
const char* LUI_GetLastLoadRequestForTest();
