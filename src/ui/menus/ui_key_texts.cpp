#include <cstring>

#include "client/cl_keys.h"
#include "ui/menus/ui_bindings.h"

bool UI_HasKeyBindingGroup(const char* text) { return strstr(text, "[{") != nullptr; }

int UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size) {
  if (size <= 0) return 0;
  // Most texts hold no group: one copy (every localized UI text passes here).
  if (!UI_HasKeyBindingGroup(text)) {
    const size_t length = strnlen(text, static_cast<size_t>(size - 1));
    memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<int>(length);
  }
  int length = 0;
  char group[UI_KEY_GROUP_SIZE];
  int groupLength = 0;
  bool inGroup = false;
  for (const char* c = text; *c && length < size - 1; c++) {
    if (!inGroup) {
      if (c[0] == '[' && c[1] == '{') {
        inGroup = true;
        groupLength = 0;
        c++;
      } else {
        out[length++] = *c;
      }
      continue;
    }
    if (c[0] == '}' && c[1] == ']') {
      inGroup = false;
      c++;
      if (groupLength == 0) continue;
      group[groupLength] = '\0';
      char keys[CL_KEY_DISPLAY_NAME_SIZE * 2];
      UI_GetCommandKeyText(localClient, group, keys, sizeof(keys));
      for (const char* k = keys; *k && length < size - 1; k++) out[length++] = *k;
      continue;
    }
    if (groupLength < UI_KEY_GROUP_SIZE - 1) group[groupLength++] = *c;
  }
  out[length] = '\0';
  return length;
}
