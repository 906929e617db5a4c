#include "ui/lui/lui_input.h"

// Not built yet: no Lua UI runs, so it takes no key, character or cursor and opens nothing.
bool LUI_KeyEvent(int, int, int, int, unsigned, int) { return false; }
bool LUI_WantsKey(int, int) { return false; }
bool LUI_ClaimsTalk() { return false; }
void LUI_CharEvent(int, int) {}
void LUI_MouseMove(int, int, int) {}
void LUI_TogglePause(int) {}
void LUI_ShowScores(int, int) {}
void LUI_OpenInGameMenu(int) {}
void LUI_SendEvent(int, const char*) {}
