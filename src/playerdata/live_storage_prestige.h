#pragma once
// The prestige steps of a player's stored progression.

// Not built yet: moves the player to the next prestige when at the maximum rank (the rank
// given); resets the ranked progression for the new prestige (flag 1: keep the unlock tokens).
void LiveStorage_AdvancePrestige(int controller, int rank);
void LiveStorage_ResetForPrestige(int controller, int flag);
// Not built yet: the prestige title of the common player data; the player data saved.
void LiveStorage_SetCommonPrestigeTitle(int controller, const char* title);
void LiveStorage_SavePlayerData(int controller);

// Tests: what the stand-in was asked, in order ("advance 54", "reset 1", "title x", "save").
const char* LiveStorage_GetPrestigeLogForTest();
void LiveStorage_ClearPrestigeLogForTest();

// Not built yet: the double-XP flag of the player data follows the boost items held.
void LiveStorage_UpdateDoubleXPFlag();
