/*
 * Serves reads of local files from a fixed table of 256 records; the class only forwards to the
 * free functions. Opening checks the name, opens the file and claims a record, a read is then
 * begun and waited for, and closing frees the record. A record holds one read at a time, and the
 * lock covers the claiming, freeing and counting of records but not the reads, so calls on one
 * file must not overlap.
 */
#include "core/files/diskfs.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "platform/fs_disk.h"

constexpr int DISKFS_PATH_SIZE = 512;

struct DBFile {
  uint32_t state = DISKFS_CLOSED;
  int64_t fd = SYS_INVALID_FILE;  // invalid: the record is free
  uint64_t size = 0;
  PlatAsyncRead read{};
};

struct DiskFSGlobals {
  DBFile files[DISKFS_MAX_HANDLES];
};

static DiskFSGlobals s_diskfs;
static DiskFS s_diskfsInstance;

DiskFS* DiskFS_Get() { return &s_diskfsInstance; }

// Names come from zone lists and servers: nothing may leave the folders below the executable.
static bool DiskFS_IsRefusedName(const char* name) {
  return !name || !name[0] || name[0] == '/' || name[0] == '\\' || strstr(name, "..") ||
         strstr(name, "::");
}

static bool DiskFS_BuildPath(int pathKind, const char* name, char* path) {
  if (pathKind < 0 || pathKind >= DB_PATH_KIND_COUNT || DiskFS_IsRefusedName(name)) return false;
  const char* prefix = pathKind < SYS_BASE_FOLDER_COUNT ? Sys_GetBaseFolder(pathKind) : "";
  const char* exeDirectory = Sys_GetExeDirectory();
  const int length = I_snprintf(path, DISKFS_PATH_SIZE, "%s%s%s%s", exeDirectory,
                                exeDirectory[0] ? "/" : "", prefix, name);
  // A path that would be cut is refused, as it could name another file; 511 characters still fit.
  if (length < 0 || length >= DISKFS_PATH_SIZE) return false;
  for (char* p = path; *p; p++) {
    if (*p == '\\') *p = '/';
  }
  return true;
}

DBFile* DiskFS_OpenFile(int pathKind, const char* name) {
  char path[DISKFS_PATH_SIZE];
  if (!DiskFS_BuildPath(pathKind, name, path)) return nullptr;
  const int64_t fd = Plat_OpenReadNoCase(path);
  if (fd < 0) return nullptr;
  const int64_t size = Plat_DescriptorSize(fd);
  // Search and claim share one hold of the lock, or two threads could take the same record.
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES);
  for (DBFile& file : s_diskfs.files) {
    if (file.fd != SYS_INVALID_FILE) continue;
    file.state = DISKFS_IDLE;
    file.fd = fd;
    file.size = size < 0 ? 0 : static_cast<uint64_t>(size);
    Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES);
    return &file;
  }
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES);
  Sys_CloseFile(fd);
  Sys_Error("DiskFS: Out of file handles (%d)", DISKFS_MAX_HANDLES);
}

int DiskFS_BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) {
  if (file->state == DISKFS_PENDING) Plat_AsyncReadWait(&file->read, nullptr);
  // Set even when the end is found below: otherwise DiskFS_WaitRead would take the file as idle
  // and report success instead of the end.
  file->state = DISKFS_PENDING;
  // In a file of 8192 bytes a read at 8192 ends here, while one at 4096 is started even if it asks
  // for more than is left.
  if (size && offset >= file->size) {
    // The end is known at once; the wait that follows reports it again.
    file->read.transferred = 0;
    file->read.result = PLAT_READ_EOF;
    file->read.pending.store(0);
    return DB_READ_EOF;
  }
  Plat_AsyncReadBegin(&file->read, file->fd, offset, size, buffer);
  return DB_READ_OK;
}

int DiskFS_WaitRead(DBFile* file, uint64_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (file->state != DISKFS_PENDING) return DB_READ_OK;
  uint64_t transferred = 0;
  const int result = Plat_AsyncReadWait(&file->read, &transferred);
  file->state = DISKFS_IDLE;
  if (result == PLAT_READ_EOF) return DB_READ_EOF;
  if (result != PLAT_READ_DONE) return DB_READ_ERROR;
  if (bytesRead) *bytesRead = transferred;
  return DB_READ_OK;
}

uint64_t DiskFS_GetFileSize(DBFile* file) {
  const int64_t size = Plat_DescriptorSize(file->fd);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

void DiskFS_CloseFile(DBFile* file) {
  // A running read still uses the descriptor and writes to the caller's buffer, so it must end
  // before the close.
  if (file->state == DISKFS_PENDING) Plat_AsyncReadWait(&file->read, nullptr);
  file->state = DISKFS_CLOSED;
  // Closed before the record is marked free: once fd is invalid, another thread may claim the
  // record and store its own descriptor there.
  Sys_CloseFile(file->fd);
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES);
  file->fd = SYS_INVALID_FILE;
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES);
}

// Opens and closes the file, so it needs a free record and meets the same fatal error when none is
// left.
bool DiskFS_FileExists(int pathKind, const char* name) {
  DBFile* file = DiskFS_OpenFile(pathKind, name);
  if (!file) return false;
  DiskFS_CloseFile(file);
  return true;
}

int DiskFS_CountOpenFiles() {
  int count = 0;
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES);
  for (const DBFile& file : s_diskfs.files) count += file.fd != SYS_INVALID_FILE;
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES);
  return count;
}

DBFile* DiskFS::OpenFile(int pathKind, const char* name) {
  return DiskFS_OpenFile(pathKind, name);
}
int DiskFS::BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) {
  return DiskFS_BeginRead(file, offset, size, buffer);
}
int DiskFS::WaitRead(DBFile* file, uint64_t* bytesRead) { return DiskFS_WaitRead(file, bytesRead); }
uint64_t DiskFS::GetFileSize(DBFile* file) { return DiskFS_GetFileSize(file); }
void DiskFS::CloseFile(DBFile* file) { DiskFS_CloseFile(file); }
bool DiskFS::FileExists(int pathKind, const char* name) {
  return DiskFS_FileExists(pathKind, name);
}
