/*
 * Copies bytes to and from a caller's buffer at an advancing position, with one failure flag that
 * stays set and blocks later copies.
 */
#include <cstring>

#include "core/memory/mem_file_io.h"

void MemFile_InitForWriting(MemFile* file, int size, void* buffer, bool, bool) {
  *file = MemFile{static_cast<uint8_t*>(buffer), size, 0, true, false};
}

void MemFile_InitForReading(MemFile* file, int size, void* buffer, bool) {
  *file = MemFile{static_cast<uint8_t*>(buffer), size, 0, false, false};
}

void MemFile_WriteData(MemFile* file, int count, const void* bytes) {
  // The room left is compared, as position + count could overflow: size 10, position 8 refuses
  // count 3.
  if (file->failed || count < 0 || count > file->size - file->position) {
    file->failed = true;
    return;
  }
  memcpy(file->buffer + file->position, bytes, static_cast<size_t>(count));
  file->position += count;
}

void MemFile_ReadData(MemFile* file, int count, void* bytes) {
  if (count <= 0) {
    return;
  }
  if (file->failed || count > file->size - file->position) {
    file->failed = true;
    // Zeros make MemFile_ReadCString see kind 0 or a terminator after a failure.
    memset(bytes, 0, static_cast<size_t>(count));
    return;
  }
  memcpy(bytes, file->buffer + file->position, static_cast<size_t>(count));
  file->position += count;
}
