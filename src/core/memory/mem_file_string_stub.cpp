/*
 * Stores a text as a two-byte kind, low byte first, plus the characters and terminator for kind 3,
 * and reads it back into a per-thread buffer.
 */
#include "core/memory/mem_file_string.h"

#include <cstdint>
#include <cstring>

#include "core/memory/mem_file_io.h"
#include "core/platform/com_error.h"

constexpr int MEMFILE_STRING_BUFFER = 8192;

// Not built yet: kinds 0 (null), 1 (empty) and 3 (text) only; no script-string table.
void MemFile_WriteCString(MemFile* file, const char* text) {
  const uint16_t kind = !text ? 0 : !text[0] ? 1 : 3;
  const uint8_t bytes[2] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8)};
  MemFile_WriteData(file, 2, bytes);
  if (kind == 3) {
    // The terminator marks the end, as no length is stored: "abc" takes 2 + 4 bytes.
    MemFile_WriteData(file, static_cast<int>(strlen(text)) + 1, text);
  }
}

const char* MemFile_ReadCString(MemFile* file) {
  static thread_local char s_text[MEMFILE_STRING_BUFFER];
  uint8_t bytes[2];
  MemFile_ReadData(file, 2, bytes);
  const int kind = bytes[0] | (bytes[1] << 8);
  if (kind == 0) return nullptr;
  if (kind == 1) return "";
  // A failed read yields zero and ends the text early, so the error needs 8192 bytes without a
  // terminator.
  for (int i = 0; i < MEMFILE_STRING_BUFFER; i++) {
    MemFile_ReadData(file, 1, &s_text[i]);
    if (!s_text[i]) return s_text;
  }
  Com_Error(ERR_DROP, "Trying to read corrupted file");
  s_text[0] = '\0';
  return s_text;
}
