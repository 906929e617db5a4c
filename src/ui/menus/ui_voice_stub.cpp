#include "ui/menus/ui_voice.h"

constexpr int UI_NO_LISTED_CLIENT = 255;

// Not built yet: nobody talks and the lobby shows no status.
int UI_GetListedClientNum(int, int) { return UI_NO_LISTED_CLIENT; }
const char* UI_GetLobbyStatusText(int) { return ""; }
bool UI_IsClientTalking(int) { return false; }
bool UI_IsLocalPlayerTalking(int) { return false; }
