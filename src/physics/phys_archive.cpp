/*
 * Writes and reads the world block of the archive: one fixed-layout world record, the body pool's
 * bookkeeping, the static body's state, the states of the other bodies and a sparse list of entity
 * slots. No section carries a tag or length, so the save and load functions must run through the
 * same sections in the same order. Loading first replaces the world with a fresh one, then shapes
 * the pool's free list so that creating the bodies one after another gives them their old slots.
 * The restored handles and states stay in a shared list, which the contacts block uses up later.
 */
#include "physics/phys_archive.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_archive_local.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_world.h"

namespace {

using namespace phys_archive;

constexpr int32_t kNoLink = -1;

// Asked for anew on each call, because Phys_LoadWorld destroys and creates the world between uses.
wqPool<wqBody>* BodyPool() { return &LibraryWorld()->bodies; }

void WorldRecordToBytes(const PhysWorld* w, uint8_t* r) {
  // The layout has gaps, such as bytes 24 to 39, and the caller's buffer is uninitialised; without
  // this, stray stack bytes would go into the file.
  std::memset(r, 0, PHYS_ARCHIVE_WORLD_RECORD_SIZE);
  Put(r, 0, w->libraryWorld);
  Put(r, 4, w->staticBody);
  Put(r, 12, w->previousTime);
  Put(r, 16, w->currentTime);
  Put(r, 20, w->interpolationFraction);
  // Addresses mean something only in the process that wrote them. They hold their place in the
  // layout, and WorldRecordFromBytes does not read them.
  Put(r, 40, reinterpret_cast<uint64_t>(w->contactCallback));
  Put(r, 48, reinterpret_cast<uint64_t>(w->pointContactCallback));
  Put(r, 56, w->joltCount);
  for (int i = 0; i < PHYS_MAX_JOLTS; i++) {
    const PhysJolt& j = w->jolts[i];
    const int at = 64 + i * 32;
    std::memcpy(r + at, j.position, 12);
    Put(r, at + 16, j.spare);
    Put(r, at + 20, j.radius);
    Put(r, at + 24, j.lowHeight);
    Put(r, at + 28, j.highHeight);
  }
  // The offsets are fixed by hand: jolts fill 64 to 576, room for 16 entries of 32 bytes, and
  // water pieces fill 584 to 1096, again 16 of 32. Raising either maximum without moving what
  // follows would overwrite the next field.
  Put(r, 576, w->waterPieceCount);
  for (int i = 0; i < PHYS_MAX_WATER_PIECES; i++) {
    const PhysWaterPiece& p = w->waterPieces[i];
    const int at = 584 + i * 32;
    Put(r, at, p.key);
    Put(r, at + 8, reinterpret_cast<uint64_t>(p.volume));
    Put(r, at + 16, p.body);
    Put(r, at + 24, p.entityNum);
  }
  // Entries are 36 bytes here, so 16 of them run from 1096 to 1672, where the gravity direction
  // starts.
  for (int i = 0; i < PHYS_MAX_EXPLOSION_WAVES; i++) {
    const PhysExplosionWave& e = w->explosionWaves[i];
    const int at = 1096 + i * 36;
    std::memcpy(r + at, e.position, 12);
    Put(r, at + 12, e.radius);
    Put(r, at + 16, e.invRadius);
    Put(r, at + 20, e.strength);
    Put(r, at + 24, e.startTime);
    Put(r, at + 28, e.duration);
    Put(r, at + 32, e.active);
  }
  std::memcpy(r + 1672, w->gravityDirection, 12);
  Put(r, 1684, w->randomSeed);
}

// The fresh world keeps its own library world, static body and callbacks. Jolts and water
// pieces are not carried over (their counts become 0), so their stored references are never
// taken.
void WorldRecordFromBytes(const uint8_t* r, PhysWorld* w) {
  w->previousTime = Get<int32_t>(r, 12);
  w->currentTime = Get<int32_t>(r, 16);
  w->interpolationFraction = Get<float>(r, 20);
  w->joltCount = 0;
  for (int i = 0; i < PHYS_MAX_JOLTS; i++) {
    PhysJolt& j = w->jolts[i];
    const int at = 64 + i * 32;
    std::memcpy(j.position, r + at, 12);
    j.spare = Get<float>(r, at + 16);
    j.radius = Get<float>(r, at + 20);
    j.lowHeight = Get<float>(r, at + 24);
    j.highHeight = Get<float>(r, at + 28);
  }
  w->waterPieceCount = 0;
  for (int i = 0; i < PHYS_MAX_EXPLOSION_WAVES; i++) {
    PhysExplosionWave& e = w->explosionWaves[i];
    const int at = 1096 + i * 36;
    std::memcpy(e.position, r + at, 12);
    e.radius = Get<float>(r, at + 12);
    e.invRadius = Get<float>(r, at + 16);
    e.strength = Get<float>(r, at + 20);
    e.startTime = Get<int32_t>(r, at + 24);
    e.duration = Get<int32_t>(r, at + 28);
    // Any nonzero byte becomes 1, so the flag holds no other value whatever the file says.
    e.active = Get<uint8_t>(r, at + 32) ? 1 : 0;
  }
  std::memcpy(w->gravityDirection, r + 1672, 12);
  w->randomSeed = Get<uint32_t>(r, 1684);
}

// Used slots go out one generation lower and chained in front of the free list in ascending
// order, so that re-creating the bodies in slot order takes back their slots and generations.
void SavePool(MemFile* file, const wqPool<wqBody>* pool) {
  // Works on copies, so saving leaves the live pool as it was. Example with capacity 5, slots 1
  // and 3 used and free list 2, 4: the downward pass puts 3 and then 1 in front, giving 1, 3, 2,
  // 4. Creating two bodies from that list takes slots 1 and 3 again.
  const int32_t capacity = pool->capacity;
  std::vector<uint16_t> generation(capacity);
  std::vector<int32_t> link(capacity);
  int32_t head = pool->freeHead;
  for (int32_t i = 0; i < capacity; i++) {
    generation[i] = pool->records[i].generation;
    link[i] = wqPool_GetLink(&pool->records[i]);
  }
  for (int32_t i = capacity - 1; i >= 1; i--) {
    // A slot linked to itself is in use; free slots keep their link and generation.
    if (link[i] != i) continue;
    // The cast keeps 16-bit wraparound: generation 0 goes out as 65535, and adding one brings it
    // back to 0.
    generation[i] = static_cast<uint16_t>(generation[i] - 1);
    link[i] = head;
    head = i;
  }
  Write(file, static_cast<uint32_t>(capacity));
  // Slot 0 is left out, and slots go from highest to lowest; LoadPool reads them in the same
  // order.
  for (int32_t i = capacity - 1; i >= 1; i--) {
    Write(file, generation[i]);
    Write(file, static_cast<uint32_t>(link[i]));
  }
  Write(file, static_cast<uint32_t>(head));
  Write(file, static_cast<uint32_t>(pool->highWater));
  Write(file, static_cast<uint32_t>(pool->sortedMark));
}

// Every link must name a slot of the pool other than the static body's and its own, and the
// free list must end without a cycle: a slot handed out twice would hold two bodies.
void LoadPool(MemFile* file, wqPool<wqBody>* pool) {
  const uint32_t saved = Read<uint32_t>(file);
  // The fresh pool may be larger than the saved one but not smaller, since the records are written
  // in place. The vectors below are sized from this number, so control must not come back from the
  // error.
  if (saved == 0 || saved > static_cast<uint32_t>(pool->capacity)) {
    Com_Error(ERR_DROP, "Invalid physics body pool capacity (%u) for world %i. Max: %i.  Savegame is invalid.",
              saved, kWorld, pool->capacity);
  }
  const int32_t capacity = static_cast<int32_t>(saved);
  std::vector<uint16_t> generation(capacity);
  std::vector<int32_t> link(capacity, kNoLink);
  // With capacity 5, slot 3 may link to 1, 2, 4 or -1. This range check is also what keeps the
  // walk below inside its arrays.
  auto validLink = [&](int32_t l, int32_t self) { return l == kNoLink || (l >= 1 && l < capacity && l != self); };
  for (int32_t i = capacity - 1; i >= 1; i--) {
    generation[i] = Read<uint16_t>(file);
    link[i] = static_cast<int32_t>(Read<uint32_t>(file));
    if (!validLink(link[i], i)) Fail("body pool link");
  }
  const int32_t head = static_cast<int32_t>(Read<uint32_t>(file));
  const int32_t highWater = static_cast<int32_t>(Read<uint32_t>(file));
  const int32_t sortedMark = static_cast<int32_t>(Read<uint32_t>(file));
  if (!validLink(head, 0) || highWater < 1 || highWater > capacity || sortedMark < kNoLink ||
      sortedMark > pool->capacity) {
    Fail("body pool counters");
  }
  std::vector<uint8_t> seen(capacity, 0);
  // Each slot may be visited once, so the walk ends after at most capacity - 1 steps, even on a
  // looping list.
  for (int32_t at = head; at != kNoLink; at = link[at]) {
    if (seen[at]) Fail("body free list");
    seen[at] = 1;
  }
  // The pool is first changed here, after all the checks, so a refused list leaves it untouched.
  for (int32_t i = 1; i < capacity; i++) {
    pool->records[i].generation = generation[i];
    wqPool_SetLink(&pool->records[i], link[i]);
  }
  // Slots past a smaller saved capacity are left out of the free list.
  pool->freeHead = head;
  pool->highWater = highWater;
  pool->sortedMark = sortedMark;
}

// Rotation, the two sweep rotations, the sleep bit and the sweep fraction.
void SaveStaticState(MemFile* file, wqBodyHandle handle) {
  wqWorld* lw = nullptr;
  const wqBody* body = wqBody_FromHandle(handle, &lw);
  // Zeroed so that a handle without a body still writes the full 53 bytes and the sections after
  // it keep their place.
  uint8_t r[PHYS_ARCHIVE_STATIC_STATE_SIZE] = {};
  if (body) {
    Put(r, 0, body->rotation);
    Put(r, 16, body->rotation0);
    Put(r, 32, body->sweepRotation);
    Put(r, 48, static_cast<uint8_t>(body->flags & WQ_BODY_ASLEEP ? 1 : 0));
    // Offset 49 follows the one-byte sleep bit directly and is not aligned for a float.
    Put(r, 49, body->alpha0.x);
  }
  MemFile_WriteData(file, sizeof(r), r);
}

void LoadStaticState(MemFile* file, wqBodyHandle handle) {
  uint8_t r[PHYS_ARCHIVE_STATIC_STATE_SIZE];
  // Read before the body is looked up, so the file moves past this section even when there is no
  // body to fill.
  MemFile_ReadData(file, sizeof(r), r);
  wqWorld* lw = nullptr;
  wqBody* body = wqBody_FromHandle(handle, &lw);
  if (file->failed || !body) return;
  const wqQuat q[3] = {Get<wqQuat>(r, 0), Get<wqQuat>(r, 16), Get<wqQuat>(r, 32)};
  const float fraction = Get<float>(r, 49);
  for (const wqQuat& each : q) {
    if (!wqQuat_IsFinite(each)) Fail("static body state");
  }
  if (!std::isfinite(fraction)) Fail("static body state");
  body->rotation = q[0];
  body->rotation0 = q[1];
  body->sweepRotation = q[2];
  // Replaces the sleep bit alone; the other flags stay as world creation set them.
  body->flags = static_cast<uint8_t>((body->flags & ~WQ_BODY_ASLEEP) | (r[48] & 1 ? WQ_BODY_ASLEEP : 0));
  body->alpha0.x = fraction;
}

// Only occupied slots are written, each as slot number, body index and kind, 9 bytes, plus a
// 2-byte shape key for two of the kinds. The end mark stands where a slot number would, so it must
// never be a usable slot number.
void SaveEntitySlots(MemFile* file) {
  const PhysEntityBodySlots* slots = Phys_GetEntityBodySlots(kWorld);
  for (uint32_t n = 0; n < PHYS_ENTITY_BODY_SLOTS; n++) {
    const PhysEntityBodySlot& slot = slots->slots[n];
    if (Phys_IsNullBody(slot.body)) continue;
    Write(file, n);
    Write(file, static_cast<uint32_t>(Phys_GetBodyArchiveIndex(kWorld, slot.body)));
    Write(file, static_cast<uint8_t>(slot.kind));
    // LoadEntitySlots repeats this test to know whether a key follows. Change both together, or
    // the reader loses its place.
    if (slot.kind == PHYS_ENTITY_BODY_COLLISION_MODEL || slot.kind == PHYS_ENTITY_BODY_MODEL_INDEX) {
      Write(file, static_cast<uint16_t>(slot.shapeKey));
    }
  }
  Write(file, PHYS_ARCHIVE_SLOT_LIST_END);
}

void LoadEntitySlots(MemFile* file) {
  PhysEntityBodySlots* slots = Phys_GetEntityBodySlots(kWorld);
  // The file names only occupied slots, so the rest must be emptied here.
  for (PhysEntityBodySlot& slot : slots->slots) slot = PhysEntityBodySlot{};
  for (;;) {
    const uint32_t n = Read<uint32_t>(file);
    if (file->failed || n == PHYS_ARCHIVE_SLOT_LIST_END) return;
    if (n > PHYS_ARCHIVE_SLOT_LIST_END) {
      Com_Error(ERR_DROP, "Invalid physics entity slot (%u) for world %i. Max: %i.  Savegame is invalid.", n,
                kWorld, PHYS_ENTITY_BODY_SLOTS - 1);
    }
    const uint32_t index = Read<uint32_t>(file);
    const uint8_t kind = Read<uint8_t>(file);
    // Relies on the capsule kind having the highest value of the kinds.
    if (kind > PHYS_ENTITY_BODY_CAPSULE) {
      Com_Error(ERR_DROP, "Invalid physics entity body kind (%u) for world %i.  Savegame is invalid.", kind,
                kWorld);
    }
    PhysEntityBodySlot& slot = slots->slots[n];
    slot = PhysEntityBodySlot{};
    // The static body belongs to the world: an entity slot naming it stays empty.
    slot.body = Phys_GetBodyFromArchiveIndex(kWorld, static_cast<int32_t>(index));
    if (slot.body.index == Phys_GetWorldStaticBody(kWorld).index) slot.body = {0, 0, 0};
    if (kind == PHYS_ENTITY_BODY_COLLISION_MODEL || kind == PHYS_ENTITY_BODY_MODEL_INDEX) {
      // The key is read even when the slot was just emptied, because its two bytes are in the file
      // either way.
      const uint16_t key = Read<uint16_t>(file);
      if (!file->failed) Phys_SetEntityBodyArchivedShape(kWorld, static_cast<int>(n), kind, key);
    }
  }
}

}  // namespace

void Phys_SaveWorld(MemFile* file) {
  PhysWorld* w = Phys_GetWorld(kWorld);
  WorldLock lock;
  uint8_t record[PHYS_ARCHIVE_WORLD_RECORD_SIZE];
  WorldRecordToBytes(w, record);
  MemFile_WriteData(file, sizeof(record), record);
  SavePool(file, BodyPool());
  SaveStaticState(file, w->staticBody);
  std::vector<wqBodyHandle> bodies;
  // Gathered first because the count goes out ahead of the states. The static body is skipped,
  // having its own section above.
  for (wqBodyHandle b = wqWorld_GetFirstBody(w->libraryWorld); b.index != WQ_INVALID_INDEX; b = wqWorld_GetNextBody(b)) {
    if (b.index != w->staticBody.index) bodies.push_back(b);
  }
  Write(file, static_cast<uint32_t>(bodies.size()));
  for (const wqBodyHandle& b : bodies) {
    PhysBodyState state;
    Phys_ObjGetState(b, &state);
    // The struct goes out as raw bytes, so both hosts must agree on the layout of PhysBodyState.
    MemFile_WriteData(file, sizeof(state), &state);
  }
  SaveEntitySlots(file);
}

// Filled by Phys_LoadWorld and emptied by the contacts block, which applies each body's motion
// again after the steps taken in between.
std::vector<RestoredBody>* phys_archive::RestoredBodies() {
  static std::vector<RestoredBody> restored;
  return &restored;
}

void Phys_LoadWorld(MemFile* file) {
  // Entries left by an earlier load whose contacts block was not read would name bodies of the
  // world destroyed below.
  RestoredBodies()->clear();
  PhysWorld* w = Phys_GetWorld(kWorld);
  // Kept aside because the record's stored callbacks are not taken. The pointer w is used on both
  // sides of the rebuild, so the world must stay at the same address.
  const PhysContactCallback contact = w->contactCallback;
  const PhysPointContactCallback point = w->pointContactCallback;
  Phys_WorldDestroy(kWorld);
  Phys_WorldCreate(kWorld);
  w->contactCallback = contact;
  w->pointContactCallback = point;

  uint8_t record[PHYS_ARCHIVE_WORLD_RECORD_SIZE];
  MemFile_ReadData(file, sizeof(record), record);
  if (file->failed) return;
  WorldRecordFromBytes(record, w);
  // Must come before any body is created: the free list set here decides which slot and generation
  // each body gets.
  LoadPool(file, BodyPool());
  LoadStaticState(file, w->staticBody);

  const uint32_t count = Read<uint32_t>(file);
  const int max = Phys_GetMaxBodies(kWorld);
  // A count equal to max is refused too: with a max of 10, at most 9 bodies load.
  if (count >= static_cast<uint32_t>(max)) {
    Com_Error(ERR_DROP, "Invalid physics body count (%i) for world %i. Max: %i.  Savegame is invalid.",
              static_cast<int>(count), kWorld, max);
  }
  for (uint32_t i = 0; i < count && !file->failed; i++) {
    PhysBodyState state;
    MemFile_ReadData(file, sizeof(state), &state);
    if (file->failed) return;
    if (!Phys_IsValidBodyState(&state)) Fail("body state");
    // Creation follows file order, which is what matches each state to its old slot.
    const wqBodyHandle body = Phys_CreateBodyFromState(kWorld, &state, true);
    if (body.index == WQ_INVALID_INDEX) Fail("body state");
    RestoredBodies()->push_back({body, state});
  }
  // Comes last because the slots name bodies by archive index, and those bodies must exist by
  // then.
  LoadEntitySlots(file);
}

void Phys_ArchiveServerWorld(MemFile* file) {
  if (MemFile_IsWriting(file)) {
    Phys_SaveWorld(file);
  } else {
    Phys_LoadWorld(file);
  }
}
