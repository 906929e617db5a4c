#include "script/scr_stringlist.h"

#include <atomic>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist_local.h"

constexpr uint32_t SL_COUNT_MASK = 0xFFFF;
constexpr int SL_USER_SHIFT = 16;
constexpr int SL_SIZE_SHIFT = 24;
constexpr uint32_t SL_LAST_ENTRY = SL_HASH_SIZE - 1;
// Texts of this size or more go to buckets by size / 4 instead of by hash.
constexpr int SL_LONG_SIZE = 256;

struct ScriptStringGlobals {
  ScriptStringHashEntry hash[SL_HASH_SIZE];
  bool tableBuilt;
  bool ready;
  // Set by a free that moved another string into the freed string's bucket entry, so that a
  // sweep looks at that entry again.
  bool movedIntoBucket;
  uint32_t stringCount;
};

static ScriptStringGlobals s_sl;

static void SL_BuildTable() {
  ScriptStringHashEntry* hash = s_sl.hash;
  hash[0].link = 1;
  hash[0].id = SL_LAST_ENTRY;
  for (uint32_t i = 1; i <= SL_LAST_ENTRY; i++) {
    hash[i].link = i == SL_LAST_ENTRY ? 0 : i + 1;
    hash[i].id = i - 1;
  }
  s_sl.stringCount = 0;
  s_sl.tableBuilt = true;
}

// Every table operation runs under this; the table builds itself on first use so that callers
// before start-up (configuration variables) and tests need no set-up.
struct SL_TableLock {
  SL_TableLock() {
    Sys_EnterCriticalSection(CRITSECT_SCRIPT_STRING);
    if (!s_sl.tableBuilt) SL_BuildTable();
  }
  ~SL_TableLock() { Sys_LeaveCriticalSection(CRITSECT_SCRIPT_STRING); }
  SL_TableLock(const SL_TableLock&) = delete;
  SL_TableLock& operator=(const SL_TableLock&) = delete;
};

static ScriptString* SL_Entry(uint32_t id) { return static_cast<ScriptString*>(MT_IndexToAddress(id)); }
static char* SL_Text(uint32_t id) { return reinterpret_cast<char*>(SL_Entry(id) + 1); }
static std::atomic_ref<uint32_t> SL_Head(ScriptString* entry) { return std::atomic_ref<uint32_t>(entry->head); }
static uint32_t SL_UserBits(uint32_t userMask) { return (userMask & 0xFF) << SL_USER_SHIFT; }

static uint32_t SL_Next(uint32_t e) { return s_sl.hash[e].link & SL_LINK_INDEX_MASK; }
static uint32_t SL_State(uint32_t e) { return s_sl.hash[e].link & SL_STATE_MASK; }
static void SL_SetNext(uint32_t e, uint32_t next) { s_sl.hash[e].link = SL_State(e) | next; }

// A table built before (by a caller ahead of start-up) is kept with its strings.
void SL_Init() {
  Sys_EnterCriticalSection(CRITSECT_SCRIPT_STRING);
  if (!s_sl.tableBuilt) {
    MT_Init();
    SL_BuildTable();
  }
  s_sl.ready = true;
  Sys_LeaveCriticalSection(CRITSECT_SCRIPT_STRING);
}

void SL_Shutdown() { s_sl.ready = false; }

void SL_ResetForTest() {
  Sys_EnterCriticalSection(CRITSECT_SCRIPT_STRING);
  MT_Init();
  SL_BuildTable();
  s_sl.ready = true;
  Sys_LeaveCriticalSection(CRITSECT_SCRIPT_STRING);
}

const ScriptStringHashEntry* SL_GetHashTableForTest() { return s_sl.hash; }

// h * 31 + each byte as a signed number, up to the size or the first zero byte. Four bytes a
// step keep the chain of multiplications short.
static uint32_t SL_HashText(const char* text, int size) {
  const void* zero = memchr(text, 0, static_cast<size_t>(size));
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(size);
  auto b = [text](size_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  };
  constexpr uint32_t P1 = 31, P2 = P1 * 31, P3 = P2 * 31, P4 = P3 * 31;
  uint32_t h = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) h = h * P4 + b(i) * P3 + b(i + 1) * P2 + b(i + 2) * P1 + b(i + 3);
  for (; i < n; i++) h = h * P1 + b(i);
  return h;
}

// 31 to the power n, modulo 2^32: the factor by which a text's hash grows over n more bytes.
static uint32_t SL_HashPower(uint32_t n) {
  uint32_t power = 1;
  for (uint32_t base = 31; n; n >>= 1, base *= base) {
    if (n & 1) power *= base;
  }
  return power;
}

// The text a find compares and a create copies: one piece, or two written one after the other
// (the second may be empty). The pieces' sizes add up to the string's size, terminator included.
struct SL_Pieces {
  const char* first;
  int firstSize;
  const char* second;
  int secondSize;

  bool Equal(const char* stored) const {
    return memcmp(stored, first, static_cast<size_t>(firstSize)) == 0 &&
           memcmp(stored + firstSize, second, static_cast<size_t>(secondSize)) == 0;
  }
  void CopyTo(char* to) const {
    memcpy(to, first, static_cast<size_t>(firstSize));
    memcpy(to + firstSize, second, static_cast<size_t>(secondSize));
  }
};

static SL_Pieces SL_OnePiece(const char* text, int size) { return {text, size, text, 0}; }

uint32_t SL_GetBucket(uint32_t hash, int size) {
  const uint32_t h = size < SL_LONG_SIZE ? hash : static_cast<uint32_t>(size) / 4;
  return h % SL_LAST_ENTRY + 1;
}

// Access

const char* SL_ConvertToString(uint32_t id) { return id ? SL_Text(id) : nullptr; }

const char* SL_DebugConvertToString(uint32_t id) { return id ? SL_Text(id) : "(NULL)"; }

uint32_t SL_GetIdFromText(const char* text) {
  return static_cast<uint32_t>((text - reinterpret_cast<const char*>(g_mtUnits) - sizeof(ScriptString)) / MT_UNIT_SIZE);
}

bool SL_IsInMemoryTree(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(g_mtUnits) <
         static_cast<uintptr_t>(MT_AREA_SIZE);
}

// The size byte keeps the size modulo 256: the terminator is the first zero at the byte's
// position less one, or 256, 512 ... further on.
static int SL_LengthFromSizeByte(const char* text, uint32_t head) {
  int length = static_cast<int>(((head >> SL_SIZE_SHIFT) + 255) & 0xFF);
  while (text[length]) length += 256;
  return length;
}

int SL_GetStringLen(uint32_t id) {
  ScriptString* entry = SL_Entry(id);
  return SL_LengthFromSizeByte(SL_Text(id), SL_Head(entry).load(std::memory_order_relaxed));
}

uint32_t SL_GetStringHash(uint32_t id) { return SL_Entry(id)->hash; }

int SL_GetRefCount(uint32_t id) {
  return static_cast<int>(SL_Head(SL_Entry(id)).load(std::memory_order_relaxed) & SL_COUNT_MASK);
}

uint32_t SL_GetUserMask(uint32_t id) {
  return (SL_Head(SL_Entry(id)).load(std::memory_order_relaxed) >> SL_USER_SHIFT) & 0xFF;
}

uint32_t SL_GetStringCount() {
  SL_TableLock lock;
  return s_sl.stringCount;
}

// References

[[noreturn]] static void SL_ReferenceOverflow(uint32_t id) {
  Sys_Error("exceeded maximum number of references %d to script string '%.64s'", SL_MAX_REFERENCES, SL_Text(id));
}

void SL_AddRefToString(uint32_t id) {
  std::atomic_ref<uint32_t> head = SL_Head(SL_Entry(id));
  const uint32_t old = head.fetch_add(1, std::memory_order_relaxed);
  // The carry went into the owner mask; fatal before anyone can act on it.
  if ((old & SL_COUNT_MASK) == SL_COUNT_MASK) {
    head.fetch_sub(1, std::memory_order_relaxed);
    SL_ReferenceOverflow(id);
  }
}

// Sets the owner bits; adds a reference unless one of them was set already (always for 0).
static void SL_AddRefForUser(uint32_t id, uint32_t userMask) {
  const uint32_t bits = SL_UserBits(userMask);
  std::atomic_ref<uint32_t> head = SL_Head(SL_Entry(id));
  uint32_t old = head.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    const bool addRef = bits == 0 || (old & bits) == 0;
    if (addRef && (old & SL_COUNT_MASK) == SL_COUNT_MASK) SL_ReferenceOverflow(id);
    next = (old | bits) + (addRef ? 1 : 0);
  } while (!head.compare_exchange_weak(old, next, std::memory_order_relaxed));
}

void SL_AddUser(uint32_t id, uint32_t userMask) { SL_AddRefForUser(id, userMask); }

// Above one reference a drop needs no lock. The last one is dropped under the table lock, so
// that no find can take the string up again between the drop and the free: otherwise two
// threads could each see the count reach 0 and free it twice.
static void SL_DropReference(uint32_t id, int size) {
  ScriptString* entry = SL_Entry(id);
  std::atomic_ref<uint32_t> head = SL_Head(entry);
  uint32_t old = head.load(std::memory_order_relaxed);
  while ((old & SL_COUNT_MASK) > 1) {
    if (head.compare_exchange_weak(old, old - 1, std::memory_order_acq_rel)) return;
  }
  SL_TableLock lock;
  if ((head.fetch_sub(1, std::memory_order_acq_rel) & SL_COUNT_MASK) != 1) return;
  if (size) {
    SL_FreeStringInternal(id, entry, size);
  } else {
    SL_FreeString(id, entry);
  }
}

void SL_RemoveRefToStringOfSize(uint32_t id, int size) {
  if (id) SL_DropReference(id, size);
}

void SL_RemoveRefToString(uint32_t id) {
  if (id) SL_DropReference(id, 0);
}

void SL_FreeString(uint32_t id, ScriptString* entry) {
  const int length = SL_LengthFromSizeByte(SL_Text(id), SL_Head(entry).load(std::memory_order_relaxed));
  SL_FreeStringInternal(id, entry, length + 1);
}

void Scr_SetString(uint32_t* slot, uint32_t id) {
  if (id) SL_AddRefToString(id);
  SL_RemoveRefToString(*slot);
  *slot = id;
}

void Scr_SetStringFromText(uint32_t* slot, const char* text) {
  // The new string first: the text may be the old string's own.
  const uint32_t id = text ? SL_GetString(text, 0) : 0;
  SL_RemoveRefToString(*slot);
  *slot = id;
}

// The free list

static void SL_UnlinkFree(uint32_t e) {
  const uint32_t next = SL_Next(e);
  const uint32_t prev = s_sl.hash[e].id;
  s_sl.hash[prev].link = next;
  s_sl.hash[next].id = prev;
}

static void SL_PushFree(uint32_t e) {
  const uint32_t first = s_sl.hash[0].link;
  s_sl.hash[e].link = first;
  s_sl.hash[e].id = 0;
  s_sl.hash[first].id = e;
  s_sl.hash[0].link = e;
}

static uint32_t SL_TakeFreeEntry() {
  const uint32_t e = s_sl.hash[0].link;
  if (!e) {
    Sys_Error("exceeded maximum number of script strings %u (see console log for more info)", SL_MAX_STRING_COUNT);
  }
  SL_UnlinkFree(e);
  return e;
}

// Find

// Size byte and hash first. Equal size bytes leave a long text's length open: the stored text
// must also end where this one does before the bytes are compared.
static bool SL_TextMatches(uint32_t id, const SL_Pieces& text, int size, uint32_t hash) {
  ScriptString* entry = SL_Entry(id);
  const uint32_t head = SL_Head(entry).load(std::memory_order_relaxed);
  if ((head >> SL_SIZE_SHIFT) != (static_cast<uint32_t>(size) & 0xFF) || entry->hash != hash) return false;
  const char* stored = SL_Text(id);
  if (size >= SL_LONG_SIZE) {
    // Reads stop at the stored terminator, inside the stored block.
    int end = static_cast<int>((head >> SL_SIZE_SHIFT) + 255) & 0xFF;
    while (stored[end]) {
      end += 256;
      if (end >= size) return false;
    }
    if (end != size - 1) return false;
  }
  return text.Equal(stored);
}

// The hit at e, behind prev, moves into the bucket entry; the bucket's string takes e's place.
static void SL_MoveToFront(uint32_t bucket, uint32_t prev, uint32_t e) {
  SL_SetNext(prev, SL_Next(e));
  SL_SetNext(e, SL_Next(bucket));
  SL_SetNext(bucket, e);
  const uint32_t id = s_sl.hash[e].id;
  s_sl.hash[e].id = s_sl.hash[bucket].id;
  s_sl.hash[bucket].id = id;
}

static uint32_t SL_FindInBucket(uint32_t bucket, const SL_Pieces& text, int size, uint32_t hash) {
  if (SL_State(bucket) != SL_STATE_HEAD) return 0;
  if (SL_TextMatches(s_sl.hash[bucket].id, text, size, hash)) return s_sl.hash[bucket].id;
  for (uint32_t prev = bucket, e = SL_Next(bucket); e != bucket; prev = e, e = SL_Next(e)) {
    if (SL_TextMatches(s_sl.hash[e].id, text, size, hash)) {
      SL_MoveToFront(bucket, prev, e);
      return s_sl.hash[bucket].id;
    }
  }
  return 0;
}

// The block of a string: its header and text. Sizes past SL_MAX_SIZE come out too large for the
// memory tree, without overflowing.
static int SL_BlockSize(int size) {
  return size <= MT_MAX_SIZE ? size + static_cast<int>(sizeof(ScriptString)) : size;
}

static void SL_CheckSize(const char* text, int size, int type) {
  if (size > SL_MAX_SIZE) MT_GetSize(SL_BlockSize(size), type);
  // The length is found again from the terminator, so it must be where the size says.
  if (size < 1 || text[size - 1] != 0) Sys_Error("script string of %d bytes does not end in its terminator", size);
}

uint32_t SL_FindStringOfSize(const char* text, int size) {
  if (size < 1 || size > SL_MAX_SIZE) return 0;
  const uint32_t hash = SL_HashText(text, size);
  const uint32_t bucket = SL_GetBucket(hash, size);
  __builtin_prefetch(&s_sl.hash[bucket]);
  SL_TableLock lock;
  return SL_FindInBucket(bucket, SL_OnePiece(text, size), size, hash);
}

uint32_t SL_FindString(const char* text) { return SL_FindStringOfSize(text, static_cast<int>(strlen(text)) + 1); }

// Create

static uint32_t SL_AllocString(const SL_Pieces& text, uint32_t userMask, int size, int type, uint32_t hash) {
  const uint32_t id = MT_AllocIndex(SL_BlockSize(size), type);
  ScriptString* entry = SL_Entry(id);
  entry->head = 1 | SL_UserBits(userMask) | ((static_cast<uint32_t>(size) & 0xFF) << SL_SIZE_SHIFT);
  entry->hash = hash;
  text.CopyTo(SL_Text(id));
  s_sl.stringCount++;
  return id;
}

// The bucket's entry belongs to another chain: that chain gets a free entry in its place.
static void SL_RelocateMovedEntry(uint32_t bucket, uint32_t f) {
  uint32_t pred = SL_Next(bucket);
  while (SL_Next(pred) != bucket) pred = SL_Next(pred);
  SL_SetNext(pred, f);
  s_sl.hash[f] = s_sl.hash[bucket];
}

static uint32_t SL_CreateInBucket(uint32_t bucket, const SL_Pieces& text, uint32_t userMask, int size, int type,
                                  uint32_t hash) {
  ScriptStringHashEntry& b = s_sl.hash[bucket];
  const uint32_t state = SL_State(bucket);
  if (state == SL_STATE_HEAD) {
    // The new string goes into the bucket entry; the former head string moves behind it.
    const uint32_t f = SL_TakeFreeEntry();
    const uint32_t id = SL_AllocString(text, userMask, size, type, hash);
    s_sl.hash[f].link = SL_STATE_MOVED | SL_Next(bucket);
    s_sl.hash[f].id = b.id;
    b.link = SL_STATE_HEAD | f;
    b.id = id;
    return id;
  }
  if (state == SL_STATE_MOVED) {
    const uint32_t f = SL_TakeFreeEntry();
    const uint32_t id = SL_AllocString(text, userMask, size, type, hash);
    SL_RelocateMovedEntry(bucket, f);
    b.link = SL_STATE_HEAD | bucket;
    b.id = id;
    return id;
  }
  const uint32_t id = SL_AllocString(text, userMask, size, type, hash);
  SL_UnlinkFree(bucket);
  b.link = SL_STATE_HEAD | bucket;
  b.id = id;
  return id;
}

static uint32_t SL_GetStringOfPieces(const SL_Pieces& text, uint32_t userMask, int size, int type, uint32_t hash) {
  const uint32_t bucket = SL_GetBucket(hash, size);
  // The bucket entry is on its way while the lock is taken.
  __builtin_prefetch(&s_sl.hash[bucket]);
  SL_TableLock lock;
  const uint32_t found = SL_FindInBucket(bucket, text, size, hash);
  if (found) {
    SL_AddRefForUser(found, userMask);
    return found;
  }
  return SL_CreateInBucket(bucket, text, userMask, size, type, hash);
}

uint32_t SL_GetStringOfSize(const char* text, uint32_t userMask, int size, int type) {
  SL_CheckSize(text, size, type);
  return SL_GetStringOfPieces(SL_OnePiece(text, size), userMask, size, type, SL_HashText(text, size));
}

uint32_t SL_GetJoinedString(uint32_t first, int firstLength, uint32_t second, int secondLength, int type) {
  const char* a = SL_Text(first);
  const char* b = SL_Text(second);
  const int size = firstLength + secondLength + 1;
  if (size > SL_MAX_SIZE) MT_GetSize(SL_BlockSize(size), type);
  // Each stored hash covers its text up to the first zero byte, as the joined text's does: the
  // first text's alone when it holds a zero, else the first's carried on over the second's.
  uint32_t hash = SL_Entry(first)->hash;
  if (!memchr(a, 0, static_cast<size_t>(firstLength))) {
    const void* zero = memchr(b, 0, static_cast<size_t>(secondLength));
    const int hashed = zero ? static_cast<int>(static_cast<const char*>(zero) - b) : secondLength;
    hash = hash * SL_HashPower(static_cast<uint32_t>(hashed)) + SL_Entry(second)->hash;
  }
  return SL_GetStringOfPieces({a, firstLength, b, secondLength + 1}, 0, size, type, hash);
}

uint32_t SL_GetStringOfType(const char* text, uint32_t userMask, int type) {
  return SL_GetStringOfSize(text, userMask, static_cast<int>(strlen(text)) + 1, type);
}

uint32_t SL_GetString(const char* text, uint32_t userMask) {
  return SL_GetStringOfType(text, userMask, MT_TYPE_STRING);
}

uint32_t SL_GetStringForGame(const char* text) { return SL_GetStringOfType(text, SL_USER_GAME, MT_TYPE_STRING); }

uint32_t SL_GetStringForFixed(const char* text) { return SL_GetStringOfType(text, SL_USER_FIXED, MT_TYPE_STRING); }

// Free

// Takes the id out of its chain; the emptied entry goes to the front of the free list.
static void SL_UnlinkString(uint32_t id, uint32_t bucket) {
  ScriptStringHashEntry& b = s_sl.hash[bucket];
  if (b.id != id) {
    uint32_t prev = bucket;
    uint32_t e = SL_Next(bucket);
    while (s_sl.hash[e].id != id) {
      if (e == bucket) Sys_Error("script string %u is not in the string table", id);
      prev = e;
      e = SL_Next(e);
    }
    SL_SetNext(prev, SL_Next(e));
    SL_PushFree(e);
    return;
  }
  const uint32_t next = SL_Next(bucket);
  if (next != bucket) {
    b.id = s_sl.hash[next].id;
    b.link = SL_STATE_HEAD | SL_Next(next);
    SL_PushFree(next);
    s_sl.movedIntoBucket = true;
    return;
  }
  SL_PushFree(bucket);
}

void SL_FreeStringInternal(uint32_t id, ScriptString* entry, int size) {
  SL_TableLock lock;
  // Another thread may have found the string and taken a reference since the count fell.
  if (SL_Head(entry).load(std::memory_order_acquire) & SL_COUNT_MASK) return;
  SL_UnlinkString(id, SL_GetBucket(entry->hash, size));
  MT_FreeIndex(id, SL_BlockSize(size));
  s_sl.stringCount--;
}

// Owner sweeps

// Calls visit for the string of every chain entry; an entry that a free refilled is visited again.
template <typename Visit>
static void SL_ForEachString(Visit visit) {
  SL_TableLock lock;
  for (uint32_t e = 1; e <= SL_LAST_ENTRY; e++) {
    do {
      if (!SL_State(e)) break;
      s_sl.movedIntoBucket = false;
      visit(s_sl.hash[e].id);
    } while (s_sl.movedIntoBucket);
  }
}

// Changes the head word by rule (false: leave it); frees the string when its count reaches 0.
template <typename Rule>
static void SL_UpdateHead(uint32_t id, Rule rule) {
  ScriptString* entry = SL_Entry(id);
  std::atomic_ref<uint32_t> head = SL_Head(entry);
  uint32_t old = head.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    if (!rule(old, &next)) return;
  } while (!head.compare_exchange_weak(old, next, std::memory_order_acq_rel));
  if ((old & SL_COUNT_MASK) && !(next & SL_COUNT_MASK)) SL_FreeString(id, entry);
}

void SL_ReleaseUser(uint32_t userMask) {
  const uint32_t bits = SL_UserBits(userMask);
  SL_ForEachString([bits](uint32_t id) {
    SL_UpdateHead(id, [bits](uint32_t old, uint32_t* next) {
      if (!(old & bits)) return false;
      *next = (old & ~bits) - 1;
      return true;
    });
  });
}

void SL_ReleaseGameStrings() { SL_ReleaseUser(SL_USER_GAME); }

void SL_ReleaseFixedStrings() { SL_ReleaseUser(SL_USER_FIXED); }

void SL_TransferUser(uint32_t fromMask, uint32_t toMask) {
  const uint32_t from = SL_UserBits(fromMask);
  const uint32_t to = SL_UserBits(toMask);
  SL_ForEachString([from, to](uint32_t id) {
    SL_UpdateHead(id, [from, to](uint32_t old, uint32_t* next) {
      if (!(old & from)) return false;
      *next = (old & ~from) | to;
      return true;
    });
  });
}

void SL_ForceReleaseUser(uint32_t userMask) {
  const uint32_t bits = SL_UserBits(userMask);
  SL_ForEachString([bits](uint32_t id) {
    SL_UpdateHead(id, [bits](uint32_t old, uint32_t* next) {
      if (!(old & bits)) return false;
      // Only this owner: gone whatever the count. Others keep theirs, less one reference.
      const bool onlyOwner = ((old >> SL_USER_SHIFT) & 0xFF) == (bits >> SL_USER_SHIFT);
      *next = onlyOwner ? (old & ~bits & ~SL_COUNT_MASK) : (old & ~bits) - 1;
      return true;
    });
  });
}
