#pragma once
// Team balance: splits a party's groups into teams 1 and 2 without separating players who came
// together, and answers whether such a split exists.

#include <cstdint>

#include "online/party/party_data.h"

constexpr int PARTY_TEAMS_MAX_GROUPS = 18;

// 1 when every group's team was written, 0 when the groups cannot be split (teams untouched).
// A non-zero seed runs the balance under that seed and leaves the game generator as it was.
int PartyTeams_Balance(PartyGroup* groups, int count, const PartyMember* members, int playerCount, int maxTeamDiff,
                       uint32_t seed);
// 1 when a split is possible under the current balance mode; writes nothing.
int PartyTeams_CanBalance(const PartyGroup* groups, int count, int maxTeamDiff);
