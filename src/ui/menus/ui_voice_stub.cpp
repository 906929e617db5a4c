#include "ui/menus/ui_voice.h"

// Not built yet: nobody talks.
bool UI_IsClientTalking(int) { return false; }
bool UI_IsLocalPlayerTalking(int) { return false; }
