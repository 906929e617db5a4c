// Not built yet: the online report and the match-ended mark take nothing.
#include "server/sv_match_end.h"

void SV_MatchEnd() {}
