#pragma once
// The local player's card values kept in player data: the alien-mode rank and prestige, the
// master-prestige icon and the emblem, and the names of the costume categories.

#include <cstdint>

// The alien mode's rank and prestige: the rank of no experience, and 0.
int LiveStorage_GetAlienRank(int controller);
int LiveStorage_GetAlienPrestige(int controller);
// Not built yet: each 0 (a new player) unless a test sets them.
bool LiveStorage_HasMasterPrestigeIcon(int controller);
uint32_t LiveStorage_GetPatch(int controller);
uint32_t LiveStorage_GetBackground(int controller);
// "gender", "shirt", "head", "gloves" for categories 0-3, null for others.
const char* Customization_GetCategoryName(int category);

struct LiveStorageCardForTest {
  bool masterPrestigeIcon = false;
  uint32_t patch = 0, background = 0;
};
void LiveStorage_SetCardForTest(const LiveStorageCardForTest& card);
