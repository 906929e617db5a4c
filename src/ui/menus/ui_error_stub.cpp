#include "ui/menus/ui_error.h"

// Not built yet: no old-style menu is open; after an error it shows none.
int UI_GetMenuAfterError() { return 0; }
void UI_ClearError(int) {}
