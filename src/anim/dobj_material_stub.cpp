#include "anim/dobj_material.h"

// Not built yet: no instance has overrides, so a list is always empty.
void DObj_FreeMaterialOverrides(DObjMaterialOverride*) {}
