/*
 * Finds or claims a pool record by entity number, then raises, integrates and decays the barrel
 * speed held in it. Adding spin only changes the speed; asking for the angle is what turns the
 * barrel and slows it. The lookup ignores its client argument, so local clients share one record
 * per entity. A returned pointer holds good only until a later lookup gives its record to another
 * entity.
 */
#include "cgame/entities/cg_vehicle_effects.h"

#include <algorithm>

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_time.h"

namespace {

CgVehicleEffectRecord s_vehicleEffects[CG_VEHICLE_EFFECT_RECORDS];

}  // namespace

void CG_ClearVehicleEffectRecords() {
  for (CgVehicleEffectRecord& r : s_vehicleEffects) r = CgVehicleEffectRecord{};
}

void CG_ArchiveVehicleEffectRecords(MemFile* file) {
  MemFile_Transfer(file, sizeof(s_vehicleEffects), s_vehicleEffects);
}

CgVehicleEffectRecord* CG_GetVehicleEffectRecord(int, int entityNum) {
  const uint32_t now = Sys_GetTimeMs();
  CgVehicleEffectRecord* free = nullptr;
  CgVehicleEffectRecord* oldest = nullptr;
  for (CgVehicleEffectRecord& r : s_vehicleEffects) {
    if (r.inUse && r.entityNum == entityNum) {
      r.lastUseTime = now;
      return &r;
    }
    if (!r.inUse && !free) free = &r;
    if (r.inUse && (!oldest || r.lastUseTime < oldest->lastUseTime)) oldest = &r;
  }
  // With no free record, the one looked up longest ago is wiped, and that vehicle's spin is lost.
  CgVehicleEffectRecord* r = free ? free : oldest;
  *r = CgVehicleEffectRecord{};
  r->inUse = 1;
  r->entityNum = entityNum;
  r->lastUseTime = now;
  return r;
}

float CG_GetBarrelSpinAngle(int localClientNum, int entityNum) {
  CgVehicleEffectRecord* r = CG_GetVehicleEffectRecord(localClientNum, entityNum);
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  const int32_t now = cg ? cg->time : 0;
  const float dt = static_cast<float>(now - r->lastSpinTime);
  r->lastSpinTime = now;
  // The step uses the speed from before the decay: 720 degrees per second over 50 ms adds 36
  // degrees.
  r->barrelSpinAngle += r->barrelSpinSpeed * dt / 1000.0f;
  if (r->barrelSpinAngle > 360.0f) r->barrelSpinAngle -= 360.0f;
  r->barrelSpinSpeed = std::max(0.0f, r->barrelSpinSpeed - dt * Dvar_GetFloat(g_cgDvars.barrelSpinDecay) / 1000.0f);
  return r->barrelSpinAngle;
}

void CG_AddBarrelSpin(int localClientNum, int entityNum, float amount) {
  CgVehicleEffectRecord* r = CG_GetVehicleEffectRecord(localClientNum, entityNum);
  r->barrelSpinSpeed = std::min(r->barrelSpinSpeed + amount, Dvar_GetFloat(g_cgDvars.barrelSpinMaxSpeed));
}
