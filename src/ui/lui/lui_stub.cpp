#include "ui/lui/lui.h"

// Not built yet: no Lua UI runs, so there is no lock holder, menu stack or text field.
void LUI_Lock(const char* name) { (void)name; }
void LUI_Unlock() {}
void LUI_ReleaseLockIfHeld() {}
void LUI_ClearMenuStack() {}
bool LUI_IsFrontend() { return false; }
bool LUI_HasTextFieldFocus() { return false; }
bool LUI_IsAlternateInput() { return false; }
