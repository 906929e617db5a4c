/*
 * Keeps named, typed values in a fixed hash table with linear probing. Reads and creation both go
 * through UI_FindLocalVarSlot, which yields the match or the free slot where the name would go.
 * The type says which union member is live, so the setters release the old value, then write type
 * and value together and advance the expression stamp. Variables are released only as a whole
 * table, which is why a probe may stop at the first free slot.
 */
#include "ui/menus/ui_local_vars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory/com_intern.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_expression.h"

namespace {

// Each character is weighted by its position plus 119, so the order of letters counts. For "ab":
// 97 * 119 + 98 * 120 = 23303, plus 23303 >> 8 = 91 gives 23394, and modulo 512 that is slot 354.
// The int8_t cast gives the same slot whether char is signed or not.
int StartSlot(const char* name) {
  uint32_t h = 0;
  for (int i = 0; name[i]; i++) h += static_cast<uint32_t>(i + 119) * static_cast<uint32_t>(static_cast<int8_t>(name[i]));
  return static_cast<int>(((h >> 8) + h) % UI_LOCAL_VAR_SLOTS);
}

// Must run before the type is changed: the old type tells whether the union holds a string to give
// back.
void ReleaseValue(LocalVar* var) {
  if (var->type == UILOCALVAR_STRING && var->u.string) Com_ReleaseString(var->u.string);
  var->u.string = nullptr;
}

void Changed() { Expression_AdvanceStamp(); }

}  // namespace

bool UI_FindLocalVarSlot(const LocalVarTable* table, const char* name, int* slot) {
  const int start = StartSlot(name);
  int s = start;
  for (int step = 0; step < UI_LOCAL_VAR_SLOTS; step++) {
    const LocalVar* var = &table->vars[s];
    if (!var->name) {
      *slot = s;
      return false;
    }
    if (strcmp(var->name, name) == 0) {
      *slot = s;
      return true;
    }
    s = (s + 1) % UI_LOCAL_VAR_SLOTS;
  }
  *slot = start;
  // Reached only when other names fill all the slots; the slot handed back is then in use, so a
  // creator has to test its name.
  return false;
}

LocalVar* UI_FindLocalVar(LocalVarTable* table, const char* name) {
  int slot;
  return UI_FindLocalVarSlot(table, name, &slot) ? &table->vars[slot] : nullptr;
}

LocalVar* UI_GetOrCreateLocalVar(LocalVarTable* table, const char* name) {
  int slot;
  if (UI_FindLocalVarSlot(table, name, &slot)) return &table->vars[slot];
  LocalVar* var = &table->vars[slot];
  // A full table ends the search on a slot in use: overwriting it would lose that variable.
  if (var->name) return nullptr;
  var->name = Com_InternString(name);
  var->type = UILOCALVAR_INT;
  var->u.integer = 0;
  return var;
}

bool UI_LocalVarAsBool(const LocalVar* var) {
  switch (var->type) {
    case UILOCALVAR_INT: return var->u.integer != 0;
    case UILOCALVAR_FLOAT: return var->u.value != 0.0f;
    // A string is true when its integer conversion is not 0; a float is compared directly, so 0.5
    // is true.
    default: return UI_LocalVarAsInt(var) != 0;
  }
}

float UI_LocalVarAsFloat(const LocalVar* var) {
  switch (var->type) {
    case UILOCALVAR_INT: return static_cast<float>(var->u.integer);
    case UILOCALVAR_FLOAT: return var->u.value;
    // atof reads a leading number: "12abc" gives 12, and text without one gives 0.
    default: return var->u.string ? static_cast<float>(atof(var->u.string)) : 0.0f;
  }
}

int UI_LocalVarAsInt(const LocalVar* var) {
  Operand operand;
  switch (var->type) {
    case UILOCALVAR_INT: return var->u.integer;
    case UILOCALVAR_FLOAT:
      operand.type = UI_OPERAND_FLOAT;
      operand.floatValue = var->u.value;
      return Operand_ToInt(&operand);
    default:
      operand.type = UI_OPERAND_STRING;
      operand.string = var->u.string ? var->u.string : "";
      return Operand_ToInt(&operand);
  }
}

// The result is either the caller's buffer or the variable's own string, and the latter may be
// gone after the next write to the variable. Floats take the short form: 2.0 becomes "2" and
// 1000000 becomes "1e+06".
const char* UI_LocalVarAsText(const LocalVar* var, char* buffer, int size) {
  switch (var->type) {
    case UILOCALVAR_INT: I_snprintf(buffer, size, "%i", var->u.integer); return buffer;
    case UILOCALVAR_FLOAT: I_snprintf(buffer, size, "%g", static_cast<double>(var->u.value)); return buffer;
    default: return var->u.string ? var->u.string : "";
  }
}

const char* UI_GetLocalVarText(const LocalVarTable* table, const char* name, char* buffer, int size) {
  int slot;
  if (!UI_FindLocalVarSlot(table, name, &slot)) return "";
  return UI_LocalVarAsText(&table->vars[slot], buffer, size);
}

void UI_SetLocalVarBool(LocalVar* var, bool value) { UI_SetLocalVarInt(var, value ? 1 : 0); }

void UI_SetLocalVarInt(LocalVar* var, int value) {
  ReleaseValue(var);
  var->type = UILOCALVAR_INT;
  var->u.integer = value;
  Changed();
}

void UI_SetLocalVarFloat(LocalVar* var, float value) {
  ReleaseValue(var);
  var->type = UILOCALVAR_FLOAT;
  var->u.value = value;
  Changed();
}

void UI_SetLocalVarString(LocalVar* var, const char* text) {
  // Interned first: the new text may be the old one.
  const char* copy = Com_InternString(text ? text : "");
  ReleaseValue(var);
  var->type = UILOCALVAR_STRING;
  var->u.string = copy;
  Changed();
}

void UI_ReleaseLocalVars(LocalVarTable* table) {
  for (LocalVar& var : table->vars) {
    if (!var.name) continue;
    ReleaseValue(&var);
    Com_ReleaseString(var.name);
    // Frees the slot for reuse; both strings must be released before it, as their pointers are
    // lost here.
    var = LocalVar{};
  }
}
