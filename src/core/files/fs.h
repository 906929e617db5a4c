#pragma once
// The loose-file file system: search paths below the base folders for reading, 65 numbered
// handles, whole-file reads into hunk temporary memory, writes below the home path, the game
// folder and its restart, and path utilities.

#include <cstdint>

constexpr int FS_MAX_HANDLES = 65;
constexpr int MAX_OSPATH = 256;
constexpr int FS_PRINTF_SIZE = 4096;
constexpr int FS_MAX_LANGUAGE_NAME = 64;

// Handle kinds: which slot range an open takes.
constexpr int FS_KIND_GENERAL = 0;   // slots 1..48, none free is an error
constexpr int FS_KIND_1 = 1;         // slots 49..62
constexpr int FS_KIND_DATABASE = 2;  // slot 63 (and any kind not listed)
constexpr int FS_KIND_RENDER = 3;    // slot 64
constexpr int FS_KIND_SERVER = 4;    // slot 65
constexpr int FS_KIND_OTHER = 6;     // slot 63

// Seek origins.
constexpr int FS_SEEK_CUR = 0;
constexpr int FS_SEEK_END = 1;
constexpr int FS_SEEK_SET = 2;

// Configuration variables (by name hash).
constexpr uint32_t FS_DVAR_DEBUG = 0xD3C5C3B8;
constexpr uint32_t FS_DVAR_COPY_FILES = 0x14B04DD9;
constexpr uint32_t FS_DVAR_CD_PATH = 0xAFC2B443;
constexpr uint32_t FS_DVAR_BASE_PATH = 0x59007111;
constexpr uint32_t FS_DVAR_BASE_PATH_2 = 0xD6C9D8F9;
constexpr uint32_t FS_DVAR_BASE_GAME = 0x99CF96E2;
constexpr uint32_t FS_DVAR_GAME = 0xF9688FCF;
constexpr uint32_t FS_DVAR_IGNORE_LOCALIZED = 0x0FBFC926;
constexpr uint32_t FS_DVAR_HOME_PATH = 0xB609C6EB;

// Start, restart and settings.
void FS_Start();
void FS_Restart(int tag, int checksumFeed);
bool FS_NeedsRestart(int checksumFeed);
// The value that seeds content checksums.
uint32_t FS_ChecksumFeed();
void FS_Shutdown();
void FS_RegisterDvars();
void FS_AddSearchPaths(const char* game);

// Reading.
int FS_FOpenFileReadForThread(const char* filename, int* file, int kind);
int FS_OpenForRead(const char* filename, int* file);
int FS_ReadFile(const char* qpath, void** buffer);
void FS_FreeFile(void* buffer);
int FS_Read(void* buffer, int len, int h);
int FS_Seek(int h, int offset, int origin);
int FS_GetHandleFileLength(int h);

// Writing: every path is the home path, a game folder and the name.
int FS_FOpenFileWriteToDir(const char* filename, const char* dir);
int FS_FOpenFileWriteToDirForThread(const char* filename, const char* dir, int kind);
int FS_FOpenFileAppend(const char* filename, bool raw);
int FS_FOpenFileReadWrite(const char* filename, bool truncate);
int FSH_FOpenFile(const char* qpath, int* f, int mode);
int FS_WriteToHandle(const void* buffer, int len, int h);
void FS_Flush(int h);
void FS_Printf(int h, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool FS_WriteWholeFile(const char* filename, const void* buffer, int len);
bool FS_WriteWholeFileToDir(const char* filename, const char* dir, const void* buffer, int len);
// The bytes written beside the file (its name + ".tmp"), synced, then renamed into its place: a
// reader or a crash never meets the file cut short, and a failed write keeps the old file.
bool FS_ReplaceWholeFileInDir(const char* filename, const char* dir, const void* buffer, int len);
// At most maxLen bytes of a file of the home path's folder dir: the bytes read, -1 when it cannot
// be opened.
int FS_ReadWholeFileFromDir(const char* filename, const char* dir, void* buffer, int maxLen);
void FS_CloseHandle(int h);
void FS_FCloseFile(int h);
// Closes the file with its data forced to disk; false when any write failed.
bool FS_CloseHandleSynced(int h);
// Renames a file of the folder over another one in a single step.
bool FS_RenameInDir(const char* from, const char* to, const char* dir);
bool FS_Delete(const char* filename);
bool FS_DeleteInGameFolder(const char* filename, const char* dir);
bool FS_FileExistsInGameFolder(const char* filename);

// Paths and utilities.
// A cleaned game path in out (MAX_OSPATH); false when the name is refused.
bool FS_SanitizeGamePath(const char* name, char* out);
void FS_BuildOSPath(const char* base, const char* game, const char* qpath, char* ospath);
void FS_MakeOSPath(const char* base, const char* game, const char* qpath, char* ospath);
bool FS_CreateDirectories(const char* ospath);
void FS_CopyFile(const char* fromOSPath, const char* toOSPath);
void FS_ConvertPathSeparators(char* path);
void FS_BuildMapPath(char* out, int size, const char* mapName);
bool FS_StripMapPrefix(const char* name, const char** rest);
bool FS_IsMultiplayerMapName(const char* name, const char** out);
const char* FS_GetCurrentGameFolder();

// Operating-system files over the C runtime (origins as FS_Seek).
struct PlatStdFile;
PlatStdFile* FS_OsOpenRead(const char* ospath);
PlatStdFile* FS_OsOpenWrite(const char* ospath);
PlatStdFile* FS_OsOpenAppend(const char* ospath);
PlatStdFile* FS_OsOpenAppendText(const char* ospath);
PlatStdFile* FS_OsOpenReadWrite(const char* ospath);
PlatStdFile* FS_OsOpenWriteRead(const char* ospath);
void FS_OsClose(PlatStdFile* file);
int FS_OsRead(void* buffer, int len, PlatStdFile* file);
int FS_OsWrite(const void* buffer, int len, PlatStdFile* file);
int FS_OsSeek(PlatStdFile* file, int offset, int origin);
int FS_OsFileLength(PlatStdFile* file);
uint64_t FS_OsGetFileTime(const char* ospath);
