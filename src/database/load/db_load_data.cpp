// Stored records of the data-table assets. Here the cell array is inline whenever non-zero.

#include "database/load/db_records.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

// A cell's hash after its text pointer is plain data.
static const DBFieldDef s_stringTableCellFields[] = {DB_String(0)};
static const DBRecordDef s_stringTableCell = {"StringTableCell", 16, DB_NO_BLOCK,
                                              DB_FIELDS(s_stringTableCellFields), nullptr};

// rows (u32 at 12) x columns (u32 at 8) cells, row-major.
static const DBFieldDef s_stringTableFields[] = {
    DB_String(0),
    DB_Records(16, DB_U32Product(12, 8), &s_stringTableCell, 4, DB_PTR_NONZERO_INLINE),
};
static const DBRecordDef s_stringTable = {"StringTable", 24, DB_RECORD_BLOCK_DATA, DB_FIELDS(s_stringTableFields), nullptr};

const DBAssetDef g_dataAssetDefs[] = {
    {ASSET_TYPE_STRINGTABLE, &s_stringTable, 4, nullptr},
};
const int g_dataAssetDefCount = static_cast<int>(sizeof(g_dataAssetDefs) / sizeof(g_dataAssetDefs[0]));
