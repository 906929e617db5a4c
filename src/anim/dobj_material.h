#pragma once
// Material overrides of model instances.

struct DObjMaterialOverride;

// Not built yet: returns every record of an instance's list to the pool.
void DObj_FreeMaterialOverrides(DObjMaterialOverride* list);
