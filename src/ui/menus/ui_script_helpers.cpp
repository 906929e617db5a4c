/*
 * Reads the words of a menu script line and runs the command found there, either directly or when
 * a setting compares true with a value. The comparison and the runner are passed in as functions,
 * so one reading path serves the different script commands.
 */
#include "ui/menus/ui_script_helpers.h"

#include <cmath>
#include <cstring>

#include "client/cl_controller.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_scripts.h"

namespace {

const char* DvarText(const char* name) {
  const char* text = Dvar_GetValueTextByHash(Dvar_HashName(name));
  // An unknown setting reads as empty text, so the comparisons never receive null.
  return text ? text : "";
}

}  // namespace

bool Script_ReadToken(const char** tokens, char* out, int size) {
  const char* word = Script_ReadWord(tokens);
  if (!word) return false;
  I_strncpy(out, word, size);
  return true;
}

bool Script_ParseInt(const char** tokens, int* out) {
  const char* word = Script_ReadWord(tokens);
  // On failure the caller's value is left unchanged.
  if (!word || !word[0]) return false;
  *out = Script_WordToInt(word);
  return true;
}


bool Script_CompareFloat(const char* dvarText, const char* value) {
  // "0.5" and "0.500001" count as equal, because they differ by 0.000001.
  return std::fabs(Script_WordToFloat(dvarText) - Script_WordToFloat(value)) < 0.00001f;
}
bool Script_CompareInt(const char* dvarText, const char* value) {
  return Script_WordToInt(dvarText) == Script_WordToInt(value);
}
bool Script_CompareString(const char* dvarText, const char* value) { return I_stricmp(dvarText, value) == 0; }

void Script_AddToCommandBuffer(int localClient, int, const char* command) { CmdBuf_AddText(localClient, command); }

void Script_ExecOnDvarValue(int localClient, itemDef*, const char** tokens, ScriptCompareFunc compare,
                            ScriptRunFunc run) {
  char name[SCRIPT_TOKEN_SIZE], value[SCRIPT_TOKEN_SIZE], command[SCRIPT_COMMAND_SIZE];
  // The words are read in the order name, value, command, and all three are consumed before the
  // comparison, even when it turns out false.
  if (!Script_ReadToken(tokens, name, sizeof(name)) || !Script_ReadToken(tokens, value, sizeof(value)) ||
      !Script_ReadToken(tokens, command, sizeof(command))) {
    return;
  }
  if (compare(DvarText(name), value)) {
    // The command line is a temporary that ends with this statement, so a runner must copy the
    // text if it needs it later.
    run(localClient, CL_GetLocalClientControllerIndex(localClient), ScriptCommandLine(command).text);
  }
}

void Script_ExecCommand(int localClient, int controller, itemDef*, const char** tokens, ScriptRunFunc run) {
  char command[SCRIPT_COMMAND_SIZE];
  if (Script_ReadToken(tokens, command, sizeof(command))) run(localClient, controller, ScriptCommandLine(command).text);
}
