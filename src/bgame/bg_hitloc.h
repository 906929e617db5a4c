#pragma once
// The body parts a hit can strike are the physics' record: its ragdolls map them to bones.

#include "physics/phys_hitloc.h"
