#pragma once
// A table of settings as a small text file: one line per row, the setting's hash and its value.

#include <cstdint>

struct DvarTableRow {
  uint32_t hash;
  const char* description;
};

// Every row's setting back to its reset value, then each line of the text whose first token (a
// name, or "0x" and the hash) names a row sets that row's setting from the line's next token (a
// quoted value is one token; a direction may also be written "( x, y, z )"). Lines naming no row
// are skipped, as is a value past the tokenizer's 1023 characters. With strict set, true only
// when every row was set.
bool Dvar_LoadTableFromText(const DvarTableRow* table, int rowCount, const char* text, const char* name, bool strict);
// `0x%08X "%s"\n` per row in order, the value as the setting's text; false, with the buffer's
// contents unspecified, as soon as a line does not fit whole with the terminating zero.
bool Dvar_WriteTableToText(const DvarTableRow* table, int rowCount, char* buffer, int bufferSize);
