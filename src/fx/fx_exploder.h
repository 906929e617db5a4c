#pragma once
// The effects an exploder started, tagged with its id.

// Not built yet: kills (at once) or stops (lets finish) the effects tagged with the exploder id.
void FX_KillExploderEffects(int localClient, int exploder);
void FX_StopExploderEffects(int localClient, int exploder);
