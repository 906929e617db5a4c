#pragma once
// Materials by name.

struct Material;

// Not built yet: the material of that name; the default material for an empty name.
Material* R_RegisterMaterial(const char* name, int flags);
