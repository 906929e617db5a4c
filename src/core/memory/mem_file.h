#pragma once
// Memory files: a segmented byte stream over a caller's buffer in which archive code saves and
// restores state, with zero-run coding and optional per-segment deflate; the shared
// compression lock; the one-shot buffer compressors.

#include <cstddef>
#include <cstdint>

constexpr uint32_t MEMFILE_COMPRESS_NONE = 1;
constexpr uint32_t MEMFILE_COMPRESS_DEFLATE = 2;
constexpr uint32_t MEMFILE_CODING_RAW = 0;

constexpr int MEMFILE_SEGMENT_HEADER_SIZE = 5;
constexpr int MEMFILE_SEGMENT_MARKER_SIZE = 5;
// Room a new segment needs: header, marker, one full group and slack.
constexpr int MEMFILE_SEGMENT_START_ROOM = 70;
// Room that must stay after each emitted group: the largest group.
constexpr int MEMFILE_GROUP_ROOM = 65;
constexpr int MEMFILE_STAGING_SIZE = 8192;
constexpr int MEMFILE_STRING_SIZE = 8192;
// Script-string ids to reference numbers (writing) or back (reading): 1 MiB of u32.
constexpr int MEMFILE_STRING_TABLE_SIZE = 1 << 18;
constexpr int MEMFILE_FIRST_STRING_REF = 4;
constexpr int MEMFILE_LAST_STRING_REF = 0xFFFF;
// The script-string user bit of strings taken while reading.
constexpr uint32_t MEMFILE_SCRIPT_STRING_USER = 16;

// String kinds before the text.
constexpr uint16_t MEMFILE_STRING_NULL = 0;
constexpr uint16_t MEMFILE_STRING_EMPTY = 1;
constexpr uint16_t MEMFILE_STRING_SCRIPT = 2;
constexpr uint16_t MEMFILE_STRING_TEXT = 3;

// Compression-lock kinds.
constexpr int COMPRESSION_LOCK_NONE = 0;
constexpr int COMPRESSION_LOCK_READ = 1;
constexpr int COMPRESSION_LOCK_WRITE = 2;

struct MemFile;
using MemFileTransferFn = void (*)(MemFile* file, size_t count, void* bytes);

struct MemFile {
  uint8_t* buffer;
  uint64_t size;  // capacity when writing (the written length once finished), data length reading
  uint64_t initialSize;
  uint64_t position;
  int32_t currentSegment;  // -1 none
  uint64_t segmentStart;
  uint32_t segmentSize;
  uint32_t compression;    // MEMFILE_COMPRESS_*
  uint32_t segmentCoding;  // 0 raw, otherwise zero-run coded
  uint8_t reportErrors;
  uint8_t failed;  // once set, every later operation does nothing
  MemFileTransferFn transfer;
};

void MemFile_InitForWriting(MemFile* file, uint64_t size, void* buffer, bool reportErrors,
                            bool compress);
void MemFile_InitForReading(MemFile* file, uint64_t size, void* buffer, bool compressed);
bool MemFile_IsWriting(const MemFile* file);

// n = -1 finishes the file: size becomes the written length.
void MemFile_StartSegment(MemFile* file, int n, uint32_t coding);
void MemFile_StartSegmentSameMode(MemFile* file, int n);
void MemFile_EndSegment(MemFile* file);
// n < 0 ends reading and drops the script strings taken while reading.
void MemFile_BeginSegmentRead(MemFile* file, int n);

void MemFile_WriteData(MemFile* file, size_t count, const void* bytes);
void MemFile_ReadData(MemFile* file, size_t count, void* bytes);
void MemFile_WriteData_NoCompress(MemFile* file, size_t count, const void* bytes);
// Writes when the file was opened for writing, reads otherwise.
inline void MemFile_Transfer(MemFile* file, size_t count, void* bytes) {
  file->transfer(file, count, bytes);
}

void MemFile_WriteCString(MemFile* file, const char* text);
// Kinds 2 and 3 come back in a per-thread buffer valid until the next read on the thread.
const char* MemFile_ReadCString(MemFile* file);

void MemFile_WriteSegmentMarker(MemFile* file, int n);
void MemFile_ReadSegmentMarker(MemFile* file);
uint64_t MemFile_GetPosition(const MemFile* file);
// The bytes from the start of segment n to the file's size, copied when destination is set.
uint64_t MemFile_CopyFromSegment(const MemFile* file, int n, void* destination);
void MemFile_ResetStringTable();

// One holder in the whole process; not recursive (a second acquire by the holder is an error).
void Com_AcquireCompressionLock(int kind);
void Com_ReleaseCompressionLock();
bool Com_IsCompressionLockHeld();
void Com_ReleaseCompressionLockForError();

// Each returns the bytes produced.
uint32_t Com_DeflateBufferBest(const void* source, uint32_t sourceLength, void* destination,
                               uint32_t capacity);
uint32_t Com_DeflateBufferFast(const void* source, uint32_t sourceLength, void* destination,
                               uint32_t capacity);
uint32_t Com_InflateBuffer(const void* source, uint32_t sourceLength, void* destination,
                           uint32_t capacity);
uint32_t Com_InflateBufferChecked(const void* source, uint32_t sourceLength, void* destination,
                                  uint32_t capacity);
