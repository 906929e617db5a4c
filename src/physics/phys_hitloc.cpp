/*
 * Gives each hit location its name as text.
 */
#include "physics/phys_hitloc.h"

// Indexed by HitLocation, so the order must follow that enumeration, from none at 0 to soft at 21.
const char* const g_hitLocationNames[HITLOC_NUM] = {
    "none",          "helmet",          "head",           "neck",           "torso_upper",     "torso_lower",
    "right_arm_upper", "left_arm_upper", "right_arm_lower", "left_arm_lower", "right_hand",      "left_hand",
    "right_leg_upper", "left_leg_upper", "right_leg_lower", "left_leg_lower", "right_foot",      "left_foot",
    "gun",           "shield",          "armor",          "soft",
};
