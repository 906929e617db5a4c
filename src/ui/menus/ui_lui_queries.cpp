#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

bool UI_LUIWantsInputDuringGameplay(int localClient) { return LUI_WantsInputDuringGameplay(localClient); }

bool UI_IsMenuOpen(int localClient, const char* menu) { return LUI_IsMenuOpenAndVisible(localClient, menu); }
