#pragma once
// The Engine library's rows of items and the store: item GUIDs and their table rows, lock
// states, the inventory and loot; local clients, depth helpers, weapon tables, marketing,
// analytics and the upsell timestamps.

#include <cstdint>

struct LUILibraryRow;
struct lua_State;

const LUILibraryRow* LUI_GetEngineItemRows();
const LUILibraryRow* LUI_GetEngineStoreRows();
// The store rows' setting (the lobby restart's host check), registered with the UI's settings.
void LUI_RegisterEngineStoreDvars();

// The loot service's "loot" and "supply_drop" events and the inventory's "inventory" events go
// to the Lua UI.
void LUI_InstallLootEvents();

// The exact-count and argument-kind check of a row: one letter per argument, 'n' a number, 's' a
// string (or a number), 'b' a boolean; with exact set no further argument may follow. A failed
// check is the empty error.
void LUI_CheckArgKinds(lua_State* L, const char* kinds, bool exact);
// An item GUID argument: hexadecimal text, 0 when absent or empty (a non-text is the error).
uint32_t LUI_ToItemGuidArg(lua_State* L, int index);

// Tests: both upsell timestamps back to unset.
void LUI_ResetUpsellTimestampsForTest();
