#include "cgame/cg_module.h"

bool CG_GetEntityPose(int, int16_t, EntityPoseQuery*) { return false; }
bool CG_GetEntityOrigin(int, int, float*) { return false; }
bool CG_GetEntityVelocity(int, int, float*) { return false; }
bool CG_GetEntityTagPos(int, int, uint32_t, float*) { return false; }
WeaponValue CG_GetUsedWeapon(const PlayerState*) { return 0; }
EntityState* CG_GetEntityState(int, int) { return nullptr; }
bool CG_GetEntityPlacement(int, int, float*, float (*)[3]) { return false; }
float CG_GetViewModelFov(int) { return 65.0f; }
bool CG_DObjGetWorldBoneMatrix(int, int, int, float*, float (*)[3]) { return false; }
