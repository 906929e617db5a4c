#pragma once
// Streamed sounds and images: numbered pack files ("soundfile3.pak", "eng_soundfile3.pak") or
// loose FLAC files, opened through the active back-end and read with the aligned reads that
// its unbuffered reads require.

#include <cstdint>

#include "core/files/db_filesys.h"

constexpr int STREAM_LOOSE_NAME_SIZE = 64;
constexpr int STREAM_PACK_TABLE_SIZE = 96;
constexpr int STREAM_IMAGE_PACK_TABLE_SIZE = 97;
constexpr uint64_t STREAM_READ_ALIGNMENT = 4096;

// The identity of a streamed file, as sound assets store it.
struct StreamFileId {
  uint16_t languageFlag;  // 0 the common file, otherwise the current language's
  uint16_t packIndex;     // 0 a loose file
  union {
    char name[STREAM_LOOSE_NAME_SIZE];  // folder, '\\', name
    struct {
      uint64_t offset;
      uint64_t size;
    } packed;
  };
};
static_assert(sizeof(StreamFileId) == 72);

// What an asset gives for a streamed file: a folder and name for a loose file, the pack
// position otherwise.
struct StreamFileSource {
  uint16_t languageFlag;
  uint16_t packIndex;
  const char* folder;
  const char* name;
  uint64_t offset;
  uint64_t size;
};

struct StreamHandle {
  DBFile* file;
  uint64_t length;
  uint64_t baseOffset;
  bool shared;  // a pack table's file: not closed with the handle
};

void Stream_MakeFileId(const StreamFileSource* source, StreamFileId* id);
void Stream_CopyFileId(const StreamFileId* source, StreamFileId* destination);
bool Stream_IsNullFileId(const StreamFileId* id);
uint32_t Stream_HashFileId(const StreamFileId* id);

// Null when the pack does not open, or the index is outside the table.
DBFile* Stream_OpenPack(DBFile** table, int tableSize, bool isImage, int packIndex,
                        bool localized);
DBFile* Stream_OpenLooseSound(const char* name, bool localized);
void Stream_OpenPackFile(StreamHandle* handle, const StreamFileId* id);
// The buffer (4096-aligned, size + 8191 bytes) is moved to the byte at offset; returns how many
// of the size bytes are there.
uint64_t Stream_ReadAligned(StreamHandle* handle, int ignored, char** buffer, uint64_t offset,
                            uint64_t size);
void Stream_CloseHandle(StreamHandle* handle);
void Stream_ClearHandle(StreamHandle* handle);
bool Stream_IsOpen(const StreamHandle* handle);
bool Stream_IsClosed(const StreamHandle* handle);
void Stream_ClosePackFiles();
void Stream_Shutdown();
