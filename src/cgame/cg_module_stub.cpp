#include "cgame/cg_module.h"

#include "cgame/cg_trace.h"

// Not built yet: the world alone, without the client entities; movement fills only the second
// byte of the extra record, as it does for the server's traces.
void CG_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box, uint16_t,
                 uint32_t contentMask, uint32_t extra) {
  const GlassFilter glass = {CG_GlassIsSolid, nullptr};
  TraceOptions options = {};
  options.uprightCapsule = static_cast<uint8_t>(extra >> 8);
  CM_TraceWorld(result, start, end, box, contentMask, &glass, &options);
}
bool CG_GetEntityPose(int, int16_t, EntityPoseQuery*) { return false; }
bool CG_GetEntityOrigin(int, int, float*) { return false; }
bool CG_GetEntityVelocity(int, int, float*) { return false; }
bool CG_GetEntityTagPos(int, int, uint32_t, float*) { return false; }
WeaponValue CG_GetUsedWeapon(const PlayerState*) { return 0; }
EntityState* CG_GetEntityState(int, int) { return nullptr; }
bool CG_GetEntityPlacement(int, int, float*, float (*)[3]) { return false; }
float CG_GetViewModelFov(int) { return 65.0f; }
bool CG_DObjGetWorldBoneMatrix(int, int, int, float*, float (*)[3]) { return false; }
