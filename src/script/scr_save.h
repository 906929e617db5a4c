#pragma once
// Script state save and restore: the object graph reachable from the VM's roots and from game
// data, as a byte stream in one segment of a memory file. Objects get save numbers 1..N in
// breadth-first order; a reference that repeats one of the 16 numbers written last, or the
// number after one of them, costs one byte. A restore makes fresh objects and checks what it
// reads: a stream the VM could not run is refused as a level error, and leaves nothing behind.
// Server thread only, while no script runs.

#include <cstdint>

struct MemFile;

constexpr int SCR_SAVE_RING_SIZE = 16;
constexpr int SCR_SAVE_ROOT_COUNT = 13;

// Save side, in the order the game-state archive calls it.
void Scr_SaveNumberObjects(bool full);
uint32_t Scr_SaveGetId(uint32_t id);
void Scr_SaveMarkTables(bool full);
void Scr_SaveState(MemFile* file, bool full);

// Restore side.
void Scr_RestoreState(MemFile* file, bool full);
uint32_t Scr_RestoreGetId(uint32_t number);
uint32_t Scr_RestoreGetIdNoCreate(uint32_t number);
void Scr_RestoreFinish();

// The one-byte code of a reference to number n against the ring, 0 when it takes three bytes;
// recording n in the ring (for tests of the coding).
struct ScriptSaveRing {
  uint16_t entries[SCR_SAVE_RING_SIZE];
  uint32_t pos;
};
uint32_t Scr_SaveRingCode(const ScriptSaveRing& ring, uint32_t n);
void Scr_SaveRingRecord(ScriptSaveRing* ring, uint32_t n);
