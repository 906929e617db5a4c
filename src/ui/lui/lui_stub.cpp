#include "ui/lui/lui.h"

// Not built yet: no text field takes the keyboard.
bool LUI_HasTextFieldFocus() { return false; }
bool LUI_IsAlternateInput() { return false; }

// Not built yet: the UI hears no pending events.
void LUI_SetPendingEvent(int, int) {}
