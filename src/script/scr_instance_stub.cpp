#include "script/scr_thread.h"

// Not built yet: the VM runs one instance, the game's; the client game's holds no state to reset.
void Scr_ResetInstance(int) {}
