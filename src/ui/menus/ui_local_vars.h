#pragma once
// Menu-local variables: small named values of a menu context beside the configuration
// variables, in a fixed open-addressing table; names compare with case.

#include <cstdint>

constexpr int UI_LOCAL_VAR_SLOTS = 512;

enum LocalVarType : int32_t {
  UILOCALVAR_INT = 0,  // also booleans
  UILOCALVAR_FLOAT = 1,
  UILOCALVAR_STRING = 2,
};

struct LocalVar {
  int32_t type;
  const char* name;  // interned; null marks a free slot
  union {
    int32_t integer;
    float value;
    const char* string;  // interned
  } u;
};

struct LocalVarTable {
  LocalVar vars[UI_LOCAL_VAR_SLOTS];
};

// True when found; the slot is written either way (where a new name would go).
bool UI_FindLocalVarSlot(const LocalVarTable* table, const char* name, int* slot);
LocalVar* UI_FindLocalVar(LocalVarTable* table, const char* name);
// A new variable is an integer 0; null when every slot holds another name.
LocalVar* UI_GetOrCreateLocalVar(LocalVarTable* table, const char* name);

bool UI_LocalVarAsBool(const LocalVar* var);
float UI_LocalVarAsFloat(const LocalVar* var);
int UI_LocalVarAsInt(const LocalVar* var);
const char* UI_LocalVarAsText(const LocalVar* var, char* buffer, int size);
// The named variable's text, the empty text when there is none (nothing is created).
const char* UI_GetLocalVarText(const LocalVarTable* table, const char* name, char* buffer, int size);

// Each write moves the expression stamp, so cached results that read the variable refresh.
void UI_SetLocalVarBool(LocalVar* var, bool value);
void UI_SetLocalVarInt(LocalVar* var, int value);
void UI_SetLocalVarFloat(LocalVar* var, float value);
void UI_SetLocalVarString(LocalVar* var, const char* text);
void UI_ReleaseLocalVars(LocalVarTable* table);
