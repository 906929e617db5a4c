#include "playerdata/match_rules.h"

namespace {
MatchRulesData s_active;
MatchRulesData s_editable;
}  // namespace

// Not built yet: two records of their own, kept as they are set.
MatchRulesData* MatchRules_GetActiveData() { return &s_active; }
MatchRulesData* MatchRules_GetEditableData() { return &s_editable; }
void MatchRules_InitPrivateMatch(int) {}
