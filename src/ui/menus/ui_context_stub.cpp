#include "ui/menus/ui_context.h"

// Not built yet: no in-game menus.
void UI_LoadIngameMenus(int) {}
// Not built yet: the context holds nothing.
void UI_ResetContext(int) {}
// Not built yet: the context holds no strings.
void UI_FreeContextStrings(int) {}
// Not built yet: no menu lists.
const MenuList* UI_FindMenuListAsset(const char*) { return nullptr; }
// Not built yet: no menu lists.
int UI_AddMenuList(int, const MenuList*) { return 0; }
// Not built yet: no menu lists.
MenuDef* UI_GetMenuListMenu(const MenuList*, int) { return nullptr; }
// Not built yet: menus do not open.
void UI_OpenMenuDef(int, MenuDef*) {}
// Not built yet: no menus.
MenuDef* UI_FindMenuByName(int, const char*) { return nullptr; }
// Not built yet: no menus.
void UI_GetMenuRect(const MenuDef*, float* width, float* height, float* y) { *width = *height = *y = 0.0f; }
// Not built yet: no in-game menus.
void UI_CloseIngameMenus(int) {}
