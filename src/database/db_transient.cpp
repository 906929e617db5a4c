/*
 * Keeps transient models, such as characters and weapons, in memory only while something holds
 * them. A hold on a model counts on its file too: the first hold of an idle file queues it for
 * loading, and the last release of a resident file queues it for unloading. The pump works through
 * that queue when the database thread is idle: it finishes a batch that has been read, or else
 * issues unloads, loads or a sync request. While a zone is read, its allocations come from one
 * fixed-size slot of the file's category. Files and models must be registered before composites
 * are built, and slots must exist before a load can start.
 */
#include "database/db_transient.h"

#include <algorithm>
#include <cstring>

#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_transient_sync.h"
#include "playerdata/customization.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_zone.h"
#include "server/sv_main.h"

namespace {

constexpr int DB_TRANSIENT_STACK = 1;
constexpr uint32_t DB_VMEM_KIND_TEMP_BLOCK = 3;
constexpr uint32_t DB_VMEM_KIND_SLOTS = 9;
constexpr int DB_TRANSIENT_CHARACTER_SLOTS = 18;
constexpr int DB_TRANSIENT_WORLD_WEAPON_SLOTS = 50;
constexpr int DB_TRANSIENT_VIEW_ARM_SLOTS = 4;
constexpr int DB_TRANSIENT_VIEW_WEAPON_SLOTS = 6;
// Above the priorities DB_CreateTransientSlots sets (0 down to -3), so on a local server view
// files sort behind the rest of the queue.
constexpr int32_t DB_TRANSIENT_LOCAL_VIEW_KEY = 1024;
constexpr int DB_TRANSIENT_FLUSH_SLEEP_MS = 10;
// The model record's attached models: the parts of a composite.
constexpr uint32_t DB_XMODEL_PART_COUNT_OFFSET = 514;
// Here the record holds a pointer to an array of model handles; a null pointer counts as no parts.
constexpr uint32_t DB_XMODEL_PARTS_OFFSET = 664;
// The hold counts are 8 bits wide, so one more hold than this would wrap a count to 0 and make a
// held file look free.
constexpr uint8_t DB_TRANSIENT_MAX_HOLDS = 255;

// The temporary block's scope is opened and closed before the slots' scope, so on the stack it
// lies below and has to be ended last.
const char* const DB_TRANSIENT_SCOPE = "mp_transient";
const char* const DB_TRANSIENT_TEMP_SCOPE = "mp_transient_temp";

// NEEDED blocks new loads until a sync request has gone out. ISSUING lasts only within the pass
// that sends the request, which then returns to NONE.
enum DBTransientSyncState { DB_SYNC_NONE, DB_SYNC_NEEDED, DB_SYNC_ISSUING };

// The tables refer to each other by 16-bit index, not by pointer. Resetting one table therefore
// makes the indexes held in others meaningless: queue entries name files, and composites name
// models.
struct DBTransientGlobals {
  TransientCategory categories[DB_TRANSIENT_MAX_CATEGORIES];
  int categoryCount;
  TransientSlot slots[DB_TRANSIENT_MAX_SLOTS];
  int slotCount;
  TransientFile files[MAX_TRANSIENT_FILES];
  int fileCount;
  uint16_t fileChains[DB_TRANSIENT_FILE_CHAINS];
  TransientModel models[MAX_TRANSIENT_ASSETS];
  int modelCount;
  uint16_t modelChains[DB_TRANSIENT_MODEL_CHAINS];
  TransientComposite composites[MAX_TRANSIENT_PARENT_ASSETS];
  int compositeCount;
  uint16_t compositeChains[DB_TRANSIENT_COMPOSITE_CHAINS];
  // Packed lists, each a count followed by that many model indexes. A composite with 3 parts added
  // when childCount is 20 stores 3 at entry 20 and the parts at 21 to 23, and childCount becomes
  // 24.
  uint16_t children[MAX_TRANSIENT_CHILD_ASSETS];
  int childCount;

  TransientQueueEntry queue[DB_TRANSIENT_QUEUE_SIZE];
  int queueCount;
  // The most loads one issue pass may start. Any value other than DB_TRANSIENT_START_LIMIT also
  // counts as throttled and turns the kick pass on.
  uint32_t startLimit;
  bool sortNeeded;
  int syncState;
  // A sync request was issued and its batch is not finished yet; models marked 2 belong to it.
  bool syncInFlight;
  // Set during a flush: unwanted files are unloaded without waiting out the frame delay.
  bool force;
  // The file whose zone is being read. DB_AllocTransient finds its slot through this index, so it
  // has to be set before the zone's first allocation.
  uint16_t loadingFile;
  void* tempBlock;
  // These three stay DB_TRANSIENT_NO_CATEGORY until slots are made for the category, so until then
  // no file counts as a weapon or view file.
  uint8_t worldWeaponCategory;
  uint8_t viewWeaponCategory;
  uint8_t viewArmCategory;
  bool slotsCreated;
  // The slot scopes ended while zones above them on the stack were still loaded: they are
  // ended once they are the top scopes again.
  bool scopesPending;

  // Queries about models take the read side; DB_CancelTransientLoads takes the write side to clear
  // the queue and the sync marks together.
  DBRWLock tableLock;
  // Hold and release change counts and file states under the write side; DB_LockTransientState
  // lends the read side to callers that need them to stand still.
  DBRWLock stateLock;
};

DBTransientGlobals s_tr;

// The models a name stands for: one transient model, or the parts of a composite.
struct DBTransientSet {
  uint16_t models[DB_TRANSIENT_MAX_PARTS];
  int count;
};

// Only hashes are compared, so two names with the same hash are the same model here. The chain
// ends at DB_TRANSIENT_NONE, which is also what a failed search returns.
uint16_t DB_FindTransientModelIndex(uint32_t hash) {
  for (uint16_t i = s_tr.modelChains[hash % DB_TRANSIENT_MODEL_CHAINS]; i != DB_TRANSIENT_NONE;
       i = s_tr.models[i].nextInChain) {
    if (s_tr.models[i].hash == hash) return i;
  }
  return DB_TRANSIENT_NONE;
}

uint16_t DB_FindTransientFileIndex(uint32_t hash) {
  for (uint16_t i = s_tr.fileChains[hash % DB_TRANSIENT_FILE_CHAINS]; i != DB_TRANSIENT_NONE;
       i = s_tr.files[i].nextInChain) {
    if (s_tr.files[i].hash == hash) return i;
  }
  return DB_TRANSIENT_NONE;
}

// A plain model wins over a composite of the same name. An unknown name gives an empty set, which
// hold and release ignore and DB_IsTransientModelReady reports as ready.
DBTransientSet DB_LookUpTransientName(const char* name) {
  DBTransientSet set{};
  if (!name || s_tr.modelCount == 0) return set;
  const uint32_t hash = DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_MODEL);
  const uint16_t model = DB_FindTransientModelIndex(hash);
  if (model != DB_TRANSIENT_NONE) {
    set.models[set.count++] = model;
    return set;
  }
  for (uint16_t i = s_tr.compositeChains[hash % DB_TRANSIENT_COMPOSITE_CHAINS]; i != DB_TRANSIENT_NONE;
       i = s_tr.composites[i].nextInChain) {
    if (s_tr.composites[i].hash != hash) continue;
    const uint16_t* list = &s_tr.children[s_tr.composites[i].childList];
    // Fits the fixed array because DB_AddTransientComposite refuses composites with more than
    // DB_TRANSIENT_MAX_PARTS parts.
    for (int c = 0; c < list[0]; c++) set.models[set.count++] = list[1 + c];
    return set;
  }
  return set;
}

// The first test matters because the category members also hold DB_TRANSIENT_NO_CATEGORY when no
// slots were made; without it a file with no category would match them.
bool DB_IsViewFile(const TransientFile* file) {
  return file->category != DB_TRANSIENT_NO_CATEGORY &&
         (file->category == s_tr.viewArmCategory || file->category == s_tr.viewWeaponCategory);
}

bool DB_IsWeaponFile(const TransientFile* file) {
  return file->category != DB_TRANSIENT_NO_CATEGORY &&
         (file->category == s_tr.worldWeaponCategory || file->category == s_tr.viewWeaponCategory);
}

bool DB_IsLocalServer() { return SV_IsLocalServerRunning(); }

// Drops entries whose file is idle or resident, keeping the rest in order. Callers must change the
// file's state first, since the state alone decides whether an entry stays.
void DB_CompactTransientQueue() {
  int kept = 0;
  for (int i = 0; i < s_tr.queueCount; i++) {
    const uint8_t state = s_tr.files[s_tr.queue[i].file].state;
    if (state != TRANSIENT_FILE_IDLE && state != TRANSIENT_FILE_RESIDENT) s_tr.queue[kept++] = s_tr.queue[i];
  }
  s_tr.queueCount = kept;
}

void DB_RemoveTransientQueueEntry(int index) {
  // Entries are shifted down instead of swapped with the last one, because the queue order is the
  // order in which loads are issued. Loops that remove entry i must look at i again, as the next
  // entry now sits there.
  for (int i = index + 1; i < s_tr.queueCount; i++) s_tr.queue[i - 1] = s_tr.queue[i];
  s_tr.queueCount--;
}

void DB_AppendTransientQueue(uint16_t file) {
  if (s_tr.queueCount >= DB_TRANSIENT_QUEUE_SIZE) {
    Com_Error(ERR_FATAL, "\x1f" "Too many queued transient files (%d)", DB_TRANSIENT_QUEUE_SIZE);
  }
  // The stamp is the current frame; the unload delay is counted from it.
  s_tr.queue[s_tr.queueCount++] = {file, R_GetFrameCount()};
}

// Hold and release of one model, state lock held. Return whether the loader must be pumped, and
// whether the hold count reached 0.
bool DB_HoldOneTransientModel(uint16_t index) {
  TransientModel* model = &s_tr.models[index];
  TransientFile* file = &s_tr.files[model->file];
  // Both counts are checked before either changes. A file's count adds up the holds on its models,
  // so it can reach the limit first: two models held 128 times each would need 256 on their file.
  if (model->holdCount == DB_TRANSIENT_MAX_HOLDS || file->holdCount == DB_TRANSIENT_MAX_HOLDS) {
    Com_Error(ERR_FATAL, "\x1f" "Transient file '%s' held more than %d times", file->name, DB_TRANSIENT_MAX_HOLDS);
  }
  const bool wasHeld = model->holdCount != 0;
  model->holdCount++;
  file->holdCount++;
  bool pump = false;
  switch (file->state) {
    case TRANSIENT_FILE_IDLE:
      file->state = TRANSIENT_FILE_QUEUED;
      DB_AppendTransientQueue(model->file);
      s_tr.sortNeeded = true;
      // Ask for a pump at once only for files the kick pass would also take; other files wait for
      // the next pump.
      pump = DB_IsLocalServer() || DB_IsViewFile(file);
      break;
    case TRANSIENT_FILE_LOADING_UNWANTED:
      // The read is still under way, so wanting the file again only takes back the mark and no
      // second request is needed.
      file->state = TRANSIENT_FILE_LOADING;
      break;
    case TRANSIENT_FILE_RESIDENT_UNWANTED:
      // The file was queued only for its unload. Once it is resident again, the compaction removes
      // that entry and the unload never goes out.
      file->state = TRANSIENT_FILE_RESIDENT;
      DB_CompactTransientQueue();
      break;
    default:
      break;
  }
  // Only a model's first hold sets its mark. If the file is already loading or resident, the model
  // has to wait for a sync: mark 1 keeps DB_IsTransientModelReady false until that sync's batch is
  // finished. A file that is merely queued gets no mark.
  if (!wasHeld) {
    if (file->state == TRANSIENT_FILE_LOADING || file->state == TRANSIENT_FILE_RESIDENT) {
      model->syncMark = 1;
      s_tr.syncState = DB_SYNC_NEEDED;
    } else {
      model->syncMark = 0;
    }
  }
  return pump;
}

// Returns true only when this call took the last hold; releasing a model that is not held changes
// nothing and returns false.
bool DB_ReleaseOneTransientModel(uint16_t index) {
  TransientModel* model = &s_tr.models[index];
  TransientFile* file = &s_tr.files[model->file];
  if (model->holdCount == 0) return false;
  model->holdCount--;
  if (file->holdCount) file->holdCount--;
  // With the thread idle and no batch to finish, a file in a loading state is not being read, so
  // its name can be withdrawn and the file goes straight back to idle. The switch below then finds
  // nothing to do.
  if (file->holdCount == 0 && (DB_IsLocalServer() || DB_IsViewFile(file)) && DB_IsThreadIdle() &&
      !DB_HasZonesToFinish() &&
      (file->state == TRANSIENT_FILE_LOADING || file->state == TRANSIENT_FILE_LOADING_UNWANTED)) {
    DB_RemovePendingZoneName(file->name);
    file->state = TRANSIENT_FILE_IDLE;
    DB_CompactTransientQueue();
  }
  // What the last release does depends on how far the file got. A queued file just leaves the
  // queue, a load under way is marked unwanted and settled by DB_AdvanceTransientQueue, and a
  // resident file joins the queue to be unloaded.
  if (file->holdCount == 0) {
    switch (file->state) {
      case TRANSIENT_FILE_QUEUED:
        file->state = TRANSIENT_FILE_IDLE;
        DB_CompactTransientQueue();
        break;
      case TRANSIENT_FILE_LOADING:
        file->state = TRANSIENT_FILE_LOADING_UNWANTED;
        break;
      case TRANSIENT_FILE_RESIDENT:
        file->state = TRANSIENT_FILE_RESIDENT_UNWANTED;
        DB_AppendTransientQueue(model->file);
        break;
      default:
        break;
    }
  }
  return model->holdCount == 0;
}

// Clears only marks of 2. A model marked 1 after the sync was issued was not part of it and keeps
// waiting for the next one.
void DB_ClearInFlightSyncMarks() {
  if (!s_tr.syncInFlight) return;
  for (int i = 0; i < s_tr.modelCount; i++) {
    if (s_tr.models[i].syncMark == 2) s_tr.models[i].syncMark = 0;
  }
  s_tr.syncInFlight = false;
}

// After the database has finished a batch.
void DB_AdvanceTransientQueue() {
  for (int i = 0; i < s_tr.queueCount;) {
    TransientFile* file = &s_tr.files[s_tr.queue[i].file];
    const bool loaded = DB_IsZoneLoaded(file->name, 0);
    if (file->state == TRANSIENT_FILE_LOADING) {
      if (loaded) {
        file->state = TRANSIENT_FILE_RESIDENT;
        DB_RemoveTransientQueueEntry(i);
        continue;
      }
      DB_RemovePendingZoneName(file->name);
      file->state = TRANSIENT_FILE_QUEUED;
    } else if (file->state == TRANSIENT_FILE_LOADING_UNWANTED) {
      if (!loaded) {
        DB_RemovePendingZoneName(file->name);
        file->state = TRANSIENT_FILE_IDLE;
        DB_RemoveTransientQueueEntry(i);
        continue;
      }
      file->state = TRANSIENT_FILE_RESIDENT_UNWANTED;
    }
    i++;
  }
}

// Lower keys come first: view weapons at -3, view arms at -2, world weapons at -1, everything else
// at 0. On a local server, view files get the large key instead and go last.
int32_t DB_TransientSortKey(const TransientQueueEntry& entry) {
  const TransientFile* file = &s_tr.files[entry.file];
  if (DB_IsViewFile(file) && DB_IsLocalServer()) return DB_TRANSIENT_LOCAL_VIEW_KEY;
  return file->category < s_tr.categoryCount ? s_tr.categories[file->category].priority : 0;
}

// Slots a category could still hand to loads, beyond those the issued loads take.
int DB_FreeTransientSlotCount(uint8_t category) {
  if (category >= s_tr.categoryCount) return 0;
  int count = 0;
  for (uint16_t s = s_tr.categories[category].freeSlotHead; s != DB_TRANSIENT_NONE; s = s_tr.slots[s].nextFree) count++;
  return count;
}

struct DBTransientRequests {
  ZoneLoadRequest requests[DB_TRANSIENT_QUEUE_SIZE];
  uint32_t count;
};

// A load is started only when a slot waits for it; a category that has no slot at all can never
// take the file, which then leaves the queue.
bool DB_CanStartTransientLoad(const TransientFile* file, int* reserved) {
  const int freeSlots = DB_FreeTransientSlotCount(file->category);
  if (freeSlots <= reserved[file->category]) return false;
  reserved[file->category]++;
  return true;
}

// Returns files to idle when their category has no slots at all. Files whose slots are merely all
// taken stay queued until one is released.
void DB_DropUnloadableTransientFiles() {
  for (int i = 0; i < s_tr.queueCount;) {
    TransientFile* file = &s_tr.files[s_tr.queue[i].file];
    const bool noSlots = file->category >= s_tr.categoryCount || s_tr.categories[file->category].slotCount == 0;
    if (file->state == TRANSIENT_FILE_QUEUED && noSlots) {
      file->state = TRANSIENT_FILE_IDLE;
      DB_RemoveTransientQueueEntry(i);
      continue;
    }
    i++;
  }
}

// Returns whether it asked the database for anything.
bool DB_RunTransientIssuePass() {
  if (s_tr.sortNeeded && s_tr.queueCount >= 2) {
    // The sort is stable, so files with the same key keep the order in which they were queued.
    std::stable_sort(s_tr.queue, s_tr.queue + s_tr.queueCount, [](const TransientQueueEntry& a, const TransientQueueEntry& b) {
      return DB_TransientSortKey(a) < DB_TransientSortKey(b);
    });
    s_tr.sortNeeded = false;
  }

  DBTransientRequests batch;
  batch.count = 0;
  bool waitingUnload = false;
  const uint32_t now = R_GetFrameCount();
  for (int i = 0; i < s_tr.queueCount && batch.count < DB_TRANSIENT_MAX_UNLOADS; i++) {
    TransientFile* file = &s_tr.files[s_tr.queue[i].file];
    if (file->state != TRANSIENT_FILE_RESIDENT_UNWANTED) continue;
    waitingUnload = true;
    // The delay spares a file that is wanted again soon after its release. The unsigned
    // subtraction stays right when the frame counter wraps: stamp 0xFFFFFFFE and now 3 give 5
    // frames.
    if (now - s_tr.queue[i].stamp >= DB_TRANSIENT_UNLOAD_DELAY_FRAMES || s_tr.force) {
      batch.requests[batch.count++] = {file->name, 0, DB_ZONE_FLAG_TRANSIENT};
      file->state = TRANSIENT_FILE_UNLOADING;
    }
  }
  const bool unloads = batch.count != 0;
  if (unloads) DB_LoadZones(batch.requests, batch.count, DB_LOAD_ASYNC_NO_SYNC);
  // One unwanted resident file is enough to end the pass here, even if its delay has not run out,
  // so no load starts while memory is still due to be given back.
  if (waitingUnload) {
    bool removed = false;
    for (int i = 0; i < s_tr.queueCount;) {
      TransientFile* file = &s_tr.files[s_tr.queue[i].file];
      if (file->state != TRANSIENT_FILE_UNLOADING) {
        i++;
        continue;
      }
      // The entry goes as soon as the request is handed over. The file is idle again, so a new
      // hold can queue it for loading in the usual way.
      DB_RemoveTransientQueueEntry(i);
      DB_RemovePendingZoneName(file->name);
      file->state = TRANSIENT_FILE_IDLE;
      removed = true;
    }
    // After an unload the next pass finds a sync needed, starts no loads and sends the sync first.
    if (removed) s_tr.syncState = DB_SYNC_NEEDED;
    return unloads;
  }

  DB_DropUnloadableTransientFiles();
  batch.count = 0;
  // Loads start only when no sync is owed; otherwise the batch stays empty and the sync below is
  // sent instead.
  if (s_tr.syncState == DB_SYNC_NONE) {
    int reserved[DB_TRANSIENT_MAX_CATEGORIES] = {};
    for (int i = 0; i < s_tr.queueCount && batch.count < s_tr.startLimit; i++) {
      TransientFile* file = &s_tr.files[s_tr.queue[i].file];
      if (file->state != TRANSIENT_FILE_QUEUED || !DB_CanStartTransientLoad(file, reserved)) continue;
      batch.requests[batch.count++] = {file->name, DB_ZONE_FLAG_TRANSIENT, 0};
      file->state = TRANSIENT_FILE_LOADING;
      if (DB_IsWeaponFile(file)) DB_SetNamesPending();
    }
  }
  if (batch.count == 0 && s_tr.syncState == DB_SYNC_NEEDED) {
    s_tr.syncState = DB_SYNC_ISSUING;
    s_tr.syncInFlight = true;
    for (int i = 0; i < s_tr.modelCount; i++) {
      // Moves the waiting marks from 1 to 2, which ties them to this request. Holds made from now
      // on mark their models 1 again and need another sync.
      if (s_tr.models[i].syncMark == 1) s_tr.models[i].syncMark = 2;
    }
    batch.requests[batch.count++] = {"", DB_ZONE_FLAG_TRANSIENT, 0};
  }
  if (batch.count) DB_LoadZones(batch.requests, batch.count, DB_LOAD_ASYNC_NO_SYNC);
  // The request has been handed over, so the next pass may start loads; syncInFlight stays set
  // until the batch is finished.
  if (s_tr.syncState == DB_SYNC_ISSUING) s_tr.syncState = DB_SYNC_NONE;
  return batch.count != 0;
}

bool DB_IsTransientQueueEntryIn(const TransientQueueEntry& entry, uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t state = s_tr.files[entry.file].state;
  return state == a || state == b || state == c;
}

// Works only while loads are throttled. It registers the names of queued or loading files as
// pending, without starting a batch itself, and takes just view files unless a local server runs.
void DB_RunTransientKickPass() {
  if (s_tr.startLimit == DB_TRANSIENT_START_LIMIT) return;
  const bool localServer = DB_IsLocalServer();
  for (int i = 0; i < s_tr.queueCount; i++) {
    const TransientFile* file = &s_tr.files[s_tr.queue[i].file];
    // An eligible file that is still on its way out stops the whole pass, so no names are added
    // before it has left.
    if ((localServer || DB_IsViewFile(file)) &&
        DB_IsTransientQueueEntryIn(s_tr.queue[i], TRANSIENT_FILE_LOADING_UNWANTED, TRANSIENT_FILE_UNLOADING,
                                   TRANSIENT_FILE_RESIDENT_UNWANTED)) {
      return;
    }
  }
  int reserved[DB_TRANSIENT_MAX_CATEGORIES] = {};
  for (int i = 0; i < s_tr.queueCount; i++) {
    TransientFile* file = &s_tr.files[s_tr.queue[i].file];
    if (!localServer && !DB_IsViewFile(file)) continue;
    if (file->state != TRANSIENT_FILE_QUEUED && file->state != TRANSIENT_FILE_LOADING) continue;
    // Only queued files need a slot reserved; a file already loading just has its name offered
    // again.
    if (file->state == TRANSIENT_FILE_QUEUED && !DB_CanStartTransientLoad(file, reserved)) continue;
    if (DB_AddPendingZoneName(file->name)) file->state = TRANSIENT_FILE_LOADING;
  }
}

// Step 1 of the pump; returns whether anything moved.
bool DB_RunTransientFinishOrIssue() {
  if (!DB_IsThreadIdle()) return true;
  if (DB_HasZonesToFinish()) {
    DB_FinishLoadedZones(true);
    DB_AdvanceTransientQueue();
    DB_ClearInFlightSyncMarks();
    return true;
  }
  return DB_RunTransientIssuePass();
}

void DB_WaitForTransientBatch() {
  if (!DB_IsTransientLoadInProgress()) return;
  DB_WaitThreadIdle();
  DB_FinishTransientSync();
}

TransientCategory* DB_FindTransientCategory(const char* name) {
  for (int i = 0; i < s_tr.categoryCount; i++) {
    if (strcmp(s_tr.categories[i].name, name) == 0) return &s_tr.categories[i];
  }
  return nullptr;
}

// Gives the category one memory range cut into equal slots and links them into its free list.
// Three slots made when slotCount is 10 are linked 10, 11, 12 and then the end mark. An
// unregistered category or a count of 0 or less yields DB_TRANSIENT_NO_CATEGORY.
uint8_t DB_CreateTransientCategorySlots(const char* name, int count) {
  TransientCategory* category = DB_FindTransientCategory(name);
  if (!category || count <= 0) return DB_TRANSIENT_NO_CATEGORY;
  if (s_tr.slotCount + count > DB_TRANSIENT_MAX_SLOTS) {
    Com_Error(ERR_FATAL, "\x1f" "Too many transient slots (%d)", DB_TRANSIENT_MAX_SLOTS);
  }
  category->slotCount = static_cast<uint32_t>(count);
  // DB_CreateTransientSlots sets the weapon and view priorities after this call, so the reset to 0
  // has to come first.
  category->priority = 0;
  const uint64_t bytes = category->slotSize * static_cast<uint64_t>(count);
  category->memoryBase =
      bytes ? static_cast<uint8_t*>(VMem_AllocByKind(bytes, DB_TRANSIENT_SLOT_GRANULE, false, DB_VMEM_KIND_SLOTS)) : nullptr;
  category->firstSlot = static_cast<uint16_t>(s_tr.slotCount);
  category->freeSlotHead = category->firstSlot;
  const uint8_t index = static_cast<uint8_t>(category - s_tr.categories);
  for (int i = 0; i < count; i++) {
    TransientSlot* slot = &s_tr.slots[s_tr.slotCount + i];
    *slot = TransientSlot{};
    slot->category = index;
    slot->firstPage = VMEM_NO_PAGE;
    slot->lastPage = VMEM_NO_PAGE;
    slot->nextFree = i + 1 < count ? static_cast<uint16_t>(s_tr.slotCount + i + 1) : DB_TRANSIENT_NONE;
  }
  s_tr.slotCount += count;
  return index;
}

uint8_t* DB_TransientSlotStart(const TransientSlot* slot) {
  const TransientCategory* category = &s_tr.categories[slot->category];
  const uint16_t index = static_cast<uint16_t>(slot - s_tr.slots);
  // Slot indexes run across all categories, so the category's first index is taken off: slot 12 of
  // a category starting at 10 lies two slot sizes past the base.
  return category->memoryBase + static_cast<uint64_t>(index - category->firstSlot) * category->slotSize;
}

// Uses division, so the alignment need not be a power of two. Address 100 with alignment 16 gives
// 115 / 16 = 7, and 7 * 16 = 112; an aligned address is unchanged.
uint8_t* DB_RoundUpAddress(uint8_t* address, uint64_t alignment) {
  if (alignment <= 1) return address;
  const uint64_t a = reinterpret_cast<uint64_t>(address);
  return reinterpret_cast<uint8_t*>((a + alignment - 1) / alignment * alignment);
}

void DB_DecommitTransientSlot(TransientSlot* slot) {
  uint8_t* start = DB_TransientSlotStart(slot);
  // Rounded up as in DB_AllocTransient, which commits whole granules; the end of the used bytes
  // alone would miss the rest of the last one.
  uint8_t* end = DB_RoundUpAddress(start + slot->used, DB_TRANSIENT_SLOT_GRANULE);
  VMem_DecommitRange(start, end, &slot->firstPage, &slot->lastPage);
  slot->used = 0;
}

bool DB_IsTopScopeOfStack(const char* name) {
  const VMemRegion* region = VMem_GetRegion(VMEM_REGION_GENERAL);
  if (!region) return false;
  const VMemStack& stack = region->stacks[DB_TRANSIENT_STACK];
  return stack.scopeCount && stack.scopes[stack.scopeCount - 1].name &&
         strcmp(stack.scopes[stack.scopeCount - 1].name, name) == 0;
}

}  // namespace

// An FNV-style hash that multiplies before it mixes in each byte. It is case-sensitive, and the
// seed separates file names from model names, so hashes made with different seeds must not be
// compared. The name must not be null.
uint32_t DB_HashTransientName(const char* name, uint32_t seed) {
  uint32_t h = seed;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h *= 16777619u;
    h ^= *p;
  }
  return h;
}

// Set-up

void DB_InitTransient() {
  DB_ResetTransientFiles();
  DB_ResetTransientModels();
  s_tr.startLimit = DB_TRANSIENT_START_LIMIT;
  s_tr.queueCount = 0;
  s_tr.sortNeeded = false;
  s_tr.syncState = DB_SYNC_NONE;
  s_tr.syncInFlight = false;
  s_tr.force = false;
  s_tr.loadingFile = DB_TRANSIENT_NONE;
  s_tr.slotsCreated = false;
  s_tr.scopesPending = false;
}

void DB_ResetTransientFiles() {
  memset(s_tr.categories, 0, sizeof(s_tr.categories));
  memset(s_tr.slots, 0, sizeof(s_tr.slots));
  memset(s_tr.files, 0, sizeof(s_tr.files));
  // Filling with 0xFF makes every 16-bit chain head 0xFFFF, and the lookups rely on that being
  // DB_TRANSIENT_NONE. A fill of 0 would make every chain start at file 0.
  memset(s_tr.fileChains, 0xFF, sizeof(s_tr.fileChains));
  s_tr.categoryCount = 0;
  s_tr.slotCount = 0;
  s_tr.fileCount = 0;
  s_tr.worldWeaponCategory = DB_TRANSIENT_NO_CATEGORY;
  s_tr.viewWeaponCategory = DB_TRANSIENT_NO_CATEGORY;
  s_tr.viewArmCategory = DB_TRANSIENT_NO_CATEGORY;
  s_tr.tempBlock = nullptr;
  // Queue entries name files by index: they go with the files.
  s_tr.queueCount = 0;
}

void DB_ResetTransientModels() {
  memset(s_tr.modelChains, 0xFF, sizeof(s_tr.modelChains));
  memset(s_tr.compositeChains, 0xFF, sizeof(s_tr.compositeChains));
  s_tr.modelCount = 0;
  s_tr.compositeCount = 0;
  s_tr.childCount = 0;
}

// Finds or adds the category and grows its slot size to the largest request, rounded up to whole
// granules, so that any of its files fits any slot. Returns true when a category that already had
// a real size grew by at least DB_TRANSIENT_BUDGET_GROWTH.
bool DB_RegisterTransientCategory(const char* name, uint32_t fileCount, uint64_t slotSize, uint8_t* categoryOut,
                                  uint32_t* firstFile) {
  TransientCategory* category = DB_FindTransientCategory(name);
  if (!category) {
    // Names are stored cut to the buffer size, so an over-long name has to be cut the same way to
    // find its own entry again. Long names that agree up to the cut share one category.
    char cut[DB_TRANSIENT_CATEGORY_NAME_SIZE];
    I_strncpy(cut, name, sizeof(cut));
    category = DB_FindTransientCategory(cut);
    if (!category) {
      if (s_tr.categoryCount >= DB_TRANSIENT_MAX_CATEGORIES) {
        Com_Error(ERR_DROP, "Too many transient categories (at most %d)", DB_TRANSIENT_MAX_CATEGORIES);
      }
      category = &s_tr.categories[s_tr.categoryCount++];
      *category = TransientCategory{};
      I_strncpy(category->name, cut, sizeof(category->name));
      category->freeSlotHead = DB_TRANSIENT_NONE;
    }
  }
  const uint64_t earlier = category->slotSize;
  const uint64_t rounded = (slotSize + DB_TRANSIENT_SLOT_GRANULE - 1) / DB_TRANSIENT_SLOT_GRANULE * DB_TRANSIENT_SLOT_GRANULE;
  if (rounded > category->slotSize) category->slotSize = rounded;
  if (category->slotSize == 0) category->slotSize = 1;
  *categoryOut = static_cast<uint8_t>(category - s_tr.categories);
  *firstFile = category->fileCount;
  // The caller was given the count before this addition, so its files are numbered after those
  // registered earlier.
  category->fileCount += fileCount;
  // No slot can be handed out until DB_CreateTransientCategorySlots builds the free list.
  category->freeSlotHead = DB_TRANSIENT_NONE;
  // The 1 that stands for "no size given" is no earlier budget.
  return earlier > 1 && category->slotSize >= earlier + DB_TRANSIENT_BUDGET_GROWTH;
}

// New files go to the end of their chain, so if a hash is registered twice without the check,
// lookups keep finding the earlier one. With the check, the existing index is returned and its
// category stays as it was.
uint16_t DB_RegisterTransientFile(const char* name, uint8_t category, uint32_t, bool checkExisting) {
  const uint32_t hash = DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_FILE);
  if (checkExisting) {
    const uint16_t existing = DB_FindTransientFileIndex(hash);
    if (existing != DB_TRANSIENT_NONE) return existing;
  }
  if (s_tr.fileCount >= MAX_TRANSIENT_FILES) {
    Com_Error(ERR_FATAL, "\x1f" "Too many transient files, consider increasing the buffer (MAX_TRANSIENT_FILES = %d)",
              MAX_TRANSIENT_FILES);
  }
  const uint16_t index = static_cast<uint16_t>(s_tr.fileCount++);
  TransientFile* file = &s_tr.files[index];
  *file = TransientFile{};
  file->hash = hash;
  file->nextInChain = DB_TRANSIENT_NONE;
  file->slot = DB_TRANSIENT_NONE;
  file->category = category;
  I_strncpy(file->name, name, sizeof(file->name));
  uint16_t* link = &s_tr.fileChains[hash % DB_TRANSIENT_FILE_CHAINS];
  while (*link != DB_TRANSIENT_NONE) link = &s_tr.files[*link].nextInChain;
  *link = index;
  return index;
}

// With the check, the file that names a model first keeps it and later registrations are ignored.
void DB_RegisterTransientModel(uint32_t modelHash, uint16_t file, bool checkExisting) {
  if (checkExisting && DB_FindTransientModelIndex(modelHash) != DB_TRANSIENT_NONE) return;
  if (s_tr.modelCount >= MAX_TRANSIENT_ASSETS) {
    Com_Error(ERR_FATAL, "\x1f" "Too many transient assets, consider increasing the buffer (MAX_TRANSIENT_ASSETS = %d)",
              MAX_TRANSIENT_ASSETS);
  }
  const uint16_t index = static_cast<uint16_t>(s_tr.modelCount++);
  s_tr.models[index] = {modelHash, DB_TRANSIENT_NONE, file, 0, 0};
  uint16_t* link = &s_tr.modelChains[modelHash % DB_TRANSIENT_MODEL_CHAINS];
  while (*link != DB_TRANSIENT_NONE) link = &s_tr.models[*link].nextInChain;
  *link = index;
}

// A limit the build ran into; raised once the registry's reader side is given back.
enum DBCompositeError { DB_COMPOSITE_OK, DB_COMPOSITE_PARENTS, DB_COMPOSITE_CHILDREN, DB_COMPOSITE_PARTS };

struct DBCompositeBuild {
  DBCompositeError error;
  int parts;
};

// Called for each model in the registry. It collects the parts that are transient models
// themselves, and a model with none of those is not recorded. After the first error the remaining
// calls do nothing, so that error is the one reported.
static void DB_AddTransientComposite(XAssetHeader header, void* userData) {
  DBCompositeBuild* build = static_cast<DBCompositeBuild*>(userData);
  if (build->error != DB_COMPOSITE_OK) return;
  const uint8_t* model = static_cast<const uint8_t*>(header);
  const uint8_t partCount = model[DB_XMODEL_PART_COUNT_OFFSET];
  const uint8_t* parts;
  // Copied byte by byte because the record is read as raw memory, with no type that promises its
  // alignment.
  memcpy(&parts, model + DB_XMODEL_PARTS_OFFSET, sizeof(parts));
  if (!partCount || !parts) return;
  // The part count is a single byte, so at most 255 entries can be found.
  uint16_t found[256];
  int count = 0;
  for (int i = 0; i < partCount; i++) {
    XAssetHeader part;
    memcpy(&part, parts + i * sizeof(XAssetHeader), sizeof(part));
    if (!part) continue;
    XAsset asset = {ASSET_TYPE_XMODEL, part};
    const char* name = DB_GetXAssetName(&asset);
    if (!name) continue;
    const uint16_t index = DB_FindTransientModelIndex(DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_MODEL));
    if (index != DB_TRANSIENT_NONE) found[count++] = index;
  }
  if (!count) return;
  if (s_tr.compositeCount >= MAX_TRANSIENT_PARENT_ASSETS) {
    build->error = DB_COMPOSITE_PARENTS;
  } else if (s_tr.childCount + 1 + count >= MAX_TRANSIENT_CHILD_ASSETS) {
    build->error = DB_COMPOSITE_CHILDREN;
  } else if (count > DB_TRANSIENT_MAX_PARTS) {
    build->error = DB_COMPOSITE_PARTS;
  }
  if (build->error != DB_COMPOSITE_OK) {
    build->parts = count;
    return;
  }
  XAsset asset = {ASSET_TYPE_XMODEL, header};
  const uint32_t hash = DB_HashTransientName(DB_GetXAssetName(&asset), DB_TRANSIENT_NAME_SEED_MODEL);
  const uint16_t index = static_cast<uint16_t>(s_tr.compositeCount++);
  s_tr.composites[index] = {hash, static_cast<uint16_t>(s_tr.childCount), DB_TRANSIENT_NONE};
  s_tr.children[s_tr.childCount++] = static_cast<uint16_t>(count);
  // Stores model indexes, so the composites have to be built again whenever the model table is
  // reset.
  for (int i = 0; i < count; i++) s_tr.children[s_tr.childCount++] = found[i];
  uint16_t* link = &s_tr.compositeChains[hash % DB_TRANSIENT_COMPOSITE_CHAINS];
  while (*link != DB_TRANSIENT_NONE) link = &s_tr.composites[*link].nextInChain;
  *link = index;
}

// Starts from empty tables each time, so it can be repeated. The models must be registered
// already, since a part is recognised only by its entry in the model table.
void DB_BuildTransientComposites() {
  memset(s_tr.compositeChains, 0xFF, sizeof(s_tr.compositeChains));
  s_tr.compositeCount = 0;
  s_tr.childCount = 0;
  DBCompositeBuild build = {DB_COMPOSITE_OK, 0};
  DB_EnumXAssets(ASSET_TYPE_XMODEL, DB_AddTransientComposite, &build, false);
  if (build.error == DB_COMPOSITE_PARENTS) {
    Com_Error(ERR_FATAL,
              "\x1f" "Too many transient parent assets, consider increasing the buffer (MAX_TRANSIENT_PARENT_ASSETS = %d)",
              MAX_TRANSIENT_PARENT_ASSETS);
  } else if (build.error == DB_COMPOSITE_CHILDREN) {
    Com_Error(ERR_FATAL,
              "\x1f" "Too many transient child assets, consider increasing the buffer (MAX_TRANSIENT_CHILD_ASSETS = %d)",
              MAX_TRANSIENT_CHILD_ASSETS);
  } else if (build.error == DB_COMPOSITE_PARTS) {
    Com_Error(ERR_FATAL, "\x1f" "Too many transient child assets: %d", build.parts);
  }
}

// Returns false and makes nothing when no transient file is registered. Each character category
// gets as many slots as it has customization models, but no more than 18: 7 shirts give 7 slots,
// 40 give 18.
bool DB_CreateTransientSlots() {
  if (s_tr.fileCount == 0) return false;
  if (s_tr.scopesPending) {
    Com_Error(ERR_FATAL, "\x1f" "Transient slots made again while the previous ones are still on the stack");
  }
  VMem_BeginScope(DB_TRANSIENT_TEMP_SCOPE, DB_TRANSIENT_STACK);
  s_tr.tempBlock = VMem_AllocByKind(DB_TRANSIENT_TEMP_BLOCK_SIZE, DB_TRANSIENT_TEMP_BLOCK_SIZE, false, DB_VMEM_KIND_TEMP_BLOCK);
  VMem_EndScope(DB_TRANSIENT_TEMP_SCOPE, DB_TRANSIENT_STACK);
  VMem_BeginScope(DB_TRANSIENT_SCOPE, DB_TRANSIENT_STACK);
  // The launch-mode records carry no other limit.
  const int characters = DB_TRANSIENT_CHARACTER_SLOTS;
  DB_CreateTransientCategorySlots("mp_char_shirt", std::min(Customization_GetModelCount(1), characters));
  DB_CreateTransientCategorySlots("mp_char_head", std::min(Customization_GetModelCount(2), characters));
  DB_CreateTransientCategorySlots("mp_char_gloves", std::min(Customization_GetModelCount(3), characters));
  s_tr.worldWeaponCategory = DB_CreateTransientCategorySlots("mp_worldweap", DB_TRANSIENT_WORLD_WEAPON_SLOTS);
  s_tr.viewArmCategory = DB_CreateTransientCategorySlots("mp_viewarm", DB_TRANSIENT_VIEW_ARM_SLOTS);
  s_tr.viewWeaponCategory = DB_CreateTransientCategorySlots("mp_viewweap", DB_TRANSIENT_VIEW_WEAPON_SLOTS);
  // Lower values load first, so view weapons go before view arms, and those before world weapons.
  if (s_tr.worldWeaponCategory != DB_TRANSIENT_NO_CATEGORY) s_tr.categories[s_tr.worldWeaponCategory].priority = -1;
  if (s_tr.viewArmCategory != DB_TRANSIENT_NO_CATEGORY) s_tr.categories[s_tr.viewArmCategory].priority = -2;
  if (s_tr.viewWeaponCategory != DB_TRANSIENT_NO_CATEGORY) s_tr.categories[s_tr.viewWeaponCategory].priority = -3;
  VMem_EndScope(DB_TRANSIENT_SCOPE, DB_TRANSIENT_STACK);
  s_tr.slotsCreated = true;
  return true;
}

// Ends the slots' scope and then the temporary one, each only when it is on top of the stack. If
// another scope still lies above, the pending mark stays and the call can be repeated later.
void DB_EndPendingTransientScopes() {
  if (!s_tr.scopesPending) return;
  if (DB_IsTopScopeOfStack(DB_TRANSIENT_SCOPE)) VMem_EndScopeByName(DB_TRANSIENT_SCOPE, DB_TRANSIENT_STACK);
  if (DB_IsTopScopeOfStack(DB_TRANSIENT_TEMP_SCOPE)) {
    VMem_EndScopeByName(DB_TRANSIENT_TEMP_SCOPE, DB_TRANSIENT_STACK);
    s_tr.scopesPending = false;
  }
}

void DB_FreeTransientMemory() {
  for (int i = 0; i < s_tr.slotCount; i++) {
    // Must run before the slot and category tables are cleared, because the address range to
    // decommit is worked out from both.
    if (s_tr.slots[i].used) DB_DecommitTransientSlot(&s_tr.slots[i]);
  }
  memset(s_tr.slots, 0, sizeof(s_tr.slots));
  s_tr.slotCount = 0;
  for (int i = 0; i < s_tr.categoryCount; i++) {
    s_tr.categories[i].memoryBase = nullptr;
    s_tr.categories[i].firstSlot = 0;
    s_tr.categories[i].slotCount = 0;
    s_tr.categories[i].freeSlotHead = DB_TRANSIENT_NONE;
  }
  for (int i = 0; i < s_tr.fileCount; i++) s_tr.files[i].slot = DB_TRANSIENT_NONE;
  // Scopes end in the reverse order of their beginning: when a zone's scope still lies above
  // the slots, they end once that zone has gone (the slots' pages are already given back).
  if (s_tr.slotsCreated) {
    s_tr.slotsCreated = false;
    s_tr.scopesPending = true;
    DB_EndPendingTransientScopes();
  }
  s_tr.tempBlock = nullptr;
  s_tr.viewWeaponCategory = DB_TRANSIENT_NO_CATEGORY;
  s_tr.viewArmCategory = DB_TRANSIENT_NO_CATEGORY;
}

bool DB_HaveTransientSlots() { return s_tr.slotsCreated; }

// Zone loading

// A zone that no list names, or whose category has no free slot, loads without a slot: the
// first allocation it makes is then the error.
void DB_BeginTransientFileLoad(uint32_t fileHash) {
  const uint16_t index = DB_FindTransientFileIndex(fileHash);
  s_tr.loadingFile = index;
  if (index == DB_TRANSIENT_NONE) return;
  TransientFile* file = &s_tr.files[index];
  TransientCategory* category = file->category < s_tr.categoryCount ? &s_tr.categories[file->category] : nullptr;
  // A file that already has a slot keeps it; taking a second one would lose track of the first.
  if (!category || category->freeSlotHead == DB_TRANSIENT_NONE || file->slot != DB_TRANSIENT_NONE) return;
  const uint16_t slot = category->freeSlotHead;
  category->freeSlotHead = s_tr.slots[slot].nextFree;
  s_tr.slots[slot].nextFree = DB_TRANSIENT_NONE;
  file->slot = slot;
}

// Hands out memory upwards from the slot's start and commits pages only when a block reaches past
// the last committed granule, so small blocks often need no commit. Nothing is freed singly; the
// whole slot goes back at once in DB_ReleaseTransientFileSlot.
void* DB_AllocTransient(uint64_t size, uint64_t alignment) {
  if (s_tr.loadingFile == DB_TRANSIENT_NONE || s_tr.files[s_tr.loadingFile].slot == DB_TRANSIENT_NONE) {
    const ZoneRecord* zone = DB_GetZoneRecord(DB_GetCurrentZoneIndex());
    Com_Error(ERR_FATAL, "\x1f" "Transient zone '%s' has no memory slot (no asset list names it, or its category has none free)",
              zone ? zone->name : "");
  }
  TransientSlot* slot = &s_tr.slots[s_tr.files[s_tr.loadingFile].slot];
  const uint64_t slotSize = s_tr.categories[slot->category].slotSize;
  uint8_t* start = DB_TransientSlotStart(slot);
  uint8_t* block = DB_RoundUpAddress(start + slot->used, alignment);
  const uint64_t offset = static_cast<uint64_t>(block - start);
  // Compared as offsets so that a huge size cannot wrap.
  if (offset > slotSize || size > slotSize - offset) Sys_OutOfMemoryError(DB_OOM_TRANSIENT_SLOT);
  uint8_t* end = block + size;
  uint8_t* committed = DB_RoundUpAddress(start + slot->used, DB_TRANSIENT_SLOT_GRANULE);
  uint8_t* needed = DB_RoundUpAddress(end, DB_TRANSIENT_SLOT_GRANULE);
  if (needed > committed &&
      !VMem_CommitRange(committed, needed, VMEM_COMMIT_KIND_LARGE, &slot->firstPage, &slot->lastPage)) {
    Sys_OutOfMemoryError(VMEM_OOM_COMMIT);
  }
  // Counts alignment padding as used: after 100 bytes, a 50-byte block aligned to 16 starts at 112
  // and leaves 162 used.
  slot->used = static_cast<uint64_t>(end - start);
  return block;
}

void* DB_GetTransientTempBlock() { return s_tr.tempBlock; }

void DB_EndTransientFileLoad() { s_tr.loadingFile = DB_TRANSIENT_NONE; }

void DB_ReleaseTransientFileSlot(uint32_t fileHash) {
  const uint16_t index = DB_FindTransientFileIndex(fileHash);
  if (index == DB_TRANSIENT_NONE) return;
  TransientFile* file = &s_tr.files[index];
  if (file->slot == DB_TRANSIENT_NONE) return;
  TransientSlot* slot = &s_tr.slots[file->slot];
  DB_DecommitTransientSlot(slot);
  TransientCategory* category = &s_tr.categories[slot->category];
  // The slot goes to the head of the free list, so the one released last is handed out next. Its
  // pages are given back first, so it starts again with nothing used.
  slot->nextFree = category->freeSlotHead;
  category->freeSlotHead = file->slot;
  file->slot = DB_TRANSIENT_NONE;
}

// Queries

bool DB_IsTransientModel(const char* name, uint32_t type) {
  if (!name || type != ASSET_TYPE_XMODEL) return false;
  DB_LockRead(&s_tr.tableLock);
  const bool found = s_tr.modelCount > 0 &&
                     DB_FindTransientModelIndex(DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_MODEL)) != DB_TRANSIENT_NONE;
  DB_UnlockRead(&s_tr.tableLock);
  return found;
}

// Answers true for anything that is not a transient model. A transient one must be held and its
// file loading or resident; a queued file counts only if it is a view file or a local server runs.
bool DB_IsTransientModelWanted(const char* name, uint32_t type) {
  if (!name || type != ASSET_TYPE_XMODEL) return true;
  DB_LockRead(&s_tr.tableLock);
  bool wanted = true;
  const uint16_t index = s_tr.modelCount ? DB_FindTransientModelIndex(DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_MODEL))
                                         : DB_TRANSIENT_NONE;
  if (index != DB_TRANSIENT_NONE) {
    const TransientModel* model = &s_tr.models[index];
    const TransientFile* file = &s_tr.files[model->file];
    wanted = model->holdCount &&
             (file->state == TRANSIENT_FILE_LOADING || file->state == TRANSIENT_FILE_RESIDENT ||
              (file->state == TRANSIENT_FILE_QUEUED && (DB_IsLocalServer() || DB_IsViewFile(file))));
  }
  DB_UnlockRead(&s_tr.tableLock);
  return wanted;
}

// A composite is ready only when all its transient parts are held, resident and free of a sync
// mark. A name that is not transient is ready at once.
bool DB_IsTransientModelReady(const char* name) {
  DB_LockRead(&s_tr.tableLock);
  const DBTransientSet set = DB_LookUpTransientName(name);
  bool ready = true;
  for (int i = 0; i < set.count && ready; i++) {
    const TransientModel* model = &s_tr.models[set.models[i]];
    ready = model->holdCount && s_tr.files[model->file].state == TRANSIENT_FILE_RESIDENT && model->syncMark == 0;
  }
  DB_UnlockRead(&s_tr.tableLock);
  return ready;
}

// Tells whether the file is in memory, held or not, so it can be true where
// DB_IsTransientModelReady is false. Composites are not looked up here.
bool DB_IsTransientModelResident(const char* name) {
  DB_LockRead(&s_tr.tableLock);
  const uint16_t index = s_tr.modelCount && name ? DB_FindTransientModelIndex(DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_MODEL))
                                                 : DB_TRANSIENT_NONE;
  const uint8_t state = index != DB_TRANSIENT_NONE ? s_tr.files[s_tr.models[index].file].state
                                                   : static_cast<uint8_t>(TRANSIENT_FILE_IDLE);
  DB_UnlockRead(&s_tr.tableLock);
  return state == TRANSIENT_FILE_RESIDENT || state == TRANSIENT_FILE_RESIDENT_UNWANTED;
}

bool DB_IsTransientThrottled() { return s_tr.startLimit != DB_TRANSIENT_START_LIMIT; }

// Holding

void DB_HoldTransientModel(const char* name) {
  const DBTransientSet set = DB_LookUpTransientName(name);
  if (!set.count) return;
  DB_LockWrite(&s_tr.stateLock);
  bool pump = false;
  // The |= calls the function for each part even after one has asked for a pump; a
  // short-circuiting || would leave later parts without their hold.
  for (int i = 0; i < set.count; i++) pump |= DB_HoldOneTransientModel(set.models[i]);
  DB_UnlockWrite(&s_tr.stateLock);
  // Runs after the lock is given back, so other users of the state lock do not wait while zones
  // are finished or requested.
  if (pump) DB_PumpTransientLoads();
}

bool DB_ReleaseTransientModel(const char* name) {
  const DBTransientSet set = DB_LookUpTransientName(name);
  if (!set.count) return false;
  DB_LockWrite(&s_tr.stateLock);
  bool unheld = false;
  for (int i = 0; i < set.count; i++) unheld |= DB_ReleaseOneTransientModel(set.models[i]);
  DB_UnlockWrite(&s_tr.stateLock);
  return unheld;
}

// Drops every hold on weapon models at once, however many callers took them. A transient load in
// progress is finished first, so the file states are settled before they change.
void DB_ReleaseTransientWeapons() {
  DB_WaitForTransientBatch();
  DB_LockWrite(&s_tr.stateLock);
  bool released = false;
  for (int i = 0; i < s_tr.modelCount; i++) {
    TransientModel* model = &s_tr.models[i];
    TransientFile* file = &s_tr.files[model->file];
    if (!model->holdCount || !DB_IsWeaponFile(file)) continue;
    // Leaves the model exactly one hold, so that the normal release does the state change. With 5
    // holds on the model and 7 on its file, the file drops to 3 and the model to 1; the release
    // then leaves 2 and 0.
    file->holdCount = static_cast<uint8_t>(file->holdCount - (model->holdCount - 1));
    model->holdCount = 1;
    DB_ReleaseOneTransientModel(static_cast<uint16_t>(i));
    released = true;
  }
  DB_UnlockWrite(&s_tr.stateLock);
  if (released) DB_PumpTransientLoads();
}

// The loader

void DB_PumpTransientLoads() {
  DB_RunTransientFinishOrIssue();
  DB_RunTransientKickPass();
}

// Finishes the batch and settles the queue without issuing new work, unlike the pump.
void DB_FinishTransientSync() {
  DB_FinishLoadedZones(true);
  DB_AdvanceTransientQueue();
  DB_ClearInFlightSyncMarks();
}

// Blocks until the queue is empty or nothing can move any more, updating the screen in the
// background between steps.
void DB_FlushTransientLoads() {
  s_tr.force = true;
  while (s_tr.queueCount) {
    R_BeginBackgroundScreenUpdate();
    Sys_Sleep(DB_TRANSIENT_FLUSH_SLEEP_MS);
    R_EndBackgroundScreenUpdate();
    // The count is compared as well because a pass can drop files that have no slots without
    // asking the database for anything; that is progress too.
    const int before = s_tr.queueCount;
    const bool moved = DB_RunTransientFinishOrIssue();
    DB_RunTransientKickPass();
    // Files that no slot can take stay queued for good: the flush ends when nothing moves.
    if (!moved && s_tr.queueCount == before) break;
  }
  // The last unload may leave a sync owed with the queue already empty, so the loop above would
  // not send it.
  if (s_tr.syncState == DB_SYNC_NEEDED) DB_PumpTransientLoads();
  s_tr.force = false;
}

// Waits before it clears anything, so that no batch is finished against an emptied queue. Also
// lifts the throttle.
void DB_CancelTransientLoads() {
  DB_WaitForTransientBatch();
  DB_LockWrite(&s_tr.tableLock);
  s_tr.syncState = DB_SYNC_NONE;
  s_tr.syncInFlight = false;
  for (int i = 0; i < s_tr.modelCount; i++) s_tr.models[i].syncMark = 0;
  s_tr.queueCount = 0;
  s_tr.sortNeeded = false;
  s_tr.startLimit = DB_TRANSIENT_START_LIMIT;
  DB_ClearPendingZoneNames();
  DB_UnlockWrite(&s_tr.tableLock);
}

void DB_ResetTransientLoads() {
  s_tr.startLimit = DB_TRANSIENT_START_LIMIT;
  s_tr.queueCount = 0;
  s_tr.sortNeeded = false;
  DB_ClearTransientSyncLists();
}

// Stays in force until DB_InitTransient, DB_CancelTransientLoads or DB_ResetTransientLoads
// restores the normal limit.
void DB_ThrottleTransientLoads() { s_tr.startLimit = DB_TRANSIENT_THROTTLED_START_LIMIT; }

// Takes the shared side, so several readers may hold it together while holds and releases wait. Do
// not hold or release a model between the two calls, since that needs the write side of the same
// lock.
void DB_LockTransientState() { DB_LockRead(&s_tr.stateLock); }
void DB_UnlockTransientState() { DB_UnlockRead(&s_tr.stateLock); }

// Inspection

int DB_GetTransientFileCount() { return s_tr.fileCount; }
// Returns null for an index out of range; the pointer leads into the live table, whose entries are
// cleared by DB_ResetTransientFiles.
const TransientFile* DB_GetTransientFile(int index) {
  return index >= 0 && index < s_tr.fileCount ? &s_tr.files[index] : nullptr;
}
const TransientFile* DB_FindTransientFile(const char* name) {
  const uint16_t index = DB_FindTransientFileIndex(DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_FILE));
  return index != DB_TRANSIENT_NONE ? &s_tr.files[index] : nullptr;
}
const TransientCategory* DB_GetTransientCategory(int index) {
  return index >= 0 && index < s_tr.categoryCount ? &s_tr.categories[index] : nullptr;
}
int DB_GetTransientCategoryCount() { return s_tr.categoryCount; }
const TransientSlot* DB_GetTransientSlot(int index) {
  return index >= 0 && index < s_tr.slotCount ? &s_tr.slots[index] : nullptr;
}
int DB_GetTransientQueueCount() { return s_tr.queueCount; }
int DB_GetTransientModelCount() { return s_tr.modelCount; }
int DB_GetTransientCompositeCount() { return s_tr.compositeCount; }
