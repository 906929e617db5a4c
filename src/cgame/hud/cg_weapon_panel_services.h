#pragma once
// What the weapon panel asks of the client game's other parts.

struct Material;

// Whether the local client's night vision is on.
bool CG_IsNightVisionOn(int localClient);
// The material a material configstring index names; null when none.
const Material* CG_GetConfigstringMaterial(int localClient, int index);
