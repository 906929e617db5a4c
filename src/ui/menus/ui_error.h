#pragma once
// The old menu system on the error path.

// Not built yet: the menu the old menu system shows after an error.
int UI_GetMenuAfterError();
// Not built yet: forgets the pending error popup of a local client's menus.
void UI_ClearError(int localClient);
