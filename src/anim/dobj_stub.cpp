#include "anim/dobj.h"

// Not built yet: there are no animated objects to clear.
void Com_InitDObjs() {}
