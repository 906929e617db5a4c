#include "physics/phys_jitter.h"

// Not built yet: no volume is kept and no body is shaken.
void Phys_AddJitter(int, const float*, const float*) {}
