#pragma once
// The old menus as server commands open, close and refresh them.

// Not built yet: opens the menu of that name for the local client; false when none opened.
bool UI_OpenMenuByName(int localClient, const char* name);
// Not built yet: closes the menu of that name.
void UI_CloseMenuByName(int localClient, const char* name);
// Not built yet: closes every old menu (none is loaded), then the menu state goes to none.
void UI_CloseAllMenus(int localClient);
// The same as UI_CloseAllMenus.
void UI_ResetAllMenus(int localClient);
// Not built yet: hands the game menu state (0 close) to the menus.
void UI_HandleGameMenuState(int localClient, int state);
// Not built yet: opens the menu to answer the server with the response id; false while the
// menus cannot open it now.
bool UI_OpenMenuForResponse(int localClient, const char* name, int responseId, bool flag);
// Not built yet: re-opens the menu set of that name.
void UI_RefreshMenuSet(int localClient, const char* name);
