/*
 * Keeps a registry of typed variables in a fixed array, found through a hash table keyed by a
 * 32-bit hash of the name. Each record has a current, a latched and a reset value. The typed
 * setters, and setters that start from text, meet in Dvar_SetVariant, which checks the domain, the
 * source of the change and the calling thread before it stores anything. A variable set before
 * code registers it is held as external text and converted to its real type at registration. A
 * reader-writer spin lock covers lookup, creation and walks over the registry, while modified-flag
 * words kept per thread tell other code what kind of variable changed.
 */
#include "core/config/dvar.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "core/config/cmd_commands.h"
#include "core/memory/com_intern.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "core/text/va.h"
#include "server/sv_main.h"

// Records live in the array itself and do not move, so a Dvar pointer handed out stays usable
// until Dvar_Shutdown. The first count entries are in use, and each is also linked into one bucket
// through hashNext.
struct DvarGlobals {
  Dvar records[DVAR_MAX_COUNT];
  Dvar* buckets[DVAR_HASH_BUCKET_COUNT];
  int count;
  std::atomic<int32_t> readers;
  std::atomic<int32_t> writers;
  SysLockPriority writerPriority;
  // While this is 0, Dvar_SetVariant refuses external changes to protected variables.
  // ConfigFilteredRun lowers it to 0 for the length of a filtered configuration file and puts it
  // back to 1 afterwards.
  uint8_t configFileGuard = 1;
  bool initialised;
  // The server thread's modified-flags word, published when it starts.
  std::atomic<std::atomic<uint32_t>*> serverModifiedFlags;
  std::atomic<uint32_t> changeCount;  // every value change, on any thread
};

static DvarGlobals s_dvar;

// Each thread has its own word, yet it must be atomic: once the server thread has published its
// word, the main thread can set bits in it through Dvar_AccountChangeToServer.
static thread_local std::atomic<uint32_t> t_modifiedFlags;
// The variable flags this thread may change by itself. It starts at zero on a new thread, so until
// Dvar_SetPermittedFlags is called there, a variable with any flag at all counts as foreign in
// Dvar_SetVariant.
static thread_local uint32_t t_permittedFlags;
// The holds of the lock this thread has taken and not given back: an error's unwind may leave
// some, and only those are the error recovery's to drop (other threads' holds stay theirs).
static thread_local int32_t t_readsHeld;
static thread_local int32_t t_writesHeld;
static void (*s_watchedChangeHook)(const Dvar* dvar);

// ---------------------------------------------------------------------------------------------
// Lock: readers spin while a writer holds; a writer waits for no readers.

static void Dvar_LockRead() {
  // The reader announces itself before it looks for a writer, and Dvar_LockWrite looks at the
  // readers again after announcing itself. Whichever comes second sees the other, so the two
  // cannot both go ahead. Reversing either order would break that.
  t_readsHeld++;
  s_dvar.readers.fetch_add(1);
  while (s_dvar.writers.load() != 0) {
    std::this_thread::yield();
  }
}

static void Dvar_UnlockRead() {
  s_dvar.readers.fetch_sub(1);
  t_readsHeld--;
}

static void Dvar_LockWrite() {
  // The priority is raised before the wait, so that a thread holding the lock is not kept waiting
  // by others for long. The old priority stays in a local until the lock is won, because the
  // shared field still belongs to the present holder.
  SysLockPriority priority{};
  Sys_RaisePriorityForLock(&priority);
  for (;;) {
    if (s_dvar.readers.load() == 0) {
      // Two things must hold after the increment: this is the sole writer, and no reader slipped
      // in since the first look. Otherwise the claim is withdrawn, which lets a waiting reader
      // through, and the loop starts again. A thread that already holds a read or write lock would
      // therefore spin here without end.
      if (s_dvar.writers.fetch_add(1) + 1 == 1 && s_dvar.readers.load() == 0) {
        break;
      }
      s_dvar.writers.fetch_sub(1);
    }
    std::this_thread::yield();
  }
  s_dvar.writerPriority = priority;
  t_writesHeld++;
}

static void Dvar_UnlockWrite() {
  // The saved priority is copied out while the lock is still held. As soon as the writer count
  // drops, another writer may store its own priority in the shared field.
  SysLockPriority priority = s_dvar.writerPriority;
  t_writesHeld--;
  s_dvar.writers.fetch_sub(1);
  Sys_RestorePriority(&priority);
}

void Dvar_ResetLocks() {
  // Zeroing the counts would also drop the holds of threads still inside the lock: their
  // releases would then take the readers below zero, and no writer (the quit's among them)
  // would ever get the lock again.
  if (t_readsHeld > 0) s_dvar.readers.fetch_sub(t_readsHeld);
  t_readsHeld = 0;
  if (t_writesHeld > 0) {
    // The priority is read before the hold is dropped, for the same reason as in Dvar_UnlockWrite.
    SysLockPriority priority = s_dvar.writerPriority;
    s_dvar.writers.fetch_sub(t_writesHeld);
    Sys_RestorePriority(&priority);
  }
  t_writesHeld = 0;
}

// ---------------------------------------------------------------------------------------------
// Per-thread flag words.

uint32_t Dvar_GetChangeCount() { return s_dvar.changeCount.load(std::memory_order_relaxed); }
uint32_t Dvar_GetModifiedFlags() { return t_modifiedFlags.load(std::memory_order_relaxed); }
void Dvar_AddModifiedFlags(uint32_t flags) {
  t_modifiedFlags.fetch_or(flags, std::memory_order_relaxed);
}
void Dvar_ClearModifiedFlags(uint32_t flags) {
  t_modifiedFlags.fetch_and(~flags, std::memory_order_relaxed);
}
uint32_t Dvar_GetPermittedFlags() { return t_permittedFlags; }
void Dvar_SetPermittedFlags(uint32_t flags) { t_permittedFlags = flags; }
// Must run on the server thread itself, since it hands out the address of the calling thread's own
// word. That address is good only while the thread lives.
void Dvar_PublishServerThreadModifiedFlags() { s_dvar.serverModifiedFlags.store(&t_modifiedFlags); }

// ---------------------------------------------------------------------------------------------
// Names and registry.

uint32_t Dvar_HashName(const char* name) {
  // Text that starts with a lower-case 0x is taken as the hash itself, not as a name to be hashed.
  // This is how the form written by Dvar_HashToText finds its record again: "0x706663C2" gives
  // 0x706663C2. Reading stops at the first character that is not a hex digit, and a bare "0x"
  // gives 0.
  if (name[0] == '0' && name[1] == 'x') {
    uint64_t value = 0;
    for (const char* p = name + 2;; p++) {
      int digit;
      if (*p >= '0' && *p <= '9') {
        digit = *p - '0';
      } else if (*p >= 'a' && *p <= 'f') {
        digit = *p - 'a' + 10;
      } else if (*p >= 'A' && *p <= 'F') {
        digit = *p - 'A' + 10;
      } else {
        break;
      }
      // Saturates like the C library's unsigned conversion.
      value = value * 16 + static_cast<uint64_t>(digit);
      // Once at the limit the value stays there, because 0xFFFFFFFF times 16 is above the limit
      // again. It also keeps the 64-bit product from overflowing however long the digits run.
      if (value > 0xFFFFFFFFu) {
        value = 0xFFFFFFFFu;
      }
    }
    return static_cast<uint32_t>(value);
  }
  // Upper-case ASCII letters are folded, so "Name" and "name" give one hash. The closing zero byte
  // is mixed in before the loop ends, so even an empty name goes through one round. Registration
  // takes a ready-made hash, and a lookup by name finds that record only if this function yields
  // the same number, so the constants and the order of steps must stay.
  uint32_t hash = 0x319712C3u;
  for (const char* p = name;; p++) {
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    }
    hash = (hash ^ static_cast<uint32_t>(c)) * 0xB3CB2E29u;
    if (!*p) {
      break;
    }
  }
  return hash;
}

// Records do not keep their name, so the hash is their written identity. The text has ten
// characters, which CONFIG_SETA_LINE_OVERHEAD counts on: five for "seta ", ten here, one space and
// two quotes make 18.
const char* Dvar_HashToText(const Dvar* dvar) { return va("0x%08X", dvar->hash); }

bool Dvar_IsValidName(const char* text) {
  if (!text || !*text) {
    return false;
  }
  for (const char* p = text; *p; p++) {
    if (!I_IsIdentChar(static_cast<unsigned char>(*p))) {
      return false;
    }
  }
  return true;
}

// The caller must hold the lock. New records are put at the head of their chain, so the latest in
// a bucket is met first.
static Dvar* Dvar_FindUnlocked(uint32_t hash) {
  for (Dvar* d = s_dvar.buckets[hash & DVAR_HASH_BUCKET_MASK]; d; d = d->hashNext) {
    if (d->hash == hash) {
      return d;
    }
  }
  return nullptr;
}

// The lock covers the search only. The pointer may be used after it is released because records
// stay in place, and Dvar_Shutdown zeroes the hash of a record rather than freeing it.
Dvar* Dvar_FindByHash(uint32_t hash) {
  Dvar_LockRead();
  Dvar* dvar = Dvar_FindUnlocked(hash);
  Dvar_UnlockRead();
  return dvar;
}

Dvar* Dvar_FindByHashAny(uint32_t hash) { return Dvar_FindByHash(hash); }

Dvar* Dvar_FindByName(const char* name) {
  if (!name || !*name) {
    return nullptr;
  }
  return Dvar_FindByHash(Dvar_HashName(name));
}

// The read lock is held during the callbacks. A callback may look variables up, but must not
// create one: Dvar_LockWrite would wait for this very reader and never return.
void Dvar_ForEach(void (*callback)(Dvar* dvar, void* userData), void* userData) {
  Dvar_LockRead();
  for (int i = 0; i < s_dvar.count; i++) {
    callback(&s_dvar.records[i], userData);
  }
  Dvar_UnlockRead();
}

void Dvar_Init() {
  s_dvar.initialised = true;
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_AddCommands();
}

// ---------------------------------------------------------------------------------------------
// String slots: each distinct pointer among a record's three slots holds one reference.

static bool Dvar_IsStringType(const Dvar* dvar) { return dvar->type == DVAR_TYPE_STRING; }

static bool Dvar_SlotShares(const Dvar* dvar, const DvarValue* except, const char* text) {
  const DvarValue* slots[3] = {&dvar->current, &dvar->latched, &dvar->reset};
  for (const DvarValue* slot : slots) {
    if (slot != except && slot->string == text) {
      return true;
    }
  }
  return false;
}

// Gives one slot a new text while keeping the one-reference-per-distinct-pointer rule. Text equal
// to the slot's own changes nothing, text equal to another slot's borrows that pointer without a
// new reference, and other text is interned. A null text is stored as an empty one.
static void Dvar_AssignStringSlot(Dvar* dvar, DvarValue* slot, const char* text) {
  if (!text) {
    text = "";
  }
  const char* old = slot->string;
  if (old && strcmp(old, text) == 0) {
    return;
  }
  const char* shared = nullptr;
  const DvarValue* slots[3] = {&dvar->current, &dvar->latched, &dvar->reset};
  for (const DvarValue* other : slots) {
    if (other != slot && other->string && strcmp(other->string, text) == 0) {
      shared = other->string;
      break;
    }
  }
  // Take the new reference before dropping the old one: the text may be the old slot's own.
  slot->string = shared ? shared : Com_InternString(text);
  // The old pointer is released only when no other slot still uses it. If current and latched
  // share "a" and current becomes "b", "a" stays because latched holds it; when latched follows to
  // "b", "a" is released.
  if (old && !Dvar_SlotShares(dvar, slot, old)) {
    Com_ReleaseString(old);
  }
}

static void Dvar_ReleaseStringSlots(Dvar* dvar) {
  DvarValue* slots[3] = {&dvar->current, &dvar->latched, &dvar->reset};
  for (DvarValue* slot : slots) {
    const char* text = slot->string;
    if (!text) {
      continue;
    }
    // Every slot with this pointer, the one at hand included, is emptied before the single
    // release, so a later pass does not release it again. With current and latched on "a" and
    // reset on "b", each text is released once.
    for (DvarValue* other : slots) {
      if (other->string == text) {
        other->string = nullptr;
      }
    }
    Com_ReleaseString(text);
  }
  for (DvarValue* slot : slots) {
    *slot = DvarValue{};
  }
}

static void Dvar_AssignSlot(Dvar* dvar, DvarValue* slot, DvarValue value) {
  if (Dvar_IsStringType(dvar)) {
    Dvar_AssignStringSlot(dvar, slot, value.string);
  } else {
    *slot = value;
  }
}

void Dvar_SetLatchedValue(Dvar* dvar, DvarValue value) {
  Dvar_AssignSlot(dvar, &dvar->latched, value);
}

// Latched follows current, so a change that is applied leaves nothing pending. The value may be
// one of the record's own slots: the assignment finds the equal text there and shares it instead
// of releasing it too early.
void Dvar_UpdateValue(Dvar* dvar, DvarValue value) {
  s_dvar.changeCount.fetch_add(1, std::memory_order_relaxed);
  Dvar_AssignSlot(dvar, &dvar->current, value);
  Dvar_AssignSlot(dvar, &dvar->latched, value);
}

void Dvar_UpdateResetValue(Dvar* dvar, DvarValue value) {
  Dvar_AssignSlot(dvar, &dvar->reset, value);
}

// Interned texts are given back before the count is cleared, as the count bounds the walk. Only
// the calling thread's modified flags are zeroed; the words of other threads are left alone.
void Dvar_Shutdown() {
  Dvar_LockWrite();
  for (int i = 0; i < s_dvar.count; i++) {
    Dvar* dvar = &s_dvar.records[i];
    if (Dvar_IsStringType(dvar)) {
      Dvar_ReleaseStringSlots(dvar);
    }
    dvar->hash = 0;  // a record kept by address reads as gone
  }
  s_dvar.count = 0;
  s_dvar.initialised = false;
  s_dvar.serverModifiedFlags.store(nullptr);
  t_modifiedFlags.store(0);
  for (Dvar*& head : s_dvar.buckets) {
    head = nullptr;
  }
  Dvar_UnlockWrite();
}

// ---------------------------------------------------------------------------------------------
// Conversions.

static int Dvar_TextToInt(const char* text) {
  // Decimal only; text that does not begin with a number gives 0. The wide conversion lets values
  // beyond 32 bits be clamped instead of wrapped: "5000000000" becomes 2147483647.
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int>(value);
}

static uint8_t Dvar_UnitToByte(float v) {
  if (!(v > 0.0f)) {
    v = 0.0f;  // also NaN
  } else if (v > 1.0f) {
    v = 1.0f;
  }
  // Rounds to the nearest step: 0.5 gives 127.5 plus 0.5, so 128, and 1.0 gives 255.5, cut to 255.
  return static_cast<uint8_t>(floorf(v * 255.0f + 0.5f));
}

static const char* Dvar_EnumName(const Dvar* dvar, int index) {
  const DvarLimits& domain = dvar->domain;
  // An index outside the list gives an empty name, so a list that is empty or an index that
  // matched nothing can still be printed.
  if (domain.enumeration.stringCount == 0 || index < 0 || index >= domain.enumeration.stringCount) {
    return "";
  }
  return domain.enumeration.strings[index];
}

// Floats are printed with %g, which keeps six significant digits: 0.1234567 becomes 0.123457. A
// value that travels through its text, as in saved state or configuration lines, comes back
// rounded like that. A bool is judged by its first byte, where anything but zero is true.
const char* Dvar_ValueToString(const Dvar* dvar, DvarValue value) {
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      return value.color[0] ? "1" : "0";
    case DVAR_TYPE_FLOAT:
      return va("%g", static_cast<double>(value.value));
    case DVAR_TYPE_VEC2:
      return va("%g %g", static_cast<double>(value.vector[0]),
                static_cast<double>(value.vector[1]));
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC3_COLOR:
      return va("%g %g %g", static_cast<double>(value.vector[0]),
                static_cast<double>(value.vector[1]), static_cast<double>(value.vector[2]));
    case DVAR_TYPE_VEC4:
      return va("%g %g %g %g", static_cast<double>(value.vector[0]),
                static_cast<double>(value.vector[1]), static_cast<double>(value.vector[2]),
                static_cast<double>(value.vector[3]));
    case DVAR_TYPE_INT:
      return va("%i", value.integer);
    case DVAR_TYPE_ENUM:
      return va("%s", Dvar_EnumName(dvar, value.integer));
    case DVAR_TYPE_STRING:
      return va("%s", value.string ? value.string : "");
    case DVAR_TYPE_COLOR:
      return va("%g %g %g %g", value.color[0] / 255.0, value.color[1] / 255.0,
                value.color[2] / 255.0, value.color[3] / 255.0);
    default:
      return "";
  }
}

// Follows the same formats as Dvar_ValueToString but writes straight into the caller's buffer,
// where text longer than the given size is cut.
void Dvar_ValueToStringBuffer(const Dvar* dvar, DvarValue value, char* buffer, int size) {
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      I_snprintf(buffer, size, "%i", value.color[0]);
      return;
    case DVAR_TYPE_FLOAT:
      I_snprintf(buffer, size, "%g", static_cast<double>(value.value));
      return;
    case DVAR_TYPE_VEC2:
      I_snprintf(buffer, size, "%g %g", static_cast<double>(value.vector[0]),
                 static_cast<double>(value.vector[1]));
      return;
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC3_COLOR:
      I_snprintf(buffer, size, "%g %g %g", static_cast<double>(value.vector[0]),
                 static_cast<double>(value.vector[1]), static_cast<double>(value.vector[2]));
      return;
    case DVAR_TYPE_VEC4:
      I_snprintf(buffer, size, "%g %g %g %g", static_cast<double>(value.vector[0]),
                 static_cast<double>(value.vector[1]), static_cast<double>(value.vector[2]),
                 static_cast<double>(value.vector[3]));
      return;
    case DVAR_TYPE_INT:
      I_snprintf(buffer, size, "%i", value.integer);
      return;
    case DVAR_TYPE_ENUM:
      I_strncpy(buffer, Dvar_EnumName(dvar, value.integer), size);
      return;
    case DVAR_TYPE_STRING:
      I_strncpy(buffer, value.string ? value.string : "", size);
      return;
    case DVAR_TYPE_COLOR:
      I_snprintf(buffer, size, "%g %g %g %g", value.color[0] / 255.0, value.color[1] / 255.0,
                 value.color[2] / 255.0, value.color[3] / 255.0);
      return;
    default:
      if (size > 0) {
        buffer[0] = '\0';
      }
      return;
  }
}

// A whole name wins first, ignoring case, so an entry called "1" is preferred to index 1. Empty
// text picks the first entry, digits are taken as an index, and digits beyond the list are tried
// as the beginning of a name. With "640x480" and "800x600", "1" and "800" both give 1. Any other
// text with a non-digit in it, such as "800x", is invalid.
int Dvar_StringToEnum(const DvarLimits* domain, const char* text) {
  int count = domain->enumeration.stringCount;
  const char* const* names = domain->enumeration.strings;
  for (int i = 0; i < count; i++) {
    if (I_stricmp(text, names[i]) == 0) {
      return i;
    }
  }
  if (!*text && count > 0) {
    return 0;
  }
  int64_t number = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') {
      return DVAR_INVALID_ENUM_INDEX;
    }
    // Digits stop being added once the number is above count, since it can no longer be a valid
    // index. A long run of digits thus cannot overflow.
    if (number <= count) {
      number = number * 10 + (*p - '0');
    }
  }
  if (number < count) {
    return static_cast<int>(number);
  }
  int len = static_cast<int>(strlen(text));
  for (int i = 0; i < count; i++) {
    if (I_strnicmp(text, names[i], len) == 0) {
      return i;
    }
  }
  return DVAR_INVALID_ENUM_INDEX;
}

void Dvar_StringToColor(const char* text, uint8_t* color) {
  // Components that the text does not supply stay zero: "1 0.5" gives the bytes 255, 128, 0, 0.
  float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  sscanf(text, "%g %g %g %g", &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  for (int i = 0; i < 4; i++) {
    color[i] = Dvar_UnitToByte(rgba[i]);
  }
}

// For a string the result only points at the caller's text, which must stay alive until
// Dvar_SetVariant has interned it. Vector components missing from the text stay zero, so "1 2"
// read as three components gives 1, 2, 0.
DvarValue Dvar_StringToValue(uint8_t type, DvarLimits domain, const char* text) {
  DvarValue value{};
  float* v = value.vector;
  switch (type) {
    case DVAR_TYPE_BOOL:
      value.enabled = Dvar_TextToInt(text) != 0;
      break;
    case DVAR_TYPE_FLOAT:
      value.value = strtof(text, nullptr);
      break;
    case DVAR_TYPE_VEC2:
      sscanf(text, "%g %g", &v[0], &v[1]);
      break;
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC3_COLOR:
      // Accepts the written direction "( 1, 2, 3 )" as well as plain "1 2 3". Dvar_ReadListValue
      // puts the first form together from its tokens.
      if (text[0] == '(') {
        sscanf(text, "( %g, %g, %g )", &v[0], &v[1], &v[2]);
      } else {
        sscanf(text, "%g %g %g", &v[0], &v[1], &v[2]);
      }
      break;
    case DVAR_TYPE_VEC4:
      sscanf(text, "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
      break;
    case DVAR_TYPE_INT:
      value.integer = Dvar_TextToInt(text);
      break;
    case DVAR_TYPE_ENUM:
      value.integer = Dvar_StringToEnum(&domain, text);
      break;
    case DVAR_TYPE_STRING:
      value.string = text;
      break;
    case DVAR_TYPE_COLOR:
      Dvar_StringToColor(text, value.color);
      break;
    default:
      break;
  }
  return value;
}

static int Dvar_ComponentCount(uint8_t type) {
  switch (type) {
    case DVAR_TYPE_FLOAT:
      return 1;
    case DVAR_TYPE_VEC2:
      return 2;
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC3_COLOR:
      return 3;
    case DVAR_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// Tests a value without altering it. Enum index 0 passes even when the list is empty, colour
// vectors have a fixed lower bound of zero, and types without a numeric range pass untested.
bool Dvar_ValueInDomain(uint8_t type, DvarValue value, DvarLimits domain) {
  switch (type) {
    case DVAR_TYPE_INT:
      return value.integer >= domain.integer.min && value.integer <= domain.integer.max;
    case DVAR_TYPE_ENUM:
      return value.integer == 0 ||
             (value.integer >= 0 && value.integer < domain.enumeration.stringCount);
    case DVAR_TYPE_FLOAT:
    case DVAR_TYPE_VEC2:
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC4:
    case DVAR_TYPE_VEC3_COLOR: {
      float min = type == DVAR_TYPE_VEC3_COLOR ? 0.0f : domain.value.min;
      for (int i = 0; i < Dvar_ComponentCount(type); i++) {
        // Written as a negated test because comparisons with NaN are false; the direct form "below
        // min or above max" would let NaN through.
        if (!(value.vector[i] >= min && value.vector[i] <= domain.value.max)) {
          return false;  // NaN too
        }
      }
      return true;
    }
    default:
      return true;
  }
}

// NaN is pulled to the minimum: it lies in no domain.
static float Dvar_ClampFloat(float v, float min, float max) {
  if (!(v >= min)) {
    return min;
  }
  return v > max ? max : v;
}

// Used when stored text becomes a typed value, where something usable is needed whatever the text
// said. Numbers are pulled to the nearest bound, while an enum index outside the list has no
// nearest entry and takes the fallback index.
DvarValue Dvar_ClampValueToDomain(uint8_t type, DvarValue value, int fallbackIndex,
                                  DvarLimits domain) {
  switch (type) {
    case DVAR_TYPE_BOOL: {
      bool enabled = value.color[0] != 0;
      value.enabled = enabled;
      break;
    }
    case DVAR_TYPE_INT:
      if (value.integer < domain.integer.min) {
        value.integer = domain.integer.min;
      } else if (value.integer > domain.integer.max) {
        value.integer = domain.integer.max;
      }
      break;
    case DVAR_TYPE_ENUM:
      if (value.integer < 0 || value.integer >= domain.enumeration.stringCount) {
        value.integer = fallbackIndex;
      }
      break;
    case DVAR_TYPE_FLOAT:
    case DVAR_TYPE_VEC2:
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC4:
      for (int i = 0; i < Dvar_ComponentCount(type); i++) {
        value.vector[i] = Dvar_ClampFloat(value.vector[i], domain.value.min, domain.value.max);
      }
      break;
    case DVAR_TYPE_VEC3_COLOR:
      for (int i = 0; i < 3; i++) {
        value.vector[i] = Dvar_ClampFloat(value.vector[i], 0.0f, 1.0f);
      }
      break;
    default:
      break;
  }
  return value;
}

// Floats are compared by number, not by bits: 0 equals -0, and NaN equals nothing, itself
// included. Strings are compared by content, and a null string equals only another null.
bool Dvar_ValuesEqual(uint8_t type, DvarValue a, DvarValue b) {
  switch (type) {
    case DVAR_TYPE_BOOL:
      return a.color[0] == b.color[0];
    case DVAR_TYPE_INT:
    case DVAR_TYPE_ENUM:
    case DVAR_TYPE_COLOR:
      return a.unsignedInt == b.unsignedInt;
    case DVAR_TYPE_FLOAT:
    case DVAR_TYPE_VEC2:
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC4:
    case DVAR_TYPE_VEC3_COLOR:
      for (int i = 0; i < Dvar_ComponentCount(type); i++) {
        if (!(a.vector[i] == b.vector[i])) {
          return false;
        }
      }
      return true;
    case DVAR_TYPE_STRING:
      if (!a.string || !b.string) {
        return a.string == b.string;
      }
      return strcmp(a.string, b.string) == 0;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Creation and registration.

static Dvar* Dvar_Create(uint32_t hash, const char* name, uint8_t type, uint32_t flags,
                         DvarValue value, DvarLimits domain) {
  Dvar_LockWrite();
  if (s_dvar.count == DVAR_MAX_COUNT) {
    // The lock goes back before the error is raised, because an error that unwinds from here would
    // skip the release.
    Dvar_UnlockWrite();
    Com_Error(ERR_FATAL, "Can't create dvar '%s': %i dvars already exist", name ? name : "",
              DVAR_MAX_COUNT);
    return nullptr;
  }
  Dvar* dvar = &s_dvar.records[s_dvar.count];
  *dvar = Dvar{};
  dvar->type = type;
  dvar->hash = hash;
  // The text is interned once for three slots, as they share one pointer and so count as one
  // reference. The name is used only in the error message above.
  if (type == DVAR_TYPE_STRING) {
    const char* text = Com_InternString(value.string ? value.string : "");
    dvar->current.string = text;
    dvar->latched.string = text;
    dvar->reset.string = text;
  } else {
    dvar->current = value;
    dvar->latched = value;
    dvar->reset = value;
  }
  dvar->domain = domain;
  dvar->flags = flags;
  // The record is linked in at the head of its bucket after its fields are filled, and the count
  // that makes it visible to Dvar_ForEach goes up last, all under the write lock.
  Dvar*& head = s_dvar.buckets[hash & DVAR_HASH_BUCKET_MASK];
  dvar->hashNext = head;
  head = dvar;
  s_dvar.count++;
  Dvar_UnlockWrite();
  return dvar;
}

// Turns a typed record into a text record, taking the latched value so that a pending change is
// not lost. Reset is left null, and the external flag is set as a side effect, which callers undo
// when they do not want it.
static void Dvar_ConvertToStringType(Dvar* dvar) {
  dvar->flags |= DVAR_EXTERNAL;
  if (dvar->type == DVAR_TYPE_STRING) {
    return;
  }
  const char* text = Com_InternString(Dvar_ValueToString(dvar, dvar->latched));
  dvar->type = DVAR_TYPE_STRING;
  dvar->current = DvarValue{};
  dvar->latched = DvarValue{};
  dvar->reset = DvarValue{};
  dvar->current.string = text;
  dvar->latched.string = text;
}

static void Dvar_MakeExplicitType(Dvar* dvar, uint8_t type, uint32_t flags, DvarValue value,
                                  DvarLimits domain) {
  // Only a string record's current slot holds the text to convert.
  if (dvar->type != DVAR_TYPE_STRING) {
    // The conversion marks the record external; its flags are put back because here the text is
    // just a step on the way to the new type.
    uint32_t keep = dvar->flags;
    Dvar_ConvertToStringType(dvar);
    dvar->flags = keep;
  }
  const char* oldText = dvar->current.string ? dvar->current.string : "";
  dvar->type = type;
  dvar->domain = domain;

  DvarValue current;
  const char* temporary = nullptr;
  // With DVAR_INIT the registered value wins over what was set earlier. Otherwise the old text is
  // converted and clamped: "7" registered as an int from 1 to 5 becomes 5, while reset takes the
  // registered default. For an enum that default is also the fallback index.
  if (flags & DVAR_INIT) {
    current = value;
  } else {
    current = Dvar_StringToValue(type, domain, oldText);
    current = Dvar_ClampValueToDomain(type, current, value.integer, domain);
  }
  if (type == DVAR_TYPE_STRING) {
    // The converted string still points at text held by the old slots, which are about to be
    // released. This extra reference keeps it alive until Dvar_UpdateValue has stored it, and is
    // given back at the end.
    temporary = Com_InternString(current.string ? current.string : "");
    current.string = temporary;
  }

  // The old slots hold texts of the string record they were.
  uint8_t newType = dvar->type;
  dvar->type = DVAR_TYPE_STRING;
  Dvar_ReleaseStringSlots(dvar);
  dvar->type = newType;

  // The slots are empty at this point, so these assignments release nothing. Reset goes first, and
  // current then shares its pointer if the texts are equal.
  Dvar_UpdateResetValue(dvar, value);
  Dvar_UpdateValue(dvar, current);
  Dvar_AddModifiedFlags(flags);
  if (temporary) {
    Com_ReleaseString(temporary);
  }
}

// Merges a new registration into an existing record. An external record takes on the type, domain
// and default given by code. A record that code registered before keeps its own, and in the
// ordinary case only gains flags, so a second registration with another default does not change
// the first.
static void Dvar_Reregister(Dvar* dvar, uint8_t type, uint32_t flags, DvarValue value,
                            DvarLimits domain) {
  bool reset = false;
  if ((dvar->flags ^ flags) & DVAR_EXTERNAL) {
    if ((dvar->flags & DVAR_EXTERNAL) && (dvar->flags & DVAR_ARCHIVE)) {
      // An archived external value is dropped for the default when code declares the variable
      // protected, or not archived at all. A line in a configuration file therefore cannot preset
      // such a variable.
      reset = (flags & DVAR_PROTECTED) || !(flags & DVAR_ARCHIVE);
    }
    if ((dvar->flags & DVAR_EXTERNAL) && !(flags & DVAR_EXTERNAL)) {
      Dvar_ConvertToStringType(dvar);
      dvar->flags &= ~DVAR_EXTERNAL;
      Dvar_MakeExplicitType(dvar, type, flags, value, domain);
    }
  }
  if (((dvar->flags ^ flags) & DVAR_CLIENT_SCRIPT) && !reset) {
    Com_Error(ERR_FATAL,
              "\x1f"
              "Script dvars are not allowed to be re-registered under a different "
              "permission set ( %s )\n",
              Dvar_HashToText(dvar));
    return;
  }
  // Reached with the external flag still set only when both the record and the new registration
  // are external; a difference in type is settled in favour of the new one.
  if ((dvar->flags & DVAR_EXTERNAL) && dvar->type != type) {
    Dvar_MakeExplicitType(dvar, type, flags, value, domain);
  }
  // Flags normally only accumulate over registrations. On a reset they are replaced, which removes
  // the external and archive marks that the earlier set brought along.
  dvar->flags = reset ? flags : (dvar->flags | flags);
  if (reset) {
    Dvar_SetVariant(dvar, dvar->reset, DVAR_SOURCE_INTERNAL);
    // Set separately because Dvar_SetVariant can return before it reaches any slot, for instance
    // when a domain function refuses the value.
    Dvar_SetLatchedValue(dvar, dvar->reset);
  }
  // Registering again is the moment a latched variable takes its pending value. The internal
  // source matters here: an external one would only store the value in latched once more.
  if (dvar->flags & DVAR_LATCH) {
    Dvar_SetVariant(dvar, dvar->latched, DVAR_SOURCE_INTERNAL);
  }
}

static Dvar* Dvar_Register(uint32_t hash, const char* name, uint8_t type, uint32_t flags,
                           DvarValue value, DvarLimits domain) {
  // Registering counts as a change of these kinds even if no value differs, so an archived
  // variable leaves DVAR_ARCHIVE set. Com_ExecStartupConfigs clears that bit after the files have
  // been read.
  Dvar_AddModifiedFlags(flags);
  Dvar* dvar = Dvar_FindByHash(hash);
  if (!dvar) {
    return Dvar_Create(hash, name, type, flags, value, domain);
  }
  Dvar_Reregister(dvar, type, flags, value, domain);
  return dvar;
}

static DvarLimits Dvar_FloatDomain(float min, float max) {
  DvarLimits domain{};
  domain.value.min = min;
  domain.value.max = max;
  return domain;
}

Dvar* Dvar_RegisterBool(uint32_t hash, const char* name, bool value, uint32_t flags) {
  DvarValue v{};
  v.enabled = value;
  return Dvar_Register(hash, name, DVAR_TYPE_BOOL, flags, v, DvarLimits{});
}

Dvar* Dvar_RegisterFloat(uint32_t hash, const char* name, float value, float min, float max,
                         uint32_t flags) {
  DvarValue v{};
  v.value = value;
  return Dvar_Register(hash, name, DVAR_TYPE_FLOAT, flags, v, Dvar_FloatDomain(min, max));
}

Dvar* Dvar_RegisterInt(uint32_t hash, const char* name, int value, int min, int max,
                       uint32_t flags) {
  DvarValue v{};
  v.integer = value;
  DvarLimits domain{};
  domain.integer.min = min;
  domain.integer.max = max;
  return Dvar_Register(hash, name, DVAR_TYPE_INT, flags, v, domain);
}

Dvar* Dvar_RegisterEnum(uint32_t hash, const char* name, const char* const* valueList,
                        int defaultIndex, uint32_t flags) {
  DvarValue v{};
  v.integer = defaultIndex;
  DvarLimits domain{};
  int count = 0;
  // The list ends with a null pointer, and a null list counts as empty. The record keeps the list
  // by address, so it must live as long as the variable does.
  while (valueList && valueList[count]) {
    count++;
  }
  domain.enumeration.stringCount = count;
  domain.enumeration.strings = valueList;
  return Dvar_Register(hash, name, DVAR_TYPE_ENUM, flags, v, domain);
}

Dvar* Dvar_RegisterString(uint32_t hash, const char* name, const char* value, uint32_t flags) {
  DvarValue v{};
  v.string = value ? value : "";
  return Dvar_Register(hash, name, DVAR_TYPE_STRING, flags, v, DvarLimits{});
}

static Dvar* Dvar_RegisterVector(uint32_t hash, const char* name, uint8_t type, const float* xyzw,
                                 int count, float min, float max, uint32_t flags) {
  DvarValue v{};
  for (int i = 0; i < count; i++) {
    v.vector[i] = xyzw[i];
  }
  return Dvar_Register(hash, name, type, flags, v, Dvar_FloatDomain(min, max));
}

Dvar* Dvar_RegisterVec2(uint32_t hash, const char* name, float x, float y, float min, float max,
                        uint32_t flags) {
  const float v[2] = {x, y};
  return Dvar_RegisterVector(hash, name, DVAR_TYPE_VEC2, v, 2, min, max, flags);
}

Dvar* Dvar_RegisterVec3(uint32_t hash, const char* name, float x, float y, float z, float min,
                        float max, uint32_t flags) {
  const float v[3] = {x, y, z};
  return Dvar_RegisterVector(hash, name, DVAR_TYPE_VEC3, v, 3, min, max, flags);
}

Dvar* Dvar_RegisterVec3v(uint32_t hash, const char* name, const float* v, float min, float max,
                         uint32_t flags) {
  return Dvar_RegisterVec3(hash, name, v[0], v[1], v[2], min, max, flags);
}

Dvar* Dvar_RegisterVec4(uint32_t hash, const char* name, float x, float y, float z, float w,
                        float min, float max, uint32_t flags) {
  const float v[4] = {x, y, z, w};
  return Dvar_RegisterVector(hash, name, DVAR_TYPE_VEC4, v, 4, min, max, flags);
}

Dvar* Dvar_RegisterVec3Color(uint32_t hash, const char* name, float x, float y, float z, float max,
                             uint32_t flags) {
  const float v[3] = {x, y, z};
  return Dvar_RegisterVector(hash, name, DVAR_TYPE_VEC3_COLOR, v, 3, 0.0f, max, flags);
}

Dvar* Dvar_RegisterColor(uint32_t hash, const char* name, float r, float g, float b, float a,
                         uint32_t flags) {
  DvarValue v{};
  const float rgba[4] = {r, g, b, a};
  for (int i = 0; i < 4; i++) {
    float c = rgba[i];
    if (!(c > 0.0f)) {
      c = 0.0f;
    } else if (c > 1.0f) {
      c = 1.0f;
    }
    // The added 0.001 lifts a product that lies just under a half to the next step. At 1.0 the sum
    // is 255.501, which still cuts to 255.
    v.color[i] = static_cast<uint8_t>(floorf(c * 255.0f + 0.001f + 0.5f));
  }
  return Dvar_Register(hash, name, DVAR_TYPE_COLOR, flags, v, DvarLimits{});
}

// ---------------------------------------------------------------------------------------------
// Changes.

static void Dvar_AccountChangeToServer(uint32_t flags) {
  std::atomic<uint32_t>* word = s_dvar.serverModifiedFlags.load();
  // Without a server thread the change is the calling thread's own.
  (word ? *word : t_modifiedFlags).fetch_or(flags, std::memory_order_relaxed);
}

// The path by which the setters change a current value. The checks run in a fixed order: domain,
// the variable's own check function, the source's rights, then the thread's rights; a failed one
// returns with the slots untouched. The value is stored only after that, so a new check belongs
// before the thread part, which may wait and raises the modified flags.
void Dvar_SetVariant(Dvar* dvar, DvarValue value, DvarSetSource source) {
  if (!dvar || dvar->hash == 0) {
    return;
  }
  // Values outside the domain are refused, not clamped: 9 for an int from 1 to 5 leaves the old
  // value standing. An enum is the exception and falls back to its reset index.
  if (!Dvar_ValueInDomain(dvar->type, value, dvar->domain)) {
    if (dvar->type != DVAR_TYPE_ENUM) {
      return;
    }
    value = dvar->reset;
  }
  if (dvar->domainFunc && !dvar->domainFunc(dvar, value)) {
    return;
  }
  // A command from the server can reach only variables marked as system information or client
  // script.
  if (source == DVAR_SOURCE_SERVERCMD && !(dvar->flags & (DVAR_SYSTEMINFO | DVAR_CLIENT_SCRIPT))) {
    return;
  }
  if (source != DVAR_SOURCE_INTERNAL) {
    if (dvar->flags & (DVAR_READONLY | DVAR_INIT)) {
      return;
    }
    if (source == DVAR_SOURCE_EXTERNAL && (dvar->flags & DVAR_PROTECTED) &&
        s_dvar.configFileGuard == 0) {
      return;
    }
    // A latched variable stores the wish and leaves current as it is until registration applies
    // it. Changes from UI scripts, like internal ones, pass by this and take effect at once.
    if (source != DVAR_SOURCE_UISCRIPT && (dvar->flags & DVAR_LATCH)) {
      Dvar_SetLatchedValue(dvar, value);
      return;
    }
  }

  uint32_t foreign = dvar->flags & ~t_permittedFlags;
  if (foreign == 0) {
    // Raised before the comparison below, so setting a variable to the value it already has still
    // marks its flags as modified on this thread.
    Dvar_AddModifiedFlags(dvar->flags);
  } else {
    // A flag outside this thread's permission means that the change has to be coordinated with the
    // server thread. Only the main thread may do that, and not for user-information or large
    // server-information variables.
    if (!Sys_IsMainThread() || (dvar->flags & (DVAR_USERINFO | DVAR_SERVERINFO_BIG))) {
      return;
    }
    // The change waits until the server thread has been waited for, and an error found pending
    // then unwinds before anything is altered. The flags are accounted to the server thread's
    // word, not to the caller's.
    SV_WaitForServerThread();
    Com_UnwindIfErrorPending();
    Dvar_AccountChangeToServer(dvar->flags);
  }

  if (Dvar_ValuesEqual(dvar->type, value, dvar->current)) {
    // Setting the current value again cancels a pending latched one. The modified mark and the
    // change count stay as they were, since nothing took effect.
    Dvar_SetLatchedValue(dvar, dvar->current);
    return;
  }
  Dvar_UpdateValue(dvar, value);
  dvar->modified = 1;
  // Runs last, so the hook sees the new value already in place and the variable marked as
  // modified.
  if ((dvar->flags & DVAR_UI_WATCHED) && s_watchedChangeHook) s_watchedChangeHook(dvar);
}

// Setters of another type than the variable's own go through its text.
void Dvar_SetBoolWithSource(Dvar* dvar, bool value, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  if (dvar->type == DVAR_TYPE_BOOL) {
    DvarValue v{};
    v.enabled = value;
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  Dvar_SetFromStringWithSource(dvar, value ? "1" : "0", source);
}

void Dvar_SetIntWithSource(Dvar* dvar, int value, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  // For an enum the integer is the index in its list, so it must not go through text, where an
  // entry whose name is that number would win over the index.
  if (dvar->type == DVAR_TYPE_INT || dvar->type == DVAR_TYPE_ENUM) {
    DvarValue v{};
    v.integer = value;
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  char text[32];
  I_snprintf(text, sizeof(text), "%i", value);
  Dvar_SetFromStringWithSource(dvar, text, source);
}

void Dvar_SetFloatWithSource(Dvar* dvar, float value, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  if (dvar->type == DVAR_TYPE_FLOAT) {
    DvarValue v{};
    v.value = value;
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  char text[32];
  I_snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  Dvar_SetFromStringWithSource(dvar, text, source);
}

void Dvar_SetVec3WithSource(Dvar* dvar, float x, float y, float z, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  if (dvar->type == DVAR_TYPE_VEC3 || dvar->type == DVAR_TYPE_VEC3_COLOR) {
    DvarValue v{};
    v.vector[0] = x;
    v.vector[1] = y;
    v.vector[2] = z;
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  char text[96];
  I_snprintf(text, sizeof(text), "%g %g %g", static_cast<double>(x), static_cast<double>(y),
             static_cast<double>(z));
  Dvar_SetFromStringWithSource(dvar, text, source);
}

void Dvar_SetColorWithSource(Dvar* dvar, float r, float g, float b, float a, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  if (dvar->type == DVAR_TYPE_COLOR) {
    DvarValue v{};
    v.color[0] = Dvar_UnitToByte(r);
    v.color[1] = Dvar_UnitToByte(g);
    v.color[2] = Dvar_UnitToByte(b);
    v.color[3] = Dvar_UnitToByte(a);
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  char text[128];
  I_snprintf(text, sizeof(text), "%g %g %g %g", static_cast<double>(r), static_cast<double>(g),
             static_cast<double>(b), static_cast<double>(a));
  Dvar_SetFromStringWithSource(dvar, text, source);
}

void Dvar_SetStringWithSource(Dvar* dvar, const char* value, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  if (!value) {
    value = "";
  }
  if (dvar->type == DVAR_TYPE_STRING) {
    // The value is cut to DVAR_MAX_STRING_CHARS in a local copy. The copy may go out of scope
    // afterwards because storing it interns the text or shares an equal one.
    char text[DVAR_MAX_STRING_CHARS + 1];
    I_strncpy(text, value, sizeof(text));
    DvarValue v{};
    v.string = text;
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  if (dvar->type == DVAR_TYPE_ENUM) {
    DvarValue v{};
    v.integer = Dvar_StringToEnum(&dvar->domain, value);
    Dvar_SetVariant(dvar, v, source);
    return;
  }
  Dvar_SetFromStringWithSource(dvar, value, source);
}

// Converts by the variable's present type and leaves the decision to Dvar_SetVariant, so text is
// held to the same domain and source rules as a typed value. Null counts as empty text, and
// anything beyond DVAR_MAX_TEXT_CHARS is cut first.
void Dvar_SetFromStringWithSource(Dvar* dvar, const char* text, DvarSetSource source) {
  if (!dvar) {
    return;
  }
  char copy[DVAR_MAX_TEXT_CHARS + 1];
  I_strncpy(copy, text ? text : "", sizeof(copy));
  Dvar_SetVariant(dvar, Dvar_StringToValue(dvar->type, dvar->domain, copy), source);
}

// The setters that take no source act as internal code: read-only, protection and latching do not
// hold them back, but the domain and the thread's permitted flags still do.
void Dvar_SetBool(Dvar* dvar, bool value) {
  Dvar_SetBoolWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetInt(Dvar* dvar, int value) {
  Dvar_SetIntWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetFloat(Dvar* dvar, float value) {
  Dvar_SetFloatWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetVec3(Dvar* dvar, float x, float y, float z) {
  Dvar_SetVec3WithSource(dvar, x, y, z, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetColor(Dvar* dvar, float r, float g, float b, float a) {
  Dvar_SetColorWithSource(dvar, r, g, b, a, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetString(Dvar* dvar, const char* value) {
  Dvar_SetStringWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
}
void Dvar_SetFromString(Dvar* dvar, const char* text) {
  Dvar_SetFromStringWithSource(dvar, text, DVAR_SOURCE_INTERNAL);
}

void Dvar_SetFromReset(Dvar* dvar, DvarSetSource source) {
  if (dvar) {
    Dvar_SetVariant(dvar, dvar->reset, source);
  }
}

// A set of an absent hash creates a string variable holding the text.
static void Dvar_CreateExternal(uint32_t hash, const char* text) {
  // The external flag lets a later registration by code convert this text to the proper type in
  // Dvar_Reregister. The name is passed empty because the record is known by its hash alone.
  char copy[DVAR_MAX_TEXT_CHARS + 1];
  I_strncpy(copy, text ? text : "", sizeof(copy));
  Dvar_RegisterString(hash, "", copy, DVAR_EXTERNAL);
}

void Dvar_SetBoolByHash(uint32_t hash, const char* name, bool value) {
  (void)name;
  if (Dvar* dvar = Dvar_FindByHash(hash)) {
    Dvar_SetBool(dvar, value);
  } else {
    Dvar_CreateExternal(hash, value ? "1" : "0");
  }
}

void Dvar_SetIntByHash(uint32_t hash, const char* name, int value) {
  (void)name;
  if (Dvar* dvar = Dvar_FindByHash(hash)) {
    Dvar_SetInt(dvar, value);
  } else {
    Dvar_CreateExternal(hash, va("%i", value));
  }
}

void Dvar_SetFloatByHash(uint32_t hash, const char* name, float value) {
  (void)name;
  if (Dvar* dvar = Dvar_FindByHash(hash)) {
    Dvar_SetFloat(dvar, value);
  } else {
    Dvar_CreateExternal(hash, va("%g", static_cast<double>(value)));
  }
}

void Dvar_SetStringByHash(uint32_t hash, const char* name, const char* value) {
  (void)name;
  if (Dvar* dvar = Dvar_FindByHash(hash)) {
    Dvar_SetString(dvar, value);
  } else {
    Dvar_CreateExternal(hash, value);
  }
}

void Dvar_SetFromStringByHash(uint32_t hash, const char* name, const char* text,
                              DvarSetSource source) {
  (void)name;
  if (Dvar* dvar = Dvar_FindByHash(hash)) {
    Dvar_SetFromStringWithSource(dvar, text, source);
  } else {
    Dvar_CreateExternal(hash, text);
  }
}

// The name may also be the 0x form of a hash, as Dvar_HashName accepts both.
void Dvar_SetFromStringByName(const char* name, const char* text, DvarSetSource source) {
  Dvar_SetFromStringByHash(Dvar_HashName(name), name, text, source);
}

// Treated as an external change: read-only variables refuse it and latched ones only store it as
// pending. A hash that is not registered yet becomes a new external string.
void Dvar_SetCommand(uint32_t hash, const char* name, const char* text) {
  Dvar_SetFromStringByHash(hash, name, text, DVAR_SOURCE_EXTERNAL);
}

void Dvar_SetCommandByName(const char* name, const char* text) {
  Dvar_SetFromStringByName(name, text, DVAR_SOURCE_EXTERNAL);
}

// ---------------------------------------------------------------------------------------------
// Other record operations.

void Dvar_AddFlags(Dvar* dvar, uint32_t flags) {
  dvar->flags |= flags;
  Dvar_AddModifiedFlags(flags);
}

// Replaces the whole flag word and, unlike Dvar_AddFlags, does not mark anything as modified.
void Dvar_SetFlags(Dvar* dvar, uint32_t flags) { dvar->flags = flags; }
void Dvar_ClearModified(Dvar* dvar) { dvar->modified = 0; }
void Dvar_MarkModified(Dvar* dvar) { dvar->modified = 1; }

void Dvar_SetWatchedChangeHook(void (*hook)(const Dvar* dvar)) { s_watchedChangeHook = hook; }

void Dvar_SetDomainFunc(Dvar* dvar, DvarDomainFunc callback) {
  dvar->domainFunc = callback;
  // A current value that the new function refuses is put back to reset. That goes through
  // Dvar_SetVariant, which asks the same function, so a function that also refuses the reset value
  // leaves current unchanged.
  if (callback && !callback(dvar, dvar->current)) {
    Dvar_SetVariant(dvar, dvar->reset, DVAR_SOURCE_INTERNAL);
  }
}

void Dvar_SetConfigFileGuard(uint8_t guard) { s_dvar.configFileGuard = guard; }

// Pending means that latched differs from current, as it does after an external set of a latched
// variable. The walk ends at the first one found.
bool Dvar_AnyLatchedPending() {
  bool pending = false;
  Dvar_LockRead();
  for (int i = 0; i < s_dvar.count && !pending; i++) {
    const Dvar* dvar = &s_dvar.records[i];
    pending = !Dvar_ValuesEqual(dvar->type, dvar->current, dvar->latched);
  }
  Dvar_UnlockRead();
  return pending;
}

// ---------------------------------------------------------------------------------------------
// Getters.

static const char* Dvar_CurrentTextOf(const Dvar* dvar) {
  // A string is handed out as the record's own text rather than a formatted copy, so the pointer
  // may go stale once the variable changes.
  if (dvar->type == DVAR_TYPE_STRING) {
    return dvar->current.string ? dvar->current.string : "";
  }
  return Dvar_ValueToString(dvar, dvar->current);
}

bool Dvar_GetBool(const Dvar* dvar) {
  if (!dvar) {
    return false;
  }
  if (dvar->type == DVAR_TYPE_BOOL) {
    return dvar->current.color[0] != 0;
  }
  // Other types are judged by the integer at the start of their text. A float of 0.5 reads as 0
  // and so as false, and an enum goes by its name, not its index.
  return Dvar_TextToInt(Dvar_CurrentTextOf(dvar)) != 0;
}

bool Dvar_GetBoolByHash(uint32_t hash) { return Dvar_GetBool(Dvar_FindByHash(hash)); }

int Dvar_GetInt(const Dvar* dvar) {
  if (!dvar) {
    return 0;
  }
  switch (dvar->type) {
    case DVAR_TYPE_INT:
    case DVAR_TYPE_ENUM:
      return dvar->current.integer;
    case DVAR_TYPE_BOOL:
      return dvar->current.color[0] ? 1 : 0;
    default:
      return Dvar_TextToInt(Dvar_CurrentTextOf(dvar));
  }
}

int Dvar_GetIntByHash(uint32_t hash) { return Dvar_GetInt(Dvar_FindByHash(hash)); }

int Dvar_GetIntAnyByHash(uint32_t hash) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  // A float is converted from its number instead of its text: 1000000 prints as "1e+06", and an
  // integer read of that text would stop after the 1.
  if (dvar && dvar->type == DVAR_TYPE_FLOAT) {
    float v = dvar->current.value;
    if (!(v == v)) {
      return 0;
    }
    // Converting a float outside the int range is undefined in C++, so both ends are caught first.
    // 2147483648 is exact as a float, whereas 2147483647 is not and would round up to it.
    if (v >= 2147483648.0f) {
      return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
      return INT32_MIN;
    }
    return static_cast<int>(v);
  }
  return Dvar_GetInt(dvar);
}

float Dvar_GetFloat(const Dvar* dvar) {
  if (!dvar) {
    return 0.0f;
  }
  if (dvar->type == DVAR_TYPE_FLOAT) {
    return dvar->current.value;
  }
  // Reads the number at the start of the text, so a vector yields its first component.
  return strtof(Dvar_CurrentTextOf(dvar), nullptr);
}

float Dvar_GetFloatByHash(uint32_t hash) { return Dvar_GetFloat(Dvar_FindByHash(hash)); }

const char* Dvar_GetString(const Dvar* dvar) {
  if (!dvar) {
    return "";
  }
  if (dvar->type == DVAR_TYPE_ENUM) {
    return Dvar_EnumName(dvar, dvar->current.integer);
  }
  return Dvar_CurrentTextOf(dvar);
}

const char* Dvar_GetStringByHash(uint32_t hash) { return Dvar_GetString(Dvar_FindByHash(hash)); }

void Dvar_GetColor(const Dvar* dvar, float* color) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (dvar && dvar->type == DVAR_TYPE_COLOR) {
    memcpy(bytes, dvar->current.color, 4);
  } else if (dvar) {
    Dvar_StringToColor(Dvar_CurrentTextOf(dvar), bytes);
  }
  for (int i = 0; i < 4; i++) {
    color[i] = bytes[i] / 255.0f;
  }
}

void Dvar_GetColorByHash(uint32_t hash, float* color) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  if (!dvar) {
    // An absent variable gives opaque white here, while Dvar_GetColor on a null pointer gives four
    // zeros.
    color[0] = color[1] = color[2] = color[3] = 1.0f;
    return;
  }
  Dvar_GetColor(dvar, color);
}

const char* Dvar_GetValueText(const Dvar* dvar) {
  return dvar ? Dvar_ValueToString(dvar, dvar->current) : "";
}

const char* Dvar_GetValueTextByHash(uint32_t hash) {
  return Dvar_GetValueText(Dvar_FindByHash(hash));
}
const char* Dvar_GetCurrentText(const Dvar* dvar) {
  return Dvar_ValueToString(dvar, dvar->current);
}
// Dvar_WriteArchived writes this text, so a change that is still pending reaches the configuration
// file and is there at the next start.
const char* Dvar_GetLatchedText(const Dvar* dvar) {
  return Dvar_ValueToString(dvar, dvar->latched);
}

const char* Dvar_GetValueTextOr(uint32_t hash, const char* fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_ValueToString(dvar, dvar->current) : fallback;
}

void Dvar_GetValueTextToBuffer(uint32_t hash, char* buffer, int size) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  if (dvar) {
    Dvar_ValueToStringBuffer(dvar, dvar->current, buffer, size);
  } else if (size > 0) {
    buffer[0] = '\0';
  }
}

// Empty text counts as index 0 and gives the first name. A character that is not a digit, or an
// index past the end, gives an empty string.
const char* Dvar_EnumNameFromIndexText(const Dvar* dvar, const char* text) {
  int count = dvar->domain.enumeration.stringCount;
  if (count == 0) {
    return "";
  }
  int64_t index = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') {
      return "";
    }
    if (index < count) {
      index = index * 10 + (*p - '0');
    }
  }
  if (index >= count) {
    return "";
  }
  return dvar->domain.enumeration.strings[index];
}

// ---------------------------------------------------------------------------------------------
// Lists of variables in text, and the saved-state form.

// A listed variable's value: the line's next token, or the rest of the line for a direction
// written "( x, y, z )". False when the line has none or the tokenizer had to cut the value.
static bool Dvar_ReadListValue(const char** cursor, char* value, size_t size) {
  // The tokenizer's last position is noted before and after the read. If it has not moved, the
  // line had no further token, which sets a missing value apart from an empty quoted one.
  const char* before = Com_GetLastTokenPos();
  const char* token = Com_ParseTokenOnLine(cursor);
  const char* start = Com_GetLastTokenPos();
  if (start == before) {
    return false;
  }
  // A quoted token spans its text and two quotes; more means characters were dropped.
  const size_t length = strlen(token);
  const size_t span = *cursor ? static_cast<size_t>(*cursor - start) : strlen(start);
  if (length >= static_cast<size_t>(PARSE_MAX_TOKEN_CHARS) && span > length + 2) {
    return false;
  }
  I_strncpy(value, token, static_cast<int>(size));
  // An unquoted "(" opens a direction, so the rest of the line is joined on: the token "(" and "1,
  // 2, 3 )" become "( 1, 2, 3 )", which Dvar_StringToValue reads. A quoted "(" starts at its quote
  // mark and is left as plain text.
  if (token[0] == '(' && !token[1] && *start == '(') {
    I_strncat(value, static_cast<int>(size), " ");
    I_strncat(value, static_cast<int>(size), Com_ParseRestOfLine(cursor));
  }
  return true;
}

// Sets the listed variables from lines of name and value. All go back to reset first, so what the
// text leaves out does not keep an older value. In strict mode the result is false if an entry got
// no value, but the values that were found have been set by then.
bool Dvar_LoadTableFromText(const DvarListEntry* list, int count, const char* text,
                            const char* sessionName, bool strict) {
  bool found[256] = {};
  bool* marks = found;
  std::unique_ptr<bool[]> allocated;  // long lists only; freed also when a parse error unwinds
  if (count > static_cast<int>(sizeof(found))) {
    allocated.reset(new bool[static_cast<size_t>(count)]());
    marks = allocated.get();
  }
  for (int i = 0; i < count; i++) {
    Dvar_SetFromReset(Dvar_FindByHash(list[i].hash), DVAR_SOURCE_INTERNAL);
  }

  Com_BeginParseSession(sessionName);
  const char* cursor = text;
  while (cursor) {
    const char* token = Com_ParseToken(&cursor);
    // An empty token ends the text only when the cursor is gone as well; otherwise it is just an
    // empty token and the line is passed over.
    if (!*token && !cursor) {
      break;
    }
    // Names are compared by hash, so the text may use a variable's name or the 0x form that
    // Dvar_WriteTableToText writes.
    uint32_t hash = Dvar_HashName(token);
    for (int i = 0; i < count; i++) {
      if (list[i].hash != hash) {
        continue;
      }
      char value[DVAR_MAX_TEXT_CHARS + PARSE_REST_OF_LINE_SIZE + 2];
      if (Dvar_ReadListValue(&cursor, value, sizeof(value))) {
        Dvar_SetFromStringWithSource(Dvar_FindByHash(hash), value, DVAR_SOURCE_INTERNAL);
        marks[i] = true;
      }
      // Only the first entry with this hash is marked. A list holding the same hash twice would
      // leave the second unmarked and fail in strict mode.
      break;
    }
    Com_SkipRestOfLine(&cursor);
  }
  Com_EndParseSession();

  bool all = true;
  for (int i = 0; i < count; i++) {
    all = all && marks[i];
  }
  return all || !strict;
}

bool Dvar_LoadListFromText(const DvarListEntry* list, int count, const char* text,
                           const char* sessionName) {
  return Dvar_LoadTableFromText(list, count, text, sessionName, true);
}

bool Dvar_LoadListFromTextPartial(const DvarListEntry* list, int count, const char* text,
                                  const char* sessionName) {
  return Dvar_LoadTableFromText(list, count, text, sessionName, false);
}

bool Dvar_WriteListToText(const DvarListEntry* list, int count, char* buffer, int size) {
  return Dvar_WriteTableToText(list, count, buffer, size);
}

// Writes one line for each listed variable in the form that Dvar_LoadTableFromText reads back.
// Variables that do not exist are left out without counting as a failure.
bool Dvar_WriteTableToText(const DvarListEntry* list, int count, char* buffer, int size) {
  int position = 0;
  if (size > 0) {
    buffer[0] = '\0';
  }
  for (int i = 0; i < count; i++) {
    const Dvar* dvar = Dvar_FindByHash(list[i].hash);
    if (!dvar) {
      continue;
    }
    int room = size - position;
    int len = I_snprintfAppend(buffer, size, &position, "%s \"%s\"\n", Dvar_HashToText(dvar),
                               Dvar_GetValueText(dvar));
    // A length equal to the room left is treated as a line that did not fit. The result is then
    // false, and the buffer may hold only the earlier part of the list.
    if (len < 0 || len == room) {
      return false;
    }
  }
  return true;
}

// The longest text in the saved form. The writer cuts to it, and the reader's buffers are one byte
// larger for the closing zero.
constexpr int DVAR_SAVE_STRING_MAX = 1023;

static void Dvar_WriteSavedText(MemFile* file, const char* text) {
  // The length goes before the bytes and no closing zero is stored. It is never negative, which
  // leaves -1 free as the end marker.
  int32_t len = static_cast<int32_t>(strnlen(text, DVAR_SAVE_STRING_MAX));
  MemFile_WriteData(file, sizeof(len), &len);
  MemFile_WriteData(file, len, text);
}

// Saves each variable that has at least one flag of the mask as a pair of texts, its hash in 0x
// form and its current value. The marker that ends the list is written even if nothing matched.
void Dvar_WriteToMemFile(MemFile* file, uint32_t mask) {
  Dvar_LockRead();
  for (Dvar* head : s_dvar.buckets) {
    for (const Dvar* dvar = head; dvar; dvar = dvar->hashNext) {
      if (dvar->flags & mask) {
        Dvar_WriteSavedText(file, Dvar_HashToText(dvar));
        Dvar_WriteSavedText(file, Dvar_GetValueText(dvar));
      }
    }
  }
  Dvar_UnlockRead();
  int32_t end = -1;
  MemFile_WriteData(file, sizeof(end), &end);
}

// False at the end marker.
static bool Dvar_ReadSavedText(MemFile* file, char* text) {
  int32_t len = 0;
  MemFile_ReadData(file, sizeof(len), &len);
  if (len < 0) {
    return false;
  }
  // Checked before the bytes are read, because the caller's buffer holds just this many characters
  // and a closing zero.
  if (len > DVAR_SAVE_STRING_MAX) {
    Com_Error(ERR_DROP, "SAVE_STRING_MAX_SIZE exceeded in save game");
    return false;
  }
  MemFile_ReadData(file, len, text);
  text[len] = '\0';
  return true;
}

// Mirrors Dvar_WriteToMemFile. Values are set as internal, so read-only and latched variables are
// restored too, and a hash not registered yet is kept as an external string for code to take over
// later.
void Dvar_ReadFromMemFile(MemFile* file) {
  char name[DVAR_SAVE_STRING_MAX + 1];
  char value[DVAR_SAVE_STRING_MAX + 1];
  for (;;) {
    if (!Dvar_ReadSavedText(file, name)) {
      return;
    }
    // A value length of -1 here is a damaged archive: read as the end.
    if (!Dvar_ReadSavedText(file, value)) {
      return;
    }
    uint32_t hash = Dvar_HashName(name);
    if (Dvar* dvar = Dvar_FindByHash(hash)) {
      Dvar_SetFromStringWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
    } else {
      Dvar_RegisterString(hash, "", value, DVAR_EXTERNAL);
    }
  }
}
