/*
 * Finds items in the stats table by GUID or by reference and reads their cells. GUID searches go
 * through one column reader, which turns the number into the text the table is searched for; the
 * lookup beneath it gives null when the table is not loaded. Conversions between name and id also
 * swap in a replacement item, while the source query reads the item's own row.
 */
#include "playerdata/stats_table.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "database/db_stringtable.h"
#include "playerdata/player_data.h"

uint32_t ItemGuid_Parse(const char* text) { return static_cast<uint32_t>(PlayerData_ParseHex64(text)); }

uint32_t ItemGuid_Raw(uint32_t guid) { return guid & ~ITEM_GUID_COPY_BIT; }

void ItemGuid_ToText(uint32_t guid, char* out) { snprintf(out, ITEM_GUID_TEXT_SIZE, "0x%x", guid); }

namespace {

// A loaded table of another layout, narrower than the searched column, holds no items: asked on
// every online frame, its drop error would end any party or join under way.
const char* ItemLookup(int searchColumn, const char* value, int resultColumn) {
  const StringTable* table = StringTable_GetIfLoaded(STATS_TABLE);
  if (!table || searchColumn >= StringTable_GetColumnCount(table)) return nullptr;
  return StringTable_Lookup(table, searchColumn, value, resultColumn);
}

// A row whose replacement column holds another id in hexadecimal stands for that item; any
// other text there is no replacement.
uint32_t MapReplacement(uint32_t rawGuid) {
  const char* cell = LiveStorage_GetItemColumn(rawGuid, STATS_TABLE_REPLACEMENT_COLUMN);
  if (!cell) return rawGuid;
  const char* digits = (cell[0] == '0' && (cell[1] == 'x' || cell[1] == 'X')) ? cell + 2 : cell;
  if (!digits[0] || strspn(digits, "0123456789abcdefABCDEF") != strlen(digits)) return rawGuid;
  // Only one step is taken: the replacement's own row is not asked for a further one. A cell "0x0"
  // parses to 0 and leaves the item as it was.
  const uint32_t replacement = ItemGuid_Parse(cell);
  return replacement ? replacement : rawGuid;
}

}  // namespace

uint32_t LiveStorage_GetItemIdForName(const char* reference) {
  if (!reference) return 0;
  const char* cell = ItemLookup(STATS_TABLE_REFERENCE_COLUMN, reference, STATS_TABLE_GUID_COLUMN);
  const uint32_t id = ItemGuid_Parse(cell);
  return id ? MapReplacement(id) : 0;
}

const char* LiveStorage_GetItemColumn(uint32_t rawGuid, int column) {
  char key[ITEM_GUID_TEXT_SIZE];
  ItemGuid_ToText(rawGuid, key);
  return ItemLookup(STATS_TABLE_GUID_COLUMN, key, column);
}

int LiveStorage_GetItemSource(uint32_t guid) {
  if (guid & ITEM_GUID_COPY_BIT) return ITEM_TYPE_MTX;
  // A missing row gives empty text for the type column too, which would read as the default kind
  // below; the GUID cell tells the two apart.
  const char* row = LiveStorage_GetItemColumn(guid, STATS_TABLE_GUID_COLUMN);
  if (!row || !row[0]) return ITEM_TYPE_UNKNOWN;
  const char* word = LiveStorage_GetItemColumn(guid, STATS_TABLE_TYPE_COLUMN);
  if (!word[0] || !strcasecmp(word, "default")) return ITEM_TYPE_DEFAULT;
  if (!strcasecmp(word, "tsly_entitlement")) return ITEM_TYPE_ENTITLEMENT;
  static constexpr struct {
    const char* word;
    int type;
  } kTypes[] = {{"loot", ITEM_TYPE_LOOT},
                {"mtx", ITEM_TYPE_MTX},
                {"challenge", ITEM_TYPE_CHALLENGE},
                {"supply_drop", ITEM_TYPE_SUPPLY_DROP},
                {"reward", ITEM_TYPE_REWARD}};
  for (const auto& t : kTypes) {
    if (!strcasecmp(word, t.word)) return t.type;
  }
  // Matches by prefix, so "entitlement_a" counts as well; "tsly_entitlement" starts differently
  // and needs its own test above.
  if (!strncasecmp(word, "entitlement", 11)) return ITEM_TYPE_ENTITLEMENT;
  return ITEM_TYPE_UNKNOWN;
}

const char* LiveStorage_GetItemNameForId(uint32_t guid) {
  // Clearing bit 30 first lets a copy such as 0x41000463 find the row of 0x1000463.
  const char* name = LiveStorage_GetItemColumn(MapReplacement(ItemGuid_Raw(guid)), STATS_TABLE_REFERENCE_COLUMN);
  return name ? name : "";
}
