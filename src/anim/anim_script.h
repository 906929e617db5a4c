#pragma once
// The player animation scripts' registry of player animation types.

// Not built yet: forgets every player animation type.
void BG_ClearPlayerAnimTypes();
// Not built yet: a type name the animation script parser resolves to its index.
void BG_AnimScriptAddPlayerAnimType(const char* name, int index);
