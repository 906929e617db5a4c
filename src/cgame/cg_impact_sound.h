#pragma once
// The client's physics impact sounds.

#include <cstdint>

// Not built yet: plays the impact sound of a sound class for an impulse on a surface type.
void CG_PlayPhysicsImpactSound(const float* position, uint32_t soundClass, float impulse, int surfaceType);
