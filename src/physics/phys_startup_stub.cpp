/*
 * Gives the physics start-up call an empty body, so calling it has no effect.
 */
#include "physics/phys_startup.h"

void Phys_Startup() {}
