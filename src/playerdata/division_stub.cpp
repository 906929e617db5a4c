#include "playerdata/division.h"

// Not built yet: the season's reset of ranks and divisions.
void Division_ResetSeason(int, int) {}
void Division_ClearSeasonMark(int) {}
