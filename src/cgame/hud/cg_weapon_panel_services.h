#pragma once
// What the weapon panel asks of the client game's other parts.

// Whether the local client's night vision is on.
bool CG_IsNightVisionOn(int localClient);
