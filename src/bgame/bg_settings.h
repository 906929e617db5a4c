#pragma once
// The settings that the shared rules, the client game and the game logic read alike: the
// shared group (with the perk and shellshock settings), the team group and the match-type
// group.

#include <cstdint>

constexpr uint32_t BG_TEAM_SETTING_FLAGS = 0x8C;
constexpr uint32_t CG_DVAR_OVERHEAD_ALWAYS = 0x7F329172;  // cg_overheadAlways

// At the start of the client game and of each level.
void BG_RegisterSharedSettings();
// A level's start on either side: the shared group, and the settings a script may set on a
// player back at their defaults, so that nothing a last level's script set shows in this one.
void BG_RegisterLevelDvars();
void BG_RegisterTeamSettings();
void BG_RegisterMatchTypeSettings(uint32_t flags);
// The client game's view and HUD settings, registered with the shared group.
void CG_RegisterViewRuleDvars(uint32_t flags);
void CG_RegisterHudRuleDvars(uint32_t flags);
