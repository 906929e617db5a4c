/*
 * Stores each distinct byte string once in a static array of 32-byte units and names it by the
 * number of its first unit, counted from 1. Interning searches one hash bucket and adds a
 * reference to a match; otherwise it takes an entry from the free list of the size class, or from
 * units not yet handed out. The last release moves the entry from its bucket to that free list. A
 * spin lock guards the lists and counts while they change.
 */
#include "core/memory/immutable_pool.h"

#include <atomic>
#include <cstring>

#include "core/platform/com_error.h"

struct ImmutableEntry {
  uint32_t refCount;
  uint32_t hash;
  uint32_t length;
  uint16_t next;  // same bucket while in use, same class while free
  uint16_t unused;
};
static_assert(sizeof(ImmutableEntry) == IMMUTABLE_POOL_HEADER_SIZE, "entry header is 16 bytes");

// Units per size class.
static const uint16_t s_immutableClassUnits[IMMUTABLE_POOL_CLASS_COUNT] = {
    1, 2, 3, 4, 6, 8, 10, 13, 16, 20, 25, 31, 38, 46, 56, 68};
static_assert(68 * IMMUTABLE_POOL_UNIT_SIZE - IMMUTABLE_POOL_HEADER_SIZE == 2160);

// Zeroed static storage is a valid empty pool, as index 0 ends every list, so no set-up call is
// needed.
static struct {
  alignas(IMMUTABLE_POOL_UNIT_SIZE) uint8_t units[IMMUTABLE_POOL_UNIT_COUNT][IMMUTABLE_POOL_UNIT_SIZE];
  uint16_t freeHeads[IMMUTABLE_POOL_CLASS_COUNT];
  uint16_t buckets[IMMUTABLE_POOL_BUCKET_COUNT];
  // Grows only: a freed entry stays in its size class and is neither split nor merged.
  uint32_t unitsHandedOut;
  std::atomic<uint32_t> lock;
} s_immutable;

static void ImmutablePool_Lock() {
  uint32_t expected = 0;
  while (!s_immutable.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    // A failed exchange stores the value it saw in `expected`; without the reset the next try
    // would take a lock that is held.
    expected = 0;
  }
}

static void ImmutablePool_Unlock() { s_immutable.lock.exchange(0, std::memory_order_release); }

// Index 1 is the first unit. Index 0 means no object and must not come here.
static ImmutableEntry* ImmutablePool_Entry(uint16_t index) {
  return reinterpret_cast<ImmutableEntry*>(s_immutable.units[index - 1]);
}

static uint32_t ImmutablePool_Hash(const uint8_t* bytes, int length) {
  uint32_t hash = 0;
  for (int i = 0; i < length; i++) {
    // Wraps modulo 2^32. The bytes 97 and 98 give 97 * 31 + 98 = 3105, which falls in bucket 3105
    // % 128 = 33.
    hash = hash * 31 + bytes[i];
  }
  return hash;
}

// -1 when no class is large enough.
static int ImmutablePool_ClassFor(int length) {
  // Checked first: the unit count of a length near INT_MAX would wrap to a small class.
  if (length > IMMUTABLE_POOL_MAX_OBJECT) {
    return -1;
  }
  // Adds the 16-byte header and rounds up to units: 16 bytes need 63 / 32 = 1 unit, 17 bytes need
  // 2. The search then finds the first class that is large enough, so 129 bytes need 5 units and
  // get the class of 6.
  const int need = (length + 47) / IMMUTABLE_POOL_UNIT_SIZE;
  int low = 0;
  int high = IMMUTABLE_POOL_CLASS_COUNT;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (s_immutableClassUnits[mid] < need) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < IMMUTABLE_POOL_CLASS_COUNT ? low : -1;
}

// Called with the lock held and a length that has a class, since the class is used as an index
// unchecked.
static uint16_t ImmutablePool_AllocEntry(int length) {
  const int sizeClass = ImmutablePool_ClassFor(length);
  uint16_t index = s_immutable.freeHeads[sizeClass];
  if (index) {
    s_immutable.freeHeads[sizeClass] = ImmutablePool_Entry(index)->next;
    return index;
  }
  const uint32_t units = s_immutableClassUnits[sizeClass];
  // The last unit may still be used: the test fails a request only when the total would pass 8192.
  if (s_immutable.unitsHandedOut + units >= IMMUTABLE_POOL_UNIT_COUNT + 1) {
    Sys_Error("Out of immutable memory pool\n");
  }
  index = static_cast<uint16_t>(s_immutable.unitsHandedOut + 1);
  s_immutable.unitsHandedOut += units;
  return index;
}

uint16_t ImmutablePool_Intern(const void* bytes, int length) {
  if (length <= 0) {
    return 0;
  }
  // Before the bytes are hashed: a length beyond the limit says nothing about the buffer.
  if (ImmutablePool_ClassFor(length) < 0) {
    Sys_Error("Immutable object is too big: %d bytes (%d allowed)\n", length,
              IMMUTABLE_POOL_MAX_OBJECT);
  }
  const auto* data = static_cast<const uint8_t*>(bytes);
  ImmutablePool_Lock();
  const uint32_t hash = ImmutablePool_Hash(data, length);
  uint16_t& bucket = s_immutable.buckets[hash % IMMUTABLE_POOL_BUCKET_COUNT];
  for (uint16_t i = bucket; i; i = ImmutablePool_Entry(i)->next) {
    ImmutableEntry* e = ImmutablePool_Entry(i);
    // Length and hash are compared first, so the bytes are read just for likely matches; equal
    // hashes alone do not make equal objects.
    if (e->length == static_cast<uint32_t>(length) && e->hash == hash &&
        std::memcmp(e + 1, data, length) == 0) {
      std::atomic_ref<uint32_t>(e->refCount).fetch_add(1);
      ImmutablePool_Unlock();
      return i;
    }
  }
  const uint16_t index = ImmutablePool_AllocEntry(length);
  ImmutableEntry* e = ImmutablePool_Entry(index);
  e->refCount = 1;
  e->hash = hash;
  e->length = static_cast<uint32_t>(length);
  // The new entry goes to the front of its bucket, whose head is changed through the reference
  // taken above.
  e->next = bucket;
  bucket = index;
  std::memcpy(e + 1, data, length);
  ImmutablePool_Unlock();
  return index;
}

// The bytes start right behind the header. The pointer holds as long as the caller keeps a
// reference.
const void* ImmutablePool_GetData(uint16_t index) {
  return index ? ImmutablePool_Entry(index) + 1 : nullptr;
}

// A wrong index would read or write outside the pool: refuse it instead.
static void ImmutablePool_CheckIndex(const char* caller, uint16_t index) {
  if (index > s_immutable.unitsHandedOut) {
    Com_Error(ERR_FATAL, "%s: bad immutable object index %d", caller, index);
  }
}

void ImmutablePool_AddRef(uint16_t* index) {
  if (!*index) {
    return;
  }
  ImmutablePool_CheckIndex("ImmutablePool_AddRef", *index);
  ImmutablePool_Lock();
  ImmutableEntry* e = ImmutablePool_Entry(*index);
  if (e->refCount == 0) {
    // Unlocked first, since an error that unwinds would leave the lock held for good.
    ImmutablePool_Unlock();
    Com_Error(ERR_FATAL, "ImmutablePool_AddRef: object %d is not in use", *index);
  }
  std::atomic_ref<uint32_t>(e->refCount).fetch_add(1);
  ImmutablePool_Unlock();
}

void ImmutablePool_Release(uint16_t* index) {
  if (!*index) {
    return;
  }
  ImmutablePool_CheckIndex("ImmutablePool_Release", *index);
  ImmutablePool_Lock();
  ImmutableEntry* e = ImmutablePool_Entry(*index);
  if (e->refCount == 0) {
    ImmutablePool_Unlock();
    Com_Error(ERR_FATAL, "ImmutablePool_Release: object %d released too often", *index);
  }
  // The value before the subtraction comes back, so 1 means that this was the last reference.
  if (std::atomic_ref<uint32_t>(e->refCount).fetch_sub(1) == 1) {
    // Walks the links rather than the entries, so the head of a bucket is unlinked in the same way
    // as one further down.
    uint16_t* link = &s_immutable.buckets[e->hash % IMMUTABLE_POOL_BUCKET_COUNT];
    while (*link && *link != *index) {
      link = &ImmutablePool_Entry(*link)->next;
    }
    if (*link) {
      *link = e->next;
    }
    const int sizeClass = ImmutablePool_ClassFor(static_cast<int>(e->length));
    // The same field now links the free list, so this has to come after the entry has left its
    // bucket.
    e->next = s_immutable.freeHeads[sizeClass];
    s_immutable.freeHeads[sizeClass] = *index;
    *index = 0;
  }
  ImmutablePool_Unlock();
}
