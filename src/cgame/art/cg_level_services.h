#pragma once
// Level records of the client game's other shares, as start-up resets them and shutdown
// releases them.

// Not built yet: the compass's per-level records.
void CG_ResetCompassRecords(int localClient);
// Not built yet: the 18 per-client sight-check results.
void CG_ClearPlayerSightChecks(int localClient);
// The level effect scripts (cg_level_fx.h).
void CG_LoadLevelEffectScripts(int localClient);
void CG_ShutdownLevelEffects(int localClient);
// The level's dynamic entities (cg_dynent.h).
void DynEnt_InitForLevel(int localClient);
void DynEnt_Shutdown(int localClient);
