#include "playerdata/match_rules.h"

// Not built yet: the menus' default rules are left as they are.
void MatchRules_LoadDefaultData(MatchRulesData*) {}
