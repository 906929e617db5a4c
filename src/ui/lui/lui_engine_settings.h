#pragma once
// Row sets of the settings menus: match rules, localization, sign-in and profile, platform
// queries, local clients, text and key bindings, and commands with the old menu state.

struct LUILibraryRow;

// The MatchRules library.
const LUILibraryRow* LUI_GetMatchRulesRows();
// Engine rows.
const LUILibraryRow* LUI_GetEngineLocalizeRows();
const LUILibraryRow* LUI_GetEngineProfileRows();
const LUILibraryRow* LUI_GetEnginePlatformRows();
const LUILibraryRow* LUI_GetEngineClientRows();
const LUILibraryRow* LUI_GetEngineTextRows();
const LUILibraryRow* LUI_GetEngineCommandRows();

struct lua_State;

// Shared by the rows: a controller argument (a number, else the empty error) as an integer; the
// local client of a controller (0 when it has none); the UI's current local client (0 when none)
// and controller.
int LUI_ToControllerArg(lua_State* L, int index);
int LUI_LocalClientOfController(int controller);
int LUI_CurrentLocalClient();
int LUI_CurrentController();
