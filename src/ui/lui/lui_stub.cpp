#include "ui/lui/lui.h"

// No alternate input is ever set: typed text goes where the key catchers send it.
bool LUI_IsAlternateInput() { return false; }

// Not built yet: the UI hears no pending events.
void LUI_SetPendingEvent(int, int) {}
