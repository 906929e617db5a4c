#include <cstring>

#include "cgame/view/cg_view_services.h"

// Not built yet: no helicopter offsets, smoke restart, mover physics or earthquake shake; the
// camera is not clipped.
void CG_RestartSmokeEffects(int, int32_t) {}
void CG_ResetMoverPhysics(int) {}
void CG_GetVehicleCameraOffset(int, int, float* out) { out[0] = out[1] = out[2] = 0.0f; }
void CG_AddEarthquakeShakeToAngles(int, float*) {}
