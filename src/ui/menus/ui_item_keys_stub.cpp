#include "ui/menus/ui_item_keys.h"

// Not built yet: list boxes and owner-draw items take no key.
bool ListBox_HandleKey(UiContext*, itemDef*, int, int, int) { return false; }
bool Item_OwnerDraw_HandleKey(UiContext*, itemDef*, int) { return false; }
