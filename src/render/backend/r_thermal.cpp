/*
 * Keeps the single thermal state, which writer and readers share by pointer.
 */
#include "render/backend/r_thermal.h"

namespace {
R_ThermalState s_thermal;
}

R_ThermalState* R_GetThermalState() { return &s_thermal; }
