#pragma once
// Items by GUID: the text form scripts use, and their rows in "mp/statstable.csv" (column 4 the
// item reference, 49 the GUID as "0x%x", 52 the type word).

#include <cstdint>

constexpr const char* STATS_TABLE = "mp/statstable.csv";
constexpr int STATS_TABLE_REFERENCE_COLUMN = 4;
constexpr int STATS_TABLE_GUID_COLUMN = 49;
constexpr int STATS_TABLE_REPLACEMENT_COLUMN = 50;
constexpr int STATS_TABLE_TYPE_COLUMN = 52;
constexpr int STATS_TABLE_LISTED_COLUMN = 53;
// "0x" and eight digits.
constexpr int ITEM_GUID_TEXT_SIZE = 11;
// Bit 30 marks a copy of an item; the raw GUID is the item itself.
constexpr uint32_t ITEM_GUID_COPY_BIT = 1u << 30;

// The item kinds of the type word (and 2 for a store purchase known by its GUID).
constexpr int ITEM_TYPE_UNKNOWN = -1;
constexpr int ITEM_TYPE_DEFAULT = 0;
constexpr int ITEM_TYPE_LOOT = 1;
constexpr int ITEM_TYPE_MTX = 2;
constexpr int ITEM_TYPE_ENTITLEMENT = 3;
constexpr int ITEM_TYPE_CHALLENGE = 4;
constexpr int ITEM_TYPE_SUPPLY_DROP = 5;
constexpr int ITEM_TYPE_REWARD = 6;

// Base 16 with an optional "0x"; null or empty is 0; more than eight digits keep the low 32 bits.
uint32_t ItemGuid_Parse(const char* text);
uint32_t ItemGuid_Raw(uint32_t guid);
// "0x%x" into at least ITEM_GUID_TEXT_SIZE bytes.
void ItemGuid_ToText(uint32_t guid, char* out);

// The GUID of the row whose reference column is the reference, through the replacement column
// (column 50) of that GUID's row; 0 when none (or no table).
uint32_t LiveStorage_GetItemIdForName(const char* reference);
// The column of the row whose GUID column is the raw GUID: the empty text when there is no such
// row, null when the table is not loaded.
const char* LiveStorage_GetItemColumn(uint32_t rawGuid, int column);
// The item source: -1 to 6 as the constants above; -1 also for an item without a row.
int LiveStorage_GetItemSource(uint32_t guid);
// The reference of the item (bit 30 cleared, through the replacement column), the empty text
// when none.
const char* LiveStorage_GetItemNameForId(uint32_t guid);
