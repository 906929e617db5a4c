#pragma once
// Comma-separated data tables carried as "stringtable" assets.

#include <cstdint>

struct StringTableCell {
  const char* string;  // null reads as the empty text
  uint32_t hash;
  uint32_t unused;
};
static_assert(sizeof(StringTableCell) == 16);

// Cells are row-major: cell (row, column) is entry row * columnCount + column.
struct StringTable {
  const char* name;
  int32_t columnCount;
  int32_t rowCount;
  const StringTableCell* values;
};
static_assert(sizeof(StringTable) == 24);
static_assert(__builtin_offsetof(StringTable, columnCount) == 8);
static_assert(__builtin_offsetof(StringTable, values) == 16);

// Not built yet: the table asset of that name (the default table when missing), also stored in
// *table.
const StringTable* StringTable_GetAsset(const char* name, const StringTable** table);
// Not built yet: the cell text; the empty text when out of range or empty.
const char* StringTable_GetColumnValueForRow(const StringTable* table, int row, int column);
// Not built yet: the number of rows, 0 for a null table.
int StringTable_GetRowCount(const StringTable* table);
