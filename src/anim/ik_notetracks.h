#pragma once
// The notetrack names that drive the hands' inverse kinematics.

// Not built yet: the hand inverse-kinematics notetrack names.
void IK_InitNotetrackNames();
