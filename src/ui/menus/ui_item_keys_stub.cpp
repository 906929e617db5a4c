#include "ui/menus/ui_item_keys.h"

// Not built yet: no item kind takes a key, text entry ends at its first key and nothing holds
// the mouse.
bool Item_HandleKey(UiContext*, itemDef*, int, int) { return false; }
bool ListBox_HandleKey(UiContext*, itemDef*, int, int, int) { return false; }
void Item_Bind_HandleKey(UiContext*, itemDef*, int, int) {}
int Item_EditField_HandleKey(UiContext*, itemDef*, int) { return 0; }
bool UI_IsCaptureActive() { return false; }
