#include "ui/menus/ui_voice.h"

// Not built yet: the microphone is never heard.
bool UI_IsLocalPlayerTalking(int) { return false; }
