// Image pack files: their slots, their signed and enciphered indexes, the check of every part
// read from them and the checksum text of the content check; and the sounds of loaded-sound
// assets that wait in the sound pack files.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/files/fs.h"
#include "core/files/stream_pack.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_progress.h"
#include "database/db_registry.h"
#include "database/db_stream_local.h"
#include "database/db_zonelist.h"
#include "sound/snd_types.h"

namespace {

// The most that one turn of DB_ReadPackBytes handles, alignment head included.
constexpr uint64_t DB_PACK_BOUNCE_SIZE = 0x10000;
constexpr uint64_t DB_PACK_MAGIC_SIZE = 8;
constexpr uint64_t DB_PACK_COUNT_OFFSET = 12;
constexpr uint64_t DB_PACK_DIGEST_OFFSET = 28;
constexpr uint64_t DB_PACK_SIGNATURE_OFFSET = 60;
constexpr uint64_t DB_SOUND_CHUNK_LIMIT = 0x100000;
constexpr uint64_t DB_SOUND_BUFFER_SLACK = 0x2000;
// The signature must be the header's last field, because the records are read from the offset
// right behind it.
static_assert(DB_PACK_SIGNATURE_OFFSET + ZONE_SIGNATURE_SIZE == DB_PACK_INDEX_HEADER_SIZE);

ZoneRecord s_packRecords[DB_IMAGE_PACK_SLOTS];
// One granule longer than the bounce size: head plus take can reach the full size, and rounding
// the request up may then add almost a granule.
alignas(DB_READ_ALIGNMENT) uint8_t s_bounce[DB_PACK_BOUNCE_SIZE + DB_READ_ALIGNMENT];

[[noreturn]] void DB_PackReadFailure(const ZoneRecord* record) {
  Com_Error(ERR_DROP, "Disc read error '%s'", record->name);
  throw ComErrorJump{ERR_DROP};  // not reached: Com_Error unwinds
}

// [offset, offset + size) of the pack into out; the back-end reads whole aligned granules.
void DB_ReadPackBytes(const ZoneRecord* record, uint64_t offset, void* out, uint64_t size) {
  uint8_t* to = static_cast<uint8_t*>(out);
  while (size) {
    // Were the granule 4096 bytes, offset 5000 with size 100 would give head 904, take 100 and a
    // 4096-byte request at 4096; the copy then starts 904 bytes into the bounce buffer.
    const uint64_t head = offset % DB_READ_ALIGNMENT;
    const uint64_t take = std::min(size, DB_PACK_BOUNCE_SIZE - head);
    const uint64_t request = (head + take + DB_READ_ALIGNMENT - 1) / DB_READ_ALIGNMENT * DB_READ_ALIGNMENT;
    uint64_t got = 0;
    if (DB_ActiveFileSys->BeginRead(record->fileHandle, offset - head, request, s_bounce) == DB_READ_ERROR) {
      DB_PackReadFailure(record);
    }
    // The last granule of a file may come back short. That is accepted as long as the bytes asked
    // for have arrived; padding added by the rounding is not required.
    if (DB_ActiveFileSys->WaitRead(record->fileHandle, &got) == DB_READ_ERROR || got < head + take) {
      DB_PackReadFailure(record);
    }
    memcpy(to, s_bounce + head, take);
    to += take;
    offset += take;
    size -= take;
  }
}

// Checks the header, then reads and deciphers the records, and fills the slot only at the end, so
// a failure leaves it without an index. The signature is tested twice: against the digest stored
// in the header, and against one computed over the deciphered records.
void DB_LoadPackIndex(ImagePackSlot* slot) {
  const ZoneRecord* record = slot->record;
  const uint64_t fileSize = DB_ActiveFileSys->GetFileSize(record->fileHandle);
  if (fileSize < DB_PACK_INDEX_HEADER_SIZE) DB_PackReadFailure(record);
  uint8_t header[DB_PACK_INDEX_HEADER_SIZE];
  DB_ReadPackBytes(record, 0, header, sizeof(header));
  // Either magic is accepted, and the signature checks below run for both.
  if (memcmp(header, ZONE_MAGIC_SIGNED, DB_PACK_MAGIC_SIZE) != 0 &&
      memcmp(header, ZONE_MAGIC_UNSIGNED, DB_PACK_MAGIC_SIZE) != 0) {
    DB_PackReadFailure(record);
  }
  uint8_t countBlock[ZONE_PACK_INDEX_BLOCK];
  if (!DB_DecipherPackIndexBlock(header + DB_PACK_COUNT_OFFSET, countBlock)) DB_PackReadFailure(record);
  uint32_t count;
  memcpy(&count, countBlock, sizeof(count));
  const uint8_t* digest = header + DB_PACK_DIGEST_OFFSET;
  const uint8_t* signature = header + DB_PACK_SIGNATURE_OFFSET;
  if (!DB_VerifyRsaSignature(digest, signature)) DB_PackReadFailure(record);
  // The count is outside input: the records must fit in the file before anything is allocated.
  if (count > (fileSize - DB_PACK_INDEX_HEADER_SIZE) / ZONE_PACK_INDEX_BLOCK) DB_PackReadFailure(record);
  const uint64_t bytes = uint64_t{count} * ZONE_PACK_INDEX_BLOCK;
  // malloc(0) may return null, which would look like a lack of memory. An empty index gets one
  // byte, and its non-null pointer also marks the slot as loaded.
  auto* records = static_cast<ImagePackIndexRecord*>(malloc(bytes ? bytes : 1));
  if (!records) Com_Error(ERR_FATAL, "Out of memory for the index of '%s'", record->name);
  // Errors unwind as ComErrorJump, and the slot does not own the records yet, so they have to be
  // freed here before the error travels on.
  try {
    DB_ReadPackBytes(record, DB_PACK_INDEX_HEADER_SIZE, records, bytes);
    uint8_t* raw = reinterpret_cast<uint8_t*>(records);
    for (uint32_t i = 0; i < count; i++) {
      uint8_t* block = raw + uint64_t{i} * ZONE_PACK_INDEX_BLOCK;
      uint8_t clear[ZONE_PACK_INDEX_BLOCK];
      if (!DB_DecipherPackIndexBlock(block, clear)) DB_PackReadFailure(record);
      memcpy(block, clear, sizeof(clear));
    }
    // The digest covers the clear records, so every block must be deciphered in place before this
    // point.
    uint8_t computed[ZONE_DIGEST_SIZE];
    DB_Sha256(records, bytes, computed);
    if (!DB_VerifyRsaSignature(computed, signature)) DB_PackReadFailure(record);
    // The lookup is a binary search: an index out of order would miss parts that are there.
    for (uint32_t i = 1; i < count; i++) {
      // Equal starts fail as well, so a start names at most one record.
      if (records[i].start <= records[i - 1].start) DB_PackReadFailure(record);
    }
  } catch (const ComErrorJump&) {
    free(records);
    throw;
  }
  slot->records = records;
  slot->recordCount = count;
}

// The packed fields of a loaded sound: language tag, pack index, offset and size.
struct PackedSoundFields {
  uint16_t language;
  uint16_t pack;
  uint32_t unused;
  uint64_t offset;
  uint64_t size;
};
static_assert(sizeof(PackedSoundFields) == sizeof(SndFileLocation));

// The location is copied out and back with memcpy because its declared type is a different one of
// the same size. A pack index of 0 means that the sound does not wait in a pack.
PackedSoundFields DB_PackedFields(const LoadedSound* sound) {
  PackedSoundFields fields;
  memcpy(&fields, &sound->location, sizeof(fields));
  return fields;
}

// Takes the sound off the waiting list: the next collection skips it. Language, offset and size
// are written back unchanged.
void DB_ClearPackedIndex(LoadedSound* sound) {
  PackedSoundFields fields = DB_PackedFields(sound);
  fields.pack = 0;
  memcpy(&sound->location, &fields, sizeof(fields));
}

// Filled by DB_CollectPackedLoadedSounds and used by the size query and the read after it. The
// list only points at the sounds, so they must stay loaded in between. The largest size decides
// the read buffer.
struct PackedSounds {
  LoadedSound* list[DB_PACKED_SOUND_MAX];
  uint32_t count;
  uint64_t total;
  uint64_t largest;
} s_sounds;

void DB_ListPackedSound(XAssetHeader header, void*) {
  LoadedSound* sound = static_cast<LoadedSound*>(header);
  const PackedSoundFields fields = DB_PackedFields(sound);
  if (!fields.pack) return;
  if (s_sounds.count >= DB_PACKED_SOUND_MAX) {
    Com_Error(ERR_FATAL, "More than %d packed loaded sounds (the loaded sound pool)", DB_PACKED_SOUND_MAX);
  }
  s_sounds.list[s_sounds.count++] = sound;
  s_sounds.total += fields.size;
  s_sounds.largest = std::max(s_sounds.largest, fields.size);
}

}  // namespace

// ---- Slots ----

bool DB_StreamUsePackSlot(uint16_t index, uint16_t languageTag) {
  // Index 0 stands for no pack, so usable slots start at 1.
  if (index == 0 || index >= DB_IMAGE_PACK_SLOTS) return false;
  ImagePackSlot* slot = &g_stream.packs[index];
  // An open pack is only marked as used again. Its language tag matters just for the call that
  // opens it.
  if (slot->record && slot->record->fileHandle) {
    slot->inUse = true;
    return true;
  }
  ZoneRecord* record = &s_packRecords[index];
  I_snprintf(record->name, sizeof(record->name), "imagefile%d", static_cast<int>(index));
  record->fileHandle = Stream_OpenPack(g_stream.packHandles, DB_IMAGE_PACK_SLOTS, true, index, languageTag != 0);
  // The record is attached even when the open failed, which is why other functions test both the
  // record and its handle. A later call finds the null handle and tries again.
  slot->record = record;
  if (!record->fileHandle) return false;
  slot->inUse = true;
  return true;
}

// Slots that already have records are skipped, so this can be repeated after more packs are
// opened.
void DB_LoadImagePackIndexes() {
  for (ImagePackSlot& slot : g_stream.packs) {
    if (slot.record && slot.record->fileHandle && !slot.records) DB_LoadPackIndex(&slot);
  }
}

void DB_StreamCheckPartIndex(uint32_t file, uint64_t start, uint32_t check) {
  if (file == DB_STREAM_FILE_NONE || file >= DB_IMAGE_PACK_SLOTS) return;
  const ImagePackSlot& slot = g_stream.packs[file];
  if (!slot.records) return;
  // Finds the first record whose start is not below the wanted one. With starts 100, 200, 300 and
  // 200 wanted, mid 1 gives high 1, mid 0 gives low 1, and the search ends at record 1.
  uint32_t low = 0;
  uint32_t high = slot.recordCount;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (slot.records[mid].start < start) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // The search also ends somewhere when the start is absent, either past the end or on a larger
  // start, so bounds and equality are tested before the check value.
  if (low == slot.recordCount || slot.records[low].start != start || slot.records[low].check != check) {
    DB_PackReadFailure(slot.record);
  }
}

// Each slot adds one number, 0 when it is unused or has no index, so a number's place in the text
// tells its pack. Values print as signed: a checksum of 0xFFFFFFFF appears as -1. The text is one
// shared buffer that the next call overwrites.
const char* DB_GetImagePackChecksums() {
  char* text = g_stream.checksumText;
  int position = 0;
  text[0] = 0;
  for (const ImagePackSlot& slot : g_stream.packs) {
    uint32_t crc = 0;
    if (slot.record && slot.record->fileHandle && slot.records && slot.inUse) {
      crc = static_cast<uint32_t>(crc32(FS_ChecksumFeed(), reinterpret_cast<const Bytef*>(slot.records),
                                        slot.recordCount * ZONE_PACK_INDEX_BLOCK));
    }
    I_snprintfAppend(text, DB_IMAGE_PACK_CHECKSUM_TEXT_SIZE, &position, "%i ", static_cast<int>(crc));
  }
  return text;
}

// Files and indexes stay open. A pack counts in the checksum text again once DB_StreamUsePackSlot
// marks it.
void DB_ClearImagePackUse() {
  for (ImagePackSlot& slot : g_stream.packs) {
    if (slot.record && slot.record->fileHandle) slot.inUse = false;
  }
}

void DB_FreeImagePackIndexes() {
  for (ImagePackSlot& slot : g_stream.packs) {
    free(slot.records);
    slot.records = nullptr;
    slot.recordCount = 0;
  }
}

// ---- Packed loaded sounds ----

void DB_CollectPackedLoadedSounds() {
  s_sounds.count = 0;
  s_sounds.total = 0;
  s_sounds.largest = 0;
  DB_EnumXAssets(ASSET_TYPE_LOADED_SOUND, DB_ListPackedSound, nullptr, true);
  // Ordering by pack and then offset keeps the sounds of a pack together and reads them front to
  // back.
  std::sort(s_sounds.list, s_sounds.list + s_sounds.count, [](const LoadedSound* a, const LoadedSound* b) {
    const PackedSoundFields fa = DB_PackedFields(a);
    const PackedSoundFields fb = DB_PackedFields(b);
    return fa.pack != fb.pack ? fa.pack < fb.pack : fa.offset < fb.offset;
  });
}

uint64_t DB_GetPackedSoundBytes() { return s_sounds.total; }

void DB_ReadPackedLoadedSounds(bool reportProgress) {
  if (!s_sounds.count) return;
  static const char* const scope = "DB_ReadPackedLoadedSounds";
  VMem_BeginScope(scope, 0);
  // The chunk is the largest sound, at most 1 MiB, rounded up to whole granules. Longer sounds
  // take several turns of the inner loop.
  const uint64_t chunk = (std::min(s_sounds.largest, DB_SOUND_CHUNK_LIMIT) + DB_READ_ALIGNMENT - 1) /
                         DB_READ_ALIGNMENT * DB_READ_ALIGNMENT;
  char* const buffer = static_cast<char*>(VMem_Alloc(chunk + DB_SOUND_BUFFER_SLACK, DB_READ_ALIGNMENT, false));
  StreamHandle handle;
  Stream_ClearHandle(&handle);
  uint32_t openKey = UINT32_MAX;
  for (uint32_t i = 0; i < s_sounds.count; i++) {
    LoadedSound* sound = s_sounds.list[i];
    const PackedSoundFields fields = DB_PackedFields(sound);
    // The same pack number under another language tag is another file, so both form the key:
    // language 2 and pack 5 give 0x00020005.
    const uint32_t key = uint32_t{fields.language} << 16 | fields.pack;
    if (key != openKey) {
      Stream_CloseHandle(&handle);
      StreamFileId id{};
      id.languageFlag = fields.language;
      id.packIndex = fields.pack;
      id.packed.offset = 0;
      id.packed.size = 0;
      Stream_OpenPackFile(&handle, &id);
      openKey = key;
    }
    // A sound whose file did not open keeps its pack index, so a later collection lists it again.
    if (!Stream_IsOpen(&handle)) continue;
    uint8_t* data = const_cast<uint8_t*>(sound->data.data);
    for (uint64_t done = 0; done < fields.size;) {
      const uint64_t want = std::min(chunk, fields.size - done);
      // The read receives the address of this pointer and may move it, so the copy below starts
      // from it and not from the buffer.
      char* at = buffer;
      const uint64_t got = Stream_ReadAligned(&handle, 0, &at, fields.offset + done, want);
      // A sound without a data buffer is still read and counted, which keeps the progress in step
      // with the collected total.
      if (data) memcpy(data + done, at, got);
      if (reportProgress) DB_AddProgressStageBytes(static_cast<int32_t>(got));
      // A short read leaves the rest as it was: the file ends there.
      if (got < want) break;
      done += got;
    }
    DB_ClearPackedIndex(sound);
  }
  Stream_CloseHandle(&handle);
  VMem_EndScopeByName(scope, 0);
}

void DB_StreamClosePackFiles() {
  // The indexes go first, because resetting the slots below would lose the pointers to them.
  DB_FreeImagePackIndexes();
  for (int i = 0; i < DB_IMAGE_PACK_SLOTS; i++) {
    if (g_stream.packHandles[i]) DB_ActiveFileSys->CloseFile(g_stream.packHandles[i]);
    g_stream.packHandles[i] = nullptr;
    g_stream.packs[i] = ImagePackSlot{};
    s_packRecords[i] = ZoneRecord{};
  }
}
