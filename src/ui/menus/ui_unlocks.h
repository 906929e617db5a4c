#pragma once
// What the menus ask about unlockable items and prestige titles.

// True when the item is not listed in "mp/unlocktable.csv" (column 0) or is unlocked for the
// local client; the typed form tests the first row of that name and type (column 1).
bool UI_IsItemUnlocked(int localClient, const char* itemName);
bool UI_IsItemOfTypeUnlocked(int localClient, const char* itemName, const char* itemType);
// Of the items the last game unlocked, those of the type.
int UI_GetUnlockedItemCount(int localClient, const char* itemType);
// Stores the title in the controller's common player data and saves it; a null title does
// nothing.
void UI_PurchasePrestigeTitle(int controller, const char* title);
