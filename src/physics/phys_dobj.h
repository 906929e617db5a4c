#pragma once
// The physics parts of model instances: bodies and constraints of the instance's models.

#include <cstdint>

struct DObj;

// Bone sets as 256-bit sets, most significant bit first.
struct DObjPhysicsParts {
  uint32_t drivenBones[2][8];
  uint32_t extraBones[3][8];  // added to a skeleton request that meets a driven set
};

// Not built yet: creates the instance's physics parts when its models have any.
void DObj_CreatePhysicsParts(DObj* dobj);
// Not built yet: destroys them and clears the instance's physics field.
void DObj_FreePhysicsParts(DObj* dobj);
