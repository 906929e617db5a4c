#include "collision/cm_lighting.h"

// Not built yet: no world query reads a lighting state.
void CM_SetLightingState(int) {}
