#pragma once
// The match rules of the running match, as the shared rules read them.

#include <cstdint>

constexpr int MATCH_RULES_DATA_SIZE = 6144;

struct MatchRulesData {
  uint32_t ruleWord;  // not 0: bots are enabled
  uint8_t botsConnectType;
  uint8_t botsDifficulty[2];  // teams 0 and 1
  uint8_t botsTeamLimit[2];
  uint8_t agents;
  uint32_t intermissionTimer;  // not 0: the private lobby runs its intermission timer
  // The lobby's rules as a DDL record of "mp/recipes.ddl", while inUse is set.
  uint8_t inUse;
  uint8_t data[MATCH_RULES_DATA_SIZE];
};

// The lobby record while this machine hosts the lobby party of a private online match or of a
// system-link game; the default record otherwise (local play, public online play, a member).
MatchRulesData* MatchRules_GetActiveData();
bool MatchRules_IsDefaultActive();
// Not built yet: the editable match rules that the menus change.
MatchRulesData* MatchRules_GetEditableData();
// Not built yet: the match rules of a private match set up for a controller.
void MatchRules_InitPrivateMatch(int controller);
