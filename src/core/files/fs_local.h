#pragma once
// State shared by the file system's own sources.

#include <cstdint>

#include "core/files/fs.h"

struct Dvar;
struct PlatStdFile;

constexpr int FS_GENERAL_FIRST = 1;
constexpr int FS_GENERAL_LAST = 48;
constexpr int FS_KIND1_FIRST = 49;
constexpr int FS_KIND1_LAST = 62;
constexpr int FS_SLOT_OTHER = 63;
constexpr int FS_SLOT_RENDER = 64;
constexpr int FS_SLOT_SERVER = 65;

struct FsDirectory {
  char path[MAX_OSPATH];
  char gamedir[MAX_OSPATH];
};

struct FsSearchPath {
  FsSearchPath* next;
  FsDirectory* dir;
  int localized;
  int language;
};

struct FsHandle {
  PlatStdFile* file;  // null: free
  int flushAfterWrite;
  bool writeFailed;  // a write came back short: a synced close reports it
  char name[MAX_OSPATH];
};

struct FsGlobals {
  FsSearchPath* searchPaths;
  FsHandle handles[FS_MAX_HANDLES + 1];
  char lastValidBase[MAX_OSPATH];
  char lastValidGame[MAX_OSPATH];
  char gamedir[MAX_OSPATH];
  int checksumFeed;
  int language;
  Dvar* debug;
  Dvar* copyFiles;
  Dvar* cdpath;
  Dvar* basepath;
  Dvar* basepath2;
  Dvar* basegame;
  Dvar* gameDvar;
  Dvar* ignoreLocalized;
  Dvar* homepath;
};

extern FsGlobals g_fs;

// Search paths (fs_search.cpp).
void FS_AddGameDirectory(const char* base, const char* dir);
void FS_AddSearchPath(const char* base, const char* dir, bool localized, int language);
void FS_FreeSearchPaths();
bool FS_SkipsSearchPath(const FsSearchPath* search);

// Handles (fs_handles.cpp).
int FS_HandleForFile(int kind);
int FS_KindForThread();
void FS_CloseAllHandles();

// Paths (fs_path.cpp): whether an os path must never reach the disk.
bool FS_IsRefusedOSPath(const char* ospath);
// FS_BuildOSPath without the error: false when the path would not fit.
bool FS_TryBuildOSPath(const char* base, const char* game, const char* qpath, char* ospath);
