#pragma once
// Jitter volumes: bodies in them are shaken by a displacement between a least and a most.

// Records a jitter volume in the world (origin, then outer radius, inner radius, least and
// most displacement) and wakes the bodies in the box origin ± the outer radius. A volume is the
// world's jolt: the queue of 16 kicks of the next run, whose heights are the displacements.
void Phys_AddJitter(int world, const float* origin, const float* values);
