#pragma once
// The menu command rows that drive the private-match lobby (match rules, the custom map rotation,
// the intermission timer, bots), act on the selected member, set the game mode and play videos.

struct menuScriptCommand;

// The row of that keyword (ignoring case), null when none.
const menuScriptCommand* Script_FindLobbyCommand(const char* word);

// The lobby's phase goes back to waiting, so the host settles it again with the new settings.
void UI_MarkLobbySettingsChanged();
// The fast file's rules of the active rules' game type (and mode prefix) replace them; a default
// set naming another game type is an error.
void UI_LoadDefaultMatchRulesForGametype();
