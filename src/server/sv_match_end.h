#pragma once
// The end of a match as the game declares it.

// Not built yet: reports the match to the online layer and marks it ended.
void SV_MatchEnd();
