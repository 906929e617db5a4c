#pragma once
// The old menus as server commands, the client game and the error recovery open and close them.

// Opens the menu of that name in the UI's context; 0 when there is none.
int UI_OpenMenuByName(int localClient, const char* name);
// Asks the menu of that name to close.
void UI_CloseMenuByName(int localClient, const char* name);
// Closes every old menu, then the menu state goes to none.
void UI_CloseAllMenus(int localClient);
// The same as UI_CloseAllMenus.
void UI_ResetAllMenus(int localClient);
// A game menu closed: in the states none and in-game, the old menus' focus follows what is still
// visible.
void UI_HandleGameMenuState(int localClient, int handled);
// The same for the pause state while no old menu is visible.
void UI_HandlePauseMenuState(int localClient);
// An old menu opened during the game (state 5): 0 while another top-level menu holds the focus,
// 1 at once when it is the focused menu already. Unless keepCursor, the cursor goes to the
// bottom-right corner.
int UI_OpenIngameMenu(int localClient, const char* menuName, bool keepCursor);
// The old menus take (on) or give back the input focus; giving it back releases every key.
void UI_SetMenuFocus(int localClient, bool on);
// Opens the menu to answer the server with the response id; false while the menus cannot open
// it now.
bool UI_OpenMenuForResponse(int localClient, const char* name, int responseId, bool flag);
// Re-opens the HUD menu of that name.
void UI_RefreshMenuSet(int localClient, const char* name);
