#include "ui/menus/ui_keys.h"

// Not built yet: no menu is shown, so no menu takes a key.
void UI_KeyEvent(int, int, int) {}
bool UI_MenuAcceptsKey(int, int) { return false; }

#include <cstring>

#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"

bool UI_GetKeyBindingText(int localClient, const char* command, char* out, int size) {
  int keys[2] = {-1, -1};
  if (size <= 0) return false;
  if (CL_FindKeysForCommand(localClient, command, keys) <= 0 || keys[0] < 0) {
    I_strncpy(out, Loc_TranslateOrCopy("KEY_UNBOUND"), size);
    return false;
  }
  const char* name = CL_KeyNumToName(keys[0], 1, 0);
  I_strncpy(out, name ? name : "", size);
  return true;
}

void UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size) {
  if (size <= 0) return;
  int used = 0;
  out[0] = 0;
  for (const char* p = text; *p && used < size - 1;) {
    if ((p[0] == '[' && p[1] == '{') || (p[0] == '{' && p[1] == '[')) {
      const char* end = strpbrk(p + 2, "}]");
      if (end && (end[1] == ']' || end[1] == '}')) {
        char command[256];
        const int length = static_cast<int>(end - (p + 2));
        I_strncpy(command, p + 2, length + 1 < static_cast<int>(sizeof(command)) ? length + 1 : sizeof(command));
        char key[256];
        UI_GetKeyBindingText(localClient, command, key, sizeof(key));
        I_strncat(out, size, key);
        used = static_cast<int>(strlen(out));
        p = end + 2;
        continue;
      }
    }
    out[used++] = *p++;
    out[used] = 0;
  }
}
