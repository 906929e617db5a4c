#include "ui/menus/ui_menu_visibility.h"

// Not built yet: no old menu is loaded to show.
void Menus_ShowByName(int, const char*) {}
// Not built yet: no old menu is loaded to hide.
void Menus_HideByName(int, const char*) {}
// Not built yet: no old menu is loaded to close.
void Menus_CloseByName(int, const char*) {}
// Not built yet: no list entry is selected.
int UI_GetSelectedListEntry(int) { return -1; }
