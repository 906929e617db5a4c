#include "physics/phys_local.h"

// Not built yet: every pair the library proposes is kept as its fixtures ask.
void Phys_ContactFilter(wqWorld*, const wqShape*, wqFilter*) {}
