// The effects archive. The file lives only across one renderer restart of this run, so pools
// are written as memory images and definition pointers are matched again by name; any
// disagreement with the running program is fatal.

#include "fx/fx_archive.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_commands.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_frame.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_move.h"
#include "fx/fx_physics.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"

namespace {

constexpr char kPhysicsAddedText[] =
    "It looks like you probably changed an effect to use physics, ran mychanges and replay_back.  This is not "
    "supported; instead, restart map when making a major change like this.  If this is not the case, then bug this "
    "error.";
constexpr char kPhysicsRemovedText[] =
    "It looks like you probably changed an effect to not use physics, ran mychanges and replay_back.  This is not "
    "supported; instead, restart map when making a major change like this.  If this is not the case, then bug this "
    "error.";

// Copies raw bytes, so T must be a plain type without owned memory.
template <typename T>
void Write(MemFile* file, const T& value) {
  MemFile_WriteData(file, sizeof(T), &value);
}

template <typename T>
T Read(MemFile* file) {
  // Starts from zero, so the value is defined even if the read fills nothing.
  T value{};
  MemFile_ReadData(file, sizeof(T), &value);
  return value;
}

// Pools hold atomics: their bytes move as plain memory.
void WriteBlock(MemFile* file, const void* block, size_t size) { MemFile_WriteData(file, size, block); }
void ReadBlock(MemFile* file, void* block, size_t size) { MemFile_ReadData(file, size, block); }

// A saved definition address and the definition of the same name now.
struct FxDefRemap {
  // Only compared, never followed: it belongs to the run of the save.
  uint64_t saved;
  const EffectDef* current;
};

void SaveDefName(XAssetHeader header, void* user) {
  FX_SaveEffectDefName(static_cast<const EffectDef*>(header), static_cast<MemFile*>(user));
}

// The list is as long as the definitions loaded at save time; the table grows with it.
std::vector<FxDefRemap> ReadDefNames(MemFile* file) {
  std::vector<FxDefRemap> table;
  // An empty name ends the list; FX_SaveState writes it after the last definition.
  for (;;) {
    const char* name = MemFile_ReadCString(file);
    if (file->failed || !name || !name[0]) break;
    // Copied so that the name does not depend on the file's own storage during the next read.
    const std::string kept(name);
    const uint64_t saved = Read<uint64_t>(file);
    if (file->failed) break;
    table.push_back({saved, FX_FindEffectDef(kept.c_str())});
  }
  return table;
}

// An address not in the table gives null, and ElemDef treats an effect without a definition as
// having no elements.
const EffectDef* Remap(const std::vector<FxDefRemap>& table, const EffectDef* saved) {
  const uint64_t address = reinterpret_cast<uintptr_t>(saved);
  for (const FxDefRemap& r : table) {
    if (r.saved == address) return r.current;
  }
  return nullptr;
}

// Idle when the three low bytes are equal: 0x050505 is idle, 0x050506 is not. The top byte is
// ignored.
bool QueueLockIdle(const std::atomic<int32_t>* lock) {
  const uint32_t word = static_cast<uint32_t>(lock->load());
  return (word & 0xFF) == ((word >> 8) & 0xFF) && (word & 0xFF) == ((word >> 16) & 0xFF);
}

// The element's definition as the running program has it, or null.
const EffectElemDef* ElemDef(const FxEffect* effect, const FxElem* elem) {
  // Only the low six bits are the index, so 0x45 gives element 5. It is checked against the
  // definition loaded now, which may have fewer elements than the saved one.
  const int index = elem->defIndex & 63;
  if (!effect->def || index >= FX_ElemDefCount(effect->def)) return nullptr;
  return &effect->def->elems[index];
}

bool IsPhysicsModel(const EffectElemDef* e) { return e && e->type == FX_ELEM_TYPE_MODEL && (e->flags & FX_ELEM_PHYSICS); }

// Positions keep counting up and are wrapped here: FX_EFFECT_LIMIT + 3 reads slot 3. They must not
// be negative.
uint32_t RingHandle(const EffectSystem* system, int32_t pos) { return system->ring[pos % FX_EFFECT_LIMIT]; }
FxEffect* RingEffect(EffectSystem* system, int32_t pos) { return FX_EffectFromHandle(system, RingHandle(system, pos)); }

// The ring as the saved header describes it: at most the pool, every handle inside it.
bool RingFits(const EffectSystem* system) {
  // Taken in 64 bits because a damaged header can hold any values: 2147483647 minus -1 would
  // overflow 32 bits.
  const int64_t live = int64_t{system->endActive} - system->firstActive;
  if (system->firstActive < 0 || live < 0 || live > FX_EFFECT_LIMIT) return false;
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    // A handle is the slot number times the scale, so dividing gives the slot to check.
    if (RingHandle(system, pos) / FX_EFFECT_HANDLE_SCALE >= FX_EFFECT_LIMIT) return false;
  }
  return true;
}

template <typename Fn>
void ForEachSecondListElem(EffectSystem* system, Fn fn) {
  // Saving and restoring both walk this way, and the stream names no elements, so the order of
  // visits alone matches each body to its element.
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    FxEffect* effect = RingEffect(system, pos);
    uint32_t h = effect->firstElem[1];
    // The count limit ends the walk even if damaged links form a loop.
    for (int k = 0; h != FX_HANDLE_NONE && k < FX_ELEM_LIMIT; ++k) {
      const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
      if (index >= FX_ELEM_LIMIT) break;
      fn(effect, &system->elems[index]);
      // Read after fn, so fn must leave the element's link intact.
      h = system->elemNext[index];
    }
  }
}

}  // namespace

// Of each particle block only the nextFree link is saved; the simulations are written whole.
void FX_WriteGatheredWords(const FxSystemBuffer* b, MemFile* file) {
  uint32_t words[FX_PARTICLE_BLOCK_LIMIT];
  for (int k = 0; k < FX_PARTICLE_BLOCK_LIMIT; ++k) words[k] = b->particleBlocks[k].nextFree;
  WriteBlock(file, words, sizeof(words));
  WriteBlock(file, b->particleSims, sizeof(b->particleSims));
}

void FX_ReadGatheredWords(FxSystemBuffer* b, MemFile* file) {
  uint32_t words[FX_PARTICLE_BLOCK_LIMIT];
  ReadBlock(file, words, sizeof(words));
  for (int k = 0; k < FX_PARTICLE_BLOCK_LIMIT; ++k) b->particleBlocks[k].nextFree = words[k];
  ReadBlock(file, b->particleSims, sizeof(b->particleSims));
  // Their particles were not saved: each simulation builds them again on its next update.
  for (FxParticleSim& sim : b->particleSims) sim.initialised = 0;
}

// The pools saved whole, in stream order; the particle blocks and simulations go between the
// first ten and the last three.
constexpr int kBlocksBeforeGathered = 10;
// The order of this table is the stream format, and one function serves both directions so that
// they cannot drift apart. A block added among the first ten must also raise
// kBlocksBeforeGathered.
template <typename Buffer, typename Fn>
void ForEachBlock(Buffer* b, Fn fn) {
  // Takes over the constness of the buffer, so the writer gets read-only blocks.
  auto* bytes = reinterpret_cast<std::conditional_t<std::is_const_v<Buffer>, const uint8_t, uint8_t>*>(b);
  const struct {
    size_t offset, size;
  } blocks[] = {
      {offsetof(FxSystemBuffer, effects), sizeof(b->effects)},
      {offsetof(FxSystemBuffer, elems), sizeof(b->elems)},
      {offsetof(FxSystemBuffer, ring), sizeof(b->ring)},
      {offsetof(FxSystemBuffer, elemMap), sizeof(b->elemMap)},
      {offsetof(FxSystemBuffer, elemNext), sizeof(b->elemNext)},
      {offsetof(FxSystemBuffer, elemPrev), sizeof(b->elemPrev)},
      {offsetof(FxSystemBuffer, trails), sizeof(b->trails)},
      {offsetof(FxSystemBuffer, trailElems), sizeof(b->trailElems)},
      {offsetof(FxSystemBuffer, bolts), sizeof(b->bolts)},
      {offsetof(FxSystemBuffer, stateBlocks), sizeof(b->stateBlocks)},
      {offsetof(FxSystemBuffer, physImpacts), sizeof(b->physImpacts)},
      {offsetof(FxSystemBuffer, sightBlockers), sizeof(b->sightBlockers)},
      {offsetof(FxSystemBuffer, effectList), sizeof(b->effectList)},
  };
  int k = 0;
  for (const auto& block : blocks) fn(k++, bytes + block.offset, block.size);
}

void FX_WriteBuffers(const FxSystemBuffer* b, MemFile* file) {
  ForEachBlock(b, [b, file](int k, const void* block, size_t size) {
    // Blocks count from 0, so at 10 the gathered words go in just before physImpacts.
    if (k == kBlocksBeforeGathered) FX_WriteGatheredWords(b, file);
    WriteBlock(file, block, size);
  });
}

void FX_ReadBuffers(FxSystemBuffer* b, MemFile* file) {
  ForEachBlock(b, [b, file](int k, void* block, size_t size) {
    if (k == kBlocksBeforeGathered) FX_ReadGatheredWords(b, file);
    ReadBlock(file, block, size);
  });
}

void FX_SaveEffectDefName(const EffectDef* def, MemFile* file) {
  // An empty name would end the list early for the reader, so such definitions are left out;
  // effects using them come back without one.
  if (!def || !def->name || !def->name[0]) return;
  MemFile_WriteCString(file, def->name);
  Write(file, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(def)));
}

// Writes one byte for each visited element, followed by a body state only when that byte is 1. The
// restore must consume exactly the same bytes.
void FX_SavePhysicsBodies(EffectSystem* system, MemFile* file) {
  ForEachSecondListElem(system, [file](FxEffect* effect, FxElem* elem) {
    const uint8_t physics = IsPhysicsModel(ElemDef(effect, elem)) ? 1 : 0;
    Write(file, physics);
    if (!physics) return;
    wqBodyHandle body;
    // Copies the bits of the stored field into the handle type without a pointer cast.
    std::memcpy(&body, &elem->physBody, sizeof(body));
    Phys_WriteBodyState(PHYS_WORLD_CLIENT_EFFECTS, body, file);
  });
}

void FX_RestorePhysicsBodies(EffectSystem* system, MemFile* file) {
  ForEachSecondListElem(system, [system, file](FxEffect* effect, FxElem* elem) {
    // The walk cannot be stopped from here, so after a failure every remaining call returns at
    // once.
    if (file->failed) return;
    const uint8_t saved = Read<uint8_t>(file);
    // Uses the definition of the running program, so effect->def must already be remapped.
    const EffectElemDef* e = ElemDef(effect, elem);
    if (!e) {
      // The element's definition is gone (no definition, or a default one): its body, if any,
      // is read past and the element keeps none.
      if (saved) {
        // Reading past works only while this type has the size that Phys_WriteBodyState writes.
        PhysBodyState skipped;
        MemFile_ReadData(file, sizeof(skipped), &skipped);
      }
      // The old handle belongs to the saved run and must not be kept.
      elem->physBody = 0;
      return;
    }
    if (IsPhysicsModel(e)) {
      if (!saved) Sys_Error("%s", kPhysicsAddedText);
      const wqBodyHandle body = Phys_ReadBodyState(PHYS_WORLD_CLIENT_EFFECTS, file);
      // Built from saved values and the definition, so the visual does not depend on the moment of
      // the restore.
      const uint32_t seed = FX_ElemSeed(elem->sequence, effect->randomSeed, e->seedOffset,
                                        static_cast<uint32_t>(elem->spawnTime));
      FX_AttachPhysicsBody(system, elem, body, FX_PickVisual(e, seed));
    } else if (saved) {
      Sys_Error("%s", kPhysicsRemovedText);
    }
  });
}

// Any change to the order of the writes must be matched in FX_RestoreState.
void FX_SaveState(int localClient, MemFile* file) {
  EffectSystem* system = FX_GetSystem(localClient);
  FX_LockQueuesBehindPasses(system);
  // The full update runs while the queues are held, and they are released before the header is
  // copied.
  FX_RunFullUpdate(system, localClient);
  FX_UnlockQueues(system->queueLock);
  Write(file, FX_SYSTEM_VERSION);
  WriteBlock(file, system, sizeof(*system));
  Write(file, FX_SYSTEM_BUFFERS_VERSION);
  FX_WriteSystemBuffers(FX_GetSystemBuffer(localClient), file);
  DB_EnumXAssets(ASSET_TYPE_FX, SaveDefName, file, false);
  MemFile_WriteCString(file, "");
  Write(file, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(system)));
  FX_SavePhysicsBodies(system, file);
}

void FX_RestoreState(int localClient, MemFile* file) {
  EffectSystem* system = FX_GetSystem(localClient);
  FxSystemBuffer* buffer1 = FX_GetSystemBuffer(localClient);
  // A failed read is treated like a wrong version, before anything in the live system is
  // overwritten.
  if (Read<uint32_t>(file) != FX_SYSTEM_VERSION || file->failed)
    Sys_Error("Invalid save file (FX_SYSTEM_VERSION mismatch)");
  ReadBlock(file, system, sizeof(*system));
  if (file->failed) return;
  // The saved image's own list base tells where its sight-blocker pointers pointed.
  const intptr_t savedLists = reinterpret_cast<intptr_t>(system->sightBlockerLists);
  // The header image carries pointers of the saved run, which have to be replaced before anything
  // follows them.
  FX_SetupSystemPointers(system, buffer1, FX_GetSystemQueueBuffer(localClient));
  for (FxPendingSurf& p : system->pendingSurf) p = {};
  if (Read<uint32_t>(file) != FX_SYSTEM_BUFFERS_VERSION || file->failed)
    Sys_Error("Invalid save file (FX_SYSTEM_BUFFERS_VERSION mismatch)");
  FX_ReadSystemBuffers(buffer1, file);
  const std::vector<FxDefRemap> table = ReadDefNames(file);
  if (file->failed) return;
  // Has to come before the loop below, which turns ring positions into effect pointers without
  // checks of its own.
  if (!QueueLockIdle(system->queueLock) || !RingFits(system)) Sys_Error("Invalid save file");
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    FxEffect* effect = RingEffect(system, pos);
    effect->def = Remap(table, effect->def);
  }
  (void)Read<uint64_t>(file);  // the header's address at save time
  // Shifts by the distance the lists moved: saved at 0x1000 and now at 0x1800, each pointer gains
  // 0x800.
  FX_RelocateSightBlockers(system, reinterpret_cast<intptr_t>(system->sightBlockerLists) - savedLists);
  FX_RestorePhysicsBodies(system, file);
}

// Leaves a newly initialised system, so the order is kill, shut down, start again.
void FX_ClearStateForRestore(int localClient) {
  // Killing the effects gives their physics bodies back; clearing the records alone would not.
  FX_KillAllEffects(localClient);
  FX_ShutdownSystem(localClient);
  FX_InitSystem(localClient);
}

// The mode of the file picks the direction, so callers use one entry for both.
void FX_ArchiveState(int localClient, MemFile* file) {
  if (MemFile_IsWriting(file))
    FX_SaveState(localClient, file);
  else
    FX_RestoreState(localClient, file);
}
