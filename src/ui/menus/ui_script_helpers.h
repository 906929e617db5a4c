#pragma once
// Helpers of the menu script commands that run a command: the word readers over a script's line,
// the setting comparisons and the command runners.

#include <cstring>

struct itemDef;

constexpr int SCRIPT_TOKEN_SIZE = 1024;    // a name or value: 1023 characters
constexpr int SCRIPT_COMMAND_SIZE = 1023;  // a command: 1022 characters, then its line break

#include "core/text/q_string.h"

// A command with its line break, cut to SCRIPT_COMMAND_SIZE.
struct ScriptCommandLine {
  char text[SCRIPT_COMMAND_SIZE + 1];
  explicit ScriptCommandLine(const char* command) {
    I_strncpy(text, command, SCRIPT_COMMAND_SIZE);
    strcat(text, "\n");
  }
};

typedef bool (*ScriptCompareFunc)(const char* dvarText, const char* value);
typedef void (*ScriptRunFunc)(int localClient, int controller, const char* command);

// The next word of the line (its translation when it begins with '@' and one exists); false at
// the end of the line.
bool Script_ReadToken(const char** tokens, char* out, int size);
// A word read as an integer; false when missing or empty. Numbers: Script_ParseSignedFloat
// (ui_scripts.h).
bool Script_ParseInt(const char** tokens, int* out);

// Numbers within 0.00001, integers equal, texts equal ignoring ASCII case.
bool Script_CompareFloat(const char* dvarText, const char* value);
bool Script_CompareInt(const char* dvarText, const char* value);
bool Script_CompareString(const char* dvarText, const char* value);

void Script_AddToCommandBuffer(int localClient, int controller, const char* command);
// Reads a setting's name, a value and a command; with all three and the comparison true, the
// command runs with its line break.
void Script_ExecOnDvarValue(int localClient, itemDef* item, const char** tokens, ScriptCompareFunc compare,
                            ScriptRunFunc run);
void Script_ExecCommand(int localClient, int controller, itemDef* item, const char** tokens, ScriptRunFunc run);
