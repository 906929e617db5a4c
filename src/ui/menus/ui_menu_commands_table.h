#pragma once
// The menu command table: the keywords of menu scripts and their handlers.

struct menuScriptCommand;

// The first row whose keyword equals the word ignoring case, in table order; null when none.
const menuScriptCommand* Script_FindCommand(const char* word);
// The rows in order, for tests and benchmarks.
const menuScriptCommand* Script_GetCommandTable(int* count);
