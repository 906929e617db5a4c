#pragma once
// The back-end that zone files and stream packs are read through: a file opened by a path kind
// and a name, read with a start-then-wait pair of calls so that callers overlap reads with
// their own work. One instance is chosen at start and lives until exit.

#include <cstdint>

// Path kinds: which base folder prefixes the name.
constexpr int DB_PATH_ZONE = 0;
constexpr int DB_PATH_ZONE_LOCALIZED = 1;
constexpr int DB_PATH_VIDEO = 2;
constexpr int DB_PATH_VIDEO_LOCALIZED = 3;
constexpr int DB_PATH_ZONE_4 = 4;
constexpr int DB_PATH_ZONE_LOCALIZED_5 = 5;
constexpr int DB_PATH_NONE = 6;
constexpr int DB_PATH_KIND_COUNT = 7;

// BeginRead and WaitRead results.
constexpr int DB_READ_OK = 0;
constexpr int DB_READ_EOF = 1;
constexpr int DB_READ_ERROR = 2;

// Callers read at 4096-byte-aligned offsets, in 4096-multiple sizes, into 4096-aligned buffers.
constexpr uint64_t DB_READ_ALIGNMENT = 4096;

// An opaque record of the back-end that opened the file.
struct DBFile;

class DB_FileSysInterface {
 public:
  // Null when the file cannot be opened.
  virtual DBFile* OpenFile(int pathKind, const char* name) = 0;
  virtual int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) = 0;
  // Completes the read begun last; bytesRead may be null.
  virtual int WaitRead(DBFile* file, uint64_t* bytesRead) = 0;
  virtual uint64_t GetFileSize(DBFile* file) = 0;
  // Completes a pending read, closes the file and frees the handle.
  virtual void CloseFile(DBFile* file) = 0;
  virtual bool FileExists(int pathKind, const char* name) = 0;

 protected:
  // Back-ends are never destroyed through the interface.
  ~DB_FileSysInterface() = default;
};

extern DB_FileSysInterface* DB_ActiveFileSys;

// Configuration variables of the choice.
constexpr uint32_t DB_DVAR_HTTP_FS_SERVER = 0x04F5BE99;
constexpr uint32_t DB_DVAR_MANIFEST_FS = 0xB26E47C1;

// Chooses the active back-end: DiskFS, or the HTTP one when a server is named, with the
// manifest one on top when asked for.
void DB_InitFileSys();
