#include "render/resources/r_material_overrides.h"

// Not built yet: no override file is read; materials keep their zone values.
void R_LoadMaterialParameterOverrides() {}
