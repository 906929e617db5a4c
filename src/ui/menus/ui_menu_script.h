#pragma once
// The argument readers that every menu command handler shares: typed words (a literal or a
// menu-local variable), local-variable references and targets, values as text, the slot
// numbers of the match-rules commands, and the sign-in test of resolve commands.

struct UiContext;
struct itemDef;
struct LocalVar;

// A row of the menu command table.
struct menuScriptCommand {
  const char* name;
  void (*handler)(UiContext* context, itemDef* item, const char** cursor);
};

constexpr int SCRIPT_LOCAL_VAR_NAME_SIZE = 256;
constexpr int SCRIPT_SLOT_MAX = 10;

// The variable named by "( name )" after a localvar keyword; the errors print the argument
// index plus one. Never null: a missing variable is a drop error.
LocalVar* Script_ReadLocalVarRef(UiContext* context, const char** cursor, int argIndex);
// The variable named by the next word, created when absent; null when the text has ended or the
// table is full.
LocalVar* Script_ReadLocalVarTarget(UiContext* context, const char** cursor);
// 0 when the text has ended, else 1 with the value (a local variable's or the word) as text.
int Script_ReadValueText(UiContext* context, const char** cursor, char* buffer, int size);
// "( slot )" of the match-rules commands: the controller of the context's client and the slot.
void Script_ReadSlotArguments(UiContext* context, itemDef* item, const char** cursor, const char* commandName,
                              int* controller, int* slot);
bool Script_IsSignInCommand(const char* text);

// atoi and atof of a word, held within the int and float ranges.
int Script_WordToInt(const char* word);
float Script_WordToFloat(const char* word);

// Typed arguments: a localvar keyword and a reference, or a literal word.
enum ScriptArgResult { SCRIPT_ARG_ENDED, SCRIPT_ARG_INVALID, SCRIPT_ARG_OK };
// "true"/"1" and "false"/"0" exactly; any other word is SCRIPT_ARG_INVALID (the handler's error).
ScriptArgResult Script_ReadBoolArg(UiContext* context, const char** cursor, int argIndex, bool* out);
ScriptArgResult Script_ReadIntArg(UiContext* context, const char** cursor, int argIndex, int* out);
ScriptArgResult Script_ReadFloatArg(const char** cursor, float* out);
ScriptArgResult Script_ReadStringArg(UiContext* context, const char** cursor, int argIndex, char* buffer, int size);
