#include "physics/phys_jitter.h"

#include "physics/phys_step.h"

// The events and the script builtin carry the outer radius first; the inner radius is the
// jolt's spare word, kept but never read.
void Phys_AddJitter(int world, const float* origin, const float* values) {
  Phys_AddJolt(world, origin, values[1], values[0], values[2], values[3]);
}
