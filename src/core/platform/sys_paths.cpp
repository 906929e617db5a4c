/*
 * Builds the paths the file system opens and lists, starting from a small table of folder
 * prefixes. Sys_InitBaseFolders fills the table from the current language, and the builders then
 * put a prefix, stored with its trailing slash, straight in front of a name. The texts returned
 * for the current directory and the playlists live in s_paths and are overwritten by the next such
 * call. A file list lives in a hunk of its own, which Sys_FreeFileList gives back.
 */
#include "core/platform/sys_paths.h"

#include <cstring>
#include <memory>

#include "core/config/localize.h"
#include "core/files/fs_filter.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/text/q_path.h"
#include "core/text/q_string.h"
#include "platform/fs_posix.h"

struct SysPathGlobals {
  char baseFolders[SYS_BASE_FOLDER_ENTRIES][SYS_PATH_SIZE];
  char cwd[SYS_PATH_SIZE];
  char playlistsPath[SYS_PATH_SIZE];
};

static SysPathGlobals s_paths;

constexpr uint32_t HUNK_USER_KIND_FILE_LIST = 3;

static void Sys_CheckBaseFolder(int index) {
  if (index < 0 || index >= SYS_BASE_FOLDER_ENTRIES) {
    Com_Error(ERR_FATAL, "base folder %i is outside 0..%i", index, SYS_BASE_FOLDER_ENTRIES - 1);
  }
}

void Sys_SetBaseFolder(int index, const char* text) {
  Sys_CheckBaseFolder(index);
  char* entry = s_paths.baseFolders[index];
  // One byte less than the entry leaves room for the slash.
  I_strncpy(entry, text, SYS_PATH_SIZE - 1);
  // An empty entry stays empty: a slash alone would make a relative path start at the root.
  if (entry[0]) strcat(entry, "/");
}

const char* Sys_GetBaseFolder(int index) {
  Sys_CheckBaseFolder(index);
  return s_paths.baseFolders[index];
}

void Sys_InitBaseFolders() {
  const char* language = Loc_GetCurrentLanguageName();
  char path[SYS_PATH_SIZE];
  I_snprintf(path, sizeof(path), "%s/zone", Sys_Cwd());
  // A zone folder in the current directory selects the split layout, where entries 4 and 5 repeat
  // 0 and 1. Entry 6 is left alone in both layouts.
  if (Plat_IsDirectory(path)) {
    char folder[SYS_PATH_SIZE];
    Sys_SetBaseFolder(0, "zone");
    I_snprintf(folder, sizeof(folder), "zone/%s", language);
    Sys_SetBaseFolder(1, folder);
    Sys_SetBaseFolder(2, "raw/video");
    I_snprintf(folder, sizeof(folder), "raw/%s/video", language);
    Sys_SetBaseFolder(3, folder);
    Sys_SetBaseFolder(4, "zone");
    I_snprintf(folder, sizeof(folder), "zone/%s", language);
    Sys_SetBaseFolder(5, folder);
    return;
  }
  for (int index = 0; index < SYS_BASE_FOLDER_COUNT; index++) {
    // Even entries are empty and odd ones name the language, so a name is found either beside the
    // executable or in its language folder.
    Sys_SetBaseFolder(index, (index & 1) ? language : "");
  }
}

void Sys_BuildBasePath(char* out, int size, int index, const char* name, const char* extension) {
  const char* exeDirectory = Sys_GetExeDirectory();
  const char* folder = Sys_GetBaseFolder(index);
  if (exeDirectory[0]) {
    I_snprintf(out, size, "%s%c%s%s%s", exeDirectory, '/', folder, name,
             extension);
  } else {
    I_snprintf(out, size, "%s%s%s", folder, name, extension);
  }
}

void Sys_BuildRelativePath(char* out, int size, int index, const char* name,
                           const char* extension) {
  I_snprintf(out, size, "%s%s%s", Sys_GetBaseFolder(index), name, extension);
}

const char* Sys_GetPlaylistsPath() {
  // With "/opt/game" as the executable's directory and "zone/" as entry 0 this gives
  // "/opt/game/zone/mp_playlists.ff".
  Sys_BuildBasePath(s_paths.playlistsPath, SYS_PATH_SIZE, 0, "mp_playlists", ".ff");
  return s_paths.playlistsPath;
}

SysFileHandle Sys_OpenFileForAsyncRead(const char* path) { return Plat_OpenFileForRead(path); }

SysFileHandle Sys_OpenFileInFolder(int index, const char* name) {
  if (strlen(name) > SYS_PATH_SIZE - 1) return SYS_INVALID_FILE;
  // Directory, folder and name have at most 255 characters each; with one slash and the terminator
  // that is 767 bytes, so the joined path fits.
  char path[SYS_PATH_SIZE * 3];
  Sys_BuildBasePath(path, sizeof(path), index, name, "");
  return Sys_OpenFileForAsyncRead(path);
}

void Sys_CloseFile(SysFileHandle handle) { Plat_CloseFile(handle); }

static const char* Sys_FindExeDirectory() {
  static char directory[SYS_PATH_SIZE];
  // A path that does not fit is dropped whole: cutting it would name another folder.
  if (!Plat_GetExecutablePath(directory, SYS_PATH_SIZE)) return directory;
  // Ends at the last separator, so "/opt/game/bin" becomes "/opt/game". A path without one leaves
  // an empty directory.
  char* cut = nullptr;
  for (char* p = directory; *p; p++) {
    if (*p == '/' || *p == '\\' || *p == ':') cut = p;
  }
  if (cut) {
    *cut = 0;
  } else {
    directory[0] = 0;
  }
  return directory;
}

const char* Sys_GetExeDirectory() {
  // Found on the first call only; later calls return the same text.
  static const char* directory = Sys_FindExeDirectory();
  return directory;
}

const char* Sys_Cwd() {
  // A folder whose path is too long to hold (or that is gone) is still the current one: an
  // empty text would make the file system look for its files at the root of the disk.
  if (!Plat_GetCwd(s_paths.cwd, SYS_PATH_SIZE)) {
    I_strncpy(s_paths.cwd, ".", SYS_PATH_SIZE);
  }
  return s_paths.cwd;
}

const char* Sys_DefaultBasePath() { return ""; }
const char* Sys_DefaultHomePath() { return nullptr; }

static bool Sys_IsSkippedDirectory(const char* name) {
  return !strcmp(name, ".") || !strcmp(name, "..") || !strcmp(name, "CVS");
}

bool Sys_DirectoryHasContents(const char* path) {
  PlatDir* dir = Plat_OpenDir(path);
  if (!dir) return false;
  const char* name;
  bool isDirectory;
  bool found = false;
  while (!found && Plat_ReadDir(dir, &name, &isDirectory)) {
    // A file counts whatever its name, but a folder holding just ".", ".." or "CVS" folders is
    // taken as empty.
    found = !isDirectory || !Sys_IsSkippedDirectory(name);
  }
  Plat_CloseDir(dir);
  return found;
}

static bool Sys_ListKeeps(const char* name, bool isDirectory, const char* extension,
                          const char* filter, bool directoriesOnly) {
  if (isDirectory && Sys_IsSkippedDirectory(name)) return false;
  // A filter decides alone: the extension and directoriesOnly are not looked at.
  if (filter) return Com_FilterPath(filter, name, false);
  bool listDirectories = directoriesOnly || !strcmp(extension, "/");
  if (isDirectory != listDirectories) return false;
  if (!extension[0] || !strcmp(extension, "/")) return true;
  char pattern[SYS_PATH_SIZE + 2];
  I_snprintf(pattern, sizeof(pattern), "*.%s", extension);
  // A result of 0 is a match. The extension comes without its dot: "cfg" is matched as "*.cfg".
  return Com_MatchWildcard(pattern, name) == 0;
}

const char** Sys_ListFiles(const char* directory, const char* extension, const char* filter,
                           int* outCount, bool directoriesOnly) {
  *outCount = 0;
  if (!extension) extension = "";
  PlatDir* dir = Plat_OpenDir(directory);
  if (!dir) return nullptr;
  // The count is known only after the folder is read, so the pointers are gathered here and moved
  // into the hunk at their exact size.
  auto names = std::make_unique<const char*[]>(SYS_MAX_LISTED_FILES);
  HunkUser* hunk = Hunk_UserCreate(SYS_FILE_LIST_HUNK_SIZE, "Sys_ListFiles", false,
                                   HUNK_USER_KIND_FILE_LIST);
  int count = 0;
  const char* name;
  bool isDirectory;
  while (count < SYS_MAX_LISTED_FILES && Plat_ReadDir(dir, &name, &isDirectory)) {
    if (!Sys_ListKeeps(name, isDirectory, extension, filter, directoriesOnly)) continue;
    size_t length = strlen(name);
    char* copy = static_cast<char*>(Hunk_UserAlloc(hunk, length + 1, 1));
    memcpy(copy, name, length + 1);
    names[count++] = copy;
  }
  Plat_CloseDir(dir);
  if (count == 0) {
    // The caller gets null and has nothing to free, so the hunk has to go here.
    Hunk_UserDestroy(hunk);
    return nullptr;
  }
  // The word before the first name holds the hunk that owns the list and its texts.
  auto** list = static_cast<const char**>(
      Hunk_UserAlloc(hunk, (count + 2) * sizeof(char*), alignof(char*)));
  // The two extra entries are this owner and the closing null: 3 names take 5 pointers.
  list[0] = reinterpret_cast<const char*>(hunk);
  memcpy(&list[1], names.get(), count * sizeof(char*));
  list[count + 1] = nullptr;
  *outCount = count;
  return &list[1];
}

// Takes only a pointer that Sys_ListFiles returned, as it reads the owner from the word before it.
// The names go with the list, so none may be used afterwards.
void Sys_FreeFileList(const char** list) {
  if (!list) return;
  Hunk_UserDestroy(reinterpret_cast<HunkUser*>(const_cast<char*>(list[-1])));
}

bool Sys_Mkdir(const char* path) { return Plat_Mkdir(path); }
