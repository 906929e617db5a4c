#include "playerdata/match_rules.h"

namespace {
MatchRulesData s_editable;
}  // namespace

// Not built yet: a record of its own, kept as it is set.
MatchRulesData* MatchRules_GetEditableData() { return &s_editable; }
