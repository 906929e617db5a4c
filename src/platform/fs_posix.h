#pragma once
// Files and folders on disk: directory enumeration, folder creation, the current and the
// executable's paths, and read-only opening for the file-system back-ends.

#include <cstdint>

struct PlatDir;

// Null when the folder cannot be opened.
PlatDir* Plat_OpenDir(const char* path);
// The next entry, "." and ".." included; false at the end. The name stays valid until the
// next call.
bool Plat_ReadDir(PlatDir* dir, const char** name, bool* isDirectory);
void Plat_CloseDir(PlatDir* dir);

bool Plat_IsDirectory(const char* path);
// True when the folder was created or already exists.
bool Plat_Mkdir(const char* path);
// False when the path does not fit.
bool Plat_GetCwd(char* buffer, int size);
bool Plat_GetExecutablePath(char* buffer, int size);

// A descriptor, or -1.
int64_t Plat_OpenFileForRead(const char* path);
void Plat_CloseFile(int64_t handle);
