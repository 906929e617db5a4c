#pragma once
// Memory files: texts.

struct MemFile;

// Not built yet: writes a u16 kind and, for plain texts, the text with its terminator.
void MemFile_WriteCString(MemFile* file, const char* text);
// Not built yet: reads a text written by MemFile_WriteCString (per-thread buffer, or null).
const char* MemFile_ReadCString(MemFile* file);
