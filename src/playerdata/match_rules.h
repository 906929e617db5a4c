#pragma once
// The match rules of the running match, as the shared rules read them.

#include <cstdint>

struct MatchRulesData {
  uint32_t ruleWord;  // not 0: bots are enabled
  uint8_t botsConnectType;
  uint8_t botsDifficulty[2];  // teams 0 and 1
  uint8_t botsTeamLimit[2];
  uint8_t agents;
};

// Not built yet: the active match rules.
MatchRulesData* MatchRules_GetActiveData();
// Not built yet: the editable match rules that the menus change.
MatchRulesData* MatchRules_GetEditableData();
