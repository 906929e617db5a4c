#include "ui/menus/ui_bindings.h"

// Not built yet: of a group's text only its one command, shown by the first key bound to it
// ("KEY_UNBOUND" translated when none).
void UI_GetCommandKeyText(int localClient, const char* spec, char* out, int size) {
  UI_GetFirstKeyBindingText(localClient, spec, out, size);
}
