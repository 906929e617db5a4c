#pragma once
// The streaming tables that the image, pack-file, step and priority files share. Per-part state
// is indexed by part number, per-image state by the image pool index.

#include <atomic>
#include <cstdint>

#include "database/db_pools.h"
#include "database/db_stream.h"
#include "database/zone/db_zone.h"
#include "render/resources/r_material_types.h"

struct ZoneRecord;

constexpr uint32_t DB_STREAM_PART_SIZE_MASK = 0x3FFFFFF;

// Where the compressed bytes of a part lie, end exclusive. file: 0 none, 1-96 an image pack
// slot, DB_STREAM_FILE_ZONE + zone index a zone file.
struct StreamPartLocation {
  uint64_t start;
  uint64_t end;
  uint32_t file;
  uint32_t unused;
};
static_assert(sizeof(StreamPartLocation) == 24);
constexpr uint32_t DB_STREAM_FILE_NONE = 0;
constexpr uint32_t DB_STREAM_FILE_ZONE = 0x100;

struct ImagePackIndexRecord {
  uint64_t start;
  uint32_t check;
  uint32_t unused;
};
static_assert(sizeof(ImagePackIndexRecord) == ZONE_PACK_INDEX_BLOCK);

struct ImagePackSlot {
  ZoneRecord* record;  // the reader's file record: name "imagefile%d" and the pack's handle
  bool inUse;
  uint32_t recordCount;
  ImagePackIndexRecord* records;
};

struct StreamReadEntry {
  uint32_t part;
  uint8_t* destination;
  uint64_t allocSize;
};

struct StreamGlobals {
  // Per image.
  StreamPartLocation locations[DB_STREAM_IMAGE_SLOTS][DB_STREAM_PARTS_PER_IMAGE];
  float diagonal[DB_STREAM_IMAGE_SLOTS];
  uint32_t heldBack[DB_STREAM_IMAGE_SLOTS / 32];
  uint32_t residentWhole[DB_STREAM_IMAGE_SLOTS / 32];
  // Per part.
  uint32_t loaded[DB_STREAM_PART_BIT_WORDS];
  uint32_t inBatch[DB_STREAM_PART_BIT_WORDS];
  float priority[DB_STREAM_PART_COUNT];
  int32_t fixed[DB_STREAM_PART_COUNT];
  uint16_t requests[DB_STREAM_PART_COUNT];
  uint32_t requestCount;
  // The batch of the current step, in file order.
  uint16_t batch[DB_STREAM_BATCH_CAPACITY];
  uint32_t batchCount;
  uint32_t batchFile;
  // Reads in flight: processed <= prepared <= issued <= queued, slot = counter % 256.
  StreamReadEntry ring[DB_STREAM_RING_SIZE];
  uint32_t processed;
  uint32_t prepared;
  uint32_t issued;
  uint32_t queued;
  bool readAheadStarted;
  // Control words.
  std::atomic<int32_t> pendingSteps;
  std::atomic<int32_t> preload;
  std::atomic<int32_t> urgentShortfall;
  std::atomic<int32_t> interruptThreshold;
  std::atomic<int32_t> abort;
  int32_t cachedDrops[3];
  bool cachedVideoMemoryBudget;
  std::atomic<int32_t> settingsChanged;
  // The streaming lock: the owner thread's token, 0 free; the depth is per thread.
  std::atomic<uintptr_t> lockOwner;
  // Progress of the wanted-part load.
  bool reportProgress;
  // Pack files.
  ImagePackSlot packs[DB_IMAGE_PACK_SLOTS];
  DBFile* packHandles[DB_IMAGE_PACK_SLOTS];
  char checksumText[DB_IMAGE_PACK_CHECKSUM_TEXT_SIZE];
};

extern StreamGlobals g_stream;

inline bool DB_StreamTestBit(const uint32_t* bits, uint32_t index) {
  return (bits[index >> 5] & (0x80000000u >> (index & 31))) != 0;
}
inline void DB_StreamSetBit(uint32_t* bits, uint32_t index) { bits[index >> 5] |= 0x80000000u >> (index & 31); }
inline void DB_StreamClearBit(uint32_t* bits, uint32_t index) { bits[index >> 5] &= ~(0x80000000u >> (index & 31)); }

inline uint32_t DB_StreamPartImage(uint32_t part) { return part % DB_STREAM_IMAGE_SLOTS; }
inline uint32_t DB_StreamPartLevel(uint32_t part) { return part / DB_STREAM_IMAGE_SLOTS; }

inline GfxImage* DB_StreamImageAt(uint32_t index) { return static_cast<GfxImage*>(DB_GetImageAtIndex(index)); }
// The cumulative decoded size of parts 0..level of an image.
uint32_t DB_StreamCumulativeSize(uint32_t image, uint32_t level);

// The reader's file record of a location's file (a pack slot or a zone), or null.
ZoneRecord* DB_StreamRecordOfFile(uint32_t file);
// The pack slot of an index in a stored part record, opened and marked in use; false when it
// cannot be opened.
bool DB_StreamUsePackSlot(uint16_t index, uint16_t languageTag);
// Closes every image pack and forgets its slot (tests, and a file system change).
void DB_StreamClosePackFiles();
// Fatal unless the part's start offset and check value are in its pack file's index.
void DB_StreamCheckPartIndex(uint32_t file, uint64_t start, uint32_t check);

// The wanted bits (the loaded zones' settled parts).
bool DB_StreamIsPartWanted(uint32_t part);
// Mip targets and the throttle.
void DB_StreamThrottleSleep();
bool DB_StreamIsStopRequested();

// The request list again from the in-use materials.
void DB_StreamBuildRequestList();
// Test seams of the stream step.
void DB_StreamSelectBatch(bool preload, uint32_t currentFile, uint64_t position);
void DB_StreamReadBatch();
void DB_StreamQuantisePriorities();
// The step's current-file key of a reader record.
uint32_t DB_StreamFileOfRecord(const ZoneRecord* record);

// The total size of the packed sounds of the last collection.
uint64_t DB_GetPackedSoundBytes();

// Priorities.
void DB_StreamInitPriorities();
void DB_StreamResetPriorities();
