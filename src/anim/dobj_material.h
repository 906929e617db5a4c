#pragma once
// Material overrides of model instances: a material drawn in place of another, decal textures
// taken from another material, or a colour map replaced. Records come from one pool shared by
// all instances; each instance keeps its own list, which the renderer reads while drawing.

#include <cstdint>

#include "render/resources/r_material_types.h"

struct DObj;
struct DObjModelEntry;
struct GfxImage;
struct XModel;

constexpr int DOBJ_MATERIAL_OVERRIDE_COUNT = 3488;
constexpr int DOBJ_OVERRIDE_TEXTURE_COUNT = 16;
constexpr uint32_t DOBJ_COLOR_MAP_KEY = 0xFFFFFFFFu;

struct DObjMaterialOverride {
  Material* baseMaterial;
  Material* replacement;
  DObjMaterialOverride* next;
  MaterialTextureDef textures[DOBJ_OVERRIDE_TEXTURE_COUNT];
  uint32_t materialIndex;
  uint32_t key;  // a mask of model entries, or DOBJ_COLOR_MAP_KEY
};

// The renderer sets the pool up at start; the first use sets it up otherwise.
void DObj_InitMaterialOverrides();
int DObj_GetFreeMaterialOverrideCount();

DObjMaterialOverride* DObj_GetMaterialOverride(DObj* dobj, Material* material, uint32_t key,
                                               const char* replacementName);
void DObj_ReplaceModelMaterial(DObj* dobj, const XModel* model, Material* baseMaterial, Material* replacement,
                               uint32_t key);
void DObj_SetOverrideTexture(DObjMaterialOverride* record, uint32_t nameHash, GfxImage* image,
                             uint32_t materialIndex);
void DObj_OverrideColorMap(DObj* dobj, const Material* source, Material* target);
void DObj_ApplyModelOverrides(DObj* dobj, const DObjModelEntry* entries, int count);
void DObj_ApplyColorMapOverrides(DObj* dobj, const DObjModelEntry* entries, int count);
// Returns every record of an instance's list to the pool.
void DObj_FreeMaterialOverrides(DObjMaterialOverride* list);
