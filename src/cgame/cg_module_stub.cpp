#include "cgame/cg_module.h"

float CG_GetViewModelFov(int) { return 65.0f; }
