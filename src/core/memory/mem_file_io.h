#pragma once
// Memory files: the record and its byte transfer, as the configuration variables' saved-state
// form uses them.

#include <cstdint>

// Not built yet: the segmented, coded stream; here a plain byte window over the caller's buffer.
struct MemFile {
  uint8_t* buffer;
  int size;
  int position;
  bool writing;
  bool failed;
};

// Not built yet: opens the buffer for writing (segments, zero-run coding, deflate).
void MemFile_InitForWriting(MemFile* file, int size, void* buffer, bool reportErrors,
                            bool compress);
// Not built yet: opens the buffer for reading what a writer left in it.
void MemFile_InitForReading(MemFile* file, int size, void* buffer, bool compressed);
// Not built yet: appends count bytes; past the end the file fails and keeps nothing more.
void MemFile_WriteData(MemFile* file, int count, const void* bytes);
// Not built yet: reads count bytes; past the end the file fails and the bytes read are zero.
void MemFile_ReadData(MemFile* file, int count, void* bytes);
