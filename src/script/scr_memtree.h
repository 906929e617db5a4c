#pragma once
// The script memory tree: one 4 MiB area of 16-byte units handed out in aligned blocks of 2^k
// units, so that a block is named by an 18-bit unit index (script string ids are such indices).
// Unit 0 is never handed out and means "none". Blocks carry no header: a block is freed with a
// size of the same class as the one it was allocated with. Any failure is fatal.
//
// Allocation and freeing are safe from any thread: the free bitmap changes by atomic
// compare-and-swap and OR. The search rotors are hints only and are shared without a lock.

#include <cstddef>
#include <cstdint>

constexpr int MT_UNIT_SIZE = 16;
constexpr int MT_UNIT_COUNT = 1 << 18;
constexpr int MT_AREA_SIZE = MT_UNIT_SIZE * MT_UNIT_COUNT;
constexpr int MT_WORD_COUNT = MT_UNIT_COUNT / 32;
constexpr int MT_CLASS_COUNT = 14;   // 16 bytes to 128 KiB
constexpr int MT_ROTOR_COUNT = 19;
constexpr int MT_MAX_SIZE = 0x20000;  // a size of this or more is fatal

// Usage types: shown in the failure message only.
constexpr int MT_TYPE_THREAD_STACK = 1;
constexpr int MT_TYPE_VECTOR = 2;
constexpr int MT_TYPE_ANIM_TREE_NODE = 7;
constexpr int MT_TYPE_STRING = 8;
constexpr int MT_TYPE_FILENAME = 9;
constexpr int MT_TYPE_ANIM_MODEL = 13;
constexpr int MT_TYPE_CONVERSION = 15;
constexpr int MT_TYPE_GAME_RECORD = 17;
constexpr int MT_TYPE_FREE_QUERY = 22;

// The unit area; unit i starts at g_mtUnits + 16 * i.
extern uint8_t g_mtUnits[MT_AREA_SIZE];

inline void* MT_IndexToAddress(uint32_t index) {
  return g_mtUnits + static_cast<size_t>(index) * MT_UNIT_SIZE;
}
inline uint32_t MT_AddressToIndex(const void* address) {
  return static_cast<uint32_t>((static_cast<const uint8_t*>(address) - g_mtUnits) / MT_UNIT_SIZE);
}

// Every unit but 0 free, rotors at the start. The tree starts out in this state.
void MT_Init();
// The size class of a size (0 to 13); fatal from MT_MAX_SIZE on (and for negative sizes).
int MT_GetSize(int size, int type);
uint32_t MT_AllocIndex(int size, int type);
void* MT_Alloc(int size, int type);
void MT_FreeIndex(uint32_t index, int size);
void MT_Free(void* address, int size);
// True when a block of the old size can hold the new one without moving.
bool MT_SizeClassFits(int oldSize, int newSize, int type);
void MT_ResetRotors();
// The units free now (for balance checks: what a piece of work took and gave back).
uint32_t MT_CountFreeUnits();
