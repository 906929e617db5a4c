#include "script/scr_memtree.h"

#include <atomic>
#include <bit>
#include <cstdio>

#include "core/platform/com_error.h"

constexpr uint32_t MT_WORD_MASK = MT_WORD_COUNT - 1;
constexpr uint32_t MT_ALL_FREE = 0xFFFFFFFFu;
constexpr int MT_SMALL_CLASS_COUNT = 5;  // classes that fit inside one bitmap word
constexpr int MT_FAILURE_TEXT_SIZE = 1024;

// The bits of a block at the start of a word; shifted right by the block's first unit.
static constexpr uint32_t MT_BLOCK_MASKS[MT_SMALL_CLASS_COUNT] = {0x80000000u, 0xC0000000u, 0xF0000000u,
                                                                  0xFF000000u, 0xFFFF0000u};

struct ScriptMemoryTree {
  // Unit u is free when bit 31 - u % 32 of word u / 32 is set: the first unit of a word is its
  // top bit. Every access goes through std::atomic_ref.
  uint32_t freeBits[MT_WORD_COUNT];
  uint32_t rotor[MT_ROTOR_COUNT];         // word where the next search of a class starts
  uint32_t rotorCounter[MT_ROTOR_COUNT];  // how far back a free may pull the rotor, less 8
};

static constexpr ScriptMemoryTree MT_InitialTree() {
  ScriptMemoryTree tree{};
  for (uint32_t& word : tree.freeBits) word = MT_ALL_FREE;
  tree.freeBits[0] = MT_ALL_FREE >> 1;
  return tree;
}

alignas(64) uint8_t g_mtUnits[MT_AREA_SIZE];
// Ready before any constructor runs, so blocks can be taken before start-up reaches MT_Init.
constinit static ScriptMemoryTree s_mt = MT_InitialTree();

using MtWord = std::atomic_ref<uint32_t>;

static MtWord MT_Word(uint32_t w) { return MtWord(s_mt.freeBits[w & MT_WORD_MASK]); }
static MtWord MT_Rotor(int k) { return MtWord(s_mt.rotor[k]); }
static MtWord MT_RotorCounter(int k) { return MtWord(s_mt.rotorCounter[k]); }

[[noreturn]] static void MT_Fatal(const char* where, int size, int type) {
  char text[MT_FAILURE_TEXT_SIZE];
  snprintf(text, sizeof(text),
           "\x1f%s: failed memory allocation of %d bytes in memory tree allocator for script string usage of "
           "type '%d'\n",
           where, size, type);
  Sys_Error("%s", text);
}

void MT_ResetRotors() {
  for (int k = 0; k < MT_ROTOR_COUNT; k++) {
    MT_Rotor(k).store(0, std::memory_order_relaxed);
    MT_RotorCounter(k).store(0, std::memory_order_relaxed);
  }
}

uint32_t MT_CountFreeUnits() {
  uint32_t count = 0;
  for (uint32_t w = 0; w < MT_WORD_COUNT; w++) count += std::popcount(MT_Word(w).load(std::memory_order_relaxed));
  return count;
}

void MT_Init() {
  MT_Word(0).store(MT_ALL_FREE >> 1, std::memory_order_relaxed);
  for (uint32_t w = 1; w < MT_WORD_COUNT; w++) MT_Word(w).store(MT_ALL_FREE, std::memory_order_relaxed);
  MT_ResetRotors();
}

int MT_GetSize(int size, int type) {
  // Negative sizes compare as huge ones.
  if (static_cast<uint32_t>(size) >= static_cast<uint32_t>(MT_MAX_SIZE)) {
    char where[128];
    snprintf(where, sizeof(where), "MT_GetSize: max allocation size of %d bytes exceeded", MT_MAX_SIZE);
    MT_Fatal(where, size, type);
  }
  const uint32_t units = (static_cast<uint32_t>(size) + MT_UNIT_SIZE - 1) / MT_UNIT_SIZE;
  return units <= 1 ? 0 : 32 - __builtin_clz(units - 1);
}

bool MT_SizeClassFits(int oldSize, int newSize, int type) {
  return MT_GetSize(oldSize, type) >= MT_GetSize(newSize, type);
}

// The lowest unit offset in the word at which a free aligned run of the class starts, or -1.
// A run of 2^k free units leaves its top bit set after k steps of "and with itself shifted".
static int MT_FindRunInWord(uint32_t v, int k) {
  static constexpr uint32_t RUN_STARTS[MT_SMALL_CLASS_COUNT] = {0xFFFFFFFFu, 0xAAAAAAAAu, 0x88888888u,
                                                               0x80808080u, 0x80008000u};
  for (int step = 0; step < k; step++) v &= v << (1 << step);
  v &= RUN_STARTS[k];
  return v ? __builtin_clz(v) : -1;
}

static uint32_t MT_AllocSmall(int k, int size, int type) {
  const uint32_t w0 = MT_Rotor(k).load(std::memory_order_relaxed) & MT_WORD_MASK;
  uint32_t w = w0;
  do {
    MtWord word = MT_Word(w);
    uint32_t v = word.load(std::memory_order_relaxed);
    const int offset = MT_FindRunInWord(v, k);
    // A lost race moves on to the next word rather than retrying this one.
    if (offset >= 0 && word.compare_exchange_strong(v, v & ~(MT_BLOCK_MASKS[k] >> offset), std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
      MT_Rotor(k).store(w, std::memory_order_relaxed);
      return w * 32 + static_cast<uint32_t>(offset);
    }
    w = (w + 1) & MT_WORD_MASK;
  } while (w != w0);
  MT_Fatal("MT_AllocIndex", size, type);
}

static bool MT_ClaimWords(uint32_t c, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    if (MT_Word(c + i).load(std::memory_order_relaxed) != MT_ALL_FREE) return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint32_t expected = MT_ALL_FREE;
    if (!MT_Word(c + i).compare_exchange_strong(expected, 0, std::memory_order_acquire, std::memory_order_relaxed)) {
      for (uint32_t j = 0; j < i; j++) MT_Word(c + j).store(MT_ALL_FREE, std::memory_order_release);
      return false;
    }
  }
  return true;
}

static uint32_t MT_AllocWords(int k, int size, int type) {
  const uint32_t n = 1u << (k - MT_SMALL_CLASS_COUNT);
  const uint32_t c0 = MT_Rotor(k).load(std::memory_order_relaxed) & MT_WORD_MASK;
  uint32_t c = c0;
  do {
    if (MT_ClaimWords(c, n)) {
      MT_Rotor(k).store(c, std::memory_order_relaxed);
      return c * 32;
    }
    c = (c + n) & MT_WORD_MASK;
  } while (c != c0);
  MT_Fatal("MT_AllocIndex", size, type);
}

uint32_t MT_AllocIndex(int size, int type) {
  const int k = MT_GetSize(size, type);
  return k < MT_SMALL_CLASS_COUNT ? MT_AllocSmall(k, size, type) : MT_AllocWords(k, size, type);
}

void* MT_Alloc(int size, int type) { return MT_IndexToAddress(MT_AllocIndex(size, type)); }

// A free just before the rotor pulls the search back to it; each free further back widens by
// 8 words the distance from which the next one may.
static void MT_PullRotor(int k, uint32_t w) {
  const int32_t d = static_cast<int32_t>(MT_Rotor(k).load(std::memory_order_relaxed) - w);
  if (d <= 0) return;
  const uint32_t counter = MT_RotorCounter(k).load(std::memory_order_relaxed);
  if (static_cast<uint32_t>(d) < counter + 8) {
    MT_Rotor(k).store(w, std::memory_order_relaxed);
    MT_RotorCounter(k).store(0, std::memory_order_relaxed);
  } else {
    MT_RotorCounter(k).store(counter + 8, std::memory_order_relaxed);
  }
}

void MT_FreeIndex(uint32_t index, int size) {
  const int k = MT_GetSize(size, MT_TYPE_FREE_QUERY);
  const uint32_t w = (index / 32) & MT_WORD_MASK;
  if (k >= MT_SMALL_CLASS_COUNT) {
    const uint32_t n = 1u << (k - MT_SMALL_CLASS_COUNT);
    for (uint32_t i = 0; i < n; i++) MT_Word(w + i).store(MT_ALL_FREE, std::memory_order_release);
  } else {
    MT_Word(w).fetch_or(MT_BLOCK_MASKS[k] >> (index % 32), std::memory_order_release);
  }
  MT_PullRotor(k, w);
}

void MT_Free(void* address, int size) { MT_FreeIndex(MT_AddressToIndex(address), size); }
