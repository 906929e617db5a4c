#pragma once
// The file system as the configuration files use it: whole-file reads through the search
// paths, and files written below a folder of the home path.

#include <cstdint>

constexpr int FS_MAX_HANDLES = 65;
constexpr int MAX_OSPATH = 256;

// Not built yet: length of the file found through the search paths, or -1; the buffer holds
// the contents and a terminating zero (length only when buffer is null).
int FS_ReadFile(const char* qpath, void** buffer);
// Not built yet: frees a buffer of FS_ReadFile.
void FS_FreeFile(void* buffer);
// Not built yet: creates or truncates the file in the folder; the handle, or 0.
int FS_FOpenFileWriteToDir(const char* filename, const char* dir);
// Not built yet: writes the bytes; the length, 0 when nothing could be written, -1 for handle 0.
int FS_WriteToHandle(const void* buffer, int len, int h);
// Not built yet: formats into 4096 bytes and writes the text without its terminator.
void FS_Printf(int h, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Not built yet: closes the file and frees its handle.
void FS_CloseHandle(int h);
// Not built yet: closes the file with its data forced to disk; false when any write failed.
bool FS_CloseHandleSynced(int h);
// Not built yet: renames a file of the folder over another one in a single step.
bool FS_RenameInDir(const char* from, const char* to, const char* dir);
// Not built yet: removes a file of the folder; false for an empty name.
bool FS_DeleteInGameFolder(const char* filename, const char* dir);
