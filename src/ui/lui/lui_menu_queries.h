#pragma once
// What the engine asks of the scripts' menu stack: a method of the client's root object, called
// under protection, its answer a boolean.

// False while the UI does not run, and after a call that fails (reported to the UI's output).
bool LUI_AnyActiveMenusInStack(int localClient);
bool LUI_IsMenuInStack(int localClient, const char* menu);
// A missing or non-boolean answer counts as true.
bool LUI_IsMenuOpenAndVisible(int localClient, const char* menu);
bool LUI_IsScoreboardOpen(int localClient);
bool LUI_WantsInputDuringGameplay(int localClient);
