#pragma once
// Old menus of a local client found by name and shown, hidden or closed.

// Not built yet: window flag 4 set on the named menu.
void Menus_ShowByName(int localClient, const char* name);
// Not built yet: window flags 4 and 2 cleared on the named menu.
void Menus_HideByName(int localClient, const char* name);
// Not built yet: the named menu closed.
void Menus_CloseByName(int localClient, const char* name);
// Not built yet: the selected entry of the active menu's list, -1 when none.
int UI_GetSelectedListEntry(int localClient);
