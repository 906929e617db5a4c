#include "ui/menus/ui_menu_commands.h"

#include "ui/menus/ui_main.h"

// Not built yet: the menu-file menus open through their own stand-in; no menu opens for a
// response, and closing and refreshing change nothing.
bool UI_OpenMenuByName(int localClient, const char* name) { return Menus_OpenByName(localClient, name); }
void UI_CloseMenuByName(int, const char*) {}
void UI_CloseAllMenus(int) {}
void UI_HandleGameMenuState(int, int) {}
bool UI_OpenMenuForResponse(int, const char*, int, bool) { return false; }
void UI_RefreshMenuSet(int, const char*) {}
