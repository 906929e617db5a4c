/*
 * Presents a list of chunk files as one continuous file. OpenFile and FileExists build a relative
 * path, then find its manifest among those already parsed or parse it from disk, under
 * CRITSECT_FILE_HANDLES_2. BeginRead only records the request in the handle; WaitRead does the
 * whole transfer, keeping one chunk file per handle open through the lower back-end. Parsed
 * entries, names and chunk records are never removed, so handles point straight into them.
 * ManifestFS_Create must run before the first open, because a handle takes its lower back-end from
 * the shared state.
 */
#include "core/files/manifest_fs.h"

#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "platform/file.h"

// One parsed manifest. firstChunk and name point into the shared arrays of s_manifest, so those
// arrays must not be moved or compacted while an entry exists.
struct ManifestFileInfo {
  uint64_t totalSize;
  uint32_t chunkCount;
  const ManifestChunk* firstChunk;
  const char* name;  // null: a free entry
};

struct ManifestFSHandle {
  uint32_t state;  // 0 free, 1 open
  const ManifestFileInfo* info;
  uint64_t offset;
  int64_t remaining;
  char* destination;
  // The chunk that chunkFile belongs to. The two change together, so successive reads within one
  // chunk reuse the open file.
  const ManifestChunk* openChunk;
  DBFile* chunkFile;
  // Taken at open time, so a chunk file is closed by the back-end that opened it even if
  // ManifestFS_Create is called again with another one.
  DB_FileSysInterface* lower;
};

struct ManifestFSGlobals {
  DB_FileSysInterface* lower;
  ManifestFSHandle handles[MANIFEST_MAX_HANDLES];
  char names[MANIFEST_FILENAME_MEMORY_SIZE];
  int namesUsed;
  ManifestChunk chunks[MANIFEST_MAX_CHUNKS];
  int chunksUsed;
  ManifestFileInfo files[MANIFEST_MAX_FILENAMES];
};

static ManifestFSGlobals s_manifest;
static ManifestFS s_manifestInstance;

static ManifestFSHandle* ManifestFS_Handle(DBFile* file) {
  return reinterpret_cast<ManifestFSHandle*>(file);
}

// fgets in text mode: at most 4095 characters or through the '\n'; the line itself ends at the
// first '\r' or '\n'.
static bool ManifestFS_ReadLine(const char* text, size_t length, size_t* position, char* line) {
  // False means the end of the text only. A blank line returns true with an empty string, and the
  // parser treats the two differently.
  if (*position >= length) return false;
  size_t count = 0;
  while (*position < length && count < MANIFEST_LINE_SIZE - 1) {
    const char c = text[(*position)++];
    line[count++] = c;
    if (c == '\n') break;
  }
  line[count] = 0;
  line[strcspn(line, "\r\n")] = 0;
  return true;
}

// Takes decimal digits with optional blanks around them: "12 " gives 12, while "", "-1" and "12kb"
// fail. The value is written only on success.
static bool ManifestFS_ParseNumber(const char* text, uint64_t* value) {
  while (*text == ' ' || *text == '\t') text++;
  if (*text < '0' || *text > '9') return false;
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    const uint64_t digit = static_cast<uint64_t>(*text - '0');
    // Checked before the multiplication, which could wrap. With v at 1844674407370955161 a digit 5
    // just fits in 64 bits and a digit 6 is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  while (*text == ' ' || *text == '\t') text++;
  if (*text) return false;
  *value = v;
  return true;
}

// Chunk starts are running sums of the sizes, so the records are ascending and without gaps, which
// ManifestFS_FindChunk relies on. A total of 100 with "a,60" and "b,40" gives starts 0 and 60. A
// total of 0 succeeds with no chunks.
ManifestParseResult ManifestFS_ParseText(const char* text, size_t length, uint64_t* totalSize,
                                         ManifestChunk* chunks, int maxChunks, int* chunkCount) {
  char line[MANIFEST_LINE_SIZE];
  size_t position = 0;
  *chunkCount = 0;
  do {
    if (!ManifestFS_ReadLine(text, length, &position, line)) return MANIFEST_PARSE_UNEXPECTED_EOF;
  } while (!line[0] || line[0] == '#');
  uint64_t total;
  if (!ManifestFS_ParseNumber(line, &total)) return MANIFEST_PARSE_BAD_NUMBER;
  *totalSize = total;
  uint64_t offset = 0;
  // Comments and blank lines are skipped only before the total; in this list they fail unless they
  // parse as a chunk line. Whatever follows the line that reaches the total is ignored.
  while (offset < total) {
    if (!ManifestFS_ReadLine(text, length, &position, line)) return MANIFEST_PARSE_UNEXPECTED_EOF;
    char* comma = strchr(line, ',');
    if (!comma) return MANIFEST_PARSE_EXPECTED_COMMA;
    *comma = 0;
    uint64_t size;
    // The second test keeps start + size within 64 bits, so ManifestFS_FindChunk can add them
    // without a check of its own.
    if (!ManifestFS_ParseNumber(comma + 1, &size) || size > UINT64_MAX - offset) {
      return MANIFEST_PARSE_BAD_NUMBER;
    }
    if (*chunkCount >= maxChunks) return MANIFEST_PARSE_OUT_OF_CHUNKS;
    ManifestChunk* chunk = &chunks[(*chunkCount)++];
    chunk->start = offset;
    chunk->size = size;
    I_strncpy(chunk->name, line, sizeof(chunk->name));
    offset += size;
  }
  return MANIFEST_PARSE_OK;
}

const char* ManifestFS_ParseErrorText(ManifestParseResult result) {
  switch (result) {
    case MANIFEST_PARSE_OK:
      return "";
    case MANIFEST_PARSE_UNEXPECTED_EOF:
      return "Unexpected end of file while parsing manifest file";
    case MANIFEST_PARSE_EXPECTED_COMMA:
      return "Error parsing manifest file: Expected a comma (',')";
    case MANIFEST_PARSE_BAD_NUMBER:
      return "Error parsing manifest file: Expected a decimal size";
    case MANIFEST_PARSE_OUT_OF_CHUNKS:
      return "Out of manifest chunk memory. Please increase MANIFEST_MAX_CHUNKS";
  }
  return "Error parsing manifest file";
}

// Returns false only when the file does not open; a bad or excessive length ends in Sys_Error.
static bool ManifestFS_ReadManifest(const char* path, std::vector<char>* text) {
  PlatFile* file = Plat_FileOpen(path, "rb");
  if (!file) return false;
  const int64_t length = Plat_FileLength(file);
  if (length < 0 || static_cast<uint64_t>(length) > MANIFEST_MAX_FILE_SIZE) {
    Plat_FileClose(file, false);
    Sys_Error("Manifest file '%s' is larger than %zu bytes", path, MANIFEST_MAX_FILE_SIZE);
  }
  text->resize(static_cast<size_t>(length));
  const size_t got = length ? Plat_FileRead(file, text->data(), text->size()) : 0;
  // Cuts the text to the bytes really read, so that a short read does not hand zero padding to the
  // parser.
  text->resize(got);
  Plat_FileClose(file, false);
  return true;
}

// Under critical section 76.
static const ManifestFileInfo* ManifestFS_ParseManifest(const char* relativePath) {
  char path[SYS_PATH_SIZE + MANIFEST_PATH_SIZE + 16];
  I_snprintf(path, sizeof(path), "%s/%s.manifest", Sys_GetExeDirectory(), relativePath);
  std::vector<char> text;
  // A missing manifest is not remembered: the next lookup of the same name goes to the disk again.
  if (!ManifestFS_ReadManifest(path, &text)) return nullptr;
  uint64_t total = 0;
  int count = 0;
  // Parses straight into the unused tail of the shared array. The records count as taken only when
  // chunksUsed moves on below, together with the file entry that points at them.
  ManifestChunk* first = &s_manifest.chunks[s_manifest.chunksUsed];
  const ManifestParseResult result = ManifestFS_ParseText(
      text.data(), text.size(), &total, first, MANIFEST_MAX_CHUNKS - s_manifest.chunksUsed, &count);
  if (result != MANIFEST_PARSE_OK) Sys_Error("%s", ManifestFS_ParseErrorText(result));
  const int nameLength = static_cast<int>(strlen(relativePath)) + 1;
  if (s_manifest.namesUsed + nameLength >= MANIFEST_FILENAME_MEMORY_SIZE) {
    Sys_Error("Out of manifest filename memory. Please increase MANIFEST_FILENAME_MEMORY_SIZE");
  }
  for (ManifestFileInfo& info : s_manifest.files) {
    if (info.name) continue;
    char* name = &s_manifest.names[s_manifest.namesUsed];
    memcpy(name, relativePath, nameLength);
    s_manifest.namesUsed += nameLength;
    s_manifest.chunksUsed += count;
    info = {total, static_cast<uint32_t>(count), first, name};
    return &info;
  }
  Sys_Error("Out of manifest file info memory. Please increase MANIFEST_MAX_FILENAMES");
}

// Builds the lookup key. Backslashes become slashes, so both spellings of a path share one entry,
// and a path that does not fit in 256 bytes fails instead of being cut.
static bool ManifestFS_BuildPath(int pathKind, const char* name, char* path) {
  if (pathKind < 0 || pathKind >= DB_PATH_KIND_COUNT || !name || !name[0]) return false;
  // Names come from zone lists: the manifest is looked for below the executable's folder only.
  if (name[0] == '/' || name[0] == '\\' || strstr(name, "..")) return false;
  const char* prefix = pathKind < SYS_BASE_FOLDER_COUNT ? Sys_GetBaseFolder(pathKind) : "";
  const int length = I_snprintf(path, MANIFEST_PATH_SIZE, "%s%s%s", prefix, name, "");
  if (length < 0 || length >= MANIFEST_PATH_SIZE) return false;
  for (char* p = path; *p; p++) {
    if (*p == '\\') *p = '/';
  }
  return true;
}

// Under critical section 76.
static const ManifestFileInfo* ManifestFS_FindOrParse(const char* relativePath) {
  // Case is ignored, so names that differ only in case share the entry parsed first.
  for (const ManifestFileInfo& info : s_manifest.files) {
    if (info.name && I_stricmp(info.name, relativePath) == 0) return &info;
  }
  return ManifestFS_ParseManifest(relativePath);
}

DB_FileSysInterface* ManifestFS_Create(DB_FileSysInterface* lower) {
  s_manifest.lower = lower;
  return &s_manifestInstance;
}

int ManifestFS_CountOpenFiles() {
  int count = 0;
  for (const ManifestFSHandle& handle : s_manifest.handles) count += handle.state != 0;
  return count;
}

// Opens no chunk file, so a missing chunk shows up only when a read reaches it.
DBFile* ManifestFS::OpenFile(int pathKind, const char* name) {
  char path[MANIFEST_PATH_SIZE];
  if (!ManifestFS_BuildPath(pathKind, name, path)) return nullptr;
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES_2);
  const ManifestFileInfo* info = ManifestFS_FindOrParse(path);
  ManifestFSHandle* found = nullptr;
  if (info) {
    for (ManifestFSHandle& handle : s_manifest.handles) {
      if (handle.state) continue;
      // Clears the position and chunk pointers left by the record's previous user.
      handle = {};
      handle.state = 1;
      handle.info = info;
      handle.lower = s_manifest.lower;
      found = &handle;
      break;
    }
  }
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES_2);
  // All records open: the open fails like a missing file.
  return reinterpret_cast<DBFile*>(found);
}

// Starts no transfer. Only a read that begins at or past the total size is reported as the end of
// the file; for others a shortage shows in WaitRead's byte count.
int ManifestFS::BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) {
  ManifestFSHandle* handle = ManifestFS_Handle(file);
  handle->offset = offset;
  handle->remaining = size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                               : static_cast<int64_t>(size);
  handle->destination = static_cast<char*>(buffer);
  return offset >= handle->info->totalSize ? DB_READ_EOF : DB_READ_OK;
}

// The first chunk that ends after the offset is the one that holds it. With chunks of 60 and 40
// bytes, offset 59 finds the first and 60 the second. Empty chunks are never picked, and an offset
// past the last chunk gives null.
static const ManifestChunk* ManifestFS_FindChunk(const ManifestFileInfo* info, uint64_t offset) {
  for (uint32_t i = 0; i < info->chunkCount; i++) {
    const ManifestChunk* chunk = &info->firstChunk[i];
    if (chunk->start + chunk->size > offset) return chunk;
  }
  return nullptr;
}

// Each turn reads from one chunk at most. With chunks of 60 and 40 bytes, 30 bytes from offset 50
// become 10 bytes at 50 in the first file and 20 bytes at 0 in the second. A short read simply
// leaves the rest to the next turn.
static int ManifestFS_ReadChunks(ManifestFSHandle* handle, uint64_t* bytesRead) {
  uint64_t done = 0;
  int result = DB_READ_OK;
  while (handle->remaining > 0) {
    const ManifestChunk* chunk = ManifestFS_FindChunk(handle->info, handle->offset);
    if (!chunk) break;
    if (chunk != handle->openChunk) {
      if (handle->chunkFile) handle->lower->CloseFile(handle->chunkFile);
      handle->openChunk = nullptr;
      handle->chunkFile = handle->lower->OpenFile(DB_PATH_NONE, chunk->name);
      if (!handle->chunkFile) Sys_Error("ManifestFS: Failed to open chunk '%s'", chunk->name);
      handle->openChunk = chunk;
    }
    // Never past the chunk's end: a chunk file longer than listed must not shift the data.
    const uint64_t within = handle->offset - chunk->start;
    uint64_t want = chunk->size - within;
    if (want > static_cast<uint64_t>(handle->remaining)) want = handle->remaining;
    result = handle->lower->BeginRead(handle->chunkFile, within, want, handle->destination);
    if (result != DB_READ_OK) break;
    uint64_t got = 0;
    if (handle->lower->WaitRead(handle->chunkFile, &got) != DB_READ_OK) {
      Sys_Error("ManifestFS: Failed to read from chunk '%s'. It may have been deleted to free up "
                "space.", chunk->name);
    }
    // No bytes inside the listed range means the chunk file is too short. Without this stop the
    // loop would repeat the same read forever.
    if (got == 0) {
      Sys_Error("ManifestFS: Chunk '%s' should be %d bytes long, but is only %d bytes",
                chunk->name, static_cast<int>(chunk->size), static_cast<int>(within));
    }
    // Keeps a larger count from the lower back-end from moving the offset past the request or
    // making remaining negative.
    if (got > want) got = want;
    handle->offset += got;
    handle->destination += got;
    handle->remaining -= static_cast<int64_t>(got);
    done += got;
  }
  if (bytesRead) *bytesRead = done;
  return result;
}

int ManifestFS::WaitRead(DBFile* file, uint64_t* bytesRead) {
  return ManifestFS_ReadChunks(ManifestFS_Handle(file), bytesRead);
}

uint64_t ManifestFS::GetFileSize(DBFile* file) { return ManifestFS_Handle(file)->info->totalSize; }

void ManifestFS::CloseFile(DBFile* file) {
  ManifestFSHandle* handle = ManifestFS_Handle(file);
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES_2);
  // The record is marked free before its chunk file is closed, but OpenFile takes records under
  // the same critical section and so cannot claim it half cleared.
  handle->state = 0;
  if (handle->chunkFile) handle->lower->CloseFile(handle->chunkFile);
  handle->chunkFile = nullptr;
  handle->openChunk = nullptr;
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES_2);
}

// Parses the manifest if needed, so a true answer leaves an entry in the table and a malformed
// manifest ends in Sys_Error. The chunk files are not checked.
bool ManifestFS::FileExists(int pathKind, const char* name) {
  char path[MANIFEST_PATH_SIZE];
  if (!ManifestFS_BuildPath(pathKind, name, path)) return false;
  Sys_EnterCriticalSection(CRITSECT_FILE_HANDLES_2);
  const bool found = ManifestFS_FindOrParse(path) != nullptr;
  Sys_LeaveCriticalSection(CRITSECT_FILE_HANDLES_2);
  return found;
}
