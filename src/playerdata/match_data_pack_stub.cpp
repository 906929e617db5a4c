// Not built yet: the packed position and angles are zero.
#include "playerdata/match_data_pack.h"

void MatchData_PackPosition(const float*, uint8_t out[4]) { out[0] = out[1] = out[2] = out[3] = 0; }
uint8_t MatchData_PackAngles(float, float) { return 0; }
