#pragma once
// Comma-separated data tables carried as "stringtable" assets: lookups by name, cell reads,
// case-insensitive column searches through a per-cell hash, sections, checksums, and tables
// built at run time from comma-separated text.

#include <cstddef>
#include <cstdint>

struct StringTableCell {
  const char* string;  // null reads as the empty text
  uint32_t hash;
  uint32_t unused;
};
static_assert(sizeof(StringTableCell) == 16 && __builtin_offsetof(StringTableCell, string) == 0);

// Cells are row-major: cell (row, column) is entry row * columnCount + column.
struct StringTable {
  const char* name;
  int32_t columnCount;
  int32_t rowCount;
  const StringTableCell* values;
};
static_assert(sizeof(StringTable) == 24 && __builtin_offsetof(StringTable, name) == 0);
static_assert(__builtin_offsetof(StringTable, columnCount) == 8);
static_assert(__builtin_offsetof(StringTable, rowCount) == 12);
static_assert(__builtin_offsetof(StringTable, values) == 16);

// Lower-cased x31 hash of a cell text; the empty text hashes to 0.
uint32_t StringTable_HashString(const char* text);

// The table asset of that name (the default table when missing), also stored in *table.
const StringTable* StringTable_GetAsset(const char* name, const StringTable** table);
// 0 for a null table.
int StringTable_GetColumnCount(const StringTable* table);
int StringTable_GetRowCount(const StringTable* table);
// The cell text; the empty text when out of range or empty.
const char* StringTable_GetColumnValueForRow(const StringTable* table, int row, int column);

// Searches compare case-insensitively; a column outside the table is a level-1 error.
// The last matching row at or below lastRow, or -1.
int StringTable_LookupRowNumUpTo(const StringTable* table, int column, const char* value, int lastRow);
int StringTable_LookupRowNum(const StringTable* table, int column, const char* value);
// The result column of the last row whose search column matches; the empty text when none.
const char* StringTable_Lookup(const StringTable* table, int searchColumn, const char* value, int resultColumn);
// The table of that name once a zone has loaded it; null before (never the default table, and
// no wait for a load).
const StringTable* StringTable_GetIfLoaded(const char* name);
// The same on the table of that name; null while no zone has loaded it (never the default table).
const char* StringTable_LookupIfLoaded(const char* name, int searchColumn, const char* value, int resultColumn);
// The first matching row in [firstRow, endRow), or -1.
int StringTable_LookupRowNumInRange(const StringTable* table, int column, const char* value, int firstRow,
                                    int endRow);

// Sections: a row whose column-0 text starts with one of the ";"-separated tokens begins one.
int StringTable_FindSection(const StringTable* table, const char* sectionName, const char* separators);
int StringTable_FindNextSection(const StringTable* table, int firstRow, const char* separators);

// CRC-32 over the name and every cell text, column by column.
uint32_t StringTable_GetChecksum(const StringTable* table, uint32_t seed);

// Every byte of a table built from text comes from the caller's allocator; it never returns
// null (exhaustion is the allocator's own error).
using StringTableAllocFn = void* (*)(size_t size);
// Builds a table from comma-separated text; lines that are empty or begin with "#" are skipped,
// and a cell "@KEY" (one leading backslash allowed) becomes KEY's translation.
void StringTable_ParseCsv(const char* text, StringTable** table, const char* name, StringTableAllocFn alloc);
