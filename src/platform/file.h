#pragma once
// Plain files by path: open, read, write, close with the data forced to disk, rename that
// replaces atomically, folder creation and removal.

#include <cstddef>
#include <cstdint>

struct PlatFile;

// Modes as the C library takes them ("rb", "wb", ...). Null when the file does not open.
PlatFile* Plat_FileOpen(const char* path, const char* mode);
size_t Plat_FileRead(PlatFile* file, void* buffer, size_t size);
size_t Plat_FileWrite(PlatFile* file, const void* buffer, size_t size);
// -1 when the length cannot be told; the position is kept.
int64_t Plat_FileLength(PlatFile* file);
// True when every byte written reached the file; with sync, also the disk.
bool Plat_FileClose(PlatFile* file, bool sync);
// Replaces the target in one step: a reader sees the old file or the new one, never a part.
bool Plat_FileRename(const char* from, const char* to);
bool Plat_FileRemove(const char* path);
// Creates one folder; true when it exists afterwards.
bool Plat_CreateDirectory(const char* path);
