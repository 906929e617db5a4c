#include "ui/menus/ui_item_keys.h"

// Not built yet: owner-draw items take no key.
bool Item_OwnerDraw_HandleKey(UiContext*, itemDef*, int) { return false; }
