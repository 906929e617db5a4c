#include "fx/fx_glass_marks.h"

// Not built yet: no marks lie on glass, so there are none to free or to find.
void FX_FreeGlassPaneMarks(int, int) {}
int FX_GetGlassMarkOrigins(int, int, float (*)[3], int) { return 0; }
