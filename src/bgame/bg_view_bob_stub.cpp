#include "bgame/bg_view_bob.h"

// Not built yet: the view does not bob.
float BG_ViewBobPitch(const PlayerState*, float, float) { return 0.0f; }
float BG_ViewBobYaw(const PlayerState*, float, float) { return 0.0f; }
