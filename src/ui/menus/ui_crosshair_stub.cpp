#include "ui/menus/ui_crosshair.h"

// Not built yet: the menus always permit the crosshair.
bool UI_IsCrosshairEnabled(int) { return true; }
