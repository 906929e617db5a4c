#pragma once
// What the progression data say of an item: unlocked for a player, and its source category;
// the player's tracker values.
// Items are named by reference name or by "0x" and their id in hexadecimal.

#include <cstdint>

constexpr uint32_t GSC_ITEM_STORE_BIT = 1u << 30;

void GScr_IsItemUnlocked(uint32_t entref, uint32_t methodIndex);
void GScr_GetItemSource();
// RecordTrackerValue (column name, value): only with exactly 2 arguments and a column of
// "mp/trackercolumns.csv" numbered 0..99; otherwise nothing happens.
void GScr_RecordTrackerValue(uint32_t entref, uint32_t methodIndex);
