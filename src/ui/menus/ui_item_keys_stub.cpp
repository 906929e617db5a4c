#include "ui/menus/ui_item_keys.h"

// Not built yet: list boxes, key-binding and owner-draw items take no key.
bool ListBox_HandleKey(UiContext*, itemDef*, int, int, int) { return false; }
void Item_Bind_HandleKey(UiContext*, itemDef*, int, int) {}
bool Item_OwnerDraw_HandleKey(UiContext*, itemDef*, int) { return false; }
