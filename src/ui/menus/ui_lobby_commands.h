#pragma once
// The menu command rows that drive the private-match lobby: the custom map rotation and the
// bots' difficulty.

struct menuScriptCommand;

// The row of that keyword (ignoring case), null when none.
const menuScriptCommand* Script_FindLobbyCommand(const char* word);
