#include "ui/lui/lui_input.h"

// Not built yet: the talk keys and the in-game menu are not the Lua UI's yet.
bool LUI_ClaimsTalk() { return false; }
void LUI_OpenInGameMenu(int) {}
