#include "ui/menus/ui_voice.h"

// Not built yet: the microphone is never heard and the lobby shows no status.
const char* UI_GetLobbyStatusText(int) { return ""; }
bool UI_IsLocalPlayerTalking(int) { return false; }
