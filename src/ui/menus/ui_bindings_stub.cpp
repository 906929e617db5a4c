#include "ui/menus/ui_bindings.h"

#include <cstring>

#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"

namespace {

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

// Not built yet: of a group's text only its one command, shown by the first key bound to it
// ("KEY_UNBOUND" translated when none).
void UI_GetCommandKeyText(int localClient, const char* spec, char* out, int size) {
  UI_GetFirstKeyBindingText(localClient, spec, out, size);
}
