#include "bgame/bg_turret_spin.h"

namespace {
const BGTurretSpinDef* (*s_lookup)(WeaponValue) = nullptr;
}

// Not built yet: the weapon definition's spin fields are not mapped; no weapon spins.
const BGTurretSpinDef* BG_GetTurretSpinDef(WeaponValue weapon) { return s_lookup ? s_lookup(weapon) : nullptr; }
void BG_OverrideTurretSpinDefs(const BGTurretSpinDef* (*lookup)(WeaponValue)) { s_lookup = lookup; }
