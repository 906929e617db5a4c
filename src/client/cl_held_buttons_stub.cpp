#include "client/cl_held_buttons.h"

// Not built yet: no held-button records.
void CL_ClearHeldButtons(int) {}
