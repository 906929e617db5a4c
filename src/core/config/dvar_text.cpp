/*
 * Loads and saves the settings named by a table as lines of text. Loading resets the table's
 * settings first, then walks the text inside one parse session and matches each line's first token
 * to a row by hash, so a setting the text leaves out ends at its reset value. Saving formats the
 * current values in row order into a buffer the caller owns.
 */
#include "core/config/dvar_text.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/text/parse.h"

namespace {

int Dvar_FindTableRow(const DvarTableRow* table, int rowCount, uint32_t hash) {
  for (int i = 0; i < rowCount; i++)
    if (table[i].hash == hash) return i;
  return -1;
}

// The line's value: its next token, or the rest of the line for the "( x, y, z )" form. Null when
// the line has none or the tokenizer had to cut it.
const char* Dvar_ReadTableValue(const char** cursor) {
  // The tokenizer's last position is compared before and after the read: if it has not moved, the
  // line held no further token.
  const char* before = Com_GetLastTokenPos();
  const char* value = Com_ParseTokenOnLine(cursor);
  const char* start = Com_GetLastTokenPos();
  if (start == before) return nullptr;
  // A quoted token spans its text and two quotes; more means the tokenizer dropped characters.
  const size_t length = std::strlen(value);
  // A null cursor means the text ended with this token, so the span runs to the terminating zero.
  const size_t span = *cursor ? static_cast<size_t>(*cursor - start) : std::strlen(start);
  if (length >= PARSE_MAX_TOKEN_CHARS && span > length + 2) return nullptr;
  if (value[0] != '(' || *start == '"') return value;
  // Static because the caller gets a pointer to it; this thread's next value in parentheses
  // overwrites it.
  static thread_local char line[PARSE_TOKEN_SIZE + PARSE_REST_OF_LINE_SIZE + 1];
  std::snprintf(line, sizeof(line), "%s", value);
  const size_t head = std::strlen(line);
  std::snprintf(line + head, sizeof(line) - head, " %s", Com_ParseRestOfLine(cursor));
  return line;
}

}  // namespace

bool Dvar_LoadTableFromText(const DvarTableRow* table, int rowCount, const char* text, const char* name, bool strict) {
  for (int i = 0; i < rowCount; i++)
    if (Dvar* dvar = Dvar_FindByHash(table[i].hash)) Dvar_SetFromReset(dvar, DVAR_SOURCE_INTERNAL);
  constexpr int kMaxRows = 256;
  bool seen[kMaxRows] = {};
  Com_BeginParseSession(name);
  Com_SetParseSpaceDelimited(1);
  const char* cursor = text;
  while (cursor) {
    const char* first = Com_ParseToken(&cursor);
    // The last token may leave the cursor null and still hold text, so only an empty one ends the
    // loop.
    if (!cursor && !first[0]) break;
    const int row = Dvar_FindTableRow(table, rowCount, Dvar_HashName(first));
    if (row >= 0) {
      const char* value = Dvar_ReadTableValue(&cursor);
      Dvar* dvar = Dvar_FindByHash(table[row].hash);
      if (value && dvar) {
        Dvar_SetFromString(dvar, value);
        if (row < kMaxRows) seen[row] = true;
      }
    }
    if (cursor) Com_SkipRestOfLine(&cursor);
  }
  Com_EndParseSession();
  if (!strict) return true;
  // Rows from 256 on have no flag, so a strict load can succeed only for a table of at most 256
  // rows.
  for (int i = 0; i < rowCount; i++)
    if (i >= kMaxRows || !seen[i]) return false;
  return true;
}

bool Dvar_WriteTableToText(const DvarTableRow* table, int rowCount, char* buffer, int bufferSize) {
  if (bufferSize <= 0) return false;
  int used = 0;
  buffer[0] = '\0';
  for (int i = 0; i < rowCount; i++) {
    const Dvar* dvar = Dvar_FindByHash(table[i].hash);
    const char* value = dvar ? Dvar_ValueToString(dvar, dvar->current) : "";
    const int n = std::snprintf(buffer + used, static_cast<size_t>(bufferSize - used), "0x%08X \"%s\"\n", table[i].hash, value);
    // With 10 bytes left, a line of 9 characters fits and one of 10 does not, as the terminating
    // zero needs a byte.
    if (n < 0 || n >= bufferSize - used) return false;
    used += n;
  }
  return true;
}
