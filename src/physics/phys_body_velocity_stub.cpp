#include "physics/phys_body.h"

// Not built yet: a new body's starting velocity goes through the public linear-velocity setter.
void Phys_ObjSetVelocityInternal(int world, wqBodyHandle body, const float* velocity) {
  Phys_ObjSetLinearVelocity(world, body, velocity);
}
