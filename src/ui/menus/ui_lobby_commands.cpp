/*
 * Runs the menu-script keywords for match rules, bots, the map rotation, member actions, videos
 * and profile flags. Script_FindLobbyCommand maps a keyword to a row of s_lobbyCommands, and the
 * row's handler reads its own arguments from the cursor it is given. Handlers for rules work on
 * the shared record from MatchRules_GetActiveData, and several then send the lobby back to its
 * waiting phase. Bad syntax or a wrong lobby state ends in Com_Error. Member handlers act on the
 * selection kept in ui_lobby_members.cpp, so a member must be selected before they run.
 */
#include "ui/menus/ui_lobby_commands.h"

#include <cstdio>
#include <cstring>

#include "bgame/bg_match.h"
#include "client/cl_chat.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_voice.h"
#include "online/platform/live_main.h"
#include "database/db_stringtable.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/map_rotation.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/match_rules.h"
#include "playerdata/recipe_file.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_local_vars.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_scripts.h"
#include "ui/menus/ui_unlocks.h"

namespace {

// CycledValue wraps at this count, so the stored difficulty runs from 0 to 4.
constexpr int LOBBY_BOT_DIFFICULTIES = 5;
constexpr uint32_t UI_DVAR_BOTS_CONNECT_TYPE = 0xBF1DA77C;
constexpr int UI_VIDEO_NAME_SIZE = 64;
constexpr int UI_PROFILE_ITEM_NAME_SIZE = 32;
constexpr const char* UI_PROFILE_UNLOCK_TABLE = "mp/profileUnlockTable.csv";
constexpr int UI_VIDEO_FLAG_LOOP = 2;
// The template rows pass these through UI_ReportPlayer to Tracker_RecordEvent unchanged, so they
// are event values and cannot be renumbered here alone.
constexpr int UI_REPORT_OFFENSIVE = 4, UI_REPORT_EXPLOITING = 5, UI_REPORT_CHEATING = 6, UI_REPORT_BOOSTING = 7;

// Consumes one word even when it does not match. The comparison is case-sensitive, and a missing
// word (null) fails like a wrong one. Callers have no result to test: they rely on Com_Error with
// ERR_DROP not coming back. The text goes through "%s" so that a percent sign in it is not taken
// as a format.
void ExpectWord(const char** cursor, const char* expected, const char* error) {
  const char* word = Script_ReadWord(cursor);
  if (!word || strcmp(word, expected) != 0) Com_Error(ERR_DROP, "%s", error);
}

// The lobby must be a private match this machine hosts.
void CheckPrivateLobbyHost(const char* command) {
  // The checks run from the widest condition to the narrowest, so the message names the first one
  // that fails.
  if (!Party_LobbyInPartyFlag()) Com_Error(ERR_DROP, "%s called while not in lobby", command);
  if (!Party_LobbyHostingFlag()) Com_Error(ERR_DROP, "%s called while not lobby host", command);
  if (!Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) Com_Error(ERR_DROP, "%s called while not in private match", command);
}

// Takes "( map , bool )". The whole argument list is parsed before the lobby is checked, so a
// syntax error is reported ahead of a wrong lobby state. True adds the map and makes it the
// current one, false removes it.
void Script_IncludeInMapRotation(UiContext* context, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "\x1fIncludeInMapRotation: no opening parenthesis found\n");
  char map[MAP_ROTATION_NAME_CHARS] = "";
  Script_ReadStringArg(context, cursor, 0, map, sizeof(map));
  ExpectWord(cursor, ",", "\x1fIncludeInMapRotation: no ',' preceding second argument\n");
  bool include = false;
  if (Script_ReadBoolArg(context, cursor, 1, &include) != SCRIPT_ARG_OK) {
    Com_Error(ERR_DROP, "\x1fIncludeInMapRotation: argument 2 not recognized as bool\n");
  }
  ExpectWord(cursor, ")", "\x1fIncludeInMapRotation: no closing parenthesis found\n");
  CheckPrivateLobbyHost("IncludeInMapRotation");
  const MatchRulesData* rules = MatchRules_GetActiveData();
  // Active rules without a rotation are an error here, whereas Script_UseCustomMapRotation accepts
  // them and just skips choosing a map.
  if (!rules || !rules->rotation) {
    Com_Error(ERR_DROP, "IncludeInMapRotation called while not using map rotation\n");
  }
  if (!include) {
    MapRotation_RemoveMap(map);
    return;
  }
  const uint32_t index = MapRotation_AddMap(map);
  // MAP_ROTATION_NONE means the add gave no entry, so the current map stays as it was.
  if (index != MAP_ROTATION_NONE) MapRotation_SetCurrent(index);
}

// The members learn of a bots change from the host; the lobby settles its phase again.
void LobbySettingsChanged() {
  // Only the hosting machine sends the update. The phase reset below does not depend on this test.
  if (Party_LobbyInPartyFlag() && Party_LobbyHostingFlag()) Party_HostUpdateLobby();
  UI_MarkLobbySettingsChanged();
}

// Steps to the next value and wraps to 0. With a limit of 5, 3 gives 4 and 4 gives 0. Because the
// test is ">=", a stored value already past the limit, such as 9, also comes back to 0.
int CycledValue(int current, int limit) { return current + 1 >= limit ? 0 : current + 1; }

void Script_CycleBotsConnectType(UiContext*, itemDef*, const char** cursor) {
  // The literal is split after \x1f because a hex escape takes every hex digit that follows it,
  // and the "C" of the name is one. Joined, it would read as \x1fC. Names starting with I, S or U
  // need no split.
  ExpectWord(cursor, "(", "\x1f" "CycleBotsConnectType: no opening parenthesis found\n");
  ExpectWord(cursor, ")", "\x1f" "CycleBotsConnectType: no closing parenthesis found\n");
  if (!BG_AreBotsAllowed()) Com_Error(ERR_DROP, "CycleBotsConnectType called while bots are not allowed");
  const Dvar* setting = Dvar_FindByHash(UI_DVAR_BOTS_CONNECT_TYPE);
  // The number of types comes from the dvar's own list of strings, so a longer list needs no
  // change here. A missing dvar counts as 0 types, which makes the next value 0.
  const int types = setting ? setting->domain.enumeration.stringCount : 0;
  MatchRulesData* rules = MatchRules_GetActiveData();
  // Returning before the dvar is written keeps the dvar and the rules from drifting apart when no
  // rules are active.
  if (!rules) return;
  const int next = types > 0 ? CycledValue(rules->botsConnectType, types) : 0;
  // The same value goes to the dvar and to the rules. The next cycle starts from the rules' copy,
  // not from the dvar.
  Dvar_SetIntByHash(UI_DVAR_BOTS_CONNECT_TYPE, "", next);
  rules->botsConnectType = static_cast<uint8_t>(next);
  LobbySettingsChanged();
}

void Script_CycleBotsDifficulty(UiContext*, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "\x1f" "CycleBotsDifficulty: no opening parenthesis found\n");
  ExpectWord(cursor, ")", "\x1f" "CycleBotsDifficulty: no closing parenthesis found\n");
  if (!BG_AreBotsAllowed()) Com_Error(ERR_DROP, "CycleBotsDifficulty called while bots are not allowed");
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return;
  // Entry 0 alone decides the next step and both entries receive it. If they held 1 and 3, both
  // hold 2 afterwards.
  const uint8_t difficulty = static_cast<uint8_t>(CycledValue(rules->botsDifficulty[0], LOBBY_BOT_DIFFICULTIES));
  rules->botsDifficulty[0] = rules->botsDifficulty[1] = difficulty;
  LobbySettingsChanged();
}

// Saved rule sets by slot: loaded ones bring their game type with them.
void LoadRulesFromSlot(UiContext* context, itemDef* item, const char** cursor, const char* name, int kind) {
  int controller = 0, slot = 0;
  Script_ReadSlotArguments(context, item, cursor, name, &controller, &slot);
  MatchRulesData* rules = MatchRules_GetActiveData();
  // The game type is applied only after a successful load, since it is taken from the data just
  // loaded. With no active rules the arguments are still consumed, but nothing is loaded.
  if (rules && MatchRules_LoadFromSlot(rules->data, controller, kind, slot)) MatchRules_ApplyGametype(rules->data);
}

void Script_LoadMatchRulesFromPlayer(UiContext* context, itemDef* item, const char** cursor) {
  // Script_SaveMatchRulesToPlayer uses the same kind, so a slot saved there is the one read back
  // here. Change both together.
  LoadRulesFromSlot(context, item, cursor, "LoadMatchRulesFromPlayer", RECIPE_KIND_SAVE_ANY);
}

void Script_LoadMatchRulesFromHistory(UiContext* context, itemDef* item, const char** cursor) {
  LoadRulesFromSlot(context, item, cursor, "LoadMatchRulesFromHistory", RECIPE_KIND_HISTORY);
}

void Script_SaveMatchRulesToPlayer(UiContext* context, itemDef* item, const char** cursor) {
  int controller = 0, slot = 0;
  Script_ReadSlotArguments(context, item, cursor, "SaveMatchRulesToPlayer", &controller, &slot);
  if (const MatchRulesData* rules = MatchRules_GetActiveData()) {
    MatchRules_SaveRecipe(rules->data, controller, RECIPE_KIND_SAVE_ANY, slot);
  }
}

// Takes no arguments and leaves the cursor where it is.
void Script_LoadMatchRulesDefaults(UiContext*, itemDef*, const char**) { UI_LoadDefaultMatchRulesForGametype(); }

// "( bool )" with the command's error texts.
bool ReadBoolInParens(UiContext* context, const char** cursor, int argIndex, const char* open, const char* notBool,
                      const char* close) {
  ExpectWord(cursor, "(", open);
  bool value = false;
  // Only SCRIPT_ARG_OK is accepted, so the false set above never stands in for an argument that
  // could not be read.
  if (Script_ReadBoolArg(context, cursor, argIndex, &value) != SCRIPT_ARG_OK) Com_Error(ERR_DROP, "%s", notBool);
  ExpectWord(cursor, ")", close);
  return value;
}

void Script_SetUsingMatchRulesData(UiContext* context, itemDef*, const char** cursor) {
  MatchRules_SetUsingMatchRules(ReadBoolInParens(context, cursor, 0, "\x1fSetUsingMatchRules: no opening parenthesis found\n",
                                       "\x1fSetUsingMatchRules: parameter not recognized as bool\n",
                                       "\x1fSetUsingMatchRules: no closing parenthesis found\n"));
}

void Script_UseCustomMapRotation(UiContext* context, itemDef*, const char** cursor) {
  const bool use = ReadBoolInParens(context, cursor, 1, "\x1fUseCustomMapRotation: no opening parenthesis found\n",
                                    "\x1fUseCustomMapRotation: argument 1 not recognized as bool\n",
                                    "\x1fUseCustomMapRotation: no closing parenthesis found\n");
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return;
  // The next map is chosen before the flag goes on, and only when the rules hold a rotation.
  // Switching off clears the flag alone and leaves the rotation's entries in place.
  if (use && rules->rotation) MapRotation_ChooseNext();
  rules->usingCustomMapRotation = use ? 1 : 0;
}

void Script_UseIntermissionTimer(UiContext* context, itemDef*, const char** cursor) {
  const bool use = ReadBoolInParens(context, cursor, 1, "\x1fUseIntermissionTimer: no opening parenthesis found\n",
                                    "\x1fUseIntermissionTimer: argument 2 not recognized as bool\n",
                                    "\x1fUseIntermissionTimer: no closing parenthesis found\n");
  CheckPrivateLobbyHost("UseIntermissionTimer");
  // The phase reset below happens even without active rules. Unlike the bot commands, this one
  // does not call Party_HostUpdateLobby.
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->intermissionTimer = use ? 1 : 0;
  UI_MarkLobbySettingsChanged();
}

// Works only through the phase: the lobby goes back to waiting, while the intermissionTimer flag
// in the rules keeps its value.
void Script_StopIntermissionTimer(UiContext*, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "\x1fUseIntermissionTimer: no opening parenthesis found\n");
  ExpectWord(cursor, ")", "\x1fUseIntermissionTimer: no closing parenthesis found\n");
  CheckPrivateLobbyHost("StopIntermissionTimer");
  UI_MarkLobbySettingsChanged();
}

// Reports, kicks, host changes and mutes of the member the lists selected.
template <int kind>
void Script_ReportPlayer(UiContext* context, itemDef*, const char**) {
  // The kind is a template argument because a table row holds only a keyword and a function of one
  // fixed signature. Each kind therefore becomes a handler of its own.
  UI_ReportPlayer(context->localClientNum, kind);
}

// Copies the selected id into the second field. ActionSlot in ui_lobby_members.cpp refuses kicks
// and host changes unless both fields match, so this must run before those commands and their
// questions. If the selection then moves to another member, the ids differ and the action does
// nothing, so a popup cannot hit someone else.
void Script_StorePopupXuid(UiContext*, itemDef*, const char**) {
  UISelectedMember* member = UI_GetSelectedMember();
  member->second = member->first;
}

// Adapts a function that takes a local client number to the handler signature. The member is not
// passed: the action reads it from the shared selection.
template <void (*action)(int)>
void Script_MemberAction(UiContext* context, itemDef*, const char**) {
  action(context->localClientNum);
}

// The private party when it is in a party and running, else the lobby while active.
PartyData* VoiceParty() {
  PartyData* party = Party_GetPartyRecord();
  // A private party that is in use but not running falls through to the lobby.
  if (party && party->inUse && party->running) return party;
  return Party_LobbyIsActive() ? Party_GetLobbyParty() : nullptr;
}

template <void (*mute)(SessionData*)>
void Script_MuteParty(UiContext*, itemDef*, const char**) {
  PartyData* party = VoiceParty();
  // A party without a session has no voice state to change, so the command does nothing.
  if (party && party->session) mute(party->session);
}

void Script_SetGameMode(UiContext* context, itemDef*, const char** cursor) {
  const char* mode = Script_ReadWord(cursor);
  if (!mode) Com_Error(ERR_DROP, "SetGameMode: Must specify game mode\n");
  // Play time is accumulated while the dvar still holds the old mode. Setting the mode first would
  // have the elapsed time added under the new one.
  GamerProfile_AccumulatePlayTime(CL_GetLocalClientControllerIndex(context->localClientNum));
  if (Dvar* setting = Dvar_FindByHash(GAMER_PROFILE_DVAR_GAME_MODE)) Dvar_SetFromString(setting, mode);
}

// "( text , int" with the command's texts for the missing parenthesis and comma.
void ReadTextCommaInt(UiContext* context, const char** cursor, const char* open, char* text, int size,
                      const char* comma, int* value) {
  // Stops right after the number, because the callers differ in what follows: the video command
  // expects another comma, the profile item command the closing parenthesis.
  ExpectWord(cursor, "(", open);
  Script_ReadStringArg(context, cursor, 0, text, size);
  ExpectWord(cursor, ",", comma);
  Script_ReadIntArg(context, cursor, 0, value);
}

// Takes "( name , start offset , loop )". For example ( "intro" , 0 , 1 ) plays intro from offset
// 0 with UI_VIDEO_FLAG_LOOP, and a last argument of 0 passes no flag.
void Script_PlayMenuVideo(UiContext* context, itemDef*, const char** cursor) {
  char name[UI_VIDEO_NAME_SIZE] = "";
  int offset = 0;
  ReadTextCommaInt(context, cursor, "playVideoMenu: no opening parenthesis found\n", name, sizeof(name),
                   "playVideoMenu: no comma found after video name\n", &offset);
  if (offset < 0) Com_Error(ERR_DROP, "playVideoMenu: negative start offset is not allowed\n");
  ExpectWord(cursor, ",", "playVideoMenu: no comma found after start offset\n");
  // A literal counts as true when its number is not 0.
  bool loop = false;
  const char* word = Script_ReadWord(cursor);
  // The loop argument is either the keyword localvarbool, in any case, followed by a variable
  // reference, or a literal number. The keyword has to be tested first, or it would be converted
  // as a number.
  if (word && I_stricmp(word, "localvarbool") == 0) loop = UI_LocalVarAsBool(Script_ReadLocalVarRef(context, cursor, 0));
  else if (word) loop = Script_WordToInt(word) != 0;
  ExpectWord(cursor, ")", "playVideoMenu: no closing parenthesis found\n");
  // An empty name means stop. It is tested only after the closing parenthesis, so the cursor has
  // passed the full argument list either way.
  if (!name[0]) {
    R_Cinematic_Stop();
    return;
  }
  CL_PlayMenuCinematic(name, offset, loop ? UI_VIDEO_FLAG_LOOP : 0);
}

void Script_SetBackgroundVideo(UiContext* context, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "setBackgroundVideo: no opening parenthesis found\n");
  char name[UI_VIDEO_NAME_SIZE] = "";
  Script_ReadStringArg(context, cursor, 0, name, sizeof(name));
  ExpectWord(cursor, ")", "setBackgroundVideo: no closing parenthesis found\n");
  if (!name[0]) {
    R_Cinematic_Stop();
    return;
  }
  char current[CIN_NAME_SIZE];
  // A video already playing under this name is left alone, so running the command again does not
  // restart it from the beginning. The names are compared with case.
  if (R_Cinematic_GetPlaying(current, sizeof(current), nullptr) && strcmp(current, name) == 0) return;
  // Background videos start at offset 0 and loop, with no script argument to change that.
  CL_PlayMenuCinematic(name, 0, UI_VIDEO_FLAG_LOOP);
}

// The player's card and profile flags.
int Controller(const UiContext* context) { return CL_GetLocalClientControllerIndex(context->localClientNum); }

int ReadIntInParens(UiContext* context, const char** cursor, const char* open, const char* close) {
  ExpectWord(cursor, "(", open);
  int value = 0;
  Script_ReadIntArg(context, cursor, 0, &value);
  ExpectWord(cursor, ")", close);
  return value;
}

void Script_SetCardIcon(UiContext* context, itemDef*, const char** cursor) {
  const int icon = ReadIntInParens(context, cursor, "SetCardIcon: no opening parenthesis found\n",
                                   "SetCardIcon: no closing parenthesis found\n");
  // The value is stored under the key "cardIcon" as read, with no range check at this point.
  LiveStorage_SetCommonProfileValue(Controller(context), "cardIcon", icon);
}

void Script_SetCardTitle(UiContext* context, itemDef*, const char** cursor) {
  const int title = ReadIntInParens(context, cursor, "SetCardTitle: no opening parenthesis found\n",
                                    "SetCardTitle: no closing parenthesis found\n");
  LiveStorage_SetCommonProfileValue(Controller(context), "cardTitle", title);
}

// "( int , int )": read and checked, nothing kept.
void ReadIntPair(UiContext* context, const char** cursor, const char* open, const char* comma, const char* close) {
  ExpectWord(cursor, "(", open);
  int value = 0;
  Script_ReadIntArg(context, cursor, 0, &value);
  ExpectWord(cursor, ",", comma);
  Script_ReadIntArg(context, cursor, 0, &value);
  ExpectWord(cursor, ")", close);
}

// Has no effect on the profile. Reading the arguments still reports bad syntax and moves the
// cursor past them.
void Script_SetCardIconNew(UiContext* context, itemDef*, const char** cursor) {
  ReadIntPair(context, cursor, "SetCardIconNew: no opening parenthesis found\n",
              "SetCardIconNew: no comma found after title index\n", "SetCardIconNew: no closing parenthesis found\n");
}

void Script_SetCardTitleNew(UiContext* context, itemDef*, const char** cursor) {
  ReadIntPair(context, cursor, "SetCardTitleNew: no opening parenthesis found\n",
              "SetCardTitleNew: no comma found after title index\n", "SetCardTitleNew: no closing parenthesis found\n");
}

// Takes "( name , int )" and sets or clears one flag of the "unlockNew" profile variable. The
// flag's index is the row of the name in column 0 of the unlock table: a name found in row 12
// changes entry 12. Reordering the table's rows would therefore make stored flags refer to other
// items.
void Script_SetProfileItemNew(UiContext* context, itemDef*, const char** cursor) {
  char name[UI_PROFILE_ITEM_NAME_SIZE] = "";
  int value = 0;
  ReadTextCommaInt(context, cursor, "SetProfileItemNew: no opening parenthesis found\n", name, sizeof(name),
                   "SetCardIconNew: no comma found after title index\n", &value);
  ExpectWord(cursor, ")", "SetCardIconNew: no closing parenthesis found\n");
  const StringTable* table = nullptr;
  StringTable_GetAsset(UI_PROFILE_UNLOCK_TABLE, &table);
  // A table that did not load gives -1, the same as a name that is not found, and the test below
  // drops both.
  const int row = table ? StringTable_LookupRowNum(table, 0, name) : -1;
  const int variable = GamerProfile_FindVariableIndex("unlockNew");
  if (row < 0 || variable < 0) return;
  GamerProfileValue flag{};
  flag.type = GPVT_BITS;
  // The value travels as text, and any number other than 0 becomes "1".
  flag.text = value ? "1" : "0";
  GamerProfile_SetValue(Controller(context), variable, row, &flag);
}

void Script_PurchasePrestigeTitle(UiContext* context, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "PurchasePrestigeTitle: no opening parenthesis found.\n");
  char title[UI_PROFILE_ITEM_NAME_SIZE] = "";
  Script_ReadStringArg(context, cursor, 0, title, sizeof(title));
  // Unlike the card commands, which take whatever number was read, an empty title is an error and
  // no purchase is tried.
  if (!title[0]) Com_Error(ERR_DROP, "PurchasePrestigeTitle: unable to parse arg1 (string)\n");
  ExpectWord(cursor, ")", "PurchasePrestigeTitle: no closing parenthesis found\n");
  UI_PurchasePrestigeTitle(Controller(context), title);
}

// Common data that lacks the entitlement (older data) is left as it is.
void Script_ClearEntitlementNew(UiContext* context, itemDef*, const char** cursor) {
  // The name is a bare word without parentheses. A missing or empty one is ignored rather than
  // raised as an error.
  const char* name = Script_ReadWord(cursor);
  if (!name || !name[0]) return;
  const int controller = Controller(context);
  DDLContext common;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  // The path has two steps, the "newEntitlement" group and then the entry in it, both given as
  // name hashes. The length 2 in the call below must match this array.
  const uint32_t path[2] = {Com_HashString("newEntitlement", 0), Com_HashString(name, 0)};
  // The stats are marked as changed only when the entry existed and was written.
  if (PlayerData_SetIfPresent(&common, path, 2, "0", PLAYERDATA_SECTION_COMMON)) LiveStorage_MarkStatsChanged(controller);
}

void Script_ResetStatsConfirm(UiContext*, itemDef*, const char**) { LiveStorage_ResetStatsConfirm(); }
void Script_ResetStatsCancel(UiContext*, itemDef*, const char**) { LiveStorage_ResetStatsCancel(); }

// Keeps a keyword known to the lookup while doing nothing. It does not move the cursor, so any
// words after the keyword remain unread.
void Script_Nothing(UiContext*, itemDef*, const char**) {}

// Reads one word and drops it, so the cursor moves past the argument although nothing is done with
// it.
void Script_PartyAbortWaiting(UiContext*, itemDef*, const char** cursor) { Script_ReadWord(cursor); }

// The search runs from the top and stops at the first match, so a keyword repeated further down
// would never be reached. Case does not matter in the names. Several keywords may share a handler,
// as cyclebotsconnecttype and usebots do.
const menuScriptCommand s_lobbyCommands[] = {
    {"setUsingMatchRulesData", Script_SetUsingMatchRulesData},
    {"usecustommaprotation", Script_UseCustomMapRotation},
    {"useintermissiontimer", Script_UseIntermissionTimer},
    {"stopintermissiontimer", Script_StopIntermissionTimer},
    {"includeInMapRotation", Script_IncludeInMapRotation},
    {"cyclebotsdifficulty", Script_CycleBotsDifficulty},
    {"cyclebotsconnecttype", Script_CycleBotsConnectType},
    {"usebots", Script_CycleBotsConnectType},
    {"loadMatchRulesDataFromPlayer", Script_LoadMatchRulesFromPlayer},
    {"loadMatchRulesDataFromHistory", Script_LoadMatchRulesFromHistory},
    {"saveMatchRulesDataToPlayer", Script_SaveMatchRulesToPlayer},
    {"loadMatchRulesDataDefaults", Script_LoadMatchRulesDefaults},
    {"reportPlayerOffensive", Script_ReportPlayer<UI_REPORT_OFFENSIVE>},
    {"reportPlayerExploiting", Script_ReportPlayer<UI_REPORT_EXPLOITING>},
    {"reportPlayerCheating", Script_ReportPlayer<UI_REPORT_CHEATING>},
    {"reportPlayerBoosting", Script_ReportPlayer<UI_REPORT_BOOSTING>},
    {"storePopupXuid", Script_StorePopupXuid},
    {"kickPlayer", Script_MemberAction<UI_KickPlayer>},
    {"getKickPlayerQuestion", Script_MemberAction<UI_AskKickPlayer>},
    {"getHostMigrateQuestion", Script_MemberAction<UI_AskMakeHost>},
    {"makehost", Script_MemberAction<UI_MakeHost>},
    {"togglePlayerMute", Script_MemberAction<UI_TogglePlayerMute>},
    {"muteAll", Script_MuteParty<Voice_MuteAll>},
    {"muteAllButParty", Script_MuteParty<Voice_MuteAllButParty>},
    {"unmuteAll", Script_MuteParty<Voice_UnmuteAll>},
    {"setCardIcon", Script_SetCardIcon},
    {"setCardTitle", Script_SetCardTitle},
    {"setCardIconNew", Script_SetCardIconNew},
    {"setCardTitleNew", Script_SetCardTitleNew},
    {"setProfileItemNew", Script_SetProfileItemNew},
    {"purchasePrestigeTitle", Script_PurchasePrestigeTitle},
    {"clearEntitlementNew", Script_ClearEntitlementNew},
    {"resetStatsConfirm", Script_ResetStatsConfirm},
    {"resetStatsCancel", Script_ResetStatsCancel},
    {"setGameMode", Script_SetGameMode},
    {"playMenuVideo", Script_PlayMenuVideo},
    {"setBackgroundVideo", Script_SetBackgroundVideo},
    {"partyAbortWaiting", Script_PartyAbortWaiting},
    {"deleteCobaltCacFile", Script_Nothing},
    {"integrateCobaltCacFile", Script_Nothing},
    {"showGamerCard", Script_Nothing},
    {"showCoopGamerCard", Script_Nothing},
    {"showSplitscreenGamerCard", Script_Nothing},
    {"setCardIconSplitScreen", Script_Nothing},
    {"setCardTitleSplitScreen", Script_Nothing},
    {"setCardIconNewSplitScreen", Script_Nothing},
    {"setCardTitleNewSplitScreen", Script_Nothing},
    {"setProfileItemNewSplitScreen", Script_Nothing},
};

}  // namespace

// Does nothing without a lobby record. Hosting is not tested here, so a command meant only for the
// host has to check that itself, as the intermission timer commands do.
void UI_MarkLobbySettingsChanged() {
  if (PartyData* lobby = Party_GetLobbyParty()) PartyHost_SetPhase(lobby, PARTY_PHASE_WAITING);
}

void UI_LoadDefaultMatchRulesForGametype() {
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return;
  char gametype[MATCH_RULES_CACHE_NAME_BYTES];
  char prefix[MATCH_RULES_CACHE_NAME_BYTES];
  // Both names are copied out first because the load overwrites rules->data, where they are read
  // from. The old game type is needed again afterwards for the comparison.
  I_strncpy(gametype, MatchRules_GetGametype(rules->data), sizeof(gametype));
  I_strncpy(prefix, MatchRules_GetModePrefix(rules->data), sizeof(prefix));
  bool loaded = false;
  // With a mode prefix the set is looked up under the joined name: prefix "x_" and game type "dm"
  // give "x_dm". Without one, the loader for plain defaults takes the game type alone.
  if (prefix[0]) {
    char name[MATCH_RULES_CACHE_NAME_BYTES];
    I_snprintf(name, sizeof(name), "%s%s", prefix, gametype);
    loaded = MatchRules_LoadFromFF(rules->data, name);
  } else {
    loaded = LoadMatchRulesDefaultFromFF(rules->data, gametype);
  }
  // After a failed load the game type is not applied again.
  if (!loaded) return;
  const char* loadedGametype = MatchRules_GetGametype(rules->data);
  // The loaded set must name the game type that was asked for, even when it was found under a
  // prefixed name. A mismatch raises ERR_DISCONNECT before the game type is applied.
  if (strcmp(loadedGametype, gametype) != 0) {
    Com_Error(ERR_DISCONNECT,
              "Attempting to load the default fast file for gametype %s but the default data sets the mode to %s\n",
              gametype, loadedGametype);
  }
  MatchRules_ApplyGametype(rules->data);
}

// The result points into the static table, so it stays valid while the program runs and must not
// be freed.
const menuScriptCommand* Script_FindLobbyCommand(const char* word) {
  for (const menuScriptCommand& command : s_lobbyCommands) {
    if (I_stricmp(word, command.name) == 0) return &command;
  }
  return nullptr;
}
