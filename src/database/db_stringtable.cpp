/*
 * Finds table assets, reads and searches their cells, and builds tables from comma-separated text.
 * Searches compare the hash stored in a cell before its text, so that hash must come from
 * StringTable_HashString, which the parser uses as well. Parsing goes over the text twice: the
 * first pass finds the size of the cell array, the second fills it and raises rowCount row by row.
 * Both passes pick their lines through StringTable_NextRowLine, which keeps the two row counts in
 * step.
 */
#include "database/db_stringtable.h"

#include <zlib.h>

#include <cstring>

#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"

uint32_t StringTable_HashString(const char* text) {
  uint32_t hash = 0;
  // As the C locale's tolower: only 'A' to 'Z' change, other bytes keep their signed value.
  for (const char* p = text; *p; p++) {
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    // For "Ab" the hash goes 0, 97, then 97 * 31 + 98 = 3105, the same as for "ab". The arithmetic
    // is unsigned, so long texts and negative bytes wrap modulo 2^32.
    hash = hash * 31 + static_cast<uint32_t>(c);
  }
  return hash;
}

const StringTable* StringTable_GetAsset(const char* name, const StringTable** table) {
  const StringTable* found = static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 1));
  // The out parameter may be null when the caller needs only the return value.
  if (table) *table = found;
  return found;
}

// Zones place the cells at multiples of 4 only: a cell is copied out, never referenced.
static StringTableCell StringTable_CellAt(const StringTable* table, int row, int column) {
  StringTableCell cell;
  // No bounds are checked here, so callers must have done it. The row is widened before the
  // multiplication to keep large tables from overflowing an int. With 3 columns, cell (2, 1) is
  // entry 2 * 3 + 1 = 7, at byte 112.
  memcpy(&cell, reinterpret_cast<const uint8_t*>(table->values) +
                    (static_cast<int64_t>(row) * table->columnCount + column) * sizeof(StringTableCell),
         sizeof(cell));
  return cell;
}

int StringTable_GetColumnCount(const StringTable* table) { return table ? table->columnCount : 0; }

int StringTable_GetRowCount(const StringTable* table) { return table ? table->rowCount : 0; }

const char* StringTable_GetColumnValueForRow(const StringTable* table, int row, int column) {
  // A failed search hands its -1 straight in as the row, so StringTable_Lookup depends on this
  // test to turn "no match" into the empty text.
  if (!table || !table->values || row < 0 || row >= table->rowCount || column < 0 ||
      column >= table->columnCount) {
    return "";
  }
  const char* text = StringTable_CellAt(table, row, column).string;
  return text ? text : "";
}

// ---- searches ----

static bool StringTable_CellMatches(const StringTable* table, int row, int column, const char* value,
                                    uint32_t hash) {
  const StringTableCell cell = StringTable_CellAt(table, row, column);
  // The hash rejects unequal cells without reading their text; the text is still compared because
  // different texts can share a hash. A null string matches nothing, not even the empty value,
  // although both may carry hash 0.
  return cell.hash == hash && cell.string && I_stricmp(cell.string, value) == 0;
}

// False when the table has nothing to search; a column outside it is the caller's error.
static bool StringTable_CanSearch(const StringTable* table, int column) {
  // Tested before the column, so a table without columns or cells gives a quiet "not found" for
  // whatever column is asked. Zero rows need no test: the callers' loops then do not run.
  if (!table || table->columnCount <= 0 || !table->values) return false;
  if (column < 0 || column >= table->columnCount) {
    // Control must not come back from this error, since the line after it reports the column as
    // usable.
    Com_Error(ERR_DROP, "Unable to compare against column number %i - there are only %i columns", column,
              table->columnCount);
  }
  return true;
}

int StringTable_LookupRowNumUpTo(const StringTable* table, int column, const char* value, int lastRow) {
  if (!StringTable_CanSearch(table, column)) return -1;
  const uint32_t hash = StringTable_HashString(value);
  // With 10 rows, a lastRow of 50 starts the search at row 9; a negative one skips the loop and
  // gives -1. Walking down means that the highest of several matching rows wins.
  const int start = lastRow < table->rowCount - 1 ? lastRow : table->rowCount - 1;
  for (int row = start; row >= 0; row--) {
    if (StringTable_CellMatches(table, row, column, value, hash)) return row;
  }
  return -1;
}

int StringTable_LookupRowNum(const StringTable* table, int column, const char* value) {
  // A null table counts 0 rows here and is then turned away by the called function, so it needs no
  // test of its own.
  return StringTable_LookupRowNumUpTo(table, column, value, StringTable_GetRowCount(table) - 1);
}

const char* StringTable_Lookup(const StringTable* table, int searchColumn, const char* value, int resultColumn) {
  if (!table) return "";
  const int row = StringTable_LookupRowNum(table, searchColumn, value);
  return StringTable_GetColumnValueForRow(table, row, resultColumn);
}

const StringTable* StringTable_GetIfLoaded(const char* name) {
  // An entry can exist under the name and still hold only the default asset, so both tests are
  // needed.
  if (!DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, name) || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name)) {
    return nullptr;
  }
  return static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0));
}

const char* StringTable_LookupIfLoaded(const char* name, int searchColumn, const char* value, int resultColumn) {
  const StringTable* table = StringTable_GetIfLoaded(name);
  // Null says that the table is not there; the empty text says that it is, but no row matched or
  // the result cell is empty.
  return table ? StringTable_Lookup(table, searchColumn, value, resultColumn) : nullptr;
}

int StringTable_LookupRowNumInRange(const StringTable* table, int column, const char* value, int firstRow,
                                    int endRow) {
  if (!StringTable_CanSearch(table, column)) return -1;
  if (firstRow >= endRow) return -1;
  const uint32_t hash = StringTable_HashString(value);
  // With 10 rows, the range -3 to 100 becomes 0 to 10, end excluded. The walk goes upwards, so the
  // lowest matching row wins, unlike in StringTable_LookupRowNumUpTo.
  const int begin = firstRow < 0 ? 0 : firstRow;
  const int end = endRow < table->rowCount ? endRow : table->rowCount;
  for (int row = begin; row < end; row++) {
    if (StringTable_CellMatches(table, row, column, value, hash)) return row;
  }
  return -1;
}

// ---- sections ----

// Whether the text starts with one of the separator tokens; empty tokens name nothing.
static bool StringTable_BeginsSection(const char* text, const char* separators) {
  const char* token = separators;
  while (*token) {
    // For "map_;;mode_" the tokens are "map_", an empty one that is passed over, and "mode_". The
    // last token has no ";" after it and ends the walk.
    const char* end = strchr(token, ';');
    const int len = static_cast<int>(end ? end - token : strlen(token));
    if (len > 0 && I_strnicmp(text, token, len) == 0) return true;
    if (!end) break;
    token = end + 1;
  }
  return false;
}

int StringTable_FindSection(const StringTable* table, const char* sectionName, const char* separators) {
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; row++) {
    const char* text = StringTable_GetColumnValueForRow(table, row, 0);
    // A row with the right name counts only if it also starts with a separator token, so a name
    // without such a start is not found.
    if (StringTable_BeginsSection(text, separators) && I_strcmp(text, sectionName) == 0) return row;
  }
  return -1;
}

// The row firstRow itself can be the answer, so a caller that goes on from a section found at row
// r must pass r + 1.
int StringTable_FindNextSection(const StringTable* table, int firstRow, const char* separators) {
  const int rows = StringTable_GetRowCount(table);
  if (firstRow >= rows) return -1;
  for (int row = firstRow < 0 ? 0 : firstRow; row < rows; row++) {
    if (StringTable_BeginsSection(StringTable_GetColumnValueForRow(table, row, 0), separators)) return row;
  }
  return -1;
}

// ---- checksum ----

static uint32_t StringTable_CrcText(uint32_t crc, const char* text) {
  // Null and empty cells both leave the value unchanged; the terminating zero of a text is not
  // counted.
  if (!text) return crc;
  return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(strlen(text))));
}

// zlib's crc32 takes and returns the finished value, so chaining the calls is one register
// started from ~seed and inverted at the end.
uint32_t StringTable_GetChecksum(const StringTable* table, uint32_t seed) {
  uint32_t crc = StringTable_CrcText(seed, table->name);
  // The order is part of the result: a 2 by 2 table feeds (0,0), (1,0), (0,1), (1,1). Swapping the
  // loops would change the checksum of the same table.
  for (int column = 0; column < table->columnCount; column++) {
    for (int row = 0; row < table->rowCount; row++) {
      crc = StringTable_CrcText(crc, StringTable_CellAt(table, row, column).string);
    }
  }
  return crc;
}

// ---- tables from text ----

// An error unwinding out of the parse still closes its session.
struct StringTableParseSession {
  explicit StringTableParseSession(const char* name) {
    Com_BeginParseSession(name);
    Com_SetParseCsvMode(1);
  }
  ~StringTableParseSession() { Com_EndParseSession(); }
  // A copy would end the same parse session a second time.
  StringTableParseSession(const StringTableParseSession&) = delete;
  StringTableParseSession& operator=(const StringTableParseSession&) = delete;
};

static const char* StringTable_CopyText(const char* text, StringTableAllocFn alloc) {
  const size_t len = strlen(text);
  char* copy = static_cast<char*>(alloc(len + 1));
  memcpy(copy, text, len + 1);
  return copy;
}

static void StringTable_SetCell(StringTableCell* cell, const char* text, StringTableAllocFn alloc) {
  cell->string = StringTable_CopyText(text, alloc);
  cell->hash = StringTable_HashString(text);
  cell->unused = 0;
}

static bool StringTable_AtLineEnd(const char* cursor) {
  // The parser's cursor may be null, which counts as the end of the line.
  return !cursor || !*cursor || *cursor == '\n' || *cursor == '\r';
}

// The first token of the next line that holds a row, or false at the end of the text.
static bool StringTable_NextRowLine(const char** cursor, const char** first) {
  while (*cursor && **cursor) {
    const char* token = Com_ParseToken(cursor);
    // The first token alone decides: if it is empty or starts with "#", the whole line is dropped.
    if (token[0] && token[0] != '#') {
      *first = token;
      return true;
    }
    Com_SkipRestOfLine(cursor);
  }
  return false;
}

static int StringTable_CountColumns(const char* text, const char* name, int* rows) {
  StringTableParseSession session(name);
  const char* cursor = text;
  const char* first = nullptr;
  int columns = 0;
  *rows = 0;
  while (StringTable_NextRowLine(&cursor, &first)) {
    // The first token has already been read, so it is added back: "a,b,c" has 2 left and counts 3.
    // The widest line sets the column count of the table.
    const int fields = Com_CountTokensOnLine(&cursor) + 1;
    if (fields > columns) columns = fields;
    ++*rows;
    Com_SkipRestOfLine(&cursor);
  }
  return columns;
}

static void StringTable_SetTranslatedCell(StringTableCell* cell, const char* token, StringTableAllocFn alloc) {
  // One backslash is dropped whatever follows it, and the "@" test sees what is left. So "\abc" is
  // stored as "abc", and "\@KEY" is translated just like "@KEY".
  if (token[0] == '\\') token++;
  if (token[0] == '@') {
    const char* translation = Loc_Translate(token + 1);
    if (!translation) Com_Error(ERR_DROP, "Couldn't find localization entry for '%s'\n", token + 1);
    token = translation;
  }
  StringTable_SetCell(cell, token, alloc);
}

static void StringTable_FillCells(StringTable* table, StringTableCell* cells, int rows, const char* text,
                                  StringTableAllocFn alloc) {
  StringTableParseSession session(table->name);
  const char* cursor = text;
  const char* first = nullptr;
  // The cell array was sized for this many rows, so the bound keeps the writes inside it.
  while (table->rowCount < rows && StringTable_NextRowLine(&cursor, &first)) {
    StringTableCell* row = cells + static_cast<int64_t>(table->rowCount) * table->columnCount;
    // Column 0 is stored as written: an "@" or a backslash there has no special meaning. The text
    // is copied before the next token is read.
    StringTable_SetCell(&row[0], first, alloc);
    for (int column = 1; column < table->columnCount; column++) {
      // Short lines are padded: in a table of 4 columns, "a,b" gets the empty text in columns 2
      // and 3. Those cells hold a real empty string with hash 0, so a search for the empty text
      // finds them.
      const char* token = StringTable_AtLineEnd(cursor) ? "" : Com_ParseTokenOnLine(&cursor);
      StringTable_SetTranslatedCell(&row[column], token, alloc);
    }
    // Raised only once the row is complete, so a table left behind by an error counts no
    // half-filled row.
    table->rowCount++;
    Com_SkipRestOfLine(&cursor);
  }
}

void StringTable_ParseCsv(const char* text, StringTable** out, const char* name, StringTableAllocFn alloc) {
  StringTable* table = static_cast<StringTable*>(alloc(sizeof(StringTable)));
  // Zeroed before the caller gets the pointer: if an error then leaves the parse, the caller holds
  // a table that reads as empty or as the rows finished so far.
  memset(table, 0, sizeof(*table));
  *out = table;
  table->name = StringTable_CopyText(name, alloc);

  int rows = 0;
  const int columns = StringTable_CountColumns(text, table->name, &rows);
  table->columnCount = columns;
  const uint64_t cellCount = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
  // At least one cell is allocated, so values is not null even for a text without rows. 3 rows of
  // 4 columns take 12 * 16 = 192 bytes.
  const uint64_t bytes = (cellCount ? cellCount : 1) * sizeof(StringTableCell);
  StringTableCell* cells = static_cast<StringTableCell*>(alloc(bytes));
  memset(cells, 0, bytes);
  table->values = cells;
  if (columns > 0) StringTable_FillCells(table, cells, rows, text, alloc);
}
