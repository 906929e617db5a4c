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
