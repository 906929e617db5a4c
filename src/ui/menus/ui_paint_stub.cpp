#include "ui/menus/ui_paint.h"

// Not built yet: owner draws paint nothing of their own (their windows are drawn).
void OwnerDrawItem_Paint(UiContext*, itemDef*) {}
