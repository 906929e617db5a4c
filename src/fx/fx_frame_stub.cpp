#include "fx/fx_frame.h"

// Not built yet: no marks job of the client game's own, no wind, no removal of the effects' physics bodies.
void FX_QueueMarksJob(int) {}
void FX_UpdateWind(float) {}
void FX_QueuePhysicsRemovalJob(int) {}
