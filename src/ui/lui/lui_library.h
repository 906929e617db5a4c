#pragma once
// The game libraries the UI scripts call (Engine, Lobby, Game, ...) and the convention every row
// follows: arguments checked before anything happens (a failed check is the empty error),
// numbers read through the VM's float, texts as "%0.8g" where a number stands, results pushed
// through float, 64-bit ids as hexadecimal texts.

#include <cstdint>

extern "C" {
#include <lua.h>
}

// A library's row: the name scripts call and its function. A row of two nulls ends the table.
struct LUILibraryRow {
  const char* name;
  lua_CFunction fn;
};

struct LUILibrary {
  const char* name;
  const LUILibraryRow* rows;  // null for the table made at run time (UIExpression)
};

constexpr int LUI_LIBRARY_COUNT = 18;
constexpr int LUI_UIEXPRESSION_PLACE = 15;  // 0-based: the sixteenth
const LUILibrary* LUI_GetLibraries();

// Every library into the state, in their order; the table each leaves is popped. Runs inside a
// protected call (a name that clashes with a global that is no table raises).
void LUI_RegisterLibraries(lua_State* L);
// One library: the table of that name (found in "_LOADED", else the global, else made) filled
// with the rows, each under the trampoline; the table stays on the stack.
void LUI_RegisterLibrary(lua_State* L, const char* name, const LUILibraryRow* rows);
// The global UIExpression table, the sixteenth library.
void LUI_RegisterUIExpression(lua_State* L);

// The five constant rows.
int LUI_Stub_NoResults(lua_State* L);
int LUI_Stub_PushFalse(lua_State* L);
int LUI_Stub_PushTrue(lua_State* L);
int LUI_Stub_PushNil(lua_State* L);
int LUI_Stub_PushZero(lua_State* L);

// Argument checks: each raises the empty error when it fails.
void LUI_CheckArgCount(lua_State* L, int count);
void LUI_CheckArgCountAtLeast(lua_State* L, int count);
void LUI_CheckNumberArg(lua_State* L, int index);
void LUI_CheckStringArg(lua_State* L, int index);
void LUI_CheckBoolArg(lua_State* L, int index);

// Readers. A number is the VM's 32-bit float; an integer that float truncated toward zero
// (saturated at the int range); a text is the argument's own, or "%0.8g" of a number's float,
// which then stands in the argument's slot; null when neither.
float LUI_ToFloatArg(lua_State* L, int index);
int32_t LUI_ToIntArg(lua_State* L, int index);
// LUI_CheckNumberArg then LUI_ToIntArg, in one read of the value for a number other than 0.
int32_t LUI_CheckedIntArg(lua_State* L, int index);
// A float truncated toward zero, saturated at the int range; NaN is 0.
int32_t LUI_TruncToInt(float f);
const char* LUI_ToStringArg(lua_State* L, int index);
// A number's text as the rows read it: "%0.8g" of its float (at least 32 bytes of room).
constexpr int LUI_NUMBER_TEXT_SIZE = 32;
void LUI_FormatNumberText(float f, char* out, int size);
bool LUI_ToBoolArg(lua_State* L, int index);

// Results.
void LUI_PushInt(lua_State* L, int32_t value);
void LUI_PushUnsigned(lua_State* L, uint32_t value);  // through its signed 32-bit reading
void LUI_PushFloat(lua_State* L, float value);
void LUI_PushBool(lua_State* L, bool value);
void LUI_PushString(lua_State* L, const char* text);  // nil for null
// A C text pushed with its length (embedded bytes kept to the terminator), nil for null.
void LUI_PushStringOrNil(lua_State* L, const char* text);
void LUI_PushHex32(lua_State* L, uint32_t value);     // "0x%x"
void LUI_PushXuid(lua_State* L, uint64_t id);         // "%08x%08x", high half first

// A 64-bit id argument: checked as a string argument, read as base 16 with an optional "0x";
// an empty text is 0.
uint64_t LUI_ToU64FromHexArg(lua_State* L, int index);
