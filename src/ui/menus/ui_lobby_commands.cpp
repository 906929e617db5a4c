#include "ui/menus/ui_lobby_commands.h"

#include <cstring>

#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "playerdata/map_rotation.h"
#include "playerdata/match_rules.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_scripts.h"

namespace {

constexpr int LOBBY_BOT_DIFFICULTIES = 5;

void ExpectWord(const char** cursor, const char* expected, const char* error) {
  const char* word = Script_ReadWord(cursor);
  if (!word || strcmp(word, expected) != 0) Com_Error(ERR_DROP, "%s", error);
}

// The lobby must be a private match this machine hosts.
void CheckPrivateLobbyHost(const char* command) {
  if (!Party_LobbyInPartyFlag()) Com_Error(ERR_DROP, "%s called while not in lobby", command);
  if (!Party_LobbyHostingFlag()) Com_Error(ERR_DROP, "%s called while not lobby host", command);
  if (!Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) Com_Error(ERR_DROP, "%s called while not in private match", command);
}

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
  MatchRulesMapRotation* rotation = MapRotation_GetActive();
  const MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rotation || !rules || !rules->rotationAvailable) {
    Com_Error(ERR_DROP, "IncludeInMapRotation called while not using map rotation\n");
  }
  if (!include) {
    MapRotation_Remove(rotation, map);
    return;
  }
  const uint32_t index = MapRotation_Add(rotation, map);
  if (index != MAP_ROTATION_NONE) MapRotation_SetCurrent(rotation, index);
}

void Script_CycleBotsDifficulty(UiContext*, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "\x1f" "CycleBotsDifficulty: no opening parenthesis found\n");
  ExpectWord(cursor, ")", "\x1f" "CycleBotsDifficulty: no closing parenthesis found\n");
  if (!BG_AreBotsAllowed()) Com_Error(ERR_DROP, "CycleBotsDifficulty called while bots are not allowed");
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return;
  const int next = rules->botsDifficulty[0] + 1;
  const uint8_t difficulty = static_cast<uint8_t>(next >= LOBBY_BOT_DIFFICULTIES ? 0 : next);
  rules->botsDifficulty[0] = rules->botsDifficulty[1] = difficulty;
}

// "( bool )" with the command's error texts.
bool ReadBoolInParens(UiContext* context, const char** cursor, int argIndex, const char* open, const char* notBool,
                      const char* close) {
  ExpectWord(cursor, "(", open);
  bool value = false;
  if (Script_ReadBoolArg(context, cursor, argIndex, &value) != SCRIPT_ARG_OK) Com_Error(ERR_DROP, "%s", notBool);
  ExpectWord(cursor, ")", close);
  return value;
}

void Script_SetUsingMatchRulesData(UiContext* context, itemDef*, const char** cursor) {
  MatchRules_SetUsing(ReadBoolInParens(context, cursor, 0, "\x1fSetUsingMatchRules: no opening parenthesis found\n",
                                       "\x1fSetUsingMatchRules: parameter not recognized as bool\n",
                                       "\x1fSetUsingMatchRules: no closing parenthesis found\n"));
}

void Script_UseCustomMapRotation(UiContext* context, itemDef*, const char** cursor) {
  const bool use = ReadBoolInParens(context, cursor, 1, "\x1fUseCustomMapRotation: no opening parenthesis found\n",
                                    "\x1fUseCustomMapRotation: argument 1 not recognized as bool\n",
                                    "\x1fUseCustomMapRotation: no closing parenthesis found\n");
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return;
  if (use && rules->rotationAvailable) MapRotation_PickNext(MapRotation_GetActive());
  rules->rotationInUse = use ? 1 : 0;
}

void Script_UseIntermissionTimer(UiContext* context, itemDef*, const char** cursor) {
  const bool use = ReadBoolInParens(context, cursor, 1, "\x1fUseIntermissionTimer: no opening parenthesis found\n",
                                    "\x1fUseIntermissionTimer: argument 2 not recognized as bool\n",
                                    "\x1fUseIntermissionTimer: no closing parenthesis found\n");
  CheckPrivateLobbyHost("UseIntermissionTimer");
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->intermissionTimer = use ? 1 : 0;
}

void Script_StopIntermissionTimer(UiContext*, itemDef*, const char** cursor) {
  ExpectWord(cursor, "(", "\x1fUseIntermissionTimer: no opening parenthesis found\n");
  ExpectWord(cursor, ")", "\x1fUseIntermissionTimer: no closing parenthesis found\n");
  CheckPrivateLobbyHost("StopIntermissionTimer");
}

const menuScriptCommand s_lobbyCommands[] = {
    {"setUsingMatchRulesData", Script_SetUsingMatchRulesData},
    {"usecustommaprotation", Script_UseCustomMapRotation},
    {"useintermissiontimer", Script_UseIntermissionTimer},
    {"stopintermissiontimer", Script_StopIntermissionTimer},
    {"includeInMapRotation", Script_IncludeInMapRotation},
    {"cyclebotsdifficulty", Script_CycleBotsDifficulty},
};

}  // namespace

const menuScriptCommand* Script_FindLobbyCommand(const char* word) {
  for (const menuScriptCommand& command : s_lobbyCommands) {
    if (I_stricmp(word, command.name) == 0) return &command;
  }
  return nullptr;
}
