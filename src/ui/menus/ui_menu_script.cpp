/*
 * Turns the text of a menu command into typed arguments. The readers share one cursor into that
 * text and each word read moves it on, so they must be called in the order in which the arguments
 * are written. A localvar keyword sends the typed readers on to Script_ReadLocalVarRef, which
 * takes the bracketed name; other words are converted as literals. Syntax errors end in Com_Error,
 * while text that has simply run out comes back as a result for the caller to judge.
 */
#include "ui/menus/ui_menu_script.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_controller.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_scripts.h"

namespace {

// A word read in place of an expected one: the text that ended reads as no word at all, so the
// check that follows reports it.
bool ReadIs(const char** cursor, const char* expected) {
  const char* word = Script_ReadWord(cursor);
  // Case counts here, unlike the localvar keywords, which are matched in either case.
  return word && strcmp(word, expected) == 0;
}

// A string variable's text is its own, elsewhere; other kinds are printed into the buffer.
void VarText(const LocalVar* var, char* buffer, int size) {
  const char* text = UI_LocalVarAsText(var, buffer, size);
  // Text already printed into the buffer is left alone, since copying it onto itself would
  // overlap.
  if (text != buffer) I_strncpy(buffer, text, size);
}

}  // namespace

int Script_WordToInt(const char* word) {
  // The C library's atoi, with a value past the int range held at its end instead of undefined.
  const long long value = strtoll(word, nullptr, 10);
  // A word such as "99999999999" gives 2147483647, "12abc" gives 12, and a word without leading
  // digits gives 0.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float Script_WordToFloat(const char* word) {
  const double value = atof(word);
  // The range is tested while the value is still a double, because casting one that a float cannot
  // hold is undefined: "1e300" becomes FLT_MAX.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

LocalVar* Script_ReadLocalVarRef(UiContext* context, const char** cursor, int argIndex) {
  if (!ReadIs(cursor, "(")) {
    Com_Error(ERR_DROP, "SetPlayerData: Error at argument %d: no opening parenthesis found after \"localvar\"\n",
              argIndex + 1);
  }
  const char* word = Script_ReadWord(cursor);
  char name[SCRIPT_WORD_SIZE];
  // Text that has ended becomes an empty name and goes through the same lookup. The copy also
  // keeps the name at hand for the message.
  I_strncpy(name, word ? word : "", sizeof(name));
  LocalVar* var = UI_FindLocalVar(&context->localVars, name);
  if (!var) {
    Com_Error(ERR_DROP, "SetPlayerData: Error at argument %d: \"%s\" is not the name of a localvar\n", argIndex + 1,
              name);
  }
  if (!ReadIs(cursor, ")")) {
    Com_Error(ERR_DROP, "SetPlayerData: Error at argument %d: no closing parenthesis found after localvar\n",
              argIndex + 1);
  }
  return var;
}

LocalVar* Script_ReadLocalVarTarget(UiContext* context, const char** cursor) {
  const char* word = Script_ReadWord(cursor);
  // Leaving before the lookup means that ended text never creates a variable.
  if (!word) return nullptr;
  char name[SCRIPT_LOCAL_VAR_NAME_SIZE];
  I_strncpy(name, word, sizeof(name));
  return UI_GetOrCreateLocalVar(&context->localVars, name);
}

int Script_ReadValueText(UiContext* context, const char** cursor, char* buffer, int size) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return 0;
  // With a variable n holding 7, "localvarint ( n )" writes "7". The index passed on is 0, so a
  // bad reference is reported as argument 1.
  if (I_stricmp(word, "localvarint") == 0) {
    snprintf(buffer, size, "%i", UI_LocalVarAsInt(Script_ReadLocalVarRef(context, cursor, 0)));
  } else if (I_stricmp(word, "localvarfloat") == 0) {
    // Four decimals are always printed: 1.5 becomes "1.5000".
    snprintf(buffer, size, "%.4f", static_cast<double>(UI_LocalVarAsFloat(Script_ReadLocalVarRef(context, cursor, 0))));
  } else if (I_stricmp(word, "localvarbool") == 0) {
    snprintf(buffer, size, "%i", UI_LocalVarAsBool(Script_ReadLocalVarRef(context, cursor, 0)) ? 1 : 0);
  } else if (I_stricmp(word, "localvarstring") == 0) {
    VarText(Script_ReadLocalVarRef(context, cursor, 0), buffer, size);
  } else {
    I_strncpy(buffer, word, size);
  }
  return 1;
}

void Script_ReadSlotArguments(UiContext* context, itemDef*, const char** cursor, const char* commandName,
                              int* controller, int* slot) {
  if (!ReadIs(cursor, "(")) Com_Error(ERR_DROP, "\x1f%s: no opening parenthesis found\n", commandName);
  int value = 0;
  // The result is not needed: on ended text the value stays 0 and the test for the closing
  // parenthesis reports the end.
  Script_ReadIntArg(context, cursor, 0, &value);
  // The cast folds both bounds into one test: -1 turns into 4294967295 and is refused, while 0 to
  // 10 pass.
  if (static_cast<unsigned>(value) > SCRIPT_SLOT_MAX) Com_Error(ERR_DROP, "\x1fSlot index is not within bounds.");
  if (!ReadIs(cursor, ")")) Com_Error(ERR_DROP, "\x1f%s: no closing parenthesis found\n", commandName);
  // The lobby is demanded of online games only. The outputs are written after this last check.
  if (Live_IsOnlineGame() && !Party_LobbyInPartyFlag()) {
    Com_Error(ERR_DROP, "\x1f%s called while not in lobby", commandName);
  }
  *controller = CL_GetLocalClientControllerIndex(context->localClientNum);
  *slot = value;
}

bool Script_IsSignInCommand(const char* text) {
  if (!text) return false;
  // Only the start is compared, so arguments may follow the command name.
  if (strncmp(text, "xsigninlive", 11) != 0 && strncmp(text, "xsignin", 7) != 0) return false;
  const char* semicolon = strchr(text, ';');
  // One semicolon may close the text but nothing may follow it: "xsignin;" passes, "xsignin;quit"
  // does not.
  return !semicolon || semicolon[1] == '\0';
}

ScriptArgResult Script_ReadBoolArg(UiContext* context, const char** cursor, int argIndex, bool* out) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return SCRIPT_ARG_ENDED;
  if (I_stricmp(word, "localvarbool") == 0) {
    *out = UI_LocalVarAsBool(Script_ReadLocalVarRef(context, cursor, argIndex));
  } else if (strcmp(word, "true") == 0 || strcmp(word, "1") == 0) {
    *out = true;
  } else if (strcmp(word, "false") == 0 || strcmp(word, "0") == 0) {
    *out = false;
  } else {
    // The output keeps its former value here, as it does when the text has ended. "TRUE" lands
    // here too, since the literals are matched by exact case.
    return SCRIPT_ARG_INVALID;
  }
  return SCRIPT_ARG_OK;
}

ScriptArgResult Script_ReadIntArg(UiContext* context, const char** cursor, int argIndex, int* out) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return SCRIPT_ARG_ENDED;
  // A literal that is no number reads as 0 and still counts as SCRIPT_ARG_OK; this reader has no
  // invalid result.
  if (I_stricmp(word, "localvarint") == 0) {
    *out = UI_LocalVarAsInt(Script_ReadLocalVarRef(context, cursor, argIndex));
  } else {
    *out = Script_WordToInt(word);
  }
  return SCRIPT_ARG_OK;
}

ScriptArgResult Script_ReadFloatArg(const char** cursor, float* out) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return SCRIPT_ARG_ENDED;
  *out = Script_WordToFloat(word);
  return SCRIPT_ARG_OK;
}

ScriptArgResult Script_ReadStringArg(UiContext* context, const char** cursor, int argIndex, char* buffer, int size) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return SCRIPT_ARG_ENDED;
  if (I_stricmp(word, "localvarstring") == 0) {
    VarText(Script_ReadLocalVarRef(context, cursor, argIndex), buffer, size);
  } else {
    I_strncpy(buffer, word, size);
  }
  return SCRIPT_ARG_OK;
}
