#include "ui/lui/lui_input.h"

// Not built yet: the talk keys, typed characters and the in-game menu are not the Lua UI's yet.
bool LUI_ClaimsTalk() { return false; }
void LUI_CharEvent(int, int) {}
void LUI_OpenInGameMenu(int) {}
void LUI_SendEvent(int, const char*) {}
