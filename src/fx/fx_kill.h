#pragma once
// Effects as the asset database stops them before their definitions go away.

// Not built yet: kills the active effects that use the definition; true when any was hit.
bool FX_KillEffectsUsingDef(const void* effectDef);
// Not built yet: processes the kills.
void FX_FlushKills();
