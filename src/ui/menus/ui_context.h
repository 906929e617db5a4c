#pragma once
// A local client's menu context as the client game fills it with the HUD's menus.

struct MenuList;
struct MenuDef;

// Not built yet: the in-game menus of the menu-definition system.
void UI_LoadIngameMenus(int localClient);
// Not built yet: forgets the context's menus.
void UI_ResetContext(int localClient);
void UI_FreeContextStrings(int localClient);
// Not built yet: a menu list asset by name, null when absent.
const MenuList* UI_FindMenuListAsset(const char* name);
// Not built yet: the list's menus into the context; returns how many.
int UI_AddMenuList(int localClient, const MenuList* list);
// Not built yet: menu i of a list, null past its end.
MenuDef* UI_GetMenuListMenu(const MenuList* list, int index);
void UI_OpenMenuDef(int localClient, MenuDef* menu);
// Not built yet: a menu of the context by name, null when absent.
MenuDef* UI_FindMenuByName(int localClient, const char* name);
// Not built yet: a menu's rectangle.
void UI_GetMenuRect(const MenuDef* menu, float* width, float* height, float* y);
// Not built yet: closes the in-game menus.
void UI_CloseIngameMenus(int localClient);
// The menus' ring of the most recently used records (materials): remembering one puts it first
// (moving it up when it is there already, else dropping the oldest when full); clearing empties it.
constexpr int UI_RECENT_ENTRY_COUNT = 32;
void UI_RememberRecentEntry(const void* material);
void UI_ClearRecentEntries();
int UI_GetRecentEntryCount();
// Entry i from the newest (null past the count).
const void* UI_GetRecentEntry(int index);
