#pragma once
// Effect definitions by name.

struct FxEffectDef;

// Not built yet: the effect definition of that name (a default one when missing), null for "".
const FxEffectDef* FX_FindEffectDef(const char* name);
