#include "render/resources/r_material.h"

// Not built yet: no material exists.
Material* R_RegisterMaterial(const char*, int) { return nullptr; }
