// The stream step: priorities quantised, a batch of parts of one file chosen near the reader,
// read through the zone reader's window in file order, checked against the pack index and
// handed to the renderer; and the load of every wanted part after the loaded zones change.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_progress.h"
#include "database/db_stream_local.h"
#include "database/db_stream_marks.h"
#include "render/resources/r_image_stream.h"

namespace {

// The first four are in quantised priority units, where a smaller value is more urgent;
// DB_STREAM_UNWANTED_PROGRESS is compared with the unscaled float priority.
constexpr int32_t DB_STREAM_PRELOAD_FIRST = 8192;
constexpr int32_t DB_STREAM_PRELOAD_LIMIT = 16384;
constexpr int32_t DB_STREAM_SCAN_SLACK = 4096;
constexpr int32_t DB_STREAM_URGENT = 8192;
constexpr uint64_t DB_STREAM_ZLIB_SLACK = 32;
constexpr float DB_STREAM_UNWANTED_PROGRESS = 0.5f;

const StreamPartLocation& DB_Location(uint32_t part) {
  return g_stream.locations[DB_StreamPartImage(part)][DB_StreamPartLevel(part)];
}

bool DB_AboveTarget(uint32_t part) {
  return static_cast<int>(DB_StreamPartLevel(part)) > DB_StreamGetTargetPart(DB_StreamPartImage(part));
}

// Part numbers run level by level, level * DB_STREAM_IMAGE_SLOTS + image, so subtracting one slot
// count gives the next coarser level of the same image. Level 0 has nothing below it and passes.
bool DB_CoarserResident(uint32_t part) { return part < DB_STREAM_IMAGE_SLOTS || DB_StreamIsPartResident(part - DB_STREAM_IMAGE_SLOTS); }

// 1. Mip targets: parts above them never compete.
void DB_ApplyMipTargets() {
  // Must run after DB_StreamQuantisePriorities, which rewrites the whole fixed array and would
  // wipe these overrides.
  for (uint32_t image = 0; image < DB_STREAM_IMAGE_SLOTS; image++) {
    const uint32_t target = static_cast<uint32_t>(DB_StreamGetTargetPart(image));
    // A target of -1 would also work: the unsigned sum wraps to 0 and all levels of the image are
    // excluded.
    for (uint32_t level = target + 1; level < DB_STREAM_PARTS_PER_IMAGE; level++) {
      g_stream.fixed[level * DB_STREAM_IMAGE_SLOTS + image] = DB_STREAM_FIXED_ABOVE_TARGET;
    }
  }
}

// ---- Settings ----

bool DB_EvictAboveTarget() {
  for (uint32_t image = 0; image < DB_STREAM_IMAGE_SLOTS; image++) {
    const int target = DB_StreamGetTargetPart(image);
    // Finest level first, so that an image does not keep a fine level after losing a coarser one.
    // The first refusal ends the pass, and a later step starts it again.
    for (int level = static_cast<int>(DB_STREAM_PARTS_PER_IMAGE) - 1; level > target; level--) {
      const uint32_t part = static_cast<uint32_t>(level) * DB_STREAM_IMAGE_SLOTS + image;
      if (!DB_StreamIsPartLoaded(part)) continue;
      if (!R_StreamEvictLevel(DB_StreamImageAt(image), part)) {
        DB_StreamThrottleSleep();
        return false;
      }
    }
  }
  return true;
}

bool DB_RestoreToTarget() {
  if (g_dbLoad.streamResetRequest.load()) return false;
  for (uint32_t image = 0; image < DB_STREAM_IMAGE_SLOTS; image++) {
    const int target = DB_StreamGetTargetPart(image);
    GfxImage* header = DB_StreamImageAt(image);
    for (int level = static_cast<int>(DB_STREAM_PARTS_PER_IMAGE) - 1; level > target; level--) {
      const uint32_t part = static_cast<uint32_t>(level) * DB_STREAM_IMAGE_SLOTS + image;
      if (DB_StreamIsPartWanted(part) && DB_StreamIsPartLoaded(part) && !R_StreamEvictLevel(header, part)) {
        DB_StreamThrottleSleep();
        return false;
      }
    }
    // Coarse to fine, the reverse of the eviction above, so that a level is added after the wanted
    // coarser ones.
    for (int level = 0; level <= target; level++) {
      const uint32_t part = static_cast<uint32_t>(level) * DB_STREAM_IMAGE_SLOTS + image;
      if (DB_StreamIsPartWanted(part) && !DB_StreamIsPartResident(part) && !R_StreamMakeResident(header, part, false)) {
        DB_StreamThrottleSleep();
        return false;
      }
    }
  }
  return true;
}

bool DB_StreamCheckSettings() {
  const int32_t drops[3] = {Dvar_GetIntByHash(DB_DVAR_STREAM_DROP_WORLD), Dvar_GetIntByHash(DB_DVAR_STREAM_DROP_MODELS),
                            Dvar_GetIntByHash(DB_DVAR_STREAM_DROP_CATEGORY8)};
  const bool budget = Dvar_GetBoolByHash(DB_DVAR_STREAM_VIDEO_MEMORY_BUDGET);
  if (memcmp(drops, g_stream.cachedDrops, sizeof(drops)) != 0 || budget != g_stream.cachedVideoMemoryBudget) {
    // The cached values are updated at once, so from here on settingsChanged alone remembers that
    // the work is unfinished.
    memcpy(g_stream.cachedDrops, drops, sizeof(drops));
    g_stream.cachedVideoMemoryBudget = budget;
    g_stream.settingsChanged = 1;
  }
  if (!g_stream.settingsChanged.load()) return true;
  // Eviction and trimming come before restoring, to free memory first. A false from one of them
  // leaves the flag set, and DB_StreamStep then selects no batch.
  if (!DB_EvictAboveTarget() || !R_StreamTrimToBudget() || !DB_RestoreToTarget()) return false;
  g_stream.settingsChanged = 0;
  return true;
}

// ---- Batch selection ----

// Current file first, then the others by their file keys; within a file by offset.
struct DBFileOrder {
  uint32_t current;
  // With file 7 current, parts of files 3, 5 and 7 come out as 7, 3, 5, which saves a switch of
  // file when the current one still has work.
  bool operator()(uint16_t a, uint16_t b) const {
    const StreamPartLocation& la = DB_Location(a);
    const StreamPartLocation& lb = DB_Location(b);
    if (la.file != lb.file) {
      if (la.file == current) return true;
      if (lb.file == current) return false;
      return la.file < lb.file;
    }
    return la.start < lb.start;
  }
};

uint64_t DB_Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

struct DBChoice {
  bool chosen = false;
  uint32_t file = DB_STREAM_FILE_NONE;
  uint64_t start = 0;
};

// Decides whether a part replaces the choice so far. The current file beats other files, and
// within it the part nearest the reader wins. Between other files the first one found stays, and
// just an earlier offset in that same file can replace it.
bool DB_IsContender(const StreamPartLocation& at, const DBChoice& choice, uint32_t current, uint64_t position) {
  const bool inCurrent = at.file == current;
  if (!choice.chosen) return true;
  const bool choiceInCurrent = choice.file == current;
  if (inCurrent && !choiceInCurrent) return true;
  if (inCurrent && choiceInCurrent) {
    if (DB_Distance(at.start, position) < DB_Distance(choice.start, position)) return true;
    // Behind the reader a seek back is needed anyway, so a slightly earlier start is worth taking
    // to cover both parts. With the reader at 1000 and the choice at 900, a part at 800 is farther
    // away but still wins if 100 is less than DB_STREAM_NEAR_BEFORE.
    return at.start < position && choice.start < position && at.start < choice.start &&
           choice.start - at.start < DB_STREAM_NEAR_BEFORE;
  }
  return !inCurrent && !choiceInCurrent && at.file == choice.file && at.start < choice.start;
}

}  // namespace

void DB_StreamQuantisePriorities() {
  for (uint32_t part = 0; part < DB_STREAM_PART_COUNT; part++) {
    float priority = g_stream.priority[part];
    // NaN fails both range tests below and would reach the conversion, so it is replaced first.
    if (std::isnan(priority)) priority = DB_STREAM_NO_DEMAND;
    // Out of the 32-bit range a conversion would be undefined: such parts are as far as can be.
    const float scaled = priority * DB_STREAM_FIXED_SCALE;
    // 2147483520 is the largest float below 2^31; the next one up no longer fits an int32_t.
    if (scaled >= 2147483520.0f) {
      g_stream.fixed[part] = INT32_MAX;
    } else if (scaled <= -2147483520.0f) {
      g_stream.fixed[part] = INT32_MIN;
    } else {
      g_stream.fixed[part] = static_cast<int32_t>(scaled);
    }
  }
}

// Sorts the request list in place, picks the part where reading should start, then gathers
// neighbours from the same file into g_stream.batch. When nothing can be read it returns without
// touching batchCount, so the caller must zero that first.
void DB_StreamSelectBatch(bool preload, uint32_t current, uint64_t position) {
  uint16_t* list = g_stream.requests;
  const uint32_t count = g_stream.requestCount;
  const int32_t* fixed = g_stream.fixed;
  // 1.
  std::sort(list, list + count, [fixed](uint16_t a, uint16_t b) { return fixed[a] != fixed[b] ? fixed[a] < fixed[b] : a < b; });
  // 2.
  if (preload) {
    // Preloading trades exact priority for fewer seeks: parts below 8192 form one group and those
    // below 16384 the next, each then sorted by file and offset.
    uint32_t a = 0;
    while (a < count && fixed[list[a]] < DB_STREAM_PRELOAD_FIRST) a++;
    uint32_t b = a;
    while (b < count && fixed[list[b]] < DB_STREAM_PRELOAD_LIMIT) b++;
    std::sort(list, list + a, DBFileOrder{current});
    std::sort(list + a, list + b, DBFileOrder{current});
  }
  // 3.
  DBChoice choice;
  int32_t first = 0;
  int64_t bound = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t part = list[i];
    const StreamPartLocation& at = DB_Location(part);
    if (DB_StreamIsPartResident(part) || at.file == DB_STREAM_FILE_NONE) continue;
    const int32_t p = fixed[part];
    // Until a part is accepted, each candidate sets these limits anew, so one that is passed over
    // for a missing coarser level does not fix the window.
    if (!choice.chosen) {
      first = p;
      // Priority 5000 lets parts up to 9096 compete on position; at 0 or below just parts of equal
      // priority do.
      bound = p > 0 ? int64_t{p} + DB_STREAM_SCAN_SLACK : p;
      if (preload) {
        if (p > DB_STREAM_PRELOAD_LIMIT) {
          // The remaining requests are beyond the preload limit, so the rest of the selection,
          // including the batch limit, follows the normal rules.
          preload = false;
        } else {
          bound = std::min<int64_t>(bound, DB_STREAM_PRELOAD_LIMIT);
        }
      }
    }
    if (p > bound) break;
    if (!DB_IsContender(at, choice, current, position)) continue;
    if (!DB_CoarserResident(part)) continue;
    choice.chosen = true;
    choice.file = at.file;
    choice.start = at.start;
    // The file order has already put the preferred start first, so the first usable part is final.
    if (preload) break;
  }
  if (!choice.chosen) return;
  g_stream.batchFile = choice.file;
  // 4.
  g_stream.abort = 0;
  int64_t batchBound;
  if (preload) {
    batchBound = DB_STREAM_PRELOAD_LIMIT;
  } else if (first < 0) {
    // All negative priorities may share the batch, but none from 0 up.
    batchBound = -1;
  } else if (first == 0) {
    batchBound = 0;
    g_stream.interruptThreshold = 0;
  } else {
    // A first priority of 10000 gives threshold 5904 and batch limit 16384; 20000 gives 15904 and
    // 30000. The threshold is kept at 1 or more, so 3000 gives 1.
    g_stream.interruptThreshold = std::max(first - DB_STREAM_SCAN_SLACK, 1);
    batchBound = first > DB_STREAM_PRELOAD_LIMIT ? int64_t{first} + first / 2
                                                 : std::max<int64_t>(int64_t{first} + DB_STREAM_SCAN_SLACK, DB_STREAM_PRELOAD_LIMIT);
  }
  // 5.
  uint32_t taken = 0;
  for (uint32_t i = 0; i < count && taken < DB_STREAM_BATCH_CAPACITY; i++) {
    const uint32_t part = list[i];
    if (DB_StreamIsPartResident(part)) continue;
    if (fixed[part] > batchBound) break;
    const StreamPartLocation& at = DB_Location(part);
    // The test for an earlier start must precede the subtraction, which is unsigned and would
    // wrap.
    if (at.file != choice.file || at.start < choice.start || at.start - choice.start >= DB_STREAM_BATCH_SPAN) continue;
    // A missing coarser level is acceptable if this batch has already taken it. A finer part
    // listed before its coarser one is left for a later batch.
    if (!DB_CoarserResident(part) && !DB_StreamTestBit(g_stream.inBatch, part - DB_STREAM_IMAGE_SLOTS)) continue;
    DB_StreamSetBit(g_stream.inBatch, part);
    g_stream.batch[taken++] = static_cast<uint16_t>(part);
  }
  // The marks serve this selection alone; clearing just the bits that were set leaves the map
  // empty for the next one.
  for (uint32_t i = 0; i < taken; i++) DB_StreamClearBit(g_stream.inBatch, g_stream.batch[i]);
  // 6.
  std::sort(g_stream.batch, g_stream.batch + taken,
            [](uint16_t a, uint16_t b) { return DB_Location(a).start < DB_Location(b).start; });
  // The batch is now in file order, which DB_ReadPart depends on because it fails on a part that
  // starts behind the reader.
  g_stream.batchCount = taken;
}

// ---- Reads ----

namespace {

// The ring counters only count up during a read and are reduced modulo the ring size on access.
// They keep processed <= prepared <= issued <= queued, and queued - processed is the number of
// occupied entries.
void DB_ResetRing() {
  g_stream.processed = g_stream.prepared = g_stream.issued = g_stream.queued = 0;
  g_stream.readAheadStarted = false;
}

// False means that the ring is full or the range cannot be planned now; the caller must process
// reads and then offer the same part again.
bool DB_StreamQueuePart(uint32_t part) {
  if (g_stream.queued - g_stream.processed >= DB_STREAM_RING_SIZE) return false;
  const StreamPartLocation& at = DB_Location(part);
  if (DB_PlanStreamReadRange(at.start, at.end) != 0) return false;
  g_stream.ring[g_stream.queued % DB_STREAM_RING_SIZE] = {part, nullptr, 0};
  g_stream.queued++;
  return true;
}

void DB_PrepareReads() {
  const uint64_t position = DB_GetStreamReadPosition();
  while (g_stream.prepared < g_stream.issued) {
    StreamReadEntry* entry = &g_stream.ring[g_stream.prepared % DB_STREAM_RING_SIZE];
    const StreamPartLocation& at = DB_Location(entry->part);
    // The next part to be processed is prepared however far away it is, since the caller reads it
    // right after this; later ones must start within DB_STREAM_PREPARE_AHEAD.
    if (g_stream.prepared != g_stream.processed && at.start >= position + DB_STREAM_PREPARE_AHEAD) break;
    // The size covers all levels up to this one, not this level alone.
    entry->allocSize = DB_StreamCumulativeSize(DB_StreamPartImage(entry->part), DB_StreamPartLevel(entry->part));
    // Parts that are not wanted are missing from the total set by DB_StreamLoadWantedParts, so
    // urgent ones add their bytes to the expected amount here.
    if (DB_IsProgressStageCurrent() && !DB_StreamIsPartWanted(entry->part) &&
        g_stream.priority[entry->part] < DB_STREAM_UNWANTED_PROGRESS) {
      DB_AddProgressStageExpectedBytes(at.end - at.start);
    }
    g_stream.prepared++;
  }
}

// False when the renderer cannot take the part now.
bool DB_CanTakePart(const StreamReadEntry& entry) {
  const int32_t fixed = g_stream.fixed[entry.part];
  // The upload credit is ignored while a settings change is pending; the checks for space and
  // queue room still apply.
  if (!g_stream.settingsChanged.load() && R_StreamUploadCreditExhausted()) return false;
  if (!R_StreamCanFit(static_cast<uint32_t>(entry.allocSize), fixed)) {
    if (fixed <= DB_STREAM_URGENT) g_stream.urgentShortfall = 1;
    return false;
  }
  return !R_StreamQueueFull();
}

// The part's bytes into the renderer's destination, checked and with its leftover skipped.
void DB_ReadPart(StreamReadEntry* entry) {
  const uint32_t image = DB_StreamPartImage(entry->part);
  const uint32_t level = DB_StreamPartLevel(entry->part);
  const StreamPartLocation& at = DB_Location(entry->part);
  uint8_t* destination = R_StreamGetStagingBuffer(entry->part, static_cast<uint32_t>(entry->allocSize));
  const uint64_t position = DB_GetStreamReadPosition();
  // Parts of one file never overlap: a part behind the reader is bad data.
  if (position > at.start || at.end < at.start) DB_ZoneReadFailure();
  // A null destination moves the reader over the gap between two parts.
  if (position < at.start) DB_ReadZoneRaw(nullptr, at.start - position);
  // The part stores just its own level. If the sizes add up to 5000 through the level below and
  // 21000 through this one, 16000 bytes are read.
  const uint32_t below = level ? DB_StreamCumulativeSize(image, level - 1) : 0;
  const uint32_t total = DB_StreamCumulativeSize(image, level);
  if (total < below) DB_ZoneReadFailure();
  DB_BeginStreamPart();
  const uint32_t check = DB_ReadStreamPart(destination, total - below);
  // The check comes before the image's pixels pointer is set, so data that fails it is not
  // published here.
  DB_StreamCheckPartIndex(at.file, at.start, check);
  const uint64_t consumed = DB_GetStreamPartConsumed();
  const uint64_t length = at.end - at.start;
  if (consumed > length) DB_ZoneReadFailure();
  const uint64_t rest = length - consumed;
  // Zlib data may leave up to 31 bytes unread, while other compressions must use the part exactly.
  // With a length of 1000 and 980 consumed, the 20 left over pass for zlib and fail otherwise.
  if (DB_GetZoneCompression() == ZONE_COMPRESSION_ZLIB ? rest >= DB_STREAM_ZLIB_SLACK : rest != 0) DB_ZoneReadFailure();
  if (rest) DB_ReadZoneRaw(nullptr, rest);
  DB_EndStreamPart();
  DB_StreamImageAt(image)->pixels = destination;
}

}  // namespace

// 1 when everything went through, 0 after an abort.
int DB_StreamProcessReads(bool interruptible, bool final) {
  // With final set, the loop runs until the queue is empty. Without it, the loop returns after a
  // part as soon as no zone read is in flight, so that the caller can queue more.
  int result = 1;
  for (;;) {
    // 1.
    if (g_stream.processed == g_stream.issued) {
      // Queued ranges are committed together once the previous group is done; an empty queue ends
      // the call here.
      if (g_stream.queued == g_stream.issued) return result;
      DB_CommitStreamReadRange();
      DB_TakeStreamSeekFlag();
      g_stream.issued = g_stream.queued;
      g_stream.readAheadStarted = false;
    }
    // Stop and abort requests count just for interruptible calls, so DB_StreamLoadWantedParts,
    // which passes false, is not cut short by them.
    bool aborting = interruptible && (DB_StreamIsStopRequested() || g_stream.abort.load());
    StreamReadEntry* entry = nullptr;
    if (!aborting) {
      // 3-4.
      DB_PrepareReads();
      if (!g_stream.readAheadStarted) {
        DB_StartStreamReadAhead();
        g_stream.readAheadStarted = true;
      }
      // 5.
      entry = &g_stream.ring[g_stream.processed % DB_STREAM_RING_SIZE];
      if (interruptible) {
        // The image's target may have dropped since the batch was selected, in which case the rest
        // of the batch is out of date.
        if (DB_AboveTarget(entry->part)) {
          aborting = true;
        } else if (!DB_CanTakePart(*entry)) {
          DB_StreamThrottleSleep();
          aborting = true;
        }
      }
    }
    if (!aborting) {
      // 6-7.
      DB_ReadPart(entry);
      g_stream.processed++;
      GfxImage* image = DB_StreamImageAt(DB_StreamPartImage(entry->part));
      // A part above its target can get here in a call that is not interruptible; it is read to
      // keep the stream in step but not made resident.
      if (!DB_AboveTarget(entry->part) && !R_StreamMakeResident(image, entry->part, interruptible)) aborting = true;
    }
    if (aborting) {
      // Only what was prepared is still read; the rest of the batch is dropped.
      g_stream.issued = g_stream.queued = g_stream.prepared;
      if (g_stream.processed == g_stream.prepared) return 0;
      result = 0;
      // Parts already prepared are finished without further interruption. With 3 processed, 5
      // prepared and 9 queued, the queue shrinks to 5, two more parts are read and the result is
      // 0.
      interruptible = false;
      final = true;
      continue;
    }
    // 8.
    if (!DB_IsZoneReadInFlight() && (!final || g_stream.processed == g_stream.queued)) return result;
  }
}

void DB_StreamReadBatch() {
  // batchFile has a meaning just when a batch was chosen, so batchCount is tested first.
  ZoneRecord* record = g_stream.batchCount ? DB_StreamRecordOfFile(g_stream.batchFile) : nullptr;
  if (!record) {
    DB_StreamThrottleSleep();
    return;
  }
  DB_BeginStreamRead(record);
  DB_ResetRing();
  bool aborted = false;
  for (uint32_t i = 0; i < g_stream.batchCount && !aborted; i++) {
    // A refused part is offered again after some reads have made room; an abort gives up the
    // remaining parts.
    while (!DB_StreamQueuePart(g_stream.batch[i])) {
      if (!DB_StreamProcessReads(true, false)) {
        aborted = true;
        break;
      }
    }
  }
  if (!aborted) DB_StreamProcessReads(true, true);
  // Runs after an abort too, so that each begun read is ended.
  DB_EndStreamRead();
  // The threshold belongs to the batch just read and must not affect what follows.
  g_stream.interruptThreshold = DB_STREAM_INTERRUPT_NEVER;
}

// Does one round of streaming on the calling thread. A complete round takes two off pendingSteps,
// one when the priorities are captured and one at the end, so the counter still shows work while
// the batch is being read.
void DB_StreamStep() {
  if (!g_stream.pendingSteps.load()) return;
  // 1.
  if (DB_StreamIsStopRequested()) {
    g_stream.pendingSteps = 0;
    return;
  }
  Sys_EnterCriticalSection(CRITSECT_DB_ZONE_READ);
  // Both conditions are tested again because they may have changed while this thread waited for
  // the critical section.
  if (!g_stream.pendingSteps.load() || DB_StreamIsStopRequested()) {
    if (DB_StreamIsStopRequested()) g_stream.pendingSteps = 0;
    Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
    return;
  }
  // 2.
  if (!DB_StreamTryLock()) {
    // pendingSteps is left alone, so the step is tried again later, and the sleep comes after
    // leaving the section so that others can enter it.
    Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
    Sys_Sleep(1);
    return;
  }
  // 3.
  g_stream.pendingSteps.fetch_sub(1);
  DB_StreamQuantisePriorities();
  DB_ApplyMipTargets();
  // The lock covers just the capture of the priorities; selection then compares the fixed copies,
  // so the slow reads do not hold it.
  DB_StreamUnlock();
  // 4-5.
  if (DB_StreamCheckSettings()) {
    // DB_StreamSelectBatch leaves the count alone when it finds nothing, and an old count would
    // have the last batch read again.
    g_stream.batchCount = 0;
    DB_StreamSelectBatch(g_stream.preload.load() != 0, DB_StreamFileOfRecord(DB_GetLastIssuedReadRecord()),
                         DB_GetLastIssuedReadEnd());
    DB_StreamReadBatch();
  }
  // 6.
  g_stream.pendingSteps.fetch_sub(1);
  Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
}

// ---- Wanted parts at once ----

namespace {

// Static because of its size, which means that DB_StreamLoadWantedParts must not run twice at
// once.
uint32_t s_wanted[DB_STREAM_PART_COUNT];

}  // namespace

void DB_StreamBuildRequestList() {
  static uint32_t parts[DB_STREAM_PART_COUNT];
  const int count = DB_CollectStreamRequests(parts, static_cast<int>(DB_STREAM_PART_COUNT));
  // The count is limited to the array size before copying. Part numbers are narrowed to 16 bits,
  // so DB_STREAM_PART_COUNT must not exceed 65536.
  const uint32_t n = static_cast<uint32_t>(std::min<int>(count, static_cast<int>(DB_STREAM_PART_COUNT)));
  for (uint32_t i = 0; i < n; i++) g_stream.requests[i] = static_cast<uint16_t>(parts[i]);
  g_stream.requestCount = n;
}

void DB_StreamLoadWantedParts() {
  // The zones just loaded may have opened packs: none is read unchecked.
  DB_LoadImagePackIndexes();
  // 1.
  uint32_t count = 0;
  for (uint32_t part = 0; part < DB_STREAM_PART_COUNT; part++) {
    if (DB_StreamIsPartWanted(part)) s_wanted[count++] = part;
  }
  // Sorting by file and then offset lets each file be opened once and read forwards.
  std::sort(s_wanted, s_wanted + count, [](uint32_t a, uint32_t b) {
    const StreamPartLocation& la = DB_Location(a);
    const StreamPartLocation& lb = DB_Location(b);
    return la.file != lb.file ? la.file < lb.file : la.start < lb.start;
  });
  // 2.
  const bool report = !g_dbLoad.streamResetRequest.load() && DB_IsProgressStageCurrent() && !g_dbLoad.transientOnly.load();
  if (report) {
    uint64_t total = DB_GetPackedSoundBytes();
    for (uint32_t i = 0; i < count; i++) {
      // Resident parts are left out because the loop below skips them and would never report their
      // bytes.
      if (!DB_StreamIsPartResident(s_wanted[i])) total += DB_Location(s_wanted[i]).end - DB_Location(s_wanted[i]).start;
    }
    DB_SetProgressStageBytes(total);
  }
  // 3.
  uint32_t file = DB_STREAM_FILE_NONE;
  for (uint32_t i = 0; i < count && !g_dbLoad.streamResetRequest.load(); i++) {
    const uint32_t part = s_wanted[i];
    if (DB_StreamIsPartResident(part)) continue;
    const StreamPartLocation& at = DB_Location(part);
    ZoneRecord* record = DB_StreamRecordOfFile(at.file);
    // Parts without an open file are passed over and stay unloaded.
    if (!record || !record->fileHandle) continue;
    if (at.file != file) {
      if (file != DB_STREAM_FILE_NONE) {
        // The old file's queue must be drained before its read ends, because the ring is reset for
        // the new file.
        DB_StreamProcessReads(false, true);
        DB_EndStreamRead();
      }
      DB_BeginStreamRead(record);
      DB_ResetRing();
      file = at.file;
    }
    while (!DB_StreamQueuePart(part)) DB_StreamProcessReads(false, false);
    // Progress counts a part when it is queued, which can be before its bytes have been read.
    if (report) DB_AddProgressStageBytes(static_cast<int32_t>(at.end - at.start));
  }
  // 4.
  if (file != DB_STREAM_FILE_NONE) {
    // The last file has no successor to trigger its drain, so it is finished here, also when a
    // reset request ended the loop early.
    DB_StreamProcessReads(false, true);
    DB_EndStreamRead();
  }
  // Rebuilt after the loads, so that the next selection starts from the present set of requests.
  DB_StreamBuildRequestList();
  if (report) DB_FinishProgressStage();
}
