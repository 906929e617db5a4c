#include "ui/menus/ui_commands.h"

// Not built yet: no menu reads the count.
void UI_NoteCommandExecution() {}
