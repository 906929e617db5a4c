#include "bgame/bg_crosshair_fields.h"

// Not built yet: the weapon states have no durations to measure an interruptible point against;
// every weapon state may be interrupted.
bool BG_IsWeaponStateInterruptible(const PlayerState*, int, bool) { return true; }
