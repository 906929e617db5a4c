/*
 * Decides which registry entries survive a change of zones. A walk from loaded assets sets a mark
 * bit in the flags of the entries it reaches, with its settings passed through the shared
 * g_markState. An unload gives an active entry the contents of the newest copy behind it, turns it
 * into a default (zone 0) or frees it, and the clean-up that follows frees defaults that carry no
 * mark. DB_UnloadZoneAssets and DB_FreeUnusedDefaults take no lock themselves and belong under the
 * registry's writer side. The last part keeps bit arrays, indexed by model, that answer whether a
 * model is resident or usable.
 */
#include "database/db_mark.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_asslist.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_transient.h"
#include "fx/fx_zone.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_zone.h"
#include "render/resources/r_tess.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist.h"
#include "sound/snd_channels.h"
#include "sound/snd_types.h"

// Script-string users: zone loading's (and the walk's), and the spare user of a clean-up.
constexpr uint32_t DB_MARK_STRING_USER = 4;
constexpr uint32_t DB_MARK_SPARE_USER = 8;
// Rounds up to whole words: 4352 bits take 136. DB_ModelIndex checks against the model pool's
// capacity and not against this size, so that capacity must not grow beyond 4352 without it.
constexpr uint32_t DB_XMODEL_RESIDENCY_WORDS = (4352 + 31) / 32;

// DB_ResetXModelResidency prepares the working set, and DB_IsXModelResident reads the published
// one. The unusable bits are stored inverted so that the zeroed initial state means every model is
// usable.
struct DBMarkGlobals {
  uint32_t residencyWorking[DB_XMODEL_RESIDENCY_WORDS];
  uint32_t residencyPublished[DB_XMODEL_RESIDENCY_WORDS];
  uint32_t unusable[DB_XMODEL_RESIDENCY_WORDS];  // set bits: not usable
};

static DBMarkGlobals s_mark;

// Walk callbacks

void DB_MarkScriptString(const uint32_t* field) {
  uint32_t id;
  memcpy(&id, field, sizeof(id));
  // Id 0 stands for no string. The claim made here is what keeps a string through
  // DB_FreeUnusedDefaults, which drops the claims that its walk did not renew.
  if (id) SL_AddUser(id, DB_MARK_STRING_USER);
}

int DB_MarkXAssetEntry(uint32_t type, XAssetHeader header, int set) {
  return DB_TestAndMarkEntry(DB_FindXAssetEntryOfHeader(type, header), set);
}

// With set zero this is a question: 1 means there is nothing left to do for the entry, 0 that it
// is still unmarked. With set nonzero, 1 means the entry now carries the mark and 0 that it was
// refused. A null entry gives 0 either way.
int DB_TestAndMarkEntry(XAssetEntry* entry, int set) {
  if (!entry) return 0;
  const DB_MarkState& state = g_markState;
  // A transient default outside a transient change: nothing to walk, and it takes no mark.
  if (!state.flag64Mode && entry->flags == XASSET_FLAG_TRANSIENT && entry->zoneIndex == 0 &&
      state.currentMark != XASSET_FLAG_REFERENCED) {
    // The flags are compared for equality, so a default that also has an in-use or referenced bit
    // goes on to the ordinary checks. A question is answered "done" and a request to set "not
    // marked", which fits both meanings of the result.
    return set ? 0 : 1;
  }
  if (entry->flags & state.currentMark) return 1;
  if (!set) return 0;
  // An entry from a zone may take any mark. A default needs a walk that includes defaults, or a
  // transient change that is setting the referenced mark; otherwise it stays unmarked and 0 is
  // returned.
  const bool allowed = entry->zoneIndex != 0 || state.databaseIdle ||
                       (state.flag64Mode && state.currentMark == XASSET_FLAG_REFERENCED);
  if (!allowed) return 0;
  entry->flags |= state.currentMark;
  return 1;
}

#define DB_DEFINE_MARK_XASSET(name, id) \
  int DB_MarkXAsset_##name(XAssetHeader header, int set) { return DB_MarkXAssetEntry(ASSET_TYPE_##id, header, set); }
DB_FOR_EACH_RECORD_TYPE(DB_DEFINE_MARK_XASSET)
#undef DB_DEFINE_MARK_XASSET

struct DBMarkFamily {
  // Types without a record keep the null that the constructor's fns() gives them, and
  // DB_GetMarkXAssetFn passes that null on, so its callers must test the result.
  DBMarkXAssetFn fns[ASSET_TYPE_COUNT];
  DBMarkFamily() : fns() {
#define DB_SET_MARK_XASSET(name, id) fns[ASSET_TYPE_##id] = DB_MarkXAsset_##name;
    DB_FOR_EACH_RECORD_TYPE(DB_SET_MARK_XASSET)
#undef DB_SET_MARK_XASSET
  }
};

// Filled by a constructor at start-up, so static constructors in other source files must not rely
// on it.
static const DBMarkFamily s_markFamily;

DBMarkXAssetFn DB_GetMarkXAssetFn(uint32_t type) {
  return type < ASSET_TYPE_COUNT ? s_markFamily.fns[type] : nullptr;
}

// The walk's settings live in the global g_markState, where DB_TestAndMarkEntry reads them. A
// second walk started inside a running one would replace them, and a caller that needs the earlier
// databaseIdle has to read it beforehand.
int DB_MarkXAssetTree(XAssetEntry* root, uint8_t markBit, bool markDefaults) {
  g_markState.currentEntry = root;
  g_markState.currentMark = markBit;
  g_markState.databaseIdle = markDefaults ? 1 : 0;
  g_markState.flag64Mode = g_dbLoad.transientOnly.load() ? 1 : 0;
  return DB_MarkXAsset();
}

// Every entry of a bucket and of the override chains behind them.
template <typename Visit>
static void DB_ForEachEntryOfBucket(uint32_t bucket, Visit visit) {
  // Index 0 ends both kinds of chain. The links are read after the visit, so a visitor may change
  // flags but must not free or unlink the entry.
  for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
    XAssetEntry* entry = DB_GetXAssetEntry(i);
    visit(entry);
    for (uint32_t o = entry->nextOverride; o; o = DB_GetXAssetEntry(o)->nextOverride) visit(DB_GetXAssetEntry(o));
  }
}

template <typename Visit>
static void DB_ForEachEntry(Visit visit) {
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) DB_ForEachEntryOfBucket(bucket, visit);
}

// Inactive copies belong to loaded zones too: what they reference must outlive them, since
// they come back when the zone over them unloads.
void DB_MarkLoadedXAssets() {
  DB_SetInMark(true);
  // The caller chooses through databaseIdle whether defaults take marks. It is read once here
  // because each DB_MarkXAssetTree call writes that field.
  const bool markDefaults = g_markState.databaseIdle != 0;
  DB_ForEachEntry([markDefaults](XAssetEntry* entry) {
    // Defaults and transient entries are not starting points; they get the mark only when
    // something else leads to them.
    if (entry->zoneIndex != 0 && !(entry->flags & XASSET_FLAG_TRANSIENT)) {
      DB_MarkXAssetTree(entry, XASSET_FLAG_REFERENCED, markDefaults);
    }
  });
  DB_SetInMark(false);
}

// Starts from defaults, the reverse of DB_MarkLoadedXAssets. The transient clean-up uses it for
// records whose overrideMark is 1, because the referenced mark is the one that its sweep still
// respects on a transient default.
void DB_MarkTransientDefaults(uint32_t bucket) {
  for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
    XAssetEntry* entry = DB_GetXAssetEntry(i);
    if (entry->zoneIndex == 0 && (entry->flags & XASSET_FLAG_TRANSIENT)) {
      DB_MarkXAssetTree(entry, XASSET_FLAG_REFERENCED, g_markState.databaseIdle != 0);
    }
  }
}

// Clean-up

// The name of an entry that stays, as a script string that outlives the zone that named it.
static void DB_KeepEntryName(XAssetEntry* entry) {
  // The entry is pointed at the interned string instead of the text it had. The full clean-up
  // moves earlier claims to the spare user first, so this call renews the claim for each default
  // that stays.
  const char* name = DB_GetXAssetName(&entry->asset);
  if (!name) return;
  const char* kept = SL_ConvertToString(SL_GetString(name, DB_MARK_STRING_USER));
  if (kept) DB_SetXAssetName(&entry->asset, kept);
}

// Entries from zones are passed over; defaults stay only with an in-use or referenced mark.
// clearTransient decides what an in-use mark is worth on a transient default. With true, just the
// transient bit goes, so one that is transient and in use stays. With false, both bits go, so the
// same entry is freed unless it is also referenced.
void DB_FreeUnusedDefaultsInBucket(uint32_t bucket, bool clearTransient) {
  uint32_t* link = DB_GetBucketLink(bucket);
  while (*link) {
    XAssetEntry* entry = DB_GetXAssetEntry(*link);
    if (entry->zoneIndex != 0) {
      link = &entry->nextHash;
      continue;
    }
    if (clearTransient) entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_TRANSIENT);
    if (entry->flags & XASSET_FLAG_TRANSIENT) {
      entry->flags &= static_cast<uint8_t>(~(XASSET_FLAG_TRANSIENT | XASSET_FLAG_IN_USE));
    }
    if (entry->flags & (XASSET_FLAG_IN_USE | XASSET_FLAG_REFERENCED)) {
      DB_KeepEntryName(entry);
      link = &entry->nextHash;
      continue;
    }
    *link = entry->nextHash;
    // The link is not advanced: the word it points at already holds the next index.
    DB_FreeXAssetEntry(entry);
  }
}

void DB_FreeUnusedDefaults() {
  if (!g_dbLoad.transientOnly.load()) {
    // The claims of zone loading move to the spare user, the walk and the sweep claim again the
    // strings still needed, and releasing the spare user drops the rest. Both must therefore stay
    // between the transfer and the release.
    SL_TransferUser(DB_MARK_STRING_USER, DB_MARK_SPARE_USER);
    // Old referenced marks are removed first, so that the sweep sees those of this walk alone.
    DB_ForEachEntry([](XAssetEntry* entry) { entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_REFERENCED); });
    // Defaults that loaded assets refer to must be able to take the mark, or the sweep would free
    // them while they are still referenced.
    g_markState.databaseIdle = 1;
    DB_MarkLoadedXAssets();
    for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) DB_FreeUnusedDefaultsInBucket(bucket, true);
    SL_ReleaseUser(DB_MARK_SPARE_USER);
    return;
  }
  // Marking is completed for all records before the first bucket is swept, because a tree can lead
  // to defaults in another record's bucket.
  for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
    const DBTransientRecord* record = DB_GetTransientRecord(r);
    if (record->overrideMark == 1) DB_MarkTransientDefaults(record->bucket);
  }
  for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
    DB_FreeUnusedDefaultsInBucket(DB_GetTransientRecord(r)->bucket, false);
  }
}

// The backend lock is not held during the wait and is taken again afterwards if the caller had it,
// so whatever it guards may have changed when this returns. The renderer's lock is retaken before
// the registry's.
void DB_ClearInUseMarks() {
  bool held = Sys_IsBackendLockOwner();
  if (held) Sys_ReleaseBackendLock();
  DB_WaitThreadIdle();
  if (held) R_AcquireRendererLock();
  DB_LockRegistryWrite();
  DB_ForEachEntry([](XAssetEntry* entry) {
    entry->flags &= static_cast<uint8_t>(~(XASSET_FLAG_IN_USE | XASSET_FLAG_REMARKING));
  });
  DB_UnlockRegistryWrite();
}

// A zone matches when it has any one of the given flags. Inactive copies are cleared as well, each
// judged by its own zone. The database thread is not waited for here.
void DB_ClearZoneInUseMarks(uint32_t zoneFlags) {
  DB_LockRegistryWrite();
  DB_ForEachEntry([zoneFlags](XAssetEntry* entry) {
    const ZoneRecord* zone = DB_GetZoneRecord(entry->zoneIndex);
    if (zone && (zone->flags & zoneFlags)) {
      entry->flags &= static_cast<uint8_t>(~(XASSET_FLAG_IN_USE | XASSET_FLAG_REMARKING));
    }
  });
  DB_UnlockRegistryWrite();
}

// Runs no release hooks and looks at no zones, so DB_UnloadZoneAssets has to come first, as it
// does in DB_UnloadAllZones.
void DB_FreeAllXAssetEntries() {
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    uint32_t index = DB_GetBucketHead(bucket);
    while (index) {
      XAssetEntry* entry = DB_GetXAssetEntry(index);
      // The next index is taken before the entry is freed, since its links cannot be relied on
      // afterwards. The loop over the copies does the same.
      index = entry->nextHash;
      // A chain left behind would keep its headers out of the pools for good.
      uint32_t o = entry->nextOverride;
      while (o) {
        XAssetEntry* copy = DB_GetXAssetEntry(o);
        o = copy->nextOverride;
        DB_FreeXAssetEntry(copy);
      }
      DB_FreeXAssetEntry(entry);
    }
    DB_SetBucketHead(bucket, 0);
  }
}

// Unloading

static bool DB_IsListedZone(uint16_t zoneIndex, const uint16_t* zones, int count) {
  // Zone 0 marks a default and never counts as unloading, whatever the list holds.
  if (zoneIndex == 0) return false;
  for (int i = 0; i < count; ++i) {
    if (zones[i] == zoneIndex) return true;
  }
  return false;
}

static void DB_ReleaseHeader(uint32_t type, XAssetHeader header) {
  if (DBReleaseHook hook = DB_GetReleaseHook(type)) hook(header);
}

static bool DB_IsTransientZone(uint16_t zoneIndex) {
  const ZoneRecord* zone = DB_GetZoneRecord(zoneIndex);
  return zone && (zone->flags & DB_ZONE_FLAG_TRANSIENT);
}

// Gives the in-use mark to what the entry's new contents refer to. The bit has to come off first:
// with it still set, DB_TestAndMarkEntry would report the entry as already done. The remarking bit
// stands in for it during the walk.
static void DB_RemarkInUse(XAssetEntry* entry) {
  if (!(entry->flags & XASSET_FLAG_IN_USE)) return;
  entry->flags = static_cast<uint8_t>((entry->flags | XASSET_FLAG_REMARKING) & ~XASSET_FLAG_IN_USE);
  DB_MarkXAssetTree(entry, XASSET_FLAG_IN_USE, true);
  entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_REMARKING);
}

// The active entry takes back the contents of the newest copy behind it, for as long as the
// zone it would take is unloading too.
static void DB_RestoreOverriddenCopy(XAssetEntry* entry, const uint16_t* zones, int count) {
  // Needs at least one copy behind the entry, because the loop reads it before testing. For an
  // entry of zone 9 with copies from 5 and 3, unloading 9 and 5 takes the contents of 5, finds
  // that zone listed too, and ends with those of 3. The header's address does not change.
  const uint32_t type = entry->asset.type;
  do {
    XAssetEntry* copy = DB_GetXAssetEntry(entry->nextOverride);
    const uint16_t unloading = entry->zoneIndex;
    entry->zoneIndex = copy->zoneIndex;
    entry->nextOverride = copy->nextOverride;
    copy->zoneIndex = unloading;
    // Types with a copy hook, materials apart, are not released here; their hook receives the old
    // contents as its destination in the next call.
    if (type == ASSET_TYPE_MATERIAL || !DB_HasCopyHook(type)) DB_ReleaseHeader(type, entry->asset.header);
    DB_CopyXAssetHeader(type, copy->asset.header, entry->asset.header, DB_COPY_RESTORE_CHAINED);
    DB_FreeXAssetEntry(copy);
  } while (entry->nextOverride && DB_IsListedZone(entry->zoneIndex, zones, count));
  // The flag follows the zone the contents now come from.
  if (DB_IsTransientZone(entry->zoneIndex)) {
    entry->flags |= XASSET_FLAG_TRANSIENT;
  } else {
    entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_TRANSIENT);
  }
  // Model records hold surface arrays copied from this type of asset, so a change here leaves them
  // out of date.
  if (type == ASSET_TYPE_XMODELSURFS) g_dbLoad.surfacesChanged = 1;
  // Runs after the last copy is restored, as the walk follows the references of the final
  // contents.
  DB_RemarkInUse(entry);
}

// Asked when an unloaded asset finds no default to copy. A pool with fewer than two elements
// cannot hold a default beside the loaded asset, so such types are zeroed too. For the remaining
// types a missing default is fatal.
static bool DB_ZeroFillsWithoutDefault(uint32_t type) {
  switch (type) {
    case ASSET_TYPE_COMPUTESHADER:
    case ASSET_TYPE_HULLSHADER:
    case ASSET_TYPE_DOMAINSHADER:
    case ASSET_TYPE_SOUNDSUBMIX:
    case ASSET_TYPE_SNDCONTEXT:
    case ASSET_TYPE_IMPACTFX:
    case ASSET_TYPE_ADDON_MAP_ENTS:
    case ASSET_TYPE_SKELETONSCRIPT:
    case ASSET_TYPE_MAP_ENTS:
    case ASSET_TYPE_DOPPLERPRESET:
    // The content ships no default menu file or menu: a zone of menus may still go.
    case ASSET_TYPE_MENUFILE:
    case ASSET_TYPE_MENU:
      return true;
    default:
      return DB_GetXAssetPoolSize(type) < 2;
  }
}

// The entry and its header stay where they are and only the contents change, so pointers held
// elsewhere to the header stay valid.
static void DB_MakeDefaultOfUnloaded(XAssetEntry* entry) {
  const uint32_t type = entry->asset.type;
  // Read before the header is overwritten, because copying the default or zeroing replaces the
  // name as well.
  const char* name = DB_GetXAssetName(&entry->asset);
  entry->zoneIndex = 0;
  XAssetHeader source = DB_FindBaseXAssetHeader(type, g_defaultAssetNames[type]);
  // The default itself going away leaves nothing to copy.
  if (source == entry->asset.header) source = nullptr;
  if (source) {
    DB_CopyXAssetHeader(type, source, entry->asset.header, DB_COPY_DEFAULT_REPLACES_UNLOADED);
  } else if (DB_ZeroFillsWithoutDefault(type)) {
    memset(entry->asset.header, 0, DB_GetXAssetTypeSize(type));
  } else {
    // The fatal error does not come back to the caller's unlock, so the writer side is given up
    // first.
    DB_UnlockRegistryWrite();
    Com_Error(ERR_FATAL, "\x1f" "Could not load default asset for asset type '%s'", g_assetTypeNames[type]);
  }
  DB_SetXAssetName(&entry->asset, name);
  // The name lies in the memory of the zone that goes: it is kept at once, so no lookup ever
  // reads it there, even when the zone's memory goes before the next clean-up.
  DB_KeepEntryName(entry);
}

// Works on the address of the word that holds the entry's index, so unlinking needs no previous
// entry. It returns the link to continue from: the same one if the entry was freed, as it then
// holds the next index, otherwise the entry's own nextHash.
uint32_t* DB_UnloadXAssetEntry(uint32_t* link, const uint16_t* zones, int count, bool makeDefaults) {
  XAssetEntry* entry = DB_GetXAssetEntry(*link);
  const uint32_t type = entry->asset.type;
  // The base copy, which defaults are made from, may change: those made already follow it.
  bool changed = false;
  if (DB_IsListedZone(entry->zoneIndex, zones, count)) {
    changed = true;
    if (entry->nextOverride) {
      DB_RestoreOverriddenCopy(entry, zones, count);
    } else {
      DB_ReleaseHeader(type, entry->asset.header);
      if (!makeDefaults) {
        *link = entry->nextHash;
        DB_FreeXAssetEntry(entry);
        return link;
      }
      DB_MakeDefaultOfUnloaded(entry);
    }
  }
  // Listed zones can also have copies behind an entry that stays. With zone 9 active over 5 and 3,
  // unloading 5 leaves the active contents alone and shortens the chain to 3.
  uint32_t* chain = &entry->nextOverride;
  while (*chain) {
    XAssetEntry* copy = DB_GetXAssetEntry(*chain);
    if (!DB_IsListedZone(copy->zoneIndex, zones, count)) {
      chain = &copy->nextOverride;
      continue;
    }
    copy->flags &= static_cast<uint8_t>(~XASSET_FLAG_TRANSIENT);
    DB_ReleaseHeader(type, copy->asset.header);
    *chain = copy->nextOverride;
    DB_FreeXAssetEntry(copy);
    changed = true;
  }
  // An entry that has just become a default is left out: it no longer has contents from a zone to
  // hand on.
  if (changed && entry->zoneIndex != 0) DB_RefreshDefaultCopies(entry);
  return &entry->nextHash;
}

static void DB_UnloadBucket(uint32_t bucket, const uint16_t* zones, int count, bool makeDefaults) {
  uint32_t* link = DB_GetBucketLink(bucket);
  while (*link) link = DB_UnloadXAssetEntry(link, zones, count, makeDefaults);
}

// The voices playing an alias of a sound entry's list stop and forget it.
static bool DB_ForgetAliasListInVoices(const XAssetEntry* entry) {
  const auto* list = static_cast<const SndAliasList*>(entry->asset.header);
  bool stopped = false;
  // A list without aliases (a zone may give a count and no array) has nothing playing.
  for (int a = 0; list && list->head && a < list->count; a++) stopped |= SND_ForgetAliasInVoices(&list->head[a]);
  return stopped;
}

// Effects and sounds of the unloading transient assets stop before their headers change.
static void DB_StopTransientUsers(const uint16_t* zones, int count) {
  bool killed = false;
  bool stopped = false;
  for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
    const DBTransientRecord* record = DB_GetTransientRecord(r);
    if (!DB_IsListedZone(record->zoneIndex, zones, count)) continue;
    for (uint32_t i = DB_GetBucketHead(record->bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      const XAssetEntry* entry = DB_GetXAssetEntry(i);
      // A bucket groups entries by hash, so a transient record's bucket can also hold entries of
      // zones that stay.
      if (!(entry->flags & XASSET_FLAG_TRANSIENT) || !DB_IsListedZone(entry->zoneIndex, zones, count)) continue;
      if (entry->asset.type == ASSET_TYPE_FX) killed |= FX_KillEffectsOfDef(static_cast<const EffectDef*>(entry->asset.header));
      if (entry->asset.type == ASSET_TYPE_SOUND) stopped |= DB_ForgetAliasListInVoices(entry);
    }
  }
  if (killed) g_dbLoad.effectsKilled = true;
  // One sync serves all the lists above, before the caller begins to change headers.
  if (stopped) SND_SyncWithMixer();
}

// The voices playing an alias of an unloading zone stop and forget it: a looping one (a map's
// ambience on a music stream) would otherwise outlast its zone and be looked up by name once the
// zones have changed.
static bool DB_ForgetZoneSoundsInVoices(const XAssetEntry* entry, const uint16_t* zones, int count) {
  // Each copy in the chain is judged by its own zone, so an unloading zone's sounds are found even
  // when another zone's entry is active over them.
  bool stopped = false;
  for (; entry; entry = entry->nextOverride ? DB_GetXAssetEntry(entry->nextOverride) : nullptr) {
    if (DB_IsListedZone(entry->zoneIndex, zones, count)) stopped |= DB_ForgetAliasListInVoices(entry);
  }
  return stopped;
}

static void DB_StopZoneSoundUsers(const uint16_t* zones, int count) {
  bool stopped = false;
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      const XAssetEntry* entry = DB_GetXAssetEntry(i);
      if (entry->asset.type == ASSET_TYPE_SOUND) stopped |= DB_ForgetZoneSoundsInVoices(entry, zones, count);
    }
  }
  if (stopped) SND_SyncWithMixer();
}

// A deferred copy from an unloading zone goes with it: applied later it would bring the zone's
// pointers into the live entry. A single-instance type's copy was read into the one header the
// existing entry also holds, so that entry becomes a default again.
static void DB_DropDeferredOverridesOfZones(const uint16_t* zones, int count) {
  // Compacts the array in place and keeps its order. If the second of three goes, the third moves
  // to index 1 and the count becomes 2. kept never passes i, so no unread record is overwritten.
  int kept = 0;
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    XAssetEntry* added = DB_GetXAssetEntry(g_dbLoad.copyInfo[i].added);
    if (!DB_IsListedZone(added->zoneIndex, zones, count)) {
      g_dbLoad.copyInfo[kept++] = g_dbLoad.copyInfo[i];
      continue;
    }
    XAssetEntry* existing = DB_GetXAssetEntry(g_dbLoad.copyInfo[i].existing);
    DB_ReleaseHeader(added->asset.type, added->asset.header);
    if (existing->asset.header == added->asset.header) DB_MakeDefaultOfUnloaded(existing);
    DB_FreeXAssetEntry(added);
  }
  g_dbLoad.copyInfoCount = kept;
}

// The immediate context lets go of every shader and input layout before the zones free theirs.
static void DB_UnbindZoneShaders() {
  if (!R_HasDeviceMutex()) return;
  R_LockDevice();
  R_UnbindVertexShader();
  R_UnbindHullShader();
  R_UnbindDomainShader();
  R_UnbindPixelShader();
  R_UnbindInputLayout();
  R_UnlockDevice();
}

// The caller holds the writer side. Shader bindings, deferred copies and playing sounds are dealt
// with before the buckets change, and the renderer's resources are released after all entries are
// done. In transient mode only buckets named by the transient records are visited, so the records
// of these zones must still exist.
void DB_UnloadZoneAssets(const uint16_t* zones, int count, bool makeDefaults) {
  DB_SetInMark(true);
  DB_UnbindZoneShaders();
  DB_DropDeferredOverridesOfZones(zones, count);
  if (g_dbLoad.transientOnly.load()) {
    DB_StopTransientUsers(zones, count);
    for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
      const DBTransientRecord* record = DB_GetTransientRecord(r);
      if (DB_IsListedZone(record->zoneIndex, zones, count)) DB_UnloadBucket(record->bucket, zones, count, makeDefaults);
    }
  } else {
    DB_StopZoneSoundUsers(zones, count);
    // Zones go one by one in the order given. For {9, 5}, an entry of 9 with a copy from 5 first
    // takes that copy and is unloaded again in the second round.
    for (int z = 0; z < count; ++z) {
      for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
        DB_UnloadBucket(bucket, &zones[z], 1, makeDefaults);
      }
    }
  }
  for (int z = 0; z < count; ++z) R_ReleaseZoneResources(zones[z]);
  DB_SetInMark(false);
}

// Takes the writer side itself. The zone's transient records are removed after the unload, which
// finds its buckets through them.
void DB_DiscardZoneAssets(uint16_t zoneIndex) {
  DB_LockRegistryWrite();
  DB_UnloadZoneAssets(&zoneIndex, 1, true);
  DB_RemoveTransientRecordsOfZone(zoneIndex);
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();
  DB_FlushKilledEffects();
}

// Model residency

static bool DB_TestBit(const uint32_t* bits, uint32_t index) {
  // Bits are numbered from the top of each word: index 33 is word 1, mask 0x40000000. DB_SetBit
  // must use the same order.
  return (bits[index >> 5] & (0x80000000u >> (index & 31))) != 0;
}

static void DB_SetBit(uint32_t* bits, uint32_t index, bool value) {
  const uint32_t mask = 0x80000000u >> (index & 31);
  if (value) {
    bits[index >> 5] |= mask;
  } else {
    bits[index >> 5] &= ~mask;
  }
}

// False means there is no valid bit for the model, and the index must not be used.
static bool DB_ModelIndex(XAssetHeader model, uint32_t* index) {
  if (!model) return false;
  *index = DB_GetXModelIndex(model);
  return *index < static_cast<uint32_t>(g_assetPoolCapacity[ASSET_TYPE_XMODEL]);
}

static const char* DB_ModelName(XAssetHeader model) {
  XAsset asset = {ASSET_TYPE_XMODEL, model};
  return DB_GetXAssetName(&asset);
}

// Starts with every model resident, then clears the active default models that the transient lists
// name. The result stays in the working set until DB_PublishXModelResidency copies it.
void DB_ResetXModelResidency() {
  memset(s_mark.residencyWorking, 0xFF, sizeof(s_mark.residencyWorking));
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      const XAssetEntry* entry = DB_GetXAssetEntry(i);
      uint32_t index;
      if (entry->asset.type != ASSET_TYPE_XMODEL || entry->zoneIndex != 0) continue;
      if (!DB_ModelIndex(entry->asset.header, &index)) continue;
      if (DB_IsTransientModel(DB_ModelName(entry->asset.header), ASSET_TYPE_XMODEL)) {
        DB_SetBit(s_mark.residencyWorking, index, false);
      }
    }
  }
}

// A default is not resident, and a model from a transient zone follows the transient state. For
// one from any other zone the bit is left as it is.
void DB_UpdateXModelResidency(const XAssetEntry* entry) {
  uint32_t index;
  if (entry->asset.type != ASSET_TYPE_XMODEL || !DB_ModelIndex(entry->asset.header, &index)) return;
  if (entry->zoneIndex == 0) {
    DB_SetBit(s_mark.residencyPublished, index, false);
  } else if (DB_IsTransientZone(entry->zoneIndex)) {
    DB_SetBit(s_mark.residencyPublished, index, DB_IsTransientModelResident(DB_ModelName(entry->asset.header)));
  }
}

// Starts from the working set, or from every model resident while no transient lists are applied,
// and then corrects the models in the transient records' buckets. The transient state is locked
// before the registry and released after it.
void DB_PublishXModelResidency() {
  if (DB_AreTransientAssetListsApplied()) {
    memcpy(s_mark.residencyPublished, s_mark.residencyWorking, sizeof(s_mark.residencyPublished));
  } else {
    memset(s_mark.residencyPublished, 0xFF, sizeof(s_mark.residencyPublished));
  }
  DB_LockTransientState();
  DB_LockRegistryRead();
  for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
    const uint32_t bucket = DB_GetTransientRecord(r)->bucket;
    for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      DB_UpdateXModelResidency(DB_GetXAssetEntry(i));
    }
  }
  // Deferred entries are reached through copyInfo, because the loop above visits the active
  // entries of each bucket and not the ones waiting to be applied.
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    DB_UpdateXModelResidency(DB_GetXAssetEntry(g_dbLoad.copyInfo[i].added));
  }
  DB_UnlockRegistryRead();
  DB_UnlockTransientState();
}

// A null model, or one beyond the pool's capacity, is not resident.
bool DB_IsXModelResident(XAssetHeader model) {
  uint32_t index;
  return DB_ModelIndex(model, &index) && DB_TestBit(s_mark.residencyPublished, index);
}

// Here a null or out-of-range model counts as usable, the opposite of the answer
// DB_IsXModelResident gives for it.
bool DB_IsXModelUsable(XAssetHeader model) {
  uint32_t index;
  return !DB_ModelIndex(model, &index) || !DB_TestBit(s_mark.unusable, index);
}

// Has no effect on a model without a valid index.
void DB_SetXModelUsable(XAssetHeader model, bool usable) {
  uint32_t index;
  if (DB_ModelIndex(model, &index)) DB_SetBit(s_mark.unusable, index, !usable);
}
