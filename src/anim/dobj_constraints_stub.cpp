#include "anim/dobj_constraints.h"

// Not built yet: no model has constraints, so no setup exists.
ConstraintSetup* DObj_CreateConstraintSetup(DObj*) { return nullptr; }
void DObj_ReleaseConstraintSetup(ConstraintSetup*) {}
