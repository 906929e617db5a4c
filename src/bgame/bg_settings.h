#pragma once
// The settings that the shared rules, the client game and the game logic read alike: the
// shared group (with the perk and shellshock settings), the team group and the match-type
// group.

#include <cstdint>

constexpr uint32_t BG_TEAM_SETTING_FLAGS = 0x8C;

// At the start of the client game and of each level.
void BG_RegisterSharedSettings();
void BG_RegisterTeamSettings();
void BG_RegisterMatchTypeSettings(uint32_t flags);
