#pragma once
// The mark system's operations on the marks it keeps on breakable glass shapes.

#include <cstdint>

// Not built yet: frees the glass marks whose owner is the glass slot.
void FX_FreeGlassPaneMarks(int localClient, int slot);
// Not built yet: the origins of the glass marks on a slot, at most max of them; the count.
int FX_GetGlassMarkOrigins(int localClient, int slot, float (*origins)[3], int max);
