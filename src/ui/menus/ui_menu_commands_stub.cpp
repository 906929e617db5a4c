#include "ui/menus/ui_menu_commands.h"

#include "ui/menus/ui_context.h"
#include "ui/menus/ui_main.h"

// Not built yet: menus open by name in the UI's context; no menu opens for a
// response, and closing by name and refreshing change nothing.
bool UI_OpenMenuByName(int, const char* name) { return Menus_OpenByName(UI_GetUIContext(), name) != 0; }
void UI_CloseMenuByName(int, const char*) {}
// Not built yet: no old menu is loaded to close; the menu state goes to none, which closes the
// Lua menus (the main menu among them).
void UI_CloseAllMenus(int localClient) { UI_SetActiveMenu(localClient, UIMENU_NONE); }
void UI_ResetAllMenus(int localClient) { UI_CloseAllMenus(localClient); }
void UI_HandleGameMenuState(int, int) {}
bool UI_OpenMenuForResponse(int, const char*, int, bool) { return false; }
void UI_RefreshMenuSet(int, const char*) {}
