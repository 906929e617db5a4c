#pragma once
// The rivals of a finished online match: for every player, the opponent that player killed most
// and the player's nemesis, written into the match data the after-match screens read.

#include <cstdint>

// Life records examined and players written.
constexpr int MATCHRIVALS_MAX_LIVES = 285;
constexpr int MATCHRIVALS_MAX_PLAYERS = 30;
constexpr uint32_t MATCHRIVALS_NONE = 255;

// Only while the lobby hosts before the match, in an online game that is not a private match.
void MatchData_WriteRivals();
void MatchData_WriteMostKilled(int player);
void MatchData_WriteNemesis(int player);
// "lifeCount", 0 when it cannot be read.
uint32_t MatchData_GetLifeCount();
// In-use player entities among the first max-clients game entities.
int MatchData_CountActivePlayers();
