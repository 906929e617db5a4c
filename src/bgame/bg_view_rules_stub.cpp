#include "bgame/bg_view_rules.h"

// Not built yet: the rules below give the least that lets the view run.
void BG_ApplyDeadViewAngles(const PlayerState*, float*) {}
