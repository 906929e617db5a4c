#pragma once
// What a spinning turret weapon says about its spin: the sounds of its steps, its rumble and
// its spin-up and spin-down times; and the spin fraction of a spin record at a time.

#include <cstdint>

#include "bgame/weapons/bg_weapons.h"

struct SndAliasList;

struct TurretSpinRecord {
  int32_t changeTime;  // ms
  uint16_t value;      // fraction at the change, x 65535
  int16_t spinning;
};

constexpr int BG_TURRET_SPIN_STEPS = 4;

struct TurretTurnSounds {
  float threshold;
  SndAliasList* moveA;
  SndAliasList* stopA;
  SndAliasList* moveB;
  SndAliasList* stopB;
};

struct BGTurretSpinDef {
  uint8_t spins;
  SndAliasList* spinUp[BG_TURRET_SPIN_STEPS];
  SndAliasList* spinDown[BG_TURRET_SPIN_STEPS];
  SndAliasList* spinLoop;
  const char* const* rumble;  // used when its first character is not 0
  float spinUpTime;    // seconds
  float spinDownTime;
  const TurretTurnSounds* turnSounds;
};

// 0..1 at the time: the record's value until its change time, then rising or falling at the
// weapon's rates.
float BG_GetTurretSpinFraction(const BGTurretSpinDef* def, const TurretSpinRecord* record, int32_t timeMs);
// Not built yet (the weapon fields are not mapped): the spin data of a weapon, or null.
const BGTurretSpinDef* BG_GetTurretSpinDef(WeaponValue weapon);
// Tests give weapons spin data; null takes it away.
void BG_OverrideTurretSpinDefs(const BGTurretSpinDef* (*lookup)(WeaponValue weapon));
