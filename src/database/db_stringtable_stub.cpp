#include "database/db_stringtable.h"

// Not built yet: no table is ever found; cells are read from the stored record.
const StringTable* StringTable_GetAsset(const char*, const StringTable** table) {
  if (table) {
    *table = nullptr;
  }
  return nullptr;
}

const char* StringTable_GetColumnValueForRow(const StringTable* table, int row, int column) {
  if (!table || !table->values || row < 0 || row >= table->rowCount || column < 0 ||
      column >= table->columnCount) {
    return "";
  }
  const char* text = table->values[row * table->columnCount + column].string;
  return text ? text : "";
}

int StringTable_GetRowCount(const StringTable* table) { return table ? table->rowCount : 0; }
