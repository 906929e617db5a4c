#pragma once
// Effects around zone loads: the asset database flushes the effects' queues, kills the effects
// whose definitions are about to go or be replaced (keeping their records referenced) and, once
// the new zones are in, restarts the same effects from their begin times. Only local client 0's
// effects take part; every hook does nothing before that client's effects are initialised.

struct EffectDef;

// When zones are about to change, and again after definitions were replaced.
void FX_FlushForZoneChange();
// Before zones are unloaded: every referenced top-level effect that is not stopping.
void FX_KillAllForZoneChange();
// The top-level ancestors of the live effects of `def`, once each; true when any used it.
bool FX_KillEffectsOfDef(const EffectDef* def);
// After zones were loaded: the killed effects run again from their begin times.
void FX_RestartAfterZoneChange();
// At the client game's first start on a level: the map's effects-world asset is looked up, or
// made from the type's default; with neither in the zones nothing happens.
void FX_RegisterMapEffects(const char* mapName);
