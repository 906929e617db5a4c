#pragma once
// The user-groups popup: the groups the player shares with a player met recently.

#include <cstdint>

constexpr uint32_t USER_GROUPS_SWITCH_HASH = 0x6008345E;  // integer publisher variable, 0..1
constexpr int USER_GROUPS_POPUP_TEXT_SIZE = 1320;
constexpr int USER_GROUP_NAME_SIZE = 64;

// The user-groups switch is on.
bool UserGroups_IsSwitchOn();
// Remembers the player the popup shows (source 0: a recent player).
void UserGroups_SetPopupPlayer(int controller, uint64_t playerId);
uint64_t UserGroups_GetPopupPlayer(int controller);
// The names of the groups shared with the remembered player joined by the translated
// "MENU_USER_GROUP_SEPERATOR", or the translated "MENU_NO_COMMON_GROUPS".
const char* UserGroups_GetPopupText(int controller);

// Tests: a controller's group names (null empties them; names cut to their field).
// Not built yet: the ids of the player's own groups in their order (at most max); their count.
int UserGroups_GetOwnGroupIds(int controller, uint64_t* ids, int max);
void UserGroups_SetGroupIdsForTest(int controller, const uint64_t* ids, int count);
void UserGroups_SetGroupNamesForTest(int controller, const char* const* names, int count);
