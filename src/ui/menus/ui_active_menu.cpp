// The top-level menu of the local client: the numeric menu commands, each either driving the
// Lua UI with events or opening old menus, and the entry points around them (loading map,
// pending error, in-game menus, the old menus' input focus, key routing, what is open).

#include <cstring>

#include "cgame/cg_main.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "client/cl_gamer_profile.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/input/gamepad.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "render/backend/r_thread.h"
#include "sound/snd_voice_control.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_info.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_commands.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"

namespace {

constexpr uint32_t UI_DVAR_MENU_HOLDS_FOCUS = 0x58E43615;
constexpr uint32_t UI_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr uint32_t UI_DVAR_ONLINE_GAME = 0xF19B6082;
constexpr uint32_t UI_DVAR_PUBLIC_LOBBY = 0xF673C9A7;
constexpr uint32_t UI_DVAR_FIRST_START_PENDING = 0xDA419523;
constexpr uint32_t UI_DVAR_FIRST_START_SHOWN = 0x0118C823;
constexpr uint32_t UI_DVAR_LAYOUT_ANSWERED = 0x60C7C2D8;
constexpr uint32_t UI_DVAR_LOADING_MAP = 0x64DE9623;
constexpr uint32_t UI_DVAR_LOADING_GAME_TYPE = 0x39DDE3CE;
constexpr uint32_t UI_DVAR_KEEP_KEYS = 0xFFAB0A96;
constexpr int UI_LANGUAGE_AZERTY = 1;
// Highest command CommandIsRejected lets through; a command numbered after it is refused until
// this bound moves.
constexpr int UI_MENU_COMMAND_LAST = UIMENU_SYSTEM_LINK_LOBBY;
constexpr int UI_LOADING_NAME_CHARS = 63;
constexpr int UI_MENU_HANDLES_KEY_MAX = 256;
constexpr char UI_CONTROLLER_REMOVED_MENU[] = "controllerremoved_popmenu";

UiInfo* Active() { return UI_GetInfo(); }

UiContext* Context() { return UI_GetUIContext(); }
// Guards the indexing of controllerRemovedShown by local client.
bool ValidClient(int localClient) { return localClient >= 0 && localClient < MENU_LOCAL_CLIENTS; }

// The Lua-UI and old-menu focus bits as they were before a popup borrowed the Lua UI's.
struct FocusNote {
  bool lui, menus;
};
// The note is taken before the Lua bit is added; the other way round it would record the borrowed
// bit as the client's own.
FocusNote BorrowLuaFocus(int localClient) {
  const FocusNote note = {CL_HasKeyFocus(localClient, CL_FOCUS_LUI), CL_HasKeyFocus(localClient, CL_FOCUS_MENUS)};
  CL_AddKeyFocus(localClient, CL_FOCUS_LUI);
  return note;
}
// Writes both bits back explicitly, because opening or leaving a popup in between may have changed
// either one. With a note of lui false and menus true, the Lua bit is cleared and the menus bit
// set; other focus bits stay as they are.
void RestoreFocus(int localClient, FocusNote note) {
  if (note.lui) CL_AddKeyFocus(localClient, CL_FOCUS_LUI);
  else CL_MaskKeyFocus(localClient, ~CL_FOCUS_LUI);
  if (note.menus) CL_AddKeyFocus(localClient, CL_FOCUS_MENUS);
  else CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
}
// Counts the menus loaded into the context, not the open ones, which are in openMenuCount.
bool HasMenus() { return Context()->menuCount > 0; }
int Controller(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

void OpenLuaMenu(int localClient, const char* name) {
  LUI_OpenMenu(Controller(localClient), name, false, false, 1, LUI_GetLuaState());
}

// Old menus after "main": through the Lua UI while it has the focus, else on top of the stack.
void OpenOldMenuAfterMain(int localClient, const char* name) {
  if (CL_HasKeyFocus(localClient, CL_FOCUS_LUI)) {
    LUI_OpenOldMenu(Controller(localClient), name, true, false, LUI_GetLuaState());
  } else {
    Menus_OpenByNameOnTop(Context(), name);
  }
}

bool GamepadDisabledWithAzerty(int controller) {
  return !GamerProfile_IsGamepadEnabled(controller) && Loc_GetCurrentLanguage() == UI_LANGUAGE_AZERTY &&
         !Dvar_GetBoolByHash(UI_DVAR_LAYOUT_ANSWERED);
}

// At most one popup of the first start; the shown flag goes up before any is chosen.
void OpenFirstStartPopup(int localClient) {
  // Leaving here during a join touches no flag, so the popups get another chance the next time the
  // main menu opens.
  if (Live_IsJoinInProgress() || PartyJoin_IsActive()) return;
  const int controller = Controller(localClient);
  lua_State* L = LUI_GetLuaState();
  if (Dvar_GetBoolByHash(UI_DVAR_FIRST_START_PENDING) && !Dvar_GetBoolByHash(UI_DVAR_FIRST_START_SHOWN)) {
    Dvar_SetBoolByHash(UI_DVAR_FIRST_START_SHOWN, "", true);
    const bool enabled = GamerProfile_IsGamepadEnabled(controller);
    const bool connected = Gamepad_IsConnected(0) != 0;
    if (enabled && !connected) {
      LUI_OpenModalPopupMenu(controller, "no_controller_initial_popup", L);
    } else if (!enabled && connected) {
      GamerProfile_SetGamepadEnabled(controller, true);
      LUI_OpenModalPopupMenu(controller, "controller_initial_popup", L);
    } else if (GamepadDisabledWithAzerty(controller)) {
      LUI_OpenModalPopupMenu(controller, "switch_to_azerty_popup", L);
    }
    // Without this return the layout case above would reach the test below and could open the same
    // popup twice.
    return;
  }
  if (GamepadDisabledWithAzerty(controller)) LUI_OpenModalPopupMenu(controller, "switch_to_azerty_popup", L);
}

// Called once the command's own menus are open, so that the popup for a pending error opens after
// them.
void FinishFrontEnd(int localClient, const char* errorPopup) {
  Menus_CloseBelowMain(Context());
  UI_ShowPendingError(localClient, errorPopup);
}

// Opens the main menu in whichever UI runs the front end, then leaves online and system link play.
// Both the lobby and the party are stopped, whereas UIMENU_ONLINE stops only the lobby.
int OpenMainMenu(int localClient) {
  if (LUI_UseLuaMainMenu()) {
    CL_SetKeyFocus(localClient, CL_FOCUS_LUI);
    OpenLuaMenu(localClient, UI_LUA_MAIN_MENU);
    OpenFirstStartPopup(localClient);
  } else {
    CL_SetKeyFocus(localClient, CL_FOCUS_MENUS);
    Menus_OpenByNameOnTop(Context(), "main");
  }
  FinishFrontEnd(localClient, "error_popmenu");
  Live_SetOnlineGame(false);
  Live_SetSystemLink(false);
  Party_Stop(Party_GetLobbyParty());
  Party_Stop(Party_GetPartyRecord());
  SND_FadeAllSounds(1.0f, 1000);
  return 1;
}

// One row of what a lobby command opens: a single Lua menu, or the old menus in array order over
// "main", where a null entry is skipped.
struct LobbyCommand {
  int command;
  const char* luaMenu;
  const char* oldMenus[2];  // after "main"
  const char* errorPopup;
};
// UI_SetActiveMenu searches this table after its switch. A new row also needs a case in
// ApplyLobbySettings, which silently ignores commands it doesn't know, and a mention in
// NeedsOldMenus if it can open old menus.
constexpr LobbyCommand kLobbyCommands[] = {
    {UIMENU_ONLINE, "menu_xboxlive", {"menu_xboxlive", nullptr}, "error_popmenu_party"},
    {UIMENU_ONLINE_LOBBY, "menu_xboxlive_lobby", {"menu_xboxlive", "menu_xboxlive_lobby"}, "error_popmenu_lobby"},
    {UIMENU_PRIVATE_LOBBY,
     "menu_xboxlive_privatelobby",
     {"menu_xboxlive", "menu_xboxlive_privatelobby"},
     "error_popmenu_lobby"},
    {UIMENU_SYSTEM_LINK_LOBBY,
     "menu_gamesetup_systemlink",
     {"menu_systemlink", "menu_gamesetup_systemlink"},
     "error_popmenu_lobby"},
};

// Sets the online, system link and lobby state for a command before its menus open. The
// privateMatch argument is the value read before this call, since UIMENU_ONLINE clears that dvar
// itself.
void ApplyLobbySettings(int localClient, int command, bool privateMatch) {
  switch (command) {
    case UIMENU_ONLINE:
      if (LUI_UseLuaMainMenu() && privateMatch) {
        LUI_CloseAllMenus(localClient);
        // The focus is set again after the close, so the Lua menu opened next has the keys even if
        // closing the others dropped them.
        CL_SetKeyFocus(localClient, CL_FOCUS_LUI);
      }
      CmdBuf_AddText(localClient, "exec default_xboxlive.cfg\n");
      Live_SetSystemLink(false);
      Dvar_SetBoolByHash(UI_DVAR_PRIVATE_MATCH, "", false);
      Live_SetOnlineGame(true);
      // Only the lobby goes; the party record is left running, so a party can stay together on its
      // way back to the online menu.
      if (Party_IsActive()) Party_Stop(Party_GetLobbyParty());
      return;
    case UIMENU_ONLINE_LOBBY:
      Live_SetSystemLink(false);
      Live_SetOnlineGame(true);
      CmdBuf_AddText(localClient, "exec default_xboxlive.cfg\n");
      // For a private match this dvar keeps whatever value it had.
      if (!privateMatch) Dvar_SetBoolByHash(UI_DVAR_PUBLIC_LOBBY, "", true);
      return;
    case UIMENU_PRIVATE_LOBBY:
      Live_SetSystemLink(false);
      Live_SetOnlineGame(true);
      return;
    case UIMENU_SYSTEM_LINK_LOBBY:
      Live_SetSystemLink(true);
      Dvar_SetBoolByHash(UI_DVAR_ONLINE_GAME, "", false);
      Dvar_SetBoolByHash(UI_DVAR_PUBLIC_LOBBY, "", true);
      return;
    default: return;
  }
}

// Runs in a fixed order: read the private match flag, set the focus, apply the settings, open the
// menus, then show any pending error. UIMENU_PRIVATE_LOBBY, for example, opens
// menu_xboxlive_privatelobby in the Lua UI, or "main", menu_xboxlive and
// menu_xboxlive_privatelobby as old menus.
int OpenLobbyMenu(int localClient, const LobbyCommand& lobby) {
  const bool privateMatch = Dvar_GetBoolByHash(UI_DVAR_PRIVATE_MATCH);
  const bool lua = LUI_UseLuaMainMenu();
  // The focus comes before the menus, because OpenOldMenuAfterMain looks at the Lua bit to choose
  // its route.
  CL_SetKeyFocus(localClient, lua ? CL_FOCUS_LUI : CL_FOCUS_MENUS);
  SND_FadeAllSounds(1.0f, 1000);
  ApplyLobbySettings(localClient, lobby.command, privateMatch);
  if (lua) {
    OpenLuaMenu(localClient, lobby.luaMenu);
  } else {
    Menus_OpenByNameOnTop(Context(), "main");
    for (const char* name : lobby.oldMenus) {
      if (name) OpenOldMenuAfterMain(localClient, name);
    }
  }
  FinishFrontEnd(localClient, lobby.errorPopup);
  return 1;
}

// The load error screen exists only as an old menu, so it needs them whichever UI runs the front
// end. The five front-end commands need them only without the Lua main menu; closing, pausing and
// host migration can do without.
bool NeedsOldMenus(int command) {
  if (command == UIMENU_LOAD_ERROR) return true;
  const bool frontEnd = command == UIMENU_MAIN || command == UIMENU_ONLINE || command == UIMENU_ONLINE_LOBBY ||
                        command == UIMENU_PRIVATE_LOBBY || command == UIMENU_SYSTEM_LINK_LOBBY;
  return frontEnd && !LUI_UseLuaMainMenu();
}

// UIMENU_INGAME is refused as a command because it comes without a menu name; UI_OpenIngameMenu
// stores that state directly.
bool CommandIsRejected(int command) {
  return command < UIMENU_NONE || command > UI_MENU_COMMAND_LAST || command == UIMENU_REJECTED_4 ||
         command == UIMENU_INGAME || command == UIMENU_REJECTED_9;
}

void ReleaseMenuFocus(int localClient) {
  CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
  // keepKeys spares the held keys for one release only: it is cleared right after, and UI_KeyEvent
  // sets it again when its dvar asks for it.
  if (!Active()->keepKeys) CL_ReleaseAllKeys(localClient);
  Active()->keepKeys = false;
  Dvar_SetIntByHash(UI_DVAR_MENU_HOLDS_FOCUS, "", 0);
}

// A focused menu left with nothing visible closes; the menus' focus goes without a focused menu.
void ReleaseClosedGameMenu(int localClient) {
  UiContext* context = Context();
  // Sampled once, before anything closes. A call that closes the menus therefore leaves the focus
  // bit alone, and a later call that finds no focused menu takes it away.
  const bool focused = Menus_GetFocused(context) != nullptr;
  if (focused && !UI_AnyMenuVisible(localClient)) Menus_CloseAll(context);
  if (!focused && CL_HasKeyFocus(localClient, CL_FOCUS_MENUS)) CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
}

// The menu must be loaded, on the open stack and visible for painting; a name that isn't loaded
// gives false before the other two tests run.
bool IsOldMenuOpenAndVisible(const char* name) {
  const menuDef* menu = Menus_FindByName(Context(), name);
  return menu && Menus_IsOnStack(Context(), menu) && Menu_IsVisibleForPaint(Context(), menu);
}

}  // namespace

void UI_RegisterActiveMenuDvars() {
  Dvar_RegisterBool(UI_DVAR_FIRST_START_PENDING, nullptr, false, 0);
  Dvar_RegisterBool(UI_DVAR_FIRST_START_SHOWN, nullptr, false, 0);
  Dvar_RegisterBool(UI_DVAR_LAYOUT_ANSWERED, nullptr, false, 0);
}

int UI_GetActiveMenu(int) { return Active()->activeMenu; }

// The content may ship no menu file while the Lua UI runs the front end: then only a command that
// would hand the keys to old menus is refused (and changes nothing); the others reach the Lua UI.
int UI_SetActiveMenu(int localClient, int command) {
  if (!HasMenus() && NeedsOldMenus(command)) return 0;
  // Host migration depends on what was active before: leaving it hides its screen, and asking for
  // it again must not show it twice.
  const int previous = Active()->activeMenu;
  Active()->activeMenu = command;
  // Sent ahead of the rejection test, because activeMenu has already changed and even a refused
  // command has ended the migration state.
  if (previous == UIMENU_HOST_MIGRATION && command != UIMENU_HOST_MIGRATION) LUI_SendHideHostMigration(localClient);
  // The command is already stored by now, so a refused one returns 0 but remains the value
  // UI_GetActiveMenu gives.
  if (CommandIsRejected(command)) return 0;
  switch (command) {
    case UIMENU_NONE:
      CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
      Dvar_SetIntByHash(UI_DVAR_MENU_HOLDS_FOCUS, "", 0);
      Menus_CloseAll(Context());
      LUI_CloseAllMenus(localClient);
      return 1;
    case UIMENU_MAIN: return OpenMainMenu(localClient);
    case UIMENU_PAUSE:
      // The old menus go first, since pausing is left entirely to the Lua UI.
      Menus_CloseAll(Context());
      LUI_TogglePause(Controller(localClient));
      return 1;
    case UIMENU_LOAD_ERROR:
      CL_SetKeyFocus(localClient, CL_FOCUS_MENUS);
      Menus_CloseAll(Context());
      Menus_OpenByName(Context(), "pregame_loaderror_mp");
      return 1;
    case UIMENU_HOST_MIGRATION:
      if (previous == UIMENU_HOST_MIGRATION) return 1;
      CL_SetKeyFocus(localClient, CL_FOCUS_LUI);
      LUI_SendShowHostMigration(localClient);
      return 1;
    default: break;
  }
  // Only the lobby commands are still unanswered here; anything else that passed the range test
  // falls out of the loop and returns 0.
  for (const LobbyCommand& lobby : kLobbyCommands) {
    if (lobby.command == command) return OpenLobbyMenu(localClient, lobby);
  }
  return 0;
}

// Null names count as empty. An empty map name ends the loading state but leaves both dvars with
// their last values. The dvars are filled from the stored copies, so they hold the same, possibly
// shortened, text as the fields, and the flag goes up only once everything is in place.
void UI_SetLoadingMap(const char* mapName, const char* gameType) {
  I_strncpy(Active()->loadingMapName, mapName ? mapName : "", sizeof(Active()->loadingMapName));
  I_strncpy(Active()->loadingGameType, gameType ? gameType : "", sizeof(Active()->loadingGameType));
  if (!Active()->loadingMapName[0]) {
    Active()->loadingMap = false;
    return;
  }
  Dvar_SetStringByHash(UI_DVAR_LOADING_MAP, "", Active()->loadingMapName);
  Dvar_SetStringByHash(UI_DVAR_LOADING_GAME_TYPE, "", Active()->loadingGameType);
  Active()->loadingMap = true;
}

bool UI_IsLoadingMap() { return Active()->loadingMap; }

// Opens the popup and returns 1 only when the error dvar holds real text; null, an empty string
// and a lone ";" all count as no error. The dvar is only read, so a second call shows the same
// error again until something clears it.
int UI_ShowPendingError(int localClient, const char* popupName) {
  const char* text = Dvar_GetStringByHash(COM_ERROR_MESSAGE_DVAR);
  if (!text || !text[0] || strcmp(text, ";") == 0) return 0;
  LUI_OpenPopupMenu(Controller(localClient), popupName, false, LUI_GetLuaState());
  return 1;
}

void UI_OpenConnectMenu(int) {
  if (!Active()->loadingMap) return;
  UiContext* context = Context();
  menuDef* menu = Menus_FindByName(context, "connect");
  if (!menu) return;
  // The stack test keeps repeated calls from pushing the menu again, while the blur and the
  // visible flags below are refreshed on each call.
  if (!Menus_IsOnStack(context, menu)) Menus_Open(context, menu, 0);
  context->blur = 0.0f;
  Window_SetDynamicFlags(context->localClientNum, &menu->window, WINDOW_VISIBLE | WINDOW_HIT_VISIBLE);
}

void UI_HandleGameMenuState(int localClient, int handled) {
  if (Active()->activeMenu != UIMENU_NONE && Active()->activeMenu != UIMENU_INGAME) return;
  // While the menus are being released, UI_GetMenuStateHandled reports the caller's value;
  // afterwards it reports true whatever was passed. States other than none and in-game return
  // above and leave the flag alone.
  Active()->menuStateHandled = handled != 0;
  // With no menu there is nothing to close (the menu command would be refused).
  if (HasMenus()) ReleaseClosedGameMenu(localClient);
  Active()->menuStateHandled = true;
}

bool UI_GetMenuStateHandled() { return Active()->menuStateHandled; }

// The pause state's counterpart of UI_HandleGameMenuState: it acts only once no old menu is
// visible, and leaves menuStateHandled untouched.
void UI_HandlePauseMenuState(int localClient) {
  if (Active()->activeMenu != UIMENU_PAUSE || UI_AnyMenuVisible(localClient) || !HasMenus()) return;
  ReleaseClosedGameMenu(localClient);
}

// Going through UI_SetActiveMenu also closes the Lua menus, clears the menus' focus and hides a
// host migration screen, which closing the old menus alone would not do.
void UI_CloseAllMenus(int localClient) {
  Menus_CloseAll(Context());
  UI_SetActiveMenu(localClient, UIMENU_NONE);
}
void UI_ResetAllMenus(int localClient) { UI_CloseAllMenus(localClient); }

// Returns 0, changing nothing, when a focused menu belongs to another top-level state such as
// pause. Returns 1 without reopening when the focused menu already has that name, ignoring case.
// Otherwise it replaces all open old menus with the named one.
int UI_OpenIngameMenu(int localClient, const char* menuName, bool keepCursor) {
  UiContext* context = Context();
  const menuDef* focused = Menus_GetFocused(context);
  // With no focused menu the active state doesn't matter: a leftover pause state, for instance, is
  // simply overwritten below.
  if (focused && Active()->activeMenu != UIMENU_INGAME && Active()->activeMenu != UIMENU_NONE) return 0;
  if (focused && focused->window.name && menuName && I_stricmp(focused->window.name, menuName) == 0) return 1;
  Active()->activeMenu = UIMENU_INGAME;
  if (!keepCursor) {
    context->cursorX = 639.0f;
    context->cursorY = 479.0f;
    UI_SetCursorPos(context, context->cursorX, context->cursorY);
  }
  CL_SetKeyFocus(localClient, CL_FOCUS_MENUS);
  Menus_CloseAll(context);
  Menus_OpenByName(context, menuName);
  return 1;
}

// Keeps the focus bit and its dvar in step. Turning the focus off always releases the held keys,
// unlike ReleaseMenuFocus, which respects keepKeys.
void UI_SetMenuFocus(int localClient, bool on) {
  if (on) {
    Dvar_SetIntByHash(UI_DVAR_MENU_HOLDS_FOCUS, "", 1);
    CL_SetKeyFocus(localClient, CL_FOCUS_MENUS);
    return;
  }
  CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
  CL_ReleaseAllKeys(localClient);
  Dvar_SetIntByHash(UI_DVAR_MENU_HOLDS_FOCUS, "", 0);
}

// Offers a key to the focused old menu and, once no menu is focused, takes the key focus away from
// the menus. Events are dropped off the main thread, during a background screen update and when no
// menu is loaded.
void UI_KeyEvent(int localClient, int key, int down) {
  if (!HasMenus() || R_IsBackgroundScreenUpdateActive() || !Sys_IsMainThread()) return;
  UiContext* context = Context();
  if (menuDef* menu = Menus_GetFocused(context)) {
    if (Dvar_GetBoolByHash(UI_DVAR_KEEP_KEYS)) Active()->keepKeys = true;
    const menuEventHandlerSet* onEsc = menu->data->onEsc;
    // Back or escape closes a focused menu that nobody can see, but only on the press and only if
    // the menu has no onEsc handlers; with handlers, the key goes to Menu_HandleKey as usual.
    if ((key == K_BUTTON_B || key == K_ESCAPE) && down && !UI_AnyMenuVisible(localClient) &&
        (!onEsc || onEsc->eventHandlerCount <= 0)) {
      Menus_CloseAll(context);
    }
    // The focused menu is looked up again, because the close above may have changed it.
    if (CL_HasKeyFocus(localClient, CL_FOCUS_MENUS)) Menu_HandleKey(context, Menus_GetFocused(context), key, down);
    // The key itself may have closed the last menu. Only then does control go on to the focus
    // release, which also serves the case of no focused menu at the start.
    if (Menus_GetFocused(context)) return;
  }
  if (CL_HasKeyFocus(localClient, CL_FOCUS_MENUS)) ReleaseMenuFocus(localClient);
}

// Tells whether a key would be taken, without running its handler. While a key is being bound,
// every key is claimed, even those above the limit tested next.
bool UI_MenuHandlesKey(int, int key) {
  if (Active()->bindingOverride || UI_IsWaitingForBindKey()) return true;
  if (key > UI_MENU_HANDLES_KEY_MAX) return false;
  const menuDef* menu = Menus_GetFocused(Context());
  if (!menu) return false;
  for (const menuKeyHandler* h = menu->data->onKey; h; h = h->next) {
    if (h->key == key) return true;
  }
  return false;
}

void UI_SetBindingOverride(bool on) { Active()->bindingOverride = on; }

// A menu can be on the stack without being visible, so each entry's window flag is tested rather
// than the stack size.
bool UI_AnyMenuVisible(int) {
  const UiContext* context = Context();
  for (int i = 0; i < context->openMenuCount; i++) {
    if (Window_HasDynamicFlags(context->localClientNum, &context->menuStack[i]->window, WINDOW_VISIBLE)) return true;
  }
  return false;
}

bool UI_IsMenuOpen(int localClient, const char* menu) {
  return LUI_IsMenuOpenAndVisible(localClient, menu) || IsOldMenuOpenAndVisible(menu);
}

// An open menu counts only if its UI also has the key focus. The "connect" menu, which
// UI_OpenConnectMenu opens without touching the focus, doesn't by itself put the client in a menu.
bool UI_IsInMenu(int localClient) {
  if (CL_HasKeyFocus(localClient, CL_FOCUS_LUI) && LUI_AnyActiveMenusInStack(localClient)) return true;
  return CL_HasKeyFocus(localClient, CL_FOCUS_MENUS) && Context()->openMenuCount > 0;
}

int UI_OpenMenuByName(int, const char* name) { return Menus_OpenByName(Context(), name); }

void UI_CloseMenuByName(int, const char* name) { Menus_CloseByName(Context(), name); }

void UI_CloseMenu_f() {
  char name[UI_LOADING_NAME_CHARS + 1];
  // Reads from argument 1 on, so the command's own name is left out.
  Cmd_ArgsFrom(1, name, sizeof(name));
  Menus_CloseByName(Context(), name);
}

// A server's script menu opens as an in-game menu; it waits (false) while another top-level menu
// holds the focus or while no menu of that name is loaded: the client game keeps the request and
// asks again, and answers "noop" when another replaces it.
bool UI_OpenMenuForResponse(int localClient, const char* name, int, bool) {
  // Tested first because UI_OpenIngameMenu closes the open menus and returns 1 without checking
  // that the named one opened.
  if (!Menus_FindByName(Context(), name)) return false;
  return UI_OpenIngameMenu(localClient, name, false) != 0;
}

// Works on the client's HUD context rather than the menu context used elsewhere here. The menu is
// closed and opened again, so one that was closed ends up open.
void UI_RefreshMenuSet(int localClient, const char* name) {
  UiContext* context = CG_GetHudContext(localClient);
  menuDef* menu = context ? Menus_FindByName(context, name) : nullptr;
  if (!menu) return;
  Menus_CloseNow(context, menu);
  Menus_Open(context, menu, 0);
}

// Resets the fields only: no menu is closed, no event sent and no focus changed. Use
// UI_SetActiveMenu with UIMENU_NONE when menus may be open.
void UI_ResetActiveMenuState() {
  UiInfo* info = UI_GetInfo();
  info->activeMenu = UIMENU_NONE;
  info->menuStateHandled = true;
  info->loadingMap = false;
  info->loadingMapName[0] = info->loadingGameType[0] = '\0';
  info->keepKeys = info->bindingOverride = false;
  for (bool& shown : info->controllerRemovedShown) shown = false;
}

void UI_ShowControllerRemovedPopup(int localClient) {
  if (!ValidClient(localClient) || UI_IsMenuOpen(localClient, UI_CONTROLLER_REMOVED_MENU)) return;
  // Stays set until UI_CloseControllerRemovedPopup or a state reset, even if the popup goes away
  // by other means; UI_IsControllerRemovedPending reads it.
  Active()->controllerRemovedShown[localClient] = true;
  // The Lua UI gets the focus just for the opening, so a client playing or using an old menu has
  // its own focus back afterwards.
  const FocusNote note = BorrowLuaFocus(localClient);
  LUI_OpenModalPopupMenu(Controller(localClient), UI_CONTROLLER_REMOVED_MENU, LUI_GetLuaState());
  RestoreFocus(localClient, note);
}

void UI_CloseControllerRemovedPopup(int localClient) {
  if (!ValidClient(localClient)) return;
  // Cleared before looking for a popup, so the pending state ends even when none is open.
  Active()->controllerRemovedShown[localClient] = false;
  const FocusNote note = BorrowLuaFocus(localClient);
  if (CL_HasKeyFocus(localClient, CL_FOCUS_LUI)) {
    LUI_LeaveNamedMenu(Controller(localClient), UI_CONTROLLER_REMOVED_MENU, false, LUI_GetLuaState());
  }
  RestoreFocus(localClient, note);
  // An old menu may be open under the same name, as UI_IsMenuOpen allows for, so it is closed too.
  Menus_CloseByName(Context(), UI_CONTROLLER_REMOVED_MENU);
}

// Disabling the gamepad in the profile hides the pending state without clearing the flag, so
// enabling it again brings the state back.
bool UI_IsControllerRemovedPending(int localClient) {
  return ValidClient(localClient) && CL_IsPrimaryLocalClient(localClient) &&
         Active()->controllerRemovedShown[localClient] && GamerProfile_IsGamepadEnabled(Controller(localClient));
}

// Does nothing without the Lua focus; a caller that can't count on it has to borrow it, as
// UI_CloseControllerRemovedPopup does.
void UI_LeaveLUIMenu(int localClient, const char* name, bool immediate) {
  if (!CL_HasKeyFocus(localClient, CL_FOCUS_LUI)) return;
  LUI_LeaveNamedMenu(Controller(localClient), name, immediate, LUI_GetLuaState());
}

void UI_ShowAcceptInviteWarning(int localClient) {
  // This focus is kept after the call, unlike the controller popup's, so the player can answer the
  // warning.
  CL_SetKeyFocus(localClient, CL_FOCUS_LUI);
  LUI_OpenPopupMenu(Controller(localClient), "acceptinvite_warning", false, LUI_GetLuaState());
}

void UI_ErrorMissingMap() {
  // The lobby is stopped before the error is raised, so the drop finds it already ended.
  Party_Stop(Party_GetLobbyParty());
  Com_Error(ERR_DROP, "PLATFORM_MISSINGMAP");
}
