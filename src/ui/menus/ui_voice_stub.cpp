#include "ui/menus/ui_voice.h"

// Not built yet: nobody talks and the lobby shows no status.
const char* UI_GetLobbyStatusText(int) { return ""; }
bool UI_IsClientTalking(int) { return false; }
bool UI_IsLocalPlayerTalking(int) { return false; }
