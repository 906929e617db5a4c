#pragma once
// The Engine library's rows, in groups that the library table joins.

struct LUILibraryRow;

// Configuration variables, game modes and profile options.
const LUILibraryRow* LUI_GetEngineDvarRows();
// The UI's focus and roots, commands, server notifications, clocks and string tables.
const LUILibraryRow* LUI_GetEngineStateRows();
