#pragma once
// The Lua UI lock, menu stack and text focus as the core runtime uses them.

// Not built yet: takes the Lua UI lock (recursive, named for its holder).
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
