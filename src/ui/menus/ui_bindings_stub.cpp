#include "ui/menus/ui_bindings.h"

#include <cstring>

#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"

namespace {

constexpr int UI_BINDING_COMMAND_SIZE = 64;

bool KeysText(int localClient, const char* command, char* out, int size, bool firstOnly) {
  char names[2][CL_KEY_DISPLAY_NAME_SIZE];
  const int count = CL_GetAnyKeyBindingNames(localClient, command, names);
  if (count == 0) {
    I_strncpy(out, Loc_TranslateWithCopy("KEY_UNBOUND"), size);
  } else if (count == 1 || firstOnly) {
    I_strncpy(out, Loc_TranslateWithCopy(names[0]), size);
  } else {
    char first[CL_KEY_DISPLAY_NAME_SIZE];
    I_strncpy(first, Loc_TranslateWithCopy(names[0]), sizeof(first));
    char joint[CL_KEY_DISPLAY_NAME_SIZE];
    I_strncpy(joint, Loc_TranslateWithCopy("KEY_OR"), sizeof(joint));
    I_snprintf(out, size, "%s %s %s", first, joint, Loc_TranslateWithCopy(names[1]));
  }
  return count != 0;
}

}  // namespace

// Not built yet: the key names of the client's bindings, translated where a translation exists.
bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size) {
  return KeysText(localClient, command, out, size, false);
}
void UI_GetFirstKeyBindingText(int localClient, const char* command, char* out, int size) {
  KeysText(localClient, command, out, size, true);
}

void UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size) {
  if (size <= 0) return;
  if (!strstr(text, "[{")) {
    const size_t length = strnlen(text, static_cast<size_t>(size - 1));
    memcpy(out, text, length);
    out[length] = '\0';
    return;
  }
  int length = 0;
  while (*text && length < size - 1) {
    const char* close = text[0] == '[' && text[1] == '{' ? strstr(text + 2, "}]") : nullptr;
    if (!close || close - (text + 2) >= UI_BINDING_COMMAND_SIZE) {
      out[length++] = *text++;
      continue;
    }
    char command[UI_BINDING_COMMAND_SIZE];
    memcpy(command, text + 2, close - (text + 2));
    command[close - (text + 2)] = '\0';
    char keys[CL_KEY_DISPLAY_NAME_SIZE * 2];
    UI_GetFirstKeyBindingText(localClient, command, keys, sizeof(keys));
    for (const char* k = keys; *k && length < size - 1; k++) out[length++] = *k;
    text = close + 2;
  }
  out[length] = '\0';
}
