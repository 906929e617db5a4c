#pragma once
// Per-vehicle client records for the vehicles in view: their rotating barrels' spin, kept in 8
// records that the least recently used vehicle gives up.

#include <cstdint>

constexpr int CG_VEHICLE_EFFECT_RECORDS = 8;

struct CgVehicleEffectRecord {
  uint8_t inUse;
  uint32_t lastUseTime;     // ms of the system clock
  int32_t entityNum;
  uint32_t nextEffectTime;  // ms of the system clock
  float barrelSpinSpeed;    // degrees per second
  float barrelSpinAngle;    // degrees
  int32_t lastSpinTime;     // ms of client-game time
};

void CG_ClearVehicleEffectRecords();
// The records across a renderer restart: written or read by the memory file's direction.
struct MemFile;
void CG_ArchiveVehicleEffectRecords(MemFile* file);
CgVehicleEffectRecord* CG_GetVehicleEffectRecord(int localClientNum, int entityNum);
// Advances the barrel by its speed since the last call, wrapping once past 360, and lets the
// speed decay; returns the angle.
float CG_GetBarrelSpinAngle(int localClientNum, int entityNum);
void CG_AddBarrelSpin(int localClientNum, int entityNum, float amount);
