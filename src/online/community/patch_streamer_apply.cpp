// The patch streamer's work list: what each manifest entry asks of the two caches, and the
// start-up pass that carries out the staged work.

#include <cstring>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "online/community/cached_content.h"
#include "online/community/patch_streamer.h"

namespace {

struct CacheList {
  DiskCacheEntry entries[DISKCACHE_MAX_ENTRIES];
  bool taken[DISKCACHE_MAX_ENTRIES];
  int count;
};

struct ReconcileScratch {
  CacheList lists[DISKCACHE_TABLE_COUNT];
  PatchManifestRecord record;
};
ReconcileScratch s_scratch;

constexpr uint8_t k_zeroDigest[32] = {};
constexpr uint8_t k_zeroKey[48] = {};

bool IsZero(const uint8_t* bytes, size_t size) { return memcmp(bytes, k_zeroKey, size) == 0; }

// The first listed entry of the name whose digest is one of the hashes; which hash matched.
DiskCacheEntry* Find(CacheList& list, const char* name, const uint8_t* const* hashes, int hashCount, int* which,
                     int* index) {
  for (int i = 0; i < list.count; ++i) {
    DiskCacheEntry& e = list.entries[i];
    if (list.taken[i] || I_strncmp(e.name, name, DISKCACHE_NAME_SIZE) != 0) continue;
    for (int h = 0; h < hashCount; ++h) {
      // An empty digest names no file: it must not match an entry that has none either.
      if (memcmp(hashes[h], k_zeroDigest, 32) == 0 || memcmp(e.digest, hashes[h], 32) != 0) continue;
      *which = h;
      *index = i;
      return &e;
    }
  }
  return nullptr;
}

uint32_t DecryptAction(const PatchManifestEntry& m) {
  return m.sizeCmp ? PATCH_ACTION_DECRYPT_DECOMPRESS : PATCH_ACTION_DECRYPT;
}

bool Append(Online_PatchStreamer* st, const PatchWorkItem& item) {
  if (st->workCount >= PATCH_WORK_POOL_SIZE) return false;
  st->work[st->workCount++] = item;
  st->pendingActions |= item.action;
  if (item.action == PATCH_ACTION_DOWNLOAD) st->downloadModes |= item.modeMask;
  return true;
}

enum Decision { DECIDE_ITEM, DECIDE_NOTHING, DECIDE_FAIL };

Decision Take(CacheList& list, int index, PatchWorkItem& item, uint32_t cache, uint32_t action) {
  list.taken[index] = true;
  item.entry = list.entries[index];
  item.cache = cache;
  item.action = action;
  return DECIDE_ITEM;
}

Decision DecideDormant(const PatchManifestEntry& m, PatchWorkItem& item) {
  CacheList& live = s_scratch.lists[DISKCACHE_PATCH];
  const uint8_t* hashes[] = {m.rawHash, m.encHash};
  int which = 0, index = 0;
  const DiskCacheEntry* e = Find(live, m.name, hashes, 2, &which, &index);
  if (!e) return DECIDE_NOTHING;
  if (e->kind == DCKIND_LIVE || e->kind == DCKIND_ENCRYPTED) return Take(live, index, item, 1, PATCH_ACTION_SLEEP);
  if (e->kind == DCKIND_DORMANT) {
    live.taken[index] = true;
    return DECIDE_NOTHING;
  }
  return DECIDE_FAIL;
}

Decision DecideInPatchCache(const PatchManifestEntry& m, PatchWorkItem& item, bool* found) {
  CacheList& live = s_scratch.lists[DISKCACHE_PATCH];
  const uint8_t* hashes[] = {m.rawHash, m.encHash};
  int which = 0, index = 0;
  const DiskCacheEntry* e = Find(live, m.name, hashes, 2, &which, &index);
  *found = e != nullptr;
  if (!e) return DECIDE_NOTHING;
  if (which == 0) {
    if (e->kind == DCKIND_LIVE) return Take(live, index, item, 1, PATCH_ACTION_NONE);
    if (e->kind == DCKIND_DORMANT) return Take(live, index, item, 1, PATCH_ACTION_WAKE);
    return DECIDE_FAIL;
  }
  if (e->kind == DCKIND_DORMANT) return Take(live, index, item, 1, PATCH_ACTION_WAKE_ENCRYPTED);
  if (e->kind != DCKIND_ENCRYPTED) return DECIDE_FAIL;
  if (IsZero(m.key, sizeof(m.key))) {
    live.taken[index] = true;
    return DECIDE_NOTHING;
  }
  return Take(live, index, item, 1, DecryptAction(m));
}

Decision DecideInStagingCache(const PatchManifestEntry& m, PatchWorkItem& item, bool* found) {
  CacheList& staged = s_scratch.lists[DISKCACHE_GENERAL];
  const uint8_t* hashes[] = {m.rawHash, m.zipHash, m.encHash};
  int which = 0, index = 0;
  const DiskCacheEntry* e = Find(staged, m.name, hashes, 3, &which, &index);
  *found = e != nullptr;
  if (!e) return DECIDE_NOTHING;
  if (which == 0 && e->kind == DCKIND_LIVE) return Take(staged, index, item, 0, PATCH_ACTION_PROMOTE);
  if (which == 1 && e->kind == DCKIND_COMPRESSED) return Take(staged, index, item, 0, PATCH_ACTION_DECOMPRESS);
  if (which == 2 && e->kind == DCKIND_ENCRYPTED && !IsZero(m.key, sizeof(m.key))) {
    return Take(staged, index, item, 0, DecryptAction(m));
  }
  return DECIDE_FAIL;
}

void DescribeDownload(const PatchManifestEntry& m, PatchWorkItem& item) {
  item.action = PATCH_ACTION_DOWNLOAD;
  memcpy(item.entry.name, m.name, strnlen(m.name, DISKCACHE_NAME_SIZE - 1));
  item.entry.tag = m.version;
  if (m.sizeEnc) {
    item.entry.kind = DCKIND_ENCRYPTED;
    item.entry.size = m.sizeEnc;
    item.cache = IsZero(m.key, sizeof(m.key)) ? DISKCACHE_PATCH : DISKCACHE_GENERAL;
  } else if (m.sizeCmp) {
    item.entry.kind = DCKIND_COMPRESSED;
    item.entry.size = m.sizeCmp;
    item.cache = DISKCACHE_GENERAL;
  } else {
    item.entry.kind = DCKIND_LIVE;
    item.entry.size = m.sizeRaw;
    item.cache = m.restart ? DISKCACHE_GENERAL : DISKCACHE_PATCH;
  }
}

Decision Decide(const PatchManifestEntry& m, PatchWorkItem& item) {
  // A name the cache cannot hold whole would fetch and match another file.
  if (strnlen(m.name, DISKCACHE_NAME_SIZE) >= DISKCACHE_NAME_SIZE) return DECIDE_FAIL;
  if (m.isDormant) return DecideDormant(m, item);
  bool found = false;
  const Decision live = DecideInPatchCache(m, item, &found);
  if (found) return live;
  const Decision staged = DecideInStagingCache(m, item, &found);
  if (found) return staged;
  DescribeDownload(m, item);
  return DECIDE_ITEM;
}

// ---- start-up steps ----

bool Check(int cache, const DiskCacheEntry& entry, const uint8_t* digest) {
  return DiskCache_DigestMatches(cache, entry.id, entry.kind, digest);
}

DiskCacheEntry Output(const PatchWorkItem& item, uint32_t kind, uint32_t size) {
  DiskCacheEntry out = item.entry;
  out.kind = kind;
  out.size = size;
  return out;
}

// Copies or transforms one entry into a new one and checks the result's digest.
enum Transform { TRANSFORM_COPY, TRANSFORM_DECRYPT, TRANSFORM_DECOMPRESS };
bool Run(Transform how, uint32_t fromCache, const DiskCacheEntry& from, uint32_t toCache, const DiskCacheEntry& to,
         const PatchManifestEntry& m, const uint8_t* digest) {
  CachedContentIOStreamDCache source({fromCache, from}, CACHEDCONTENT_MODE_READ);
  CachedContentIOStreamDCache destination({toCache, to}, CACHEDCONTENT_MODE_WRITE);
  if (!source.Open(CACHEDCONTENT_MODE_READ) || !destination.Open(CACHEDCONTENT_MODE_WRITE)) return false;
  bool ok = false;
  switch (how) {
    case TRANSFORM_COPY: ok = CachedContent_CopyStream(&source, &destination); break;
    case TRANSFORM_DECRYPT: ok = CachedContentCrypto_Get()->Decrypt(m.key, &source, &destination, to.size); break;
    case TRANSFORM_DECOMPRESS: ok = CachedContentCompressor_Get()->Decompress(&source, &destination); break;
  }
  if (!ok || !destination.Close()) return false;
  return Check(static_cast<int>(toCache), to, digest);
}

bool Promote(const PatchWorkItem& item) {
  if (!Run(TRANSFORM_COPY, item.cache, item.entry, DISKCACHE_PATCH, item.entry, item.manifestEntry,
           item.manifestEntry.rawHash)) {
    return false;
  }
  return DiskCache_RemoveEntry(static_cast<int>(item.cache), item.entry.id, item.entry.kind);
}

bool Decrypt(const PatchWorkItem& item) {
  const PatchManifestEntry& m = item.manifestEntry;
  if (item.cache == DISKCACHE_PATCH) {
    if (!Run(TRANSFORM_COPY, DISKCACHE_PATCH, item.entry, DISKCACHE_GENERAL, item.entry, m, m.encHash)) return false;
    DiskCache_RemoveEntry(DISKCACHE_PATCH, item.entry.id, item.entry.kind);
  }
  const DiskCacheEntry live = Output(item, DCKIND_LIVE, m.sizeRaw);
  if (!Run(TRANSFORM_DECRYPT, DISKCACHE_GENERAL, item.entry, DISKCACHE_PATCH, live, m, m.rawHash)) return false;
  return DiskCache_RemoveEntry(DISKCACHE_GENERAL, item.entry.id, item.entry.kind);
}

bool Decompress(const PatchWorkItem& item) {
  const PatchManifestEntry& m = item.manifestEntry;
  const DiskCacheEntry live = Output(item, DCKIND_LIVE, m.sizeRaw);
  if (!Run(TRANSFORM_DECOMPRESS, item.cache, item.entry, DISKCACHE_PATCH, live, m, m.rawHash)) return false;
  return DiskCache_RemoveEntry(static_cast<int>(item.cache), item.entry.id, item.entry.kind);
}

bool DecryptDecompress(const PatchWorkItem& item) {
  const PatchManifestEntry& m = item.manifestEntry;
  const DiskCacheEntry archive = Output(item, DCKIND_DECRYPTED_ARCHIVE, m.sizeCmp);
  if (!Run(TRANSFORM_DECRYPT, item.cache, item.entry, DISKCACHE_GENERAL, archive, m, m.zipHash)) return false;
  DiskCache_RemoveEntry(static_cast<int>(item.cache), item.entry.id, item.entry.kind);
  const DiskCacheEntry live = Output(item, DCKIND_LIVE, m.sizeRaw);
  if (!Run(TRANSFORM_DECOMPRESS, DISKCACHE_GENERAL, archive, DISKCACHE_PATCH, live, m, m.rawHash)) return false;
  return DiskCache_RemoveEntry(DISKCACHE_GENERAL, archive.id, archive.kind);
}

bool SetKind(const PatchWorkItem& item, uint32_t kind) {
  return DiskCache_SetKind(static_cast<int>(item.cache), item.entry.id, item.entry.kind, kind);
}

// True when the item's work was done.
bool ApplyItem(const PatchWorkItem& item) {
  switch (item.action) {
    case PATCH_ACTION_PROMOTE: return Promote(item);
    case PATCH_ACTION_DECRYPT: return Decrypt(item);
    case PATCH_ACTION_DECOMPRESS: return Decompress(item);
    case PATCH_ACTION_DECRYPT_DECOMPRESS: return DecryptDecompress(item);
    case PATCH_ACTION_SLEEP: return SetKind(item, DCKIND_DORMANT);
    case PATCH_ACTION_WAKE: return SetKind(item, DCKIND_LIVE);
    case PATCH_ACTION_WAKE_ENCRYPTED: return SetKind(item, DCKIND_ENCRYPTED);
    default: return false;
  }
}

void DropWork(Online_PatchStreamer* st, int index) {
  memmove(&st->work[index], &st->work[index + 1], sizeof(PatchWorkItem) * static_cast<size_t>(st->workCount - index - 1));
  st->workCount--;
}

}  // namespace

uint32_t PatchStreamer_ModeMask(uint32_t mode) {
  switch (mode) {
    case 1: return 2;
    case 2: return 8;
    case 3: return 4;
    default: return 1;
  }
}

uint32_t PatchStreamer_WantedMask(int gameMode) {
  static const uint32_t k_wanted[PATCH_GAME_MODE_COUNT] = {1, 3, 9, 5};
  return gameMode >= 0 && gameMode < PATCH_GAME_MODE_COUNT ? k_wanted[gameMode] : k_wanted[PATCH_GAME_MODE_DEFAULT];
}

bool PatchStreamer_Reconcile(Online_PatchStreamer* st, const PatchManifestRecord* record, bool purge) {
  if (!PatchManifest_Verify(record)) {
    st->state = PATCH_STATE_FAILED;
    return false;
  }
  st->manifestReady = st->pendingActions = st->downloadModes = 0;
  st->workCount = 0;
  for (int c = 0; c < DISKCACHE_TABLE_COUNT; ++c) {
    CacheList& list = s_scratch.lists[c];
    memset(list.taken, 0, sizeof(list.taken));
    list.count = purge && c == DISKCACHE_PATCH
                     ? 0
                     : DiskCache_ListEntriesByKind(c, PATCH_KIND_MASK, list.entries, DISKCACHE_MAX_ENTRIES);
  }
  if (record->dataVersion != PATCH_MANIFEST_DATA_VERSION || record->count > PATCH_MANIFEST_MAX_ENTRIES) {
    st->state = PATCH_STATE_FAILED;
    return false;
  }
  for (uint32_t i = 0; i < record->count; ++i) {
    PatchWorkItem item{};
    item.manifestEntry = record->entries[i];
    item.manifestEntry.name[PATCH_MANIFEST_NAME_SIZE - 1] = 0;
    item.modeMask = PatchStreamer_ModeMask(item.manifestEntry.mode);
    const Decision d = Decide(item.manifestEntry, item);
    if (d == DECIDE_FAIL || (d == DECIDE_ITEM && !Append(st, item))) {
      st->state = PATCH_STATE_FAILED;
      return false;
    }
  }
  for (int c = 0; c < DISKCACHE_TABLE_COUNT; ++c) {
    CacheList& list = s_scratch.lists[c];
    for (int i = 0; i < list.count; ++i) {
      if (list.taken[i]) continue;
      PatchWorkItem item{};
      item.entry = list.entries[i];
      item.cache = static_cast<uint32_t>(c);
      item.action = PATCH_ACTION_REMOVE;
      item.modeMask = 1;
      if (!Append(st, item)) {
        st->state = PATCH_STATE_FAILED;
        return false;
      }
    }
  }
  st->manifestReady = 1;
  return true;
}

void PatchStreamer_ApplyAtStartup() {
  Online_PatchStreamer* st = PatchStreamer_Get();
  Dvar_SetBoolByHash(PATCH_DVAR_DISABLED, "", DiskCache_GetPatchingDisabled());
  char name[PATCH_MANIFEST_NAME_SIZE];
  PatchManifest_GetName(name);
  const uint64_t id = DiskCache_FindIdByName(name, DISKCACHE_PATCH, DCKIND_MANIFEST);
  PatchManifestRecord& record = s_scratch.record;
  if (!id || !PatchManifest_CheckStored(st, &st->status) || !PatchManifest_Load(DISKCACHE_PATCH, id, &record)) return;
  if (!PatchStreamer_Reconcile(st, &record, false)) return;
  if ((st->downloadModes & 1) || st->workCount == 0) return;
  if (record.purgeCache) {
    if (!PatchStreamer_Reconcile(st, &record, true)) return;
    DiskCache_Reset(DISKCACHE_PATCH);
  }
  if (st->pendingActions & PATCH_ACTION_REMOVE) {
    for (int i = 0; i < st->workCount;) {
      const PatchWorkItem& item = st->work[i];
      if (item.action != PATCH_ACTION_REMOVE) {
        ++i;
        continue;
      }
      if (!DiskCache_RemoveEntry(static_cast<int>(item.cache), item.entry.id, item.entry.kind)) return;
      DropWork(st, i);
    }
  }
  for (int i = 0; i < st->workCount;) {
    const PatchWorkItem& item = st->work[i];
    if (!(item.modeMask & st->downloadModes) && ApplyItem(item)) {
      DropWork(st, i);
    } else {
      ++i;
    }
  }
}
