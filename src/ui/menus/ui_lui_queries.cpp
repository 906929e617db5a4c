#include "client/cl_error.h"
#include "client/cl_keys.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

bool UI_LUIWantsInputDuringGameplay(int localClient) { return LUI_WantsInputDuringGameplay(localClient); }

bool UI_IsMenuOpen(int localClient, const char* menu) { return LUI_IsMenuOpenAndVisible(localClient, menu); }

bool UI_IsInMenu(int localClient) {
  if (CL_HasKeyFocus(localClient, KEYCATCH_UI_TEXT) && LUI_AnyActiveMenusInStack(localClient)) return true;
  return CL_HasKeyFocus(localClient, KEYCATCH_UI) && UI_GetTopMenuName(localClient) != nullptr;
}
