#pragma once
// Persistent DDL data read and written by a path of trailing Lua arguments: member names,
// array indices and enum values, one level each, ending on a leaf.

extern "C" {
#include <lua.h>
}

struct DDLContext;
struct DDLDef;
struct LUILibraryRow;

// The root of the walk: a player-data section (0-5) or the definition's own root.
constexpr int LUI_DDL_ROOT_DEFINITION = 7;

// Walks the last count arguments from the selector's root and pushes the leaf's value; a path
// that stops short of a leaf or runs past one, or a wrong argument type, is the empty error.
int LUI_GetDDLValue(lua_State* L, int count, const DDLDef* ddlDef, const DDLContext* context, int rootSelector);
// The last count arguments are the path and then the value; whether the setter took it.
bool LUI_SetDDLValue(lua_State* L, int count, const DDLDef* ddlDef, DDLContext* context, int rootSelector);

// The Engine rows of player data and match data.
const LUILibraryRow* LUI_GetEnginePlayerDataRows();
