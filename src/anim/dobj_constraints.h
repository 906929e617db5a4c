#pragma once
// Bone constraint rigs shared by the instances of one model list.

struct DObj;
struct ConstraintSetup;

// Not built yet: the shared setup for the instance's model list, none when no model needs one.
ConstraintSetup* DObj_CreateConstraintSetup(DObj* dobj);
// Not built yet: drops one reference of a setup (none is ignored).
void DObj_ReleaseConstraintSetup(ConstraintSetup* setup);
