#include "fx/fx_frame.h"

// Not built yet: no marks, no wind, no removal of the effects' physics bodies.
void FX_SetMarksTime(int, int32_t) {}
void FX_QueueMarksJob(int) {}
void FX_UpdateWind(float) {}
void FX_QueuePhysicsRemovalJob(int) {}
