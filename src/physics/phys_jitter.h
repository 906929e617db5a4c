#pragma once
// Jitter volumes: bodies in them are shaken by a displacement between a least and a most.

// Not built yet: records a jitter volume in the world (origin, then outer radius, inner
// radius, least and most displacement) and wakes the bodies around it.
void Phys_AddJitter(int world, const float* origin, const float* values);
