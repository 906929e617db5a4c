/*
 * Runs the commands that menu scripts give by name. UI_RunMenuScript reads the first token of the
 * script, looks it up in kCommands and calls that row's handler with the same args pointer, so the
 * handler reads its own arguments from where the name ended. Much of the state lies in dvars
 * addressed by hash: the chosen game type, map, language and player name are read from them and
 * written back, while the menus themselves are opened and closed through the shared UiContext. Map
 * starts go through the command buffer as text, and only after the map name has passed a character
 * check.
 */
#include "ui/menus/ui_uiscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_controller.h"
#include "client/cl_ui_records.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_main.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "online/community/clan_member.h"
#include "online/community/clan_members.h"
#include "online/community/friends_list.h"
#include "online/community/leaderboard.h"
#include "online/community/recent_players.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_player_lists.h"
#include "ui/menus/ui_playlist_tree.h"
#include "ui/menus/ui_script_helpers.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr int UI_SCRIPT_COMMAND_SIZE = 1024;
constexpr int UI_SCRIPT_NAME_SIZE = 128;
constexpr int UI_SCRIPT_VALUE_SIZE = 256;
// Counts the terminating null, so the longest map name accepted has 63 characters.
constexpr int UI_MAP_NAME_SIZE = 64;
// Has to stay a single bit: closeingame passes its complement to CL_MaskKeyFocus, which names
// every other focus bit.
constexpr uint32_t UI_FOCUS_MENU = 16;
constexpr uint32_t UI_DVAR_MENU_INPUT = 0x58E43615;
constexpr uint32_t UI_DVAR_SYSTEM_LINK_HOST = 0xD5D98A41;
constexpr uint32_t UI_DVAR_GAMETYPE_NAME = 0x15EBBF66;
constexpr uint32_t UI_DVAR_HARDCORE = 0xD1847C5E;

uint32_t NamedHash(const char* name) { return Dvar_HashName(name); }

// Null when no dvar of that name is registered, which callers must tell apart from an empty value.
const char* TextOf(const char* name) {
  const Dvar* dvar = Dvar_FindByHash(NamedHash(name));
  return dvar ? Dvar_GetValueTextByHash(NamedHash(name)) : nullptr;
}

// Map names reach the command buffer: anything but a plain file name could run more commands.
bool IsPlainMapName(const char* name) {
  // The length limit matches the buffer of QueueMap, so an accepted name is never cut short by
  // snprintf. Null and empty names are refused here too, which lets callers pass a dvar's text
  // unchecked.
  if (!name || !name[0] || strlen(name) >= UI_MAP_NAME_SIZE) return false;
  for (const char* c = name; *c; c++) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                       *c == '_' || *c == '-';
    // Letters, digits, underscore and hyphen pass. "mp_a-2" is accepted, while "mp_a;quit" fails
    // at the semicolon and "mp a" at the space, both of which mean something to the command
    // buffer.
    if (!plain) return false;
  }
  return true;
}

// A refused name queues nothing at all and the caller is not told.
void QueueMap(int localClient, const char* map) {
  if (!IsPlainMapName(map)) return;
  // The fixed text before the name takes 18 characters. With a 63-character name, the newline and
  // the null that makes 83 of the 96 bytes.
  char text[UI_MAP_NAME_SIZE + 32];
  snprintf(text, sizeof(text), "wait ; wait ; map %s\n", map);
  CmdBuf_AddText(localClient, text);
}

// May be null, since the index is whatever the dvar holds; UI_StartServer tests the result before
// using it.
const GameTypeRecord* SelectedGameType() { return MapList_GetGameType(Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX)); }

// Everything is closed before the new menu opens, as the other order would close the new menu as
// well. A null menu only closes.
void CloseAllAndOpen(int localClient, const char* menu) {
  UiContext* context = UI_GetUIContext();
  Menus_CloseAll(context);
  if (menu) Menus_OpenByName(context, menu);
  (void)localClient;
}

// Turns the text of g_gametype into the index and name the menus work with. The name written is
// the record's own spelling, not the setting's, because the comparison ignores case. When no game
// type matches, both dvars keep their former values.
void SelectGameTypeOfSetting() {
  const char* current = Dvar_GetStringByHash(NamedHash("g_gametype"));
  for (int i = 0; current && i < MapList_GetGameTypeCount(); i++) {
    const GameTypeRecord* type = MapList_GetGameType(i);
    if (type && I_stricmp(type->name, current) == 0) {
      Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, nullptr, i);
      Dvar_SetStringByHash(UI_DVAR_GAMETYPE_NAME, nullptr, type->name);
      return;
    }
  }
}

// The map rows of the create-server list: the row of the map the connected game runs.
void PutMapCursor(int localClient) {
  // Row 0 is selected first as the fallback: it stands when the client is not in an active game or
  // when no row has the running map.
  UI_FeederSelection(localClient, UI_FEEDER_MAPS, 0);
  if (CL_GetConnectionState(localClient) != CA_ACTIVE) return;
  char map[UI_MAP_NAME_SIZE];
  I_strncpy(map, Info_ValueForKey(CL_GetConfigstring(localClient, 0), NamedHash("mapname")), sizeof(map));
  for (int row = 0;; row++) {
    // Rows are positions in the list as shown and are translated to arena indexes. A negative
    // arena marks the end of the rows and is the loop's only exit without a match, so a row whose
    // record is null is passed over rather than ending the search.
    const int arena = UI_MapRowToArena(row);
    if (arena < 0) return;
    const ArenaRecord* record = MapList_GetArenaBySortedIndex(arena);
    if (record && I_stricmp(record->mapName, map) == 0) {
      UI_FeederSelection(localClient, UI_FEEDER_MAPS, row);
      return;
    }
  }
}

void LoadArenas(int localClient) {
  MapList_RequestArenaReload();
  // The order matters: the game type index is settled before the maps are marked for the game
  // type, and the map cursor comes last because it walks the list rows.
  SelectGameTypeOfSetting();
  UI_MarkMapsForGameType();
  PutMapCursor(localClient);
}

// Shared by the four openMenuOnDvar and closeMenuOnDvar commands. Arguments are the dvar's name,
// the value to compare with and the menu, and all three must be present.
void MenuOnDvar(const char** args, bool equal, bool open) {
  char name[UI_SCRIPT_NAME_SIZE], value[UI_SCRIPT_VALUE_SIZE], menu[UI_SCRIPT_NAME_SIZE];
  if (!Script_ReadToken(args, name, sizeof(name)) || !Script_ReadToken(args, value, sizeof(value)) ||
      !Script_ReadToken(args, menu, sizeof(menu))) {
    return;
  }
  const char* text = TextOf(name);
  // A missing dvar does nothing in either form, so the "Not" commands do not treat it as
  // different. With the dvar at "1" and the value "1", the comparison gives true: the plain
  // command goes on and the "Not" command, with equal false, returns.
  if (!text || (I_stricmp(text, value) == 0) != equal) return;
  if (open) {
    Menus_OpenByName(UI_GetUIContext(), menu);
  } else {
    Menus_CloseByName(UI_GetUIContext(), menu);
  }
}

void ResetVScroll(const char** args) {
  char name[UI_SCRIPT_COMMAND_SIZE];
  if (!Script_ReadToken(args, name, sizeof(name))) return;
  UiContext* context = UI_GetUIContext();
  // Searches from the end of the menu stack downwards, so of several open menus with an item of
  // that name the one highest on the stack is used.
  for (int m = context->openMenuCount - 1; m >= 0; m--) {
    menuDef* menu = context->menuStack[m];
    for (int i = 0; menu && i < menu->itemCount; i++) {
      itemDef* item = menu->items[i];
      // The type test also guards the cast below: typeData is read as itemTextScrollData only for
      // text scroll items.
      if (!item || item->type != ITEM_TYPE_TEXTSCROLL || !item->window.name || I_stricmp(item->window.name, name)) {
        continue;
      }
      // Scrolling is measured from startTime, so setting it to the present UI time begins it
      // again. The search ends at the first matching item even when that item has no data.
      if (item->typeData) static_cast<itemTextScrollData*>(item->typeData)->startTime = context->realTime;
      return;
    }
  }
}

// The argument names a dvar whose text holds the board and, after the first space, the second
// argument of LB_Open. "KILLS weekly" opens "KILLS" with "weekly", or "KILLS_HC" with "weekly"
// when the hardcore dvar is set. Text without a space opens nothing.
void OpenLeaderboardExt(const char** args) {
  char name[UI_SCRIPT_NAME_SIZE];
  if (!Script_ReadToken(args, name, sizeof(name))) return;
  const char* text = TextOf(name);
  if (!text || !text[0]) return;
  const char* space = strchr(text, ' ');
  if (!space) return;
  // The four extra bytes leave room for the suffix: at most 127 characters of name, three for
  // "_HC" and the null come to 131 of 132.
  char board[UI_SCRIPT_NAME_SIZE + 4];
  const int length = static_cast<int>(space - text) < UI_SCRIPT_NAME_SIZE - 1 ? static_cast<int>(space - text)
                                                                             : UI_SCRIPT_NAME_SIZE - 1;
  memcpy(board, text, length);
  board[length] = '\0';
  if (Dvar_FindByHash(UI_DVAR_HARDCORE) && Dvar_GetBoolByHash(UI_DVAR_HARDCORE)) strcat(board, "_HC");
  LB_Open(board, space + 1);
}

// Handles a second command word of its own, again without regard to case. "Open" needs a category
// number after it and is ignored without one; an unknown word does nothing.
void Playlist(int localClient, const char** args) {
  char sub[UI_SCRIPT_COMMAND_SIZE];
  if (!Script_ReadToken(args, sub, sizeof(sub))) return;
  if (I_stricmp(sub, "Close") == 0) {
    FindGame_PopCategory();
  } else if (I_stricmp(sub, "CloseAll") == 0) {
    FindGame_PopAll();
  } else if (I_stricmp(sub, "Open") == 0) {
    char number[UI_SCRIPT_VALUE_SIZE];
    if (Script_ReadToken(args, number, sizeof(number)) && number[0]) FindGame_PushCategory(atoi(number));
  } else if (I_stricmp(sub, "DoAction") == 0) {
    UI_PlaylistDoAction(localClient);
  }
}

void SimulateKeyPress(int localClient, const char** args) {
  int key = 0;
  if (!Script_ParseInt(args, &key)) return;
  // The key goes down and up again within the same call, so no key is left held by the script.
  UI_KeyEvent(localClient, key, 1);
  UI_KeyEvent(localClient, key, 0);
}

void StartSingleplayer(int localClient) {
  CmdBuf_ExecuteBuffer(localClient, CL_GetLocalClientControllerIndex(localClient), "startSingleplayer");
}

void CopyLanguage(uint32_t from, uint32_t to) { Dvar_SetIntByHash(to, nullptr, Dvar_GetIntByHash(from)); }

void Quit(int) { Sys_RequestQuit(); }

// The list operations act for the local client's controller.
template <void (*Operation)(int controller)>
void ForController(int localClient, const char**) {
  // The operation is a template argument, so every instance is an ordinary function that fits the
  // run pointer of a command row. Local client and controller indexes are different numbers, hence
  // the translation before the call.
  Operation(CL_GetLocalClientControllerIndex(localClient));
}
// The five report rows of a list: offensive, exploiter, cheater, booster, offensive emblem.
template <void (*Report)(int controller, int kind), int Kind>
void ReportKind(int localClient, const char**) {
  // Kind comes from the table rows: 4 to 7 for offensive, exploiter, cheater and booster, and 12
  // for the offensive emblem. The numbers are not consecutive, so they cannot be derived from the
  // row order.
  Report(CL_GetLocalClientControllerIndex(localClient), Kind);
}
void NoOperation(int, const char**) {}
void FriendGamerCard(int localClient, const char**) {
  // Only the online check: no gamer card is shown on this platform.
  (void)Live_CanUseOnlineServices(CL_GetLocalClientControllerIndex(localClient));
}
void RecentPlayerShowGroups(int localClient, const char**) {
  RecentPlayers_ShowGroups(localClient, CL_GetLocalClientControllerIndex(localClient));
}
void LobbyShowGroups(int localClient, const char**) { UI_ShowCommonGroups(localClient, UI_GetSelectedMember()->first); }

// A plain function pointer, so the lambdas in the table must not capture anything. A handler takes
// its arguments from args in the order the script gives them.
struct UIScriptCommand {
  const char* name;
  void (*run)(int localClient, const char** args);
};

// Compared without regard to case, in this order; the first match runs.
const UIScriptCommand kCommands[] = {
    {"StartServer", [](int c, const char**) { UI_StartServer(c); }},
    {"loadArenas", [](int c, const char**) { LoadArenas(c); }},
    {"loadGameInfo", [](int, const char**) { MapList_RequestGameTypeReload(); }},
    {"clearError", [](int c, const char**) { UI_ClearError(c); }},
    {"Quit", [](int c, const char**) { Quit(c); }},
    {"Controls",
     [](int c, const char**) {
       Dvar_SetIntByHash(UI_DVAR_MENU_INPUT, nullptr, 1);
       CL_SetKeyFocus(c, UI_FOCUS_MENU);
       CloseAllAndOpen(c, "setup_menu2");
     }},
    {"Leave",
     [](int c, const char**) {
       CmdBuf_AddText(c, "disconnect\n");
       CL_SetKeyFocus(c, UI_FOCUS_MENU);
       CloseAllAndOpen(c, "main");
     }},
    {"closeingame",
     [](int c, const char**) {
       // Takes only the menu bit out of the key focus, whereas Controls and Leave give the focus
       // to the menus. Held keys are released at the same time, so that none pressed in the menu
       // stays down in the game.
       CL_MaskKeyFocus(c, ~UI_FOCUS_MENU);
       CL_ReleaseAllKeys(c);
       Dvar_SetIntByHash(UI_DVAR_MENU_INPUT, nullptr, 0);
       CloseAllAndOpen(c, nullptr);
     }},
    {"update",
     [](int, const char** args) {
       char name[UI_SCRIPT_COMMAND_SIZE];
       if (Script_ReadToken(args, name, sizeof(name))) UI_UpdateSetting(name);
     }},
    {"startSingleplayer", [](int c, const char**) { CmdBuf_AddCallback(c, StartSingleplayer); }},
    {"getLanguage",
     [](int, const char**) {
       // Copies the language in use to the menu's choice, which discards a choice not yet applied.
       CopyLanguage(LOC_DVAR_LANGUAGE, UI_DVAR_LANGUAGE_CHOICE);
       UI_CheckLanguageChange();
     }},
    {"verifyLanguage", [](int, const char**) { UI_CheckLanguageChange(); }},
    {"updateLanguage",
     [](int c, const char**) {
       // The opposite direction to getLanguage. The copy comes before the check so that the check
       // finds both dvars equal and clears the changed flag; with 1 in use and 3 chosen, both hold
       // 3 by then. The restart is queued last, once the language is set.
       CopyLanguage(UI_DVAR_LANGUAGE_CHOICE, LOC_DVAR_LANGUAGE);
       UI_CheckLanguageChange();
       CmdBuf_AddText(c, "vid_restart\n");
     }},
    {"mutePlayer", [](int, const char**) { UI_ToggleSelectedGamePlayerMute(); }},
    {"openMenuOnDvar", [](int, const char** a) { MenuOnDvar(a, true, true); }},
    {"openMenuOnDvarNot", [](int, const char** a) { MenuOnDvar(a, false, true); }},
    {"closeMenuOnDvar", [](int, const char** a) { MenuOnDvar(a, true, false); }},
    {"closeMenuOnDvarNot", [](int, const char** a) { MenuOnDvar(a, false, false); }},
    {"resetvscroll", [](int, const char** a) { ResetVScroll(a); }},
    {"setRecommended", [](int c, const char**) { Com_ConfigureFromHardware(c, COM_CONFIGURE_RUN_OPTIONS); }},
    {"clearLoadErrorsSummary", [](int c, const char**) { CloseAllAndOpen(c, nullptr); }},
    {"RefreshLeaderboards", [](int, const char**) { LB_GetReadResult()->refreshRequested = 1; }},
    {"ViewGamerCard", [](int c, const char**) { UI_OpenLUIMenu(c, "mp_leaderboard_actions_popup", true, false, false); }},
    {"OpenLeaderboard",
     [](int, const char** a) {
       char name[UI_SCRIPT_NAME_SIZE];
       if (Script_ReadToken(a, name, sizeof(name))) LB_Open(name, "");
     }},
    {"OpenLeaderboardExt", [](int, const char** a) { OpenLeaderboardExt(a); }},
    {"ClearLeaderboard", [](int, const char**) { LB_Clear(); }},
    {"FriendStoreXUID", ForController<FriendsList_StoreSelected>},
    {"FriendClearXUID", ForController<FriendsList_ClearStored>},
    {"FriendInvite", ForController<FriendsList_Invite>},
    {"FriendJoin", ForController<FriendsList_Join>},
    {"FriendGamerCard", FriendGamerCard},
    {"FriendReportOffensive", ReportKind<FriendsList_Report, 4>},
    {"FriendReportExploiter", ReportKind<FriendsList_Report, 5>},
    {"FriendReportCheater", ReportKind<FriendsList_Report, 6>},
    {"FriendReportBooster", ReportKind<FriendsList_Report, 7>},
    {"FriendReportOffensiveEmblem", ReportKind<FriendsList_Report, 12>},
    {"RecentPlayerStoreXUID", ForController<RecentPlayers_StoreSelected>},
    {"RecentPlayerClearXUID", ForController<RecentPlayers_ClearStored>},
    {"RecentPlayerGamerCard", NoOperation},
    {"RecentPlayerFriendRequest", ForController<RecentPlayers_RequestFriend>},
    {"RecentPlayerShowGroups", RecentPlayerShowGroups},
    {"RecentPlayerJoin", ForController<RecentPlayers_Join>},
    {"RecentPlayerInvite", ForController<RecentPlayers_Invite>},
    {"RecentPlayerReportOffensive", ReportKind<RecentPlayers_Report, 4>},
    {"RecentPlayerReportExploiter", ReportKind<RecentPlayers_Report, 5>},
    {"RecentPlayerReportCheater", ReportKind<RecentPlayers_Report, 6>},
    {"RecentPlayerReportBooster", ReportKind<RecentPlayers_Report, 7>},
    {"RecentPlayerReportOffensiveEmblem", ReportKind<RecentPlayers_Report, 12>},
    {"clearClientMatchData", [](int c, const char**) { CL_ClearClientMatchData(c); }},
    // No social-network friends list exists on this platform: its rows find no player to act on.
    {"FacebookStoreXUID", NoOperation},
    {"FacebookClearXUID", NoOperation},
    {"FacebookGamerCard", NoOperation},
    {"FacebookFriendRequest", NoOperation},
    {"FacebookPageRight", NoOperation},
    {"FacebookPageLeft", NoOperation},
    {"FacebookJoin", NoOperation},
    {"FacebookInvite", NoOperation},
    {"FacebookReportOffensive", NoOperation},
    {"FacebookReportExploiter", NoOperation},
    {"FacebookReportCheater", NoOperation},
    {"FacebookReportBooster", NoOperation},
    {"FacebookReportOffensiveEmblem", NoOperation},
    {"CobaltClanStoreXUID", ForController<ClanMembers_StoreSelected>},
    {"CobaltClanClearXUID", ForController<ClanMembers_ClearStored>},
    {"CobaltClanGamerCard", ForController<ClanMembers_ShowGamercard>},
    {"CobaltClanFriendRequest", ForController<ClanMembers_RequestFriend>},
    {"CobaltClanJoin", ForController<ClanMembers_Join>},
    {"CobaltClanInvite", ForController<ClanMembers_Invite>},
    {"CobaltClanReportOffensive", ReportKind<ClanMembers_Report, 4>},
    {"CobaltClanReportExploiter", ReportKind<ClanMembers_Report, 5>},
    {"CobaltClanReportCheater", ReportKind<ClanMembers_Report, 6>},
    {"CobaltClanReportBooster", ReportKind<ClanMembers_Report, 7>},
    {"CobaltClanReportOffensiveEmblem", ReportKind<ClanMembers_Report, 12>},
    {"Playlist", Playlist},
    {"UpdateArenas", [](int, const char**) { MapList_LoadArenaList(); }},
    {"xlaunchcobaltsearch", [](int, const char**) {}},
    {"xlaunchcobaltlaunch", [](int, const char**) {}},
    {"xlaunchcobaltstore", [](int, const char**) {}},
    {"LobbyShowGroups", LobbyShowGroups},
    {"simulateKeyPress", SimulateKeyPress},
    {"start_VirtualLobby", [](int c, const char**) { CmdBuf_AddText(c, "virtuallobby\n"); }},
};

}  // namespace

void UI_RegisterUIScriptDvars() {
  // The upper bound is the last language index, the same range UI_CheckLanguageChange wraps the
  // choice into.
  Dvar_RegisterInt(UI_DVAR_LANGUAGE_CHOICE, nullptr, 0, 0, LOC_LANGUAGE_COUNT - 1, 0);
  Dvar_RegisterBool(UI_DVAR_LANGUAGE_CHANGED, nullptr, false, 0);
  Dvar_RegisterString(UI_DVAR_NAME_FIELD, nullptr, "", 0);
}

void UI_RunMenuScript(int localClient, const char** args) {
  char command[UI_SCRIPT_COMMAND_SIZE];
  // Reading the name moves args on to the first argument. An unknown command is dropped silently
  // and its arguments stay unread.
  if (!args || !Script_ReadToken(args, command, sizeof(command))) return;
  for (const UIScriptCommand& row : kCommands) {
    if (I_stricmp(row.name, command) == 0) {
      row.run(localClient, args);
      return;
    }
  }
}

// Starts the map picked in the menu if its arena allows the selected game type, then leaves the
// party map to a callback. The arena list is loaded first because the map index is looked up in
// it.
void UI_StartServer(int localClient) {
  if (Live_IsSystemLink()) Dvar_SetBoolByHash(UI_DVAR_SYSTEM_LINK_HOST, nullptr, true);
  MapList_LoadArenaList();
  const ArenaRecord* arena = MapList_GetArenaBySortedIndex(Dvar_GetIntByHash(UI_DVAR_MAP_INDEX));
  const int gameType = Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX);
  const GameTypeRecord* type = SelectedGameType();
  // Each bit of the mask stands for one game type index; index 3 tests 0x8. The range test must
  // come before the shift, as shifting a 32-bit value by a negative count or by 32 and more is
  // undefined.
  if (arena && type && gameType >= 0 && gameType < 32 && (arena->gameTypeMask & (1u << gameType))) {
    Dvar_SetStringByHash(NamedHash("g_gametype"), "g_gametype", type->name);
    QueueMap(localClient, arena->mapName);
  }
  // An empty game type would leave the server none to start.
  const char* loadGameType = Dvar_FindByHash(MAPLIST_DVAR_UI_GAMETYPE) ? Dvar_GetStringByHash(MAPLIST_DVAR_UI_GAMETYPE) : "";
  // Runs after the block above, so a game type held in this dvar replaces the one just taken from
  // the selected record.
  if (loadGameType && loadGameType[0]) Dvar_SetStringByHash(NamedHash("g_gametype"), "g_gametype", loadGameType);
  CmdBuf_AddCallback(localClient, UI_StartPartyMap);
}

// Without the map name dvar nothing is started; an empty or unsuitable name is stopped by
// QueueMap.
void UI_StartPartyMap(int localClient) {
  if (!Dvar_FindByHash(MAPLIST_DVAR_UI_MAPNAME)) return;
  QueueMap(localClient, Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME));
}

// Carries a menu field over to the real setting, or back for ui_GetName. Names not listed are
// ignored.
void UI_UpdateSetting(const char* name) {
  if (I_stricmp(name, "ui_SetName") == 0) {
    Dvar_SetStringByHash(NamedHash("name"), "name", Dvar_GetStringByHash(UI_DVAR_NAME_FIELD));
  } else if (I_stricmp(name, "ui_GetName") == 0) {
    Dvar_SetStringByHash(UI_DVAR_NAME_FIELD, nullptr, Dvar_GetStringByHash(NamedHash("name")));
  } else if (I_stricmp(name, "ui_setRate") == 0) {
    const int rate = Dvar_GetIntByHash(NamedHash("rate"));
    // A rate of 5000 or more gives 30 packets a second sent once, 4500 gives 15 with a repeat of
    // 2, and 3000 gives 15 with a repeat of 1.
    Dvar_SetIntByHash(CL_DVAR_PACKETS_PER_SECOND, nullptr, rate >= 5000 ? 30 : 15);
    Dvar_SetIntByHash(CL_DVAR_PACKET_REPEAT, nullptr, rate >= 4000 && rate < 5000 ? 2 : 1);
  } else if (I_stricmp(name, "ui_mousePitch") == 0) {
    const bool inverted = Dvar_GetBoolByHash(NamedHash("ui_mousePitch"));
    // Only the sign carries the inversion; the size of the pitch factor is the same either way.
    Dvar_SetFloatByHash(CL_DVAR_MOUSE_PITCH, nullptr, inverted ? -0.022f : 0.022f);
  }
}

void UI_CheckLanguageChange() {
  const int current = Dvar_GetIntByHash(LOC_DVAR_LANGUAGE);
  const int chosen = Dvar_GetIntByHash(UI_DVAR_LANGUAGE_CHOICE);
  int offered = 0;
  for (int step = 0; step < LOC_LANGUAGE_COUNT; step++) {
    // Starts at the choice itself and wraps past the last language to the first. Adding the count
    // before the second remainder keeps the index from going negative: a choice of -1 starts at
    // the last language. If no language is available, offered stays 0.
    const int language = ((chosen % LOC_LANGUAGE_COUNT) + LOC_LANGUAGE_COUNT + step) % LOC_LANGUAGE_COUNT;
    if (Loc_IsLanguageAvailable(language)) {
      offered = language;
      break;
    }
  }
  // Written only when the choice had to be replaced, so an available choice is left untouched.
  if (offered != chosen) Dvar_SetIntByHash(UI_DVAR_LANGUAGE_CHOICE, nullptr, offered);
  Dvar_SetBoolByHash(UI_DVAR_LANGUAGE_CHANGED, nullptr, chosen != current);
}

void UI_PlaylistDoAction(int localClient) {
  // Depth 0 means no category is open, so there is no current category to act in.
  if (FindGame_GetDepth() == 0) return;
  const int category = FindGame_GetCurrentCategory();
  const int entry = FindGame_GetSelection();
  if (!UI_GetPlaylistEntry(category, entry, false)) return;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  // True means the action leads to the lobby: the whole category stack is dropped before the lobby
  // menu opens. Otherwise the entry is looked up again, not kept from before the action, and its
  // target becomes the next category on the stack.
  if (Playlist_DoAction(controller, category, entry)) {
    FindGame_PopAll();
    Menus_OpenByName(UI_GetUIContext(), UI_FINDGAME_LOBBY_MENU);
  } else if (const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, entry, false)) {
    FindGame_PushCategory(e->target);
  }
}
