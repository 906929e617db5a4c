/*
 * Maps the online state to a menu command, resets the error popup's settings and runs the item
 * action that a text setting names. UI_GetLobbyMenuCommand makes the choice and reports -1 for no
 * menu; two wrappers replace that with the main menu or with none. The resolve action looks its
 * item up, clears the setting and only then runs the handlers, so a setting they write is not
 * wiped afterwards.
 */
#include "ui/menus/ui_lobby_services.h"

#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_script_helpers.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr uint32_t UI_FOCUS_MENU = 16;

// Errors unwind through the reader: the parse session is given back on the way.
struct ResolveParse {
  ResolveParse() { Com_BeginParseSession("completion resolve"); }
  ~ResolveParse() { Com_EndParseSession(); }
};

}  // namespace

int UI_GetLobbyMenuCommand() {
  // An active lobby skips this block and is judged by the online state below.
  if (Party_LobbyInPartyFlag() && !Party_LobbyIsActive()) {
    if (Live_IsSystemLink()) return UIMENU_SYSTEM_LINK_LOBBY;
    return Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) ? UIMENU_PRIVATE_LOBBY : UIMENU_ONLINE_LOBBY;
  }
  if (Live_IsOnline()) return Live_IsSystemLink() ? UIMENU_SYSTEM_LINK_LOBBY : UIMENU_ONLINE;
  return -1;
}

int UI_GetReturnMenuCommand() {
  const int command = UI_GetLobbyMenuCommand();
  return command == -1 ? UIMENU_MAIN : command;
}

int UI_GetLobbyMenuCommandOrNone() {
  const int command = UI_GetLobbyMenuCommand();
  return command == -1 ? UIMENU_NONE : command;
}

void UI_ClearError(int localClient) {
  Sys_EnterCriticalSection(CRITSECT_ERROR_POPUP);
  Dvar_SetStringByHash(COM_ERROR_MESSAGE_DVAR, "", "");
  Sys_LeaveCriticalSection(CRITSECT_ERROR_POPUP);
  Dvar_SetBoolByHash(UI_DVAR_ERROR_PENDING, "", false);
  // The pending flag is already down here; a missing input setting only skips the focus change.
  if (!Dvar_FindByHash(UI_DVAR_ERROR_INPUT)) return;
  if (Dvar_GetBoolByHash(UI_DVAR_ERROR_INPUT) && CL_GetConnectionState(localClient) >= 1) {
    // The complement of 16 has every bit set but that one, so the other focus bits are kept.
    CL_MaskKeyFocus(localClient, ~UI_FOCUS_MENU);
  }
  Dvar_SetBoolByHash(UI_DVAR_ERROR_INPUT, "", true);
}

itemDef* UI_GetResolveItem(int) {
  const char* text = Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE);
  if (!text || !text[0]) return nullptr;
  // Opened after the empty test, so each return below closes the session through the destructor.
  ResolveParse parse;
  const char* cursor = text;
  char word[UI_RESOLVE_NAME_SIZE], menuName[UI_RESOLVE_NAME_SIZE], itemName[UI_RESOLVE_NAME_SIZE];
  // Another first word leaves the setting as it is; only missing names or a missing menu clear it
  // here.
  if (!Script_ReadToken(&cursor, word, sizeof(word)) || I_stricmp(word, "resolveItemDefAction") != 0) return nullptr;
  const bool named = Script_ReadToken(&cursor, menuName, sizeof(menuName)) &&
                     Script_ReadToken(&cursor, itemName, sizeof(itemName));
  menuDef* menu = named ? Menus_FindByName(UI_GetUIContext(), menuName) : nullptr;
  if (!menu) {
    UI_ClearCompletionResolve();
    return nullptr;
  }
  return Menu_FindItemByName(menu, itemName);
}

void UI_RunCompletionResolveAction(int localClient) {
  // A resolve the Lua UI set up is its own to run.
  if (LUI_GetCompletionResolveRef() > 0) return;
  // Must come before the clearing, since the names are read from the setting itself.
  itemDef* item = UI_GetResolveItem(localClient);
  UiContext* context = UI_GetUIContext();
  UI_ClearCompletionResolve();
  if (item && !Item_IsDisabled(context->localClientNum, item)) {
    Item_RunEventHandlers(context, item, item->action);
  }
}

void UI_CloseMenusSilently() {
  UI_MuteMenuSounds();
  UI_SetActiveMenu(0, UIMENU_NONE);
  UI_UnmuteMenuSounds();
}
