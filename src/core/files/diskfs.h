#pragma once
// The default back-end: local files below the executable's folder, read with overlapped reads.

#include <cstdint>

#include "core/files/db_filesys.h"

constexpr int DISKFS_MAX_HANDLES = 256;

// Handle record states.
constexpr uint32_t DISKFS_CLOSED = 0;
constexpr uint32_t DISKFS_IDLE = 1;
constexpr uint32_t DISKFS_PENDING = 2;

class DiskFS final : public DB_FileSysInterface {
 public:
  DBFile* OpenFile(int pathKind, const char* name) override;
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override;
  int WaitRead(DBFile* file, uint64_t* bytesRead) override;
  uint64_t GetFileSize(DBFile* file) override;
  void CloseFile(DBFile* file) override;
  bool FileExists(int pathKind, const char* name) override;
};

DiskFS* DiskFS_Get();

DBFile* DiskFS_OpenFile(int pathKind, const char* name);
int DiskFS_BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer);
int DiskFS_WaitRead(DBFile* file, uint64_t* bytesRead);
uint64_t DiskFS_GetFileSize(DBFile* file);
void DiskFS_CloseFile(DBFile* file);
bool DiskFS_FileExists(int pathKind, const char* name);
// Records in use (for checks).
int DiskFS_CountOpenFiles();
