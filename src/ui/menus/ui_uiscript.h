#pragma once
// The front end's "uiscript" commands: local server start, leaving a game, language and mouse
// settings, leaderboards, the find-game popups and menu helpers.

#include <cstdint>

constexpr uint32_t UI_DVAR_LANGUAGE_CHOICE = 0xF48D435A;   // the language the options show
constexpr uint32_t UI_DVAR_LANGUAGE_CHANGED = 0x9EAF8440;  // the choice differs from the language
constexpr uint32_t UI_DVAR_NAME_FIELD = 0xB3FE3537;        // the name as the options edit it
constexpr const char* UI_FINDGAME_LOBBY_MENU = "menu_xboxlive_lobby";

void UI_RegisterUIScriptDvars();
// args is the script's cursor after "uiscript"; the command's own words are read from it and
// the rest is left to the script.
void UI_RunMenuScript(int localClient, const char** args);
// Starts a listen server on the map the create-server menus chose.
void UI_StartServer(int localClient);
// The map of "ui_mapname", for the local client; run from the command buffer.
void UI_StartPartyMap(int localClient);
void UI_UpdateSetting(const char* name);
void UI_CheckLanguageChange();
// Starts the find-game selection or opens it as a category.
void UI_PlaylistDoAction(int localClient);
