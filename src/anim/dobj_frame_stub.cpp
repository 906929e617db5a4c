#include "anim/dobj.h"

// Not built yet: no frame list of model instances, and no tree advances here.
void DObj_ResetFrameList() {}
void DObj_AdvanceAnimation(DObj*, float) {}
