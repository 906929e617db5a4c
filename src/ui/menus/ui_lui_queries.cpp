/*
 * Passes the menus' question about gameplay input on to the Lua UI.
 */
#include "client/cl_error.h"
#include "client/cl_keys.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

bool UI_LUIWantsInputDuringGameplay(int localClient) { return LUI_WantsInputDuringGameplay(localClient); }
