#pragma once
// The pose of a client-game entity's model instance, as the renderer's bounds code asks for it.

#include <cstdint>

struct DObj;
struct DObjAnimMat;

// Not built yet: the instance's skeleton for the bones, without the entity's own pose steps;
// null when the instance has no bone buffer.
const DObjAnimMat* CG_DObjCalcPose(int entityNum, DObj* dobj, const uint32_t* bones);
