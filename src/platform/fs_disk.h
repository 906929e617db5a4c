#pragma once
// Files on a case-sensitive disk for an engine whose names compare without case: name
// resolution, C-runtime files behind one small record, and reads started on one thread and
// completed on an io thread (the start-then-wait pair of the file-system back-ends).

#include <atomic>
#include <cstddef>
#include <cstdint>

// Resolves each part of the path against the disk: the exact name when it exists, else the
// first entry of its folder that equals it ignoring ASCII case; the parts after the first
// that matches nothing are kept as given. True when the whole path names something that
// exists; false also when the result would not fit.
bool Plat_ResolvePathNoCase(const char* path, char* out, int size);

// True when the path (resolved as above) names a file or a folder.
bool Plat_PathExistsNoCase(const char* path);

// The last-write time as a Windows file time (100 ns since 1601), 0 when it cannot be read.
uint64_t Plat_GetFileWriteTime(const char* path);

// A C-runtime file. Read modes ("rb", "r+b") resolve the name without case; write modes
// resolve the folders that exist and create the file under the name given.
struct PlatStdFile;
PlatStdFile* Plat_StdOpen(const char* path, const char* mode);
size_t Plat_StdRead(PlatStdFile* file, void* buffer, size_t size);
size_t Plat_StdWrite(PlatStdFile* file, const void* buffer, size_t size);
// Origins as the C runtime's SEEK_SET, SEEK_CUR and SEEK_END; the C runtime's result.
int Plat_StdSeek(PlatStdFile* file, int64_t offset, int origin);
constexpr int PLAT_SEEK_SET = 0;
constexpr int PLAT_SEEK_CUR = 1;
constexpr int PLAT_SEEK_END = 2;
// -1 when the length cannot be told; the position is kept.
int64_t Plat_StdLength(PlatStdFile* file);
bool Plat_StdFlush(PlatStdFile* file);
// True when everything written reached the file; with sync, also the disk.
bool Plat_StdClose(PlatStdFile* file, bool sync);
// Removes a file (the name resolved without case).
bool Plat_StdRemove(const char* path);

// Descriptors for the back-ends' reads: opened read-only, the name resolved without case.
int64_t Plat_OpenReadNoCase(const char* path);
// -1 when the size cannot be read.
int64_t Plat_DescriptorSize(int64_t fd);
// Reads at the offset on the calling thread until the size or the end; the bytes read, or -1.
int64_t Plat_ReadAt(int64_t fd, uint64_t offset, uint64_t size, void* buffer);

constexpr int PLAT_READ_DONE = 0;
constexpr int PLAT_READ_EOF = 1;
constexpr int PLAT_READ_ERROR = 2;

// One read at a time per record. The record belongs to its caller; the io thread only touches
// it between Begin and the end of the matching Wait.
struct PlatAsyncRead {
  int64_t fd;
  uint64_t offset;
  uint64_t size;
  void* buffer;
  uint64_t transferred;
  int result;
  std::atomic<int> pending;
  PlatAsyncRead* next;
};

// Queues the read on the io thread (started on first use).
void Plat_AsyncReadBegin(PlatAsyncRead* read, int64_t fd, uint64_t offset, uint64_t size,
                         void* buffer);
// Waits for the read begun last on the record; PLAT_READ_* with the bytes read.
int Plat_AsyncReadWait(PlatAsyncRead* read, uint64_t* transferred);
