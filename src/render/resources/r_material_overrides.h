#pragma once
// Per-map material constant overrides from "material_parameter_overrides.csv": the x of the
// emissive and HDR colour constants changed from their base value, kept in z.

#include <cstdint>

struct Material;

constexpr uint32_t R_MATERIAL_OVERRIDE_FILE_SCRATCH = 0x18000;

enum MaterialOverrideOp : int {
  MATERIAL_OVERRIDE_NONE,
  MATERIAL_OVERRIDE_SCALE,
  MATERIAL_OVERRIDE_ADD,
  MATERIAL_OVERRIDE_SET,
};

// Value 0 goes to "emissiveShaderParams1", value 1 to "hdrColorParms".
struct MaterialParameterOverride {
  MaterialOverrideOp op;
  float value[2];
  bool present[2];
};

// The client game's start for a map: reads the file and applies its material rows.
void R_LoadMaterialParameterOverrides();
void R_ApplyMaterialParameterOverride(Material* material, const MaterialParameterOverride* override);
// The same for the asset enumeration; userData is the override.
void R_ApplyMaterialParameterOverrideCallback(void* material, void* userData);
// The same rules over text in memory (the file's contents).
void R_ApplyMaterialParameterOverrideText(const char* text);

// Tests: where material rows find their materials (null: the asset database). `each` runs the
// callback over every material.
struct MaterialOverrideSource {
  Material* (*find)(const char* name);
  void (*each)(void (*callback)(void* material, void* userData), void* userData);
};
void R_SetMaterialOverrideSourceForTest(const MaterialOverrideSource* source);
