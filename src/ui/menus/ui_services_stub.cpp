/*
 * Keeps local variables as texts in one fixed table searched by client and name; the setters turn
 * values into text and the reader hands that text back.
 */
#include "ui/menus/ui_services.h"

#include <cstdio>
#include <cstring>

#include "core/text/q_string.h"

namespace {

constexpr int UI_LOCAL_VAR_COUNT = 64;
constexpr int UI_LOCAL_VAR_NAME_SIZE = 64;
constexpr int UI_LOCAL_VAR_TEXT_SIZE = 256;

}  // namespace

struct UILocalVar {
  int localClient;
  char name[UI_LOCAL_VAR_NAME_SIZE];
  char text[UI_LOCAL_VAR_TEXT_SIZE];
};

namespace {

// Entries are added and never removed, so a pointer to one stays valid while the program runs.
struct UILocalVars {
  UILocalVar vars[UI_LOCAL_VAR_COUNT];
  int count;
};
UILocalVars s_localVars;

UILocalVar* FindVar(int localClient, const char* name) {
  for (int i = 0; i < s_localVars.count; i++) {
    UILocalVar* var = &s_localVars.vars[i];
    if (var->localClient == localClient && strcmp(var->name, name) == 0) return var;
  }
  return nullptr;
}

}  // namespace

// Not built yet: a small table of texts; a full table or a long name gives no variable.
UILocalVar* UI_GetOrCreateLocalVar(int localClient, const char* name) {
  UILocalVar* var = FindVar(localClient, name);
  // The search comes first, so an existing variable is still found in a full table. A name of 63
  // characters fits with its terminator; one of 64 does not.
  if (var || s_localVars.count == UI_LOCAL_VAR_COUNT || strlen(name) >= UI_LOCAL_VAR_NAME_SIZE) return var;
  var = &s_localVars.vars[s_localVars.count++];
  var->localClient = localClient;
  I_strncpy(var->name, name, sizeof(var->name));
  var->text[0] = '\0';
  return var;
}

// A null variable is ignored, so the result of a refused creation can be passed straight in.
void UI_SetLocalVarInt(UILocalVar* var, int value) {
  if (var) snprintf(var->text, sizeof(var->text), "%d", value);
}
void UI_SetLocalVarBool(UILocalVar* var, bool value) { UI_SetLocalVarInt(var, value ? 1 : 0); }
void UI_SetLocalVarString(UILocalVar* var, const char* value) {
  if (var) I_strncpy(var->text, value, sizeof(var->text));
}

const char* UI_GetLocalVarText(int localClient, const char* name) {
  const UILocalVar* var = FindVar(localClient, name);
  // Points into the table: a later set changes the text the caller holds.
  return var ? var->text : nullptr;
}


