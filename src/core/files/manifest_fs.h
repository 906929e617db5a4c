#pragma once
// The back-end that assembles files from the chunk files their manifests list. A manifest is
// text: comment ('#') and blank lines, the file's total size, then "name,size" lines until the
// sizes reach the total. Chunk files are read through the back-end below.

#include <cstddef>
#include <cstdint>

#include "core/files/db_filesys.h"

constexpr int MANIFEST_FILENAME_MEMORY_SIZE = 65536;
constexpr int MANIFEST_MAX_FILENAMES = 4096;
constexpr int MANIFEST_MAX_CHUNKS = 65536;
constexpr int MANIFEST_MAX_HANDLES = 256;
constexpr int MANIFEST_CHUNK_NAME_SIZE = 64;
constexpr int MANIFEST_LINE_SIZE = 4096;
constexpr int MANIFEST_PATH_SIZE = 256;
// Larger manifest files are refused rather than read into memory.
constexpr size_t MANIFEST_MAX_FILE_SIZE = 16u << 20;

struct ManifestChunk {
  uint64_t start;
  uint64_t size;
  char name[MANIFEST_CHUNK_NAME_SIZE];
};

// Parse results.
enum ManifestParseResult {
  MANIFEST_PARSE_OK,
  MANIFEST_PARSE_UNEXPECTED_EOF,
  MANIFEST_PARSE_EXPECTED_COMMA,
  MANIFEST_PARSE_BAD_NUMBER,   // a size that is not a decimal number, or sizes past 64 bits
  MANIFEST_PARSE_OUT_OF_CHUNKS,
};

// Parses a manifest's text into at most maxChunks chunk records; the text need not end with
// a zero. The Sys_Error text of a result other than OK comes from ManifestFS_ParseErrorText.
ManifestParseResult ManifestFS_ParseText(const char* text, size_t length, uint64_t* totalSize,
                                         ManifestChunk* chunks, int maxChunks, int* chunkCount);
const char* ManifestFS_ParseErrorText(ManifestParseResult result);

class ManifestFS final : public DB_FileSysInterface {
 public:
  DBFile* OpenFile(int pathKind, const char* name) override;
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override;
  int WaitRead(DBFile* file, uint64_t* bytesRead) override;
  uint64_t GetFileSize(DBFile* file) override;
  void CloseFile(DBFile* file) override;
  bool FileExists(int pathKind, const char* name) override;
};

DB_FileSysInterface* ManifestFS_Create(DB_FileSysInterface* lower);
// Handle records in use (for checks).
int ManifestFS_CountOpenFiles();
