#pragma once
// Per-map material constant overrides from "material_parameter_overrides.csv".

void R_LoadMaterialParameterOverrides();
