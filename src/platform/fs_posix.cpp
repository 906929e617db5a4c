/*
 * Thin layer over POSIX calls for folders, paths and read-only descriptors. Failures come back as
 * null, false or -1.
 */
#include "platform/fs_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

struct PlatDir {
  DIR* dir;
};

PlatDir* Plat_OpenDir(const char* path) {
  PlatDir* d = new PlatDir;
  d->dir = opendir(path[0] ? path : ".");
  if (!d->dir) {
    delete d;
    return nullptr;
  }
  return d;
}

bool Plat_ReadDir(PlatDir* d, const char** name, bool* isDirectory) {
  dirent* entry = readdir(d->dir);
  if (!entry) return false;
  *name = entry->d_name;
  // The type in the entry spares a stat for ordinary files and folders. A link to a folder counts
  // as a folder, and a broken link does not.
  if (entry->d_type == DT_DIR) {
    *isDirectory = true;
  } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
    // Links and file systems without types: ask for the target.
    struct stat st;
    int dirFd = dirfd(d->dir);
    *isDirectory = fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  } else {
    *isDirectory = false;
  }
  return true;
}

void Plat_CloseDir(PlatDir* d) {
  if (!d) return;
  closedir(d->dir);
  delete d;
}

bool Plat_IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Plat_Mkdir(const char* path) {
  if (mkdir(path, 0777) == 0) return true;
  // EEXIST is also given when a file has that name, so the path must prove to be a folder.
  return errno == EEXIST && Plat_IsDirectory(path);
}

bool Plat_GetCwd(char* buffer, int size) {
  if (getcwd(buffer, static_cast<size_t>(size)) != nullptr) return true;
  buffer[0] = 0;
  return false;
}

bool Plat_GetExecutablePath(char* buffer, int size) {
  ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
  // readlink adds no terminator and cuts a long path without an error, so a full buffer counts as
  // too small: with size 16, 15 characters fit and 16 fail.
  if (n < 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

int64_t Plat_OpenFileForRead(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

void Plat_CloseFile(int64_t handle) {
  // Accepts the -1 of a failed open.
  if (handle >= 0) close(static_cast<int>(handle));
}
