// Streamed images: their part locations, residency and mip targets, the locks around the
// streaming tables, and the wanted set after every change of the loaded zones.

#include <cmath>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_stream_local.h"
#include "database/db_stream_marks.h"
#include "database/db_zonelist.h"
#include "render/backend/r_error.h"
#include "render/resources/r_code_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_image_stream.h"

StreamGlobals g_stream;

namespace {

thread_local bool t_holdsExclusive;
thread_local uint32_t t_lockDepth;
thread_local char t_lockToken;

// The address of a thread-local differs between running threads and is never 0, so it can stand
// for the lock's owner while 0 means free.
uintptr_t DB_StreamThreadToken() { return reinterpret_cast<uintptr_t>(&t_lockToken); }

uint32_t DB_ImageIndexOf(const void* image) { return DB_GetImageIndex(image); }

bool DB_IsStreamedImage(const GfxImage* image) { return image->streamingKind != 0; }

// The stored record of one part: no data (95), this zone (0) or a pack slot.
void DB_RegisterImagePart(GfxImage* image, uint32_t index, uint32_t level, const StreamFileRecord* record) {
  // The location is cleared first, so the early returns below leave the part with file
  // DB_STREAM_FILE_NONE and drop what an earlier image in this pool slot had stored.
  StreamPartLocation* location = &g_stream.locations[index][level];
  *location = StreamPartLocation{};
  if (!record || record->fileIndex == DB_IMAGE_PACK_NO_DATA) {
    image->streamParts[level] = GfxImageStreamPart{};
    return;
  }
  location->start = record->start;
  location->end = record->end;
  if (!record->end) return;
  if (record->fileIndex == ZONE_STREAM_FILE_HERE) {
    location->file = DB_STREAM_FILE_ZONE + DB_GetCurrentZoneIndex();
    return;
  }
  // A pack that can't be opened ends the zone read. The registry write lock is held at this point,
  // so it is released before the failure is raised.
  if (!DB_StreamUsePackSlot(record->fileIndex, record->packTag)) {
    DB_UnlockRegistryWrite();
    DB_ZoneReadFailure();
  }
  location->file = record->fileIndex;
}

}  // namespace

// ---- Locks ----

bool DB_StreamTryLock() {
  // The owner word decides re-entry: a thread that finds its own token only raises its depth,
  // while another thread must swap 0 for its token. After two locks by one thread, the first
  // unlock takes the depth from 2 to 1 and keeps the owner; the second stores 0 and frees the
  // lock.
  const uintptr_t me = DB_StreamThreadToken();
  if (g_stream.lockOwner.load() == me) {
    t_lockDepth++;
    return true;
  }
  uintptr_t expected = 0;
  if (!g_stream.lockOwner.compare_exchange_strong(expected, me)) return false;
  t_lockDepth = 1;
  return true;
}

void DB_StreamLock() {
  while (!DB_StreamTryLock()) Sys_Sleep(1);
}

void DB_StreamUnlock() {
  if (g_stream.lockOwner.load() != DB_StreamThreadToken() || !t_lockDepth) return;
  if (--t_lockDepth == 0) g_stream.lockOwner.store(0);
}

// The stop counter goes up before the wait for the zone-read section, because a streaming step may
// be holding that section; it comes down only once the section is owned. The result tells whether
// the renderer was yielded, and the caller has to keep it, as DB_StreamEndExclusive does nothing
// about the renderer.
bool DB_StreamBeginExclusive() {
  const bool yielded = R_YieldRenderer();
  // A running step sees the raised counter and gives up its batch.
  DB_StreamRaiseStop();
  Sys_EnterCriticalSection(CRITSECT_DB_ZONE_READ);
  g_dbLoad.streamStopCount.fetch_sub(1);
  t_holdsExclusive = true;
  return yielded;
}

void DB_StreamEndExclusive() {
  t_holdsExclusive = false;
  Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
}

bool DB_StreamHoldsExclusive() { return t_holdsExclusive; }

bool DB_StreamIsStopRequested() { return g_dbLoad.streamStopCount.load() != 0; }

// The throttle's pause ends early at a stop: a step that sleeps holds the zone-read section.
static std::mutex s_throttleLock;
static std::condition_variable s_throttleWake;

// The counter rises before the mutex is taken. A sleeper that tested it too early is then already
// waiting when notify_all runs, so the wake can't fall between its test and its sleep.
void DB_StreamRaiseStop() {
  g_dbLoad.streamStopCount.fetch_add(1);
  std::lock_guard<std::mutex> g(s_throttleLock);
  s_throttleWake.notify_all();
}

// ---- Lifecycle ----

void DB_StreamInit() {
  g_stream.interruptThreshold = DB_STREAM_INTERRUPT_NEVER;
  for (int32_t& drop : g_stream.cachedDrops) drop = 0;
  g_stream.cachedVideoMemoryBudget = false;
  g_stream.settingsChanged = 1;
  for (float& priority : g_stream.priority) priority = DB_STREAM_NO_DEMAND;
  DB_StreamInitPriorities();
}

void DB_StreamBeginMapLoad() {
  DB_StreamLock();
  for (float& priority : g_stream.priority) priority = DB_STREAM_NO_DEMAND;
  g_stream.preload = 1;
  g_stream.urgentShortfall = 0;
  DB_StreamUnlock();
}

void DB_StreamUpdateWanted(bool transientOnly) {
  DB_StreamLock();
  // The sets are rebuilt first and the residency update follows under the same hold of the lock,
  // so other users of the lock see both changes or neither.
  DB_RebuildStreamingSets(transientOnly);
  DB_StreamUpdateMaterialResidency();
  g_stream.pendingSteps = 0;
  DB_StreamUnlock();
}

void DB_StreamWake() {
  // Adds 2 only while fewer than 2 steps are pending: 0 becomes 2, 1 becomes 3, and repeated wakes
  // don't pile up.
  if (g_stream.pendingSteps.load() < 2) g_stream.pendingSteps.fetch_add(2);
  Sys_WakeDatabaseThread();
}

bool DB_StreamHasPendingStep() {
  if (DB_StreamIsStopRequested()) {
    g_stream.pendingSteps = 0;
    return false;
  }
  return g_stream.pendingSteps.load() != 0;
}

// ---- Images ----

void DB_StreamRegisterImage(void* header, bool) {
  GfxImage* image = static_cast<GfxImage*>(header);
  if (!DB_IsStreamedImage(image)) return;
  const uint32_t index = DB_ImageIndexOf(image);
  if (image->streamFlags & GFX_IMAGE_STREAM_HELD_BACK) {
    DB_StreamSetBit(g_stream.heldBack, index);
  } else {
    DB_StreamClearBit(g_stream.heldBack, index);
  }
  // Only a zone being read has part records; an image registered otherwise has no stream data.
  const bool reading = DB_GetZoneReadRecord() != nullptr;
  // Each level takes the next record in turn, even a no-data one; leaving one out would shift the
  // records of the images that follow in the zone.
  for (uint32_t level = 0; level < DB_STREAM_PARTS_PER_IMAGE; level++) {
    const StreamFileRecord* record = reading ? DB_NextStreamFileRecord() : nullptr;
    if (reading && !record) {
      DB_UnlockRegistryWrite();
      DB_ZoneReadFailure();
    }
    if (record) {
      DB_RegisterImagePart(image, index, level, record);
    } else {
      g_stream.locations[index][level] = StreamPartLocation{};
    }
  }
  // A first part registered without data has zero width and height and gives a diagonal of 0; a
  // part of 300 by 400 gives 500.
  const float w = image->streamParts[0].width;
  const float h = image->streamParts[0].height;
  g_stream.diagonal[index] = std::sqrt(w * w + h * h);
}

int DB_StreamCopyImage(void* source, void* destination, int mode) {
  GfxImage* from = static_cast<GfxImage*>(source);
  GfxImage* to = static_cast<GfxImage*>(destination);
  const uint32_t s = DB_ImageIndexOf(from);
  const uint32_t d = DB_ImageIndexOf(to);
  // Equal locations mean that both images name the same stored bytes, so in modes 1 and 3 the
  // destination keeps its loaded parts and takes over only the name. This is the one case that
  // returns 0.
  if ((mode == 1 || mode == 3) && DB_IsStreamedImage(from) && DB_IsStreamedImage(to) &&
      memcmp(g_stream.locations[s], g_stream.locations[d], sizeof(g_stream.locations[s])) == 0) {
    to->name = from->name;
    return 0;
  }
  if (mode != 0 && mode != 4) {
    // Eviction comes before the tables change, while the destination's loaded bits still match its
    // locations. Modes 0 and 4 skip it.
    DB_StreamEvictImage(to);
    if (mode == 1) R_ReleaseTexture(to);
  }
  // Both bits are read before either is written; the swap of mode 2 would otherwise read back a
  // value it had just overwritten.
  const bool sourceHeld = DB_StreamTestBit(g_stream.heldBack, s);
  const bool destinationHeld = DB_StreamTestBit(g_stream.heldBack, d);
  auto setHeld = [](uint32_t index, bool held) {
    held ? DB_StreamSetBit(g_stream.heldBack, index) : DB_StreamClearBit(g_stream.heldBack, index);
  };
  if (mode == 2) {
    setHeld(s, destinationHeld);
    setHeld(d, sourceHeld);
    StreamPartLocation saved[DB_STREAM_PARTS_PER_IMAGE];
    memcpy(saved, g_stream.locations[d], sizeof(saved));
    memcpy(g_stream.locations[d], g_stream.locations[s], sizeof(saved));
    memcpy(g_stream.locations[s], saved, sizeof(saved));
    const float diagonal = g_stream.diagonal[d];
    g_stream.diagonal[d] = g_stream.diagonal[s];
    g_stream.diagonal[s] = diagonal;
  } else {
    setHeld(d, sourceHeld);
    memcpy(g_stream.locations[d], g_stream.locations[s], sizeof(g_stream.locations[d]));
    g_stream.diagonal[d] = g_stream.diagonal[s];
  }
  return 1;
}

void DB_StreamEvictImage(void* header) {
  GfxImage* image = static_cast<GfxImage*>(header);
  // R_StreamDropImage is called for streamed images only, but the loaded bits are cleared for any
  // kind. A part's bit is level times DB_STREAM_IMAGE_SLOTS plus index, so the bits of one image
  // lie a whole pool apart.
  if (DB_IsStreamedImage(image)) R_StreamDropImage(DB_ImageIndexOf(image), true);
  const uint32_t index = DB_ImageIndexOf(image);
  for (uint32_t level = 0; level < DB_STREAM_PARTS_PER_IMAGE; level++) {
    DB_StreamClearBit(g_stream.loaded, level * DB_STREAM_IMAGE_SLOTS + index);
  }
}

// Goes further than DB_StreamEvictImage: the locations and the whole-image bit are cleared as
// well, so the next image in this pool slot doesn't inherit them.
void DB_StreamReleaseImage(void* header) {
  DB_StreamEvictImage(header);
  const uint32_t index = DB_ImageIndexOf(header);
  for (StreamPartLocation& location : g_stream.locations[index]) location = StreamPartLocation{};
  DB_StreamClearBit(g_stream.residentWhole, index);
}

void DB_InitImageStreaming(void* image) {
  uint8_t picmip[2];
  R_ChooseImageLoadLevel(static_cast<GfxImage*>(image), picmip);
}

void DB_ImagePostLoad(void* image) { DB_InitImageStreaming(image); }

bool DB_StreamImageHasLevel(const void* image, int level) {
  if (level < 0 || level >= static_cast<int>(DB_STREAM_PARTS_PER_IMAGE)) return false;
  return g_stream.locations[DB_ImageIndexOf(image)][level].file != DB_STREAM_FILE_NONE;
}

void DB_StreamSetImageResident(uint32_t imageIndex) {
  if (imageIndex < DB_STREAM_IMAGE_SLOTS) DB_StreamSetBit(g_stream.residentWhole, imageIndex);
}

uint32_t DB_StreamCumulativeSize(uint32_t image, uint32_t level) {
  return DB_StreamImageAt(image)->streamParts[level].sizeAndMips & DB_STREAM_PART_SIZE_MASK;
}

// ---- Residency ----

GfxImage* DB_GetStreamedImage(uint32_t imageIndex) {
  return imageIndex < DB_STREAM_IMAGE_SLOTS ? DB_StreamImageAt(imageIndex) : nullptr;
}

uint32_t DB_StreamGetOrder(const uint16_t** parts) {
  *parts = g_stream.requests;
  return g_stream.requestCount;
}

int32_t DB_StreamGetImportance(uint32_t part) { return part < DB_STREAM_PART_COUNT ? g_stream.fixed[part] : INT32_MAX; }

bool DB_StreamIsSettingsChanged() { return g_stream.settingsChanged.load() != 0; }

void DB_StreamSetPartLoaded(uint32_t part, bool loaded) {
  if (part >= DB_STREAM_PART_COUNT) return;
  loaded ? DB_StreamSetBit(g_stream.loaded, part) : DB_StreamClearBit(g_stream.loaded, part);
}

bool DB_StreamIsPartLoaded(uint32_t part) { return part < DB_STREAM_PART_COUNT && DB_StreamTestBit(g_stream.loaded, part); }

bool DB_StreamIsPartResident(uint32_t part) {
  return DB_StreamIsPartLoaded(part) || DB_StreamTestBit(g_stream.residentWhole, DB_StreamPartImage(part));
}

bool DB_StreamIsPartWanted(uint32_t part) {
  const uint32_t image = DB_StreamPartImage(part);
  // The marks also settle levels that have no stored part, so the bit alone isn't enough; the
  // location must name a file too.
  return DB_TestStreamBit(DB_GetStreamMarks()->images, part) &&
         g_stream.locations[image][DB_StreamPartLevel(part)].file != DB_STREAM_FILE_NONE;
}

// ---- Mip targets ----

int DB_StreamGetTargetPart(uint32_t imageIndex) {
  // Picks the smaller of 3 minus the drop and the last part. With a drop of 1, an image of four
  // parts gets part 2 and one of two parts gets part 1. A category outside the cases gets part 1
  // at once, without a look at the settings or the part count.
  const GfxImage* image = DB_StreamImageAt(imageIndex);
  int drop = 0;
  if (!(image->streamFlags & GFX_IMAGE_STREAM_NEVER_REDUCED)) {
    switch (image->streamCategory) {
      case 0: case 1: case 2: case 3: case 15: case 16: case 17:
        drop = g_stream.cachedDrops[0];
        break;
      case 5: case 10: case 12: case 13: case 14:
        drop = g_stream.cachedDrops[1];
        break;
      case 8:
        drop = g_stream.cachedDrops[2];
        break;
      case 11:
        drop = Dvar_GetIntByHash(DB_DVAR_STREAM_DROP_CATEGORY11);
        break;
      default:
        return 1;
    }
  }
  const uint32_t byDrop = static_cast<uint32_t>(3 - drop);
  // An image without parts wraps to 65535 and so takes the settings' target.
  const uint32_t last = static_cast<uint16_t>(R_StreamLevelCount(image) - 1);
  return static_cast<int>(byDrop < last ? byDrop : last);
}

// One wait, not a poll: the thread sleeps once per throttled step, and a stop wakes it at once.
void DB_StreamThrottleSleep() {
  const int total = g_stream.settingsChanged.load() ? 0 : Dvar_GetIntByHash(DB_DVAR_STREAM_THROTTLE_MSEC);
  if (total <= 0) return;
  std::unique_lock<std::mutex> g(s_throttleLock);
  // The test is also made before sleeping, so a stop raised earlier ends the pause at once, and a
  // spurious wake goes back to waiting.
  s_throttleWake.wait_for(g, std::chrono::milliseconds(total), [] { return DB_StreamIsStopRequested(); });
}

// ---- Files ----

ZoneRecord* DB_StreamRecordOfFile(uint32_t file) {
  if (file >= DB_STREAM_FILE_ZONE) {
    // File 0x105 gives zone 5. Zone 0 is not accepted as a source and yields null, as does an
    // index past the table.
    const uint32_t zone = file - DB_STREAM_FILE_ZONE;
    return zone > 0 && zone < DB_ZONE_SLOT_COUNT ? &g_dbLoad.zones[zone] : nullptr;
  }
  return file > 0 && file < DB_IMAGE_PACK_SLOTS ? g_stream.packs[file].record : nullptr;
}

uint32_t DB_StreamFileOfRecord(const ZoneRecord* record) {
  if (!record) return DB_STREAM_FILE_NONE;
  // The inverse of DB_StreamRecordOfFile. A record inside the zone array gets its number from the
  // pointer distance; anything else is looked for among the pack slots, and an unknown record
  // gives DB_STREAM_FILE_NONE.
  if (record >= &g_dbLoad.zones[1] && record < &g_dbLoad.zones[DB_ZONE_SLOT_COUNT]) {
    return DB_STREAM_FILE_ZONE + static_cast<uint32_t>(record - g_dbLoad.zones);
  }
  for (uint32_t slot = 1; slot < DB_IMAGE_PACK_SLOTS; slot++) {
    if (g_stream.packs[slot].record == record) return slot;
  }
  return DB_STREAM_FILE_NONE;
}
