#include "anim/ik_notetracks.h"

// Not built yet: no inverse-kinematics notetracks.
void IK_InitNotetrackNames() {}
