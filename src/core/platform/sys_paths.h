#pragma once
// The base folders of zone and video files, the executable's and the current directory, path
// building, files opened for the back-ends' reads, directory listing and creation.

#include <cstdint>

// The folders Sys_InitBaseFolders builds, and the entries: entry 6 is one more, which the
// language start clears.
constexpr int SYS_BASE_FOLDER_COUNT = 6;
constexpr int SYS_BASE_FOLDER_ENTRIES = 7;
constexpr int SYS_PATH_SIZE = 256;
constexpr int SYS_MAX_LISTED_FILES = 8191;
constexpr int SYS_FILE_LIST_HUNK_SIZE = 0x20000;

using SysFileHandle = int64_t;
constexpr SysFileHandle SYS_INVALID_FILE = -1;

// Each non-empty base folder ends with '/'.
void Sys_SetBaseFolder(int index, const char* text);
const char* Sys_GetBaseFolder(int index);
void Sys_InitBaseFolders();

// executable directory, '/', base folder, name, extension (without an executable directory:
// base folder, name, extension).
void Sys_BuildBasePath(char* out, int size, int index, const char* name, const char* extension);
void Sys_BuildRelativePath(char* out, int size, int index, const char* name,
                           const char* extension);
const char* Sys_GetPlaylistsPath();

SysFileHandle Sys_OpenFileForAsyncRead(const char* path);
SysFileHandle Sys_OpenFileInFolder(int index, const char* name);
void Sys_CloseFile(SysFileHandle handle);

const char* Sys_GetExeDirectory();
const char* Sys_Cwd();
const char* Sys_DefaultBasePath();
const char* Sys_DefaultHomePath();

bool Sys_DirectoryHasContents(const char* path);

// The names, ending with a null entry, or null with a count of 0 when nothing was found or the
// folder cannot be opened. An extension of "/" lists folders; a filter is a wildcard over the
// whole name and lists files and folders alike. At most SYS_MAX_LISTED_FILES names.
const char** Sys_ListFiles(const char* directory, const char* extension, const char* filter,
                           int* outCount, bool directoriesOnly);
void Sys_FreeFileList(const char** list);

// True when the folder was created or already exists.
bool Sys_Mkdir(const char* path);
