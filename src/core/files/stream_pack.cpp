/*
 * Turns the ids of streamed files into open handles and reads them in whole 4096-byte units.
 * Stream_MakeFileId builds an id, Stream_OpenPackFile opens it as a handle, Stream_ReadAligned
 * reads through that handle and Stream_CloseHandle lets it go. Pack files are opened on first use
 * and kept in s_stream, where many handles can share one; loose files belong to their handle.
 * Stream_ClosePackFiles closes the packs under any handles that still share them, so such handles
 * must not be read afterwards.
 */
#include "core/files/stream_pack.h"

#include <cstring>

#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/zone/db_zone.h"
#include "sound/snd.h"

constexpr int STREAM_PACK_NAME_SIZE = 64;
constexpr int STREAM_LOOSE_PATH_SIZE = 256;

// Tables by calling side and language, so that no two threads share a back-end handle.
enum StreamPackTable {
  // Each localized table must directly follow its common one, because Stream_OpenPackFile adds 1
  // to get from one to the other.
  STREAM_TABLE_DB_COMMON,
  STREAM_TABLE_DB_LOCALIZED,
  STREAM_TABLE_OTHER_COMMON,
  STREAM_TABLE_OTHER_LOCALIZED,
  STREAM_TABLE_COUNT
};

struct StreamPackGlobals {
  // Indexed by pack number; null means not open yet.
  DBFile* packs[STREAM_TABLE_COUNT][STREAM_PACK_TABLE_SIZE];
};

static StreamPackGlobals s_stream;

void Stream_MakeFileId(const StreamFileSource* source, StreamFileId* id) {
  memset(id, 0, sizeof(*id));
  id->languageFlag = source->languageFlag;
  id->packIndex = source->packIndex;
  if (source->packIndex) {
    id->packed.offset = source->offset;
    id->packed.size = source->size;
    return;
  }
  // With neither folder nor name the result is a lone backslash, which Stream_IsNullFileId
  // recognises.
  I_snprintf(id->name, sizeof(id->name), "%s\\%s", source->folder ? source->folder : "",
             source->name ? source->name : "");
}

void Stream_CopyFileId(const StreamFileId* source, StreamFileId* destination) {
  // Copying an id onto itself would otherwise wipe it in the memset below.
  if (source == destination) return;
  memset(destination, 0, sizeof(*destination));
  destination->languageFlag = source->languageFlag;
  destination->packIndex = source->packIndex;
  if (source->packIndex) {
    destination->packed = source->packed;
    return;
  }
  I_strncpy(destination->name, source->name, sizeof(destination->name));
}

bool Stream_IsNullFileId(const StreamFileId* id) {
  // Both fields must be zero: offset 0 with a size is the first file of a pack.
  if (id->packIndex) return id->packed.offset == 0 && id->packed.size == 0;
  // The loose name is "folder\\name": nothing on either side, or no folder and "null".
  const char* name = id->name;
  if (!name[0] || (name[0] == '\\' && !name[1])) return true;
  return name[0] == '\\' && I_stricmp(name + 1, "null") == 0;
}

static uint32_t Stream_Fnv1a(uint32_t hash, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

uint32_t Stream_HashFileId(const StreamFileId* id) {
  uint32_t hash = 0x811c9dc5u;
  if (id->packIndex) {
    // The key is laid out byte by byte, low byte first, so the hash does not depend on the
    // machine's byte order.
    unsigned char key[20];
    for (int i = 0; i < 8; i++) {
      key[i] = static_cast<unsigned char>(id->packed.offset >> (8 * i));
      key[8 + i] = static_cast<unsigned char>(id->packed.size >> (8 * i));
    }
    key[16] = static_cast<unsigned char>(id->languageFlag);
    key[17] = static_cast<unsigned char>(id->languageFlag >> 8);
    key[18] = static_cast<unsigned char>(id->packIndex);
    key[19] = static_cast<unsigned char>(id->packIndex >> 8);
    hash = Stream_Fnv1a(hash, key, sizeof(key));
  } else {
    // Only the name counts here. A common and a localized loose file of the same name hash alike,
    // so equal hashes do not prove equal ids.
    hash = Stream_Fnv1a(hash, reinterpret_cast<const unsigned char*>(id->name),
                        strnlen(id->name, sizeof(id->name)));
  }
  // 0xFFFFFFFF is never returned; it is folded into 1.
  return hash == 0xFFFFFFFFu ? 1 : hash;
}

// The table keeps the file, so callers must not close it. A failed open leaves the slot null and
// the next call tries again.
DBFile* Stream_OpenPack(DBFile** table, int tableSize, bool isImage, int packIndex,
                        bool localized) {
  // Indices come from asset data.
  if (packIndex < 0 || packIndex >= tableSize) return nullptr;
  // Only the index picks the slot, so one table must not mix images with sounds or common with
  // localized packs.
  if (table[packIndex]) return table[packIndex];
  const char* kind = isImage ? "imagefile" : "soundfile";
  char name[STREAM_PACK_NAME_SIZE];
  if (localized) {
    I_snprintf(name, sizeof(name), "%s_%s%d.pak", Loc_GetCurrentLanguageCode(), kind, packIndex);
  } else {
    I_snprintf(name, sizeof(name), "%s%d.pak", kind, packIndex);
  }
  DBFile* file = DB_ActiveFileSys->OpenFile(
      localized ? DB_PATH_ZONE_LOCALIZED_5 : DB_PATH_ZONE_4, name);
  if (file) table[packIndex] = file;
  return file;
}

DBFile* Stream_OpenLooseSound(const char* name, bool localized) {
  static const char* const roots[] = {"raw", "devraw"};
  char path[STREAM_LOOSE_PATH_SIZE];
  for (const char* root : roots) {
    int length;
    if (localized) {
      length = I_snprintf(path, sizeof(path), "%s\\%s\\sound\\%s%s", root,
                          Loc_GetCurrentLanguageName(), name, ".flac");
    } else {
      length = I_snprintf(path, sizeof(path), "%s\\sound\\%s%s", root, name, ".flac");
    }
    // A path that does not fit is refused rather than opened under a cut name.
    if (length < 0 || length >= static_cast<int>(sizeof(path))) return nullptr;
    DBFile* file = DB_ActiveFileSys->OpenFile(DB_PATH_NONE, path);
    if (file) return file;
  }
  return nullptr;
}

// A failed open leaves the handle cleared, so Stream_IsOpen tells the caller the outcome.
void Stream_OpenPackFile(StreamHandle* handle, const StreamFileId* id) {
  Stream_ClearHandle(handle);
  const bool localized = id->languageFlag != 0;
  if (id->packIndex) {
    // The database thread with a localized id gets table 0 + 1 = 1; another thread with a common
    // id gets table 2.
    const int table = (Sys_IsDatabaseThread() ? STREAM_TABLE_DB_COMMON : STREAM_TABLE_OTHER_COMMON) +
                      (localized ? 1 : 0);
    DBFile* file = Stream_OpenPack(s_stream.packs[table], STREAM_PACK_TABLE_SIZE, false,
                                   id->packIndex, localized);
    if (!file) return;
    handle->file = file;
    handle->length = id->packed.size;
    handle->baseOffset = id->packed.offset;
    handle->shared = true;
    return;
  }
  char name[STREAM_LOOSE_NAME_SIZE];
  I_strncpy(name, id->name, sizeof(name));
  DBFile* file = Stream_OpenLooseSound(name, localized);
  if (!file) return;
  handle->file = file;
  handle->length = DB_ActiveFileSys->GetFileSize(file);
  handle->baseOffset = 0;
  handle->shared = false;
}

// Widens the request to aligned bounds. With a base of 5000, offset 100 and size 4000, the
// position is 5100, the head 1004 and the read start 4096; 5004 bytes round up to 8192. A full
// read then returns 4000, with the buffer moved on by 1004.
uint64_t Stream_ReadAligned(StreamHandle* handle, int, char** buffer, uint64_t offset,
                            uint64_t size) {
  uint64_t position = offset;
  if (handle->length) position += handle->baseOffset;
  const uint64_t head = position % STREAM_READ_ALIGNMENT;
  const uint64_t readStart = position - head;
  const uint64_t readSize =
      (size + head + STREAM_READ_ALIGNMENT - 1) / STREAM_READ_ALIGNMENT * STREAM_READ_ALIGNMENT;
  uint64_t bytesRead = 0;
  DB_ClearZoneReadMemo();
  if (handle->file) {
    // Only the byte count matters: a short or failed read shows as fewer bytes.
    DB_ActiveFileSys->BeginRead(handle->file, readStart, readSize, *buffer);
    DB_ActiveFileSys->WaitRead(handle->file, &bytesRead);
  }
  *buffer += head;
  // The first head bytes lie before the requested offset. A read that ends within them has nothing
  // to give, and the unsigned subtraction below would wrap.
  if (bytesRead <= head) return 0;
  return bytesRead - head < size ? bytesRead - head : size;
}

void Stream_ClearHandle(StreamHandle* handle) {
  handle->file = nullptr;
  handle->length = 0;
  handle->baseOffset = 0;
  handle->shared = false;
}

// A shared pack file stays open for its other users. The handle is cleared either way, so a second
// close does nothing.
void Stream_CloseHandle(StreamHandle* handle) {
  if (handle->file && !handle->shared) DB_ActiveFileSys->CloseFile(handle->file);
  Stream_ClearHandle(handle);
}

bool Stream_IsOpen(const StreamHandle* handle) { return handle->file != nullptr; }
bool Stream_IsClosed(const StreamHandle* handle) { return handle->file == nullptr; }

// Takes no lock itself; Stream_Shutdown holds CRITSECT_STREAM_FILES around it. The slots are set
// to null, so a later Stream_OpenPack opens the pack anew.
void Stream_ClosePackFiles() {
  for (auto& table : s_stream.packs) {
    for (DBFile*& file : table) {
      if (file) DB_ActiveFileSys->CloseFile(file);
      file = nullptr;
    }
  }
}

void Stream_Shutdown() {
  // The stream slots are reset while the pack files are still open, and before the critical
  // section is entered.
  SND_ResetStreamSlots();
  Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
  Stream_ClosePackFiles();
  Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
}
