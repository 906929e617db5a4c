/*
 * Places loaded assets in the registry and settles what happens when a name is already taken.
 * DB_AddXAsset checks the record, takes the write lock and calls DB_LinkXAssetEntry, which adds
 * the asset, fills a default, chains it behind the active copy, drops it, or overrides the active
 * copy at once or later. An override changes the contents of the active entry's header record and
 * not its address, so pointers to that record stay good. Late overrides wait in g_dbLoad.copyInfo
 * until DB_ApplyDeferredOverrides runs them. Per-type hooks let streaming and rendering follow
 * copies, links and releases.
 */
#include "database/db_link.h"

#include <algorithm>
#include <cstring>

#include "anim/xmodel_types.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_stream.h"
#include "database/db_thread.h"
#include "database/db_transient.h"
#include "fx/fx_zone.h"
#include "render/backend/r_shader_preupload.h"
#include "render/frontend/r_world.h"
#include "render/resources/r_image.h"
#include "render/resources/r_shaders.h"

// Byte offset of the field that follows the name in the header records that use it.
constexpr uint32_t DB_FIELD_AFTER_NAME = 8;

struct DBLinkGlobals {
  void* defaultSurfaceArray;
  bool collisionMapLoaded;
  alignas(16) uint8_t swap[XASSET_MAX_HEADER_SIZE];
};

static DBLinkGlobals s_link;

// Nonzero lets the plain byte copy go on, so sounds and weapons copy as if they had no hook; what
// changes is that DB_HasCopyHook answers true for them.
static int DB_CopyAlways(void*, void*, int) { return 1; }

static void DB_ReleaseComMap(void* header) {
  std::memset(static_cast<uint8_t*>(header) + DB_FIELD_AFTER_NAME, 0, sizeof(void*));
}

static void DB_ReleaseNothing(void*) {}

// The image's texture goes with its asset.
static void DB_ReleaseImage(void* header) {
  DB_StreamEvictImage(header);
  R_ReleaseZoneImageTexture(static_cast<GfxImage*>(header));
}

static DBCopyHook DB_GetCopyHook(uint32_t type) {
  switch (type) {
    case ASSET_TYPE_XMODEL: return DB_StreamCopyModel;
    case ASSET_TYPE_MATERIAL: return DB_StreamCopyMaterial;
    case ASSET_TYPE_IMAGE: return DB_StreamCopyImage;
    case ASSET_TYPE_SOUND:
    case ASSET_TYPE_WEAPON: return DB_CopyAlways;
    default: return nullptr;
  }
}

bool DB_HasCopyHook(uint32_t type) { return DB_GetCopyHook(type) != nullptr; }

// A material linked for the first time is also queued for the shader pre-upload.
static void DB_RegisterLinkedMaterial(void* material, bool reset) {
  DB_StreamRegisterMaterial(material, reset);
  if (reset) R_ShaderUpload_QueueTechset(static_cast<const Material*>(material));
}

static DBAfterLinkHook DB_GetAfterLinkHook(uint32_t type) {
  switch (type) {
    case ASSET_TYPE_XMODEL: return DB_StreamRegisterModel;
    case ASSET_TYPE_MATERIAL: return DB_RegisterLinkedMaterial;
    case ASSET_TYPE_IMAGE: return DB_StreamRegisterImage;
    default: return nullptr;
  }
}

DBReleaseHook DB_GetReleaseHook(uint32_t type) {
  switch (type) {
    case ASSET_TYPE_XMODEL: return DB_StreamUnregisterModel;
    case ASSET_TYPE_IMAGE: return DB_ReleaseImage;
    case ASSET_TYPE_COMPUTESHADER:
    case ASSET_TYPE_VERTEXSHADER:
    case ASSET_TYPE_HULLSHADER:
    case ASSET_TYPE_DOMAINSHADER:
    case ASSET_TYPE_PIXELSHADER: return R_ReleaseShaderObject;
    case ASSET_TYPE_VERTEXDECL: return R_ReleaseVertexDeclObject;
    case ASSET_TYPE_COM_MAP: return DB_ReleaseComMap;
    case ASSET_TYPE_GFX_MAP: return R_FreeWorldResources;
    case ASSET_TYPE_LUAFILE: return DB_ReleaseNothing;
    default: return nullptr;
  }
}

static void DB_Release(uint32_t type, void* header) {
  if (DBReleaseHook hook = DB_GetReleaseHook(type)) hook(header);
}

// The hook runs before the bytes move, and a zero from it means that the byte copy must not
// follow. The copy includes the name pointer, so a caller that wants the old name must put it
// back.
void DB_CopyXAssetHeader(uint32_t type, const void* source, void* destination, int mode) {
  DBCopyHook hook = DB_GetCopyHook(type);
  if (!hook || hook(const_cast<void*>(source), destination, mode)) {
    std::memcpy(destination, source, DB_GetXAssetTypeSize(type));
  }
}

static void* DB_SurfaceArrayOf(const void* surfaces) {
  return *reinterpret_cast<void* const*>(static_cast<const uint8_t*>(surfaces) + DB_FIELD_AFTER_NAME);
}

// Only the first default counts until DB_ResetLinkState. DB_RefreshXModelLodSurfs compares with
// this address to tell which models use default surfaces.
void DB_NoteDefaultHeader(uint32_t type, XAssetHeader defaultHeader) {
  if (type == ASSET_TYPE_XMODELSURFS && !s_link.defaultSurfaceArray) {
    s_link.defaultSurfaceArray = DB_SurfaceArrayOf(defaultHeader);
  }
}

void* DB_GetDefaultSurfaceArray() { return s_link.defaultSurfaceArray; }

void DB_ResetLinkState() {
  s_link.defaultSurfaceArray = nullptr;
  s_link.collisionMapLoaded = false;
  g_dbLoad.copyInfoCount = 0;
}

void DB_FlushKilledEffects() {
  if (!g_dbLoad.effectsKilled) return;
  g_dbLoad.effectsKilled = false;
  FX_FlushForZoneChange();
}

int DB_GetDeferredOverrideCount() { return g_dbLoad.copyInfoCount; }

static const char* DB_ZoneNameOf(uint16_t zoneIndex) {
  const ZoneRecord* zone = DB_GetZoneRecord(zoneIndex);
  return zone ? zone->name : "";
}

static uint32_t DB_ZoneFlagsOf(uint16_t zoneIndex) {
  const ZoneRecord* zone = DB_GetZoneRecord(zoneIndex);
  return zone ? zone->flags : 0;
}

static void DB_RefuseOverride(const char* name, uint16_t existingZone, uint16_t newZone) {
  // The caller holds the write lock and the error does not come back to it, so the lock has to go
  // first.
  DB_UnlockRegistryWrite();
  Com_Error(ERR_FATAL, "Attempting to override asset '%s' from zone '%s' with zone '%s'", name,
            DB_ZoneNameOf(existingZone), DB_ZoneNameOf(newZone));
}

// The copy takes over the rest of the chain before the active entry points to it: A, C with B
// inserted becomes A, B, C.
static void DB_InsertBehind(XAssetEntry* active, XAssetEntry* copy) {
  copy->nextOverride = active->nextOverride;
  active->nextOverride = DB_GetXAssetEntryIndex(copy);
}

// Exchanges contents while both header addresses stay put. The hook must see the records before
// the bytes move; its result is not used, as a swap goes through in any case.
void DB_SwapXAssetHeaders(XAssetEntry* a, XAssetEntry* b) {
  uint32_t type = a->asset.type;
  if (DBCopyHook hook = DB_GetCopyHook(type)) hook(a->asset.header, b->asset.header, DB_COPY_SWAP);
  uint32_t size = DB_GetXAssetTypeSize(type);
  std::memcpy(s_link.swap, a->asset.header, size);
  std::memcpy(a->asset.header, b->asset.header, size);
  std::memcpy(b->asset.header, s_link.swap, size);
}

// When the entry is its type's default asset, copies its contents into the type's entries with
// zone index 0, which hold default contents under other names. The source is skipped, since it may
// have zone index 0 too.
void DB_RefreshDefaultCopies(const XAssetEntry* entry) {
  const uint32_t type = entry->asset.type;
  const char* defaultName = g_defaultAssetNames[type];
  if (!defaultName || std::strcmp(DB_GetXAssetName(&entry->asset), defaultName) != 0) return;
  const XAssetHeader source = DB_FindBaseXAssetHeader(type, defaultName);
  if (!source) return;
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = DB_GetBucketHead(bucket); i; i = DB_GetXAssetEntry(i)->nextHash) {
      XAssetEntry* copy = DB_GetXAssetEntry(i);
      if (copy->asset.type != type || copy->zoneIndex != 0 || copy->asset.header == source) continue;
      // The name stays: the copied header carries the default's own.
      const char* name = DB_GetXAssetName(&copy->asset);
      DB_CopyXAssetHeader(type, source, copy->asset.header, DB_COPY_DEFAULT_TO_NEW_DEFAULT);
      DB_SetXAssetName(&copy->asset, name);
    }
  }
}

// Steps 3 and 4 of an override: the transient record and the in-use marks of what the new
// contents reference.
static void DB_FinishOverride(XAssetEntry* existing) {
  const uint32_t type = existing->asset.type;
  const char* name = DB_GetXAssetName(&existing->asset);
  DB_RefreshDefaultCopies(existing);
  if (DB_ZoneFlagsOf(existing->zoneIndex) & DB_ZONE_FLAG_TRANSIENT) {
    existing->flags |= XASSET_FLAG_TRANSIENT;
    DB_AddTransientXAsset(existing, name, type, 1);
  }
  if (g_dbLoad.transientOnly.load()) return;
  // Models hold copies of fields from their surfaces assets, so a changed surfaces asset makes
  // them stale.
  if (type == ASSET_TYPE_XMODELSURFS) DB_RefreshXModelLods();
  if (existing->flags & XASSET_FLAG_IN_USE) {
    // The entry was marked with its old contents. With IN_USE off and REMARKING on, the tree is
    // marked again from the new ones, and then REMARKING comes off.
    existing->flags = static_cast<uint8_t>((existing->flags | XASSET_FLAG_REMARKING) & ~XASSET_FLAG_IN_USE);
    DB_SetInMark(true);
    DB_MarkXAssetTree(existing, XASSET_FLAG_IN_USE, true);
    DB_SetInMark(false);
    existing->flags &= static_cast<uint8_t>(~XASSET_FLAG_REMARKING);
  }
}

// Puts added's contents into existing's record and disposes of added or chains it. The caller
// holds the write lock, and existing must be the active entry, because lookups and stored pointers
// lead to it.
void DB_OverrideXAssetEntry(XAssetEntry* added, XAssetEntry* existing) {
  uint32_t type = existing->asset.type;
  if (existing->zoneIndex != 0) {
    if (DB_GetXAssetPoolSize(type) < 2) {
      DB_RefuseOverride(DB_GetXAssetName(&existing->asset), existing->zoneIndex, added->zoneIndex);
    }
    DB_SwapXAssetHeaders(added, existing);
    // The zone indices follow the contents: with existing from zone 3 and added from zone 7,
    // existing ends with 7 and the new contents, added with 3 and the old.
    uint16_t zone = existing->zoneIndex;
    existing->zoneIndex = added->zoneIndex;
    added->zoneIndex = zone;
    // Old contents from a zone with other flags are kept in the chain; with equal flags they are
    // released and their entry is freed.
    if (DB_ZoneFlagsOf(existing->zoneIndex) != DB_ZoneFlagsOf(added->zoneIndex)) {
      DB_InsertBehind(existing, added);
    } else {
      DB_Release(type, added->asset.header);
      DB_FreeXAssetEntry(added);
    }
  } else {
    existing->zoneIndex = added->zoneIndex;
    added->zoneIndex = 0;
    DB_CopyXAssetHeader(type, added->asset.header, existing->asset.header, DB_COPY_LOADED_REPLACES_DEFAULT);
    DB_FreeXAssetEntry(added);
  }
  DB_FinishOverride(existing);
}

// Step 2: whether an existing asset is replaced at once rather than deferred.
static bool DB_ReplacesAtOnce(uint32_t type, const char* name, const XAssetEntry* existing) {
  bool now = g_dbLoad.zoneLoadMode == 1;
  if (!existing) return now;
  if (g_dbLoad.transientOnly.load()) return false;
  if (existing->zoneIndex == 0) {
    // A default not marked in use can change at once, and the two sound types may do so even when
    // marked; other marked defaults change at once only in load mode 1.
    if (!(existing->flags & XASSET_FLAG_IN_USE) || type == ASSET_TYPE_SOUND || type == ASSET_TYPE_LOADED_SOUND) {
      return true;
    }
    return now;
  }
  // Refused before a second record is allocated, since a pool of one has no room for it.
  if (DB_GetXAssetPoolSize(type) < 2) DB_RefuseOverride(name, existing->zoneIndex, DB_GetCurrentZoneIndex());
  return now;
}

static bool DB_TakesOverridePath(uint32_t type, const char* name, const XAssetEntry* existing) {
  // An older copy of the zone being read gives way to it even where the first copy would win:
  // it goes once the batch is read.
  if (existing->zoneIndex == 0 || DB_IsOlderCopyOfLoadingZone(existing->zoneIndex)) return true;
  // In mode 1 the newer copy wins, except for raw files without a slash in the name: "a/b.txt" is
  // overridden, "b.txt" keeps its first copy.
  if (g_dbLoad.zoneLoadMode == 1) return type != ASSET_TYPE_RAWFILE || std::strchr(name, '/') != nullptr;
  // In other modes the first copy wins for all but these two types.
  return type == ASSET_TYPE_LIGHTDEF || type == ASSET_TYPE_IMPACTFX;
}

// Returns the active entry of the name. *header comes in as the loaded record and goes out as the
// registry record that holds these contents, or null when they were dropped or the name referred
// to an entry already there. The two can differ: a waiting or chained copy has its own record. The
// caller holds the write lock.
XAssetEntry* DB_LinkXAssetEntry(uint32_t type, XAssetHeader* header) {
  XAsset loaded = {type, *header};
  const char* name = DB_GetXAssetName(&loaded);

  // A leading comma marks a reference, not contents: ",foo" looks up "foo" and, when there is
  // none, makes a default entry for it that a later real "foo" can fill.
  if (name[0] == ',') {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name + 1);
    if (entry) {
      *header = nullptr;
      return entry;
    }
    entry = DB_CreateDefaultXAssetEntry(type, name + 1);
    *header = entry->asset.header;
    return entry;
  }

  XAssetEntry* existing = DB_FindXAssetEntry(type, name);
  bool replaceNow = DB_ReplacesAtOnce(type, name, existing);

  // The default left behind by an unloaded copy of the same name takes the contents at once,
  // as the override below would, without a pool element of its own first: a pool as small as
  // the map types' would otherwise run out with its slots held by such defaults. The types
  // whose after-link hook keys streaming records by pool element keep the general path.
  if (existing && existing->zoneIndex == 0 && replaceNow && !DB_GetAfterLinkHook(type)) {
    existing->zoneIndex = DB_GetCurrentZoneIndex();
    DB_CopyXAssetHeader(type, loaded.header, existing->asset.header, DB_COPY_LOADED_REPLACES_DEFAULT);
    DB_FinishOverride(existing);
    *header = existing->asset.header;
    return existing;
  }

  XAssetEntry* added = DB_AllocXAssetEntry(type, DB_GetCurrentZoneIndex());
  std::memcpy(added->asset.header, loaded.header, DB_GetXAssetTypeSize(type));
  if (DBAfterLinkHook hook = DB_GetAfterLinkHook(type)) hook(added->asset.header, existing == nullptr);

  if (!existing) {
    DB_LinkEntryToBucket(added, DB_HashXAssetName(type, name));
    *header = added->asset.header;
    if (added->flags & XASSET_FLAG_TRANSIENT) DB_AddTransientXAsset(added, name, type, 0);
    // The first default surfaces to arrive fix the address that marks a model as using defaults,
    // so models linked earlier are checked again.
    if (type == ASSET_TYPE_XMODELSURFS && !s_link.defaultSurfaceArray &&
        std::strcmp(name, g_defaultAssetNames[type]) == 0) {
      s_link.defaultSurfaceArray = DB_SurfaceArrayOf(added->asset.header);
      DB_RefreshXModelLods();
    }
    return added;
  }

  if (!DB_TakesOverridePath(type, name, existing)) {
    if (DB_ZoneFlagsOf(existing->zoneIndex) != DB_ZoneFlagsOf(added->zoneIndex)) {
      DB_InsertBehind(existing, added);
      *header = added->asset.header;
      if (added->flags & XASSET_FLAG_TRANSIENT) DB_AddTransientXAsset(added, name, type, 0);
    } else {
      // Same kind of zone: the first registered copy wins.
      DB_Release(type, added->asset.header);
      DB_FreeXAssetEntry(added);
      *header = nullptr;
    }
    return existing;
  }

  if (replaceNow) {
    DB_OverrideXAssetEntry(added, existing);
    *header = existing->asset.header;
    return existing;
  }
  if (g_dbLoad.copyInfoCount >= DB_MAX_COPY_INFO) {
    DB_UnlockRegistryWrite();
    Com_Error(ERR_FATAL, "g_copyInfo exceeded");
  }
  // Until the override runs, added is in no bucket and no chain, and existing keeps its old
  // contents.
  g_dbLoad.copyInfo[g_dbLoad.copyInfoCount++] = {DB_GetXAssetEntryIndex(existing), DB_GetXAssetEntryIndex(added)};
  *header = added->asset.header;
  return existing;
}

// Order matters: when two waiting copies share a name, each goes into the same existing entry in
// turn, so the one linked last ends up active.
void DB_ApplyDeferredOverrides(bool fromTransient) {
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    XAssetEntry* existing = DB_GetXAssetEntry(g_dbLoad.copyInfo[i].existing);
    if (fromTransient && existing->asset.type == ASSET_TYPE_FX && (existing->flags & XASSET_FLAG_TRANSIENT)) {
      // Running effects of the old definition are killed while the record still holds it;
      // DB_FlushKilledEffects does the rest later.
      if (FX_KillEffectsOfDef(static_cast<const EffectDef*>(existing->asset.header))) g_dbLoad.effectsKilled = true;
    }
    DB_OverrideXAssetEntry(DB_GetXAssetEntry(g_dbLoad.copyInfo[i].added), existing);
  }
  g_dbLoad.copyInfoCount = 0;
}

bool DB_DeferredEntriesVisible() { return g_dbLoad.deferredPass.load() != 0; }

// Registration

void DB_AddXAsset(uint32_t type, XAssetHeader* header) {
  // Zone files are outside input: a bad type or a missing record ends the load cleanly.
  if (!DB_IsRecordXAssetType(type)) Com_Error(ERR_FATAL, "DB_AddXAsset: bad asset type %u", type);
  if (!header || !*header) Com_Error(ERR_FATAL, "DB_AddXAsset: no header for asset type '%s'", g_assetTypeNames[type]);
  XAsset loaded = {type, *header};
  if (!DB_GetXAssetName(&loaded)) {
    Com_Error(ERR_FATAL, "DB_AddXAsset: unnamed asset of type '%s'", g_assetTypeNames[type]);
  }
  if (type == ASSET_TYPE_COL_MAP_MP) {
    uint32_t one = 1;
    std::memcpy(static_cast<uint8_t*>(*header) + DB_FIELD_AFTER_NAME, &one, sizeof(one));
  }
  DB_LockRegistryWrite();
  // A local copy, because two results part here: linked says where these contents went, while the
  // loader's pointer must lead to the active entry.
  XAssetHeader linked = *header;
  XAssetEntry* entry = DB_LinkXAssetEntry(type, &linked);
  *header = entry->asset.header;
  // A model's levels take the surfaces their assets hold now, not what they held when the
  // loader copied them (a map's surfaces coming back in place of their defaults).
  if (type == ASSET_TYPE_XMODEL && linked) DB_RefreshXModelLodSurfs(linked);
  if (type == ASSET_TYPE_XMODEL && DB_IsCurrentZoneTransient()) {
    const bool wanted = DB_IsTransientModelWanted(DB_GetXAssetName(&loaded), type);
    if (linked) DB_SetXModelUsable(linked, wanted);
    // The active record gets the mark only when it now holds this zone's contents; with a waiting
    // override it still shows another zone's.
    if (entry->zoneIndex == DB_GetCurrentZoneIndex()) DB_SetXModelUsable(entry->asset.header, wanted);
  }
  DB_UnlockRegistryWrite();
  DB_HonourPauseRequest();
  if (type == ASSET_TYPE_COL_MAP_MP) s_link.collisionMapLoaded = true;
}

#define DB_DEFINE_ADD_XASSET(name, id) \
  void DB_AddXAsset_##name(XAssetHeader* header) { DB_AddXAsset(ASSET_TYPE_##id, header); }
DB_FOR_EACH_RECORD_TYPE(DB_DEFINE_ADD_XASSET)
#undef DB_DEFINE_ADD_XASSET

void DB_ReplaceXModel(const char* targetName, const char* donorName) {
  XAssetHeader target = DB_FindXAssetHeader(ASSET_TYPE_XMODEL, targetName, 1);
  XAssetHeader donor = DB_FindXAssetHeader(ASSET_TYPE_XMODEL, donorName, 1);
  if (!target || !donor) return;
  XAsset asset = {ASSET_TYPE_XMODEL, target};
  // Kept because the byte copy brings the donor's name pointer along, and the target must stay
  // findable under its own name.
  const char* savedName = DB_GetXAssetName(&asset);
  if (DB_StreamCopyModel(donor, target, DB_COPY_RESTORE_CHAINED)) {
    std::memcpy(target, donor, DB_GetXAssetTypeSize(ASSET_TYPE_XMODEL));
  }
  DB_SetXAssetName(&asset, savedName);
}

// The slot holds a name on entry and a header afterwards, so it must be resolved just once; a null
// slot stays null.
void DB_ResolveFxReference(XAssetHeader* fxName) {
  if (*fxName) *fxName = DB_FindXAssetHeader(ASSET_TYPE_FX, static_cast<const char*>(*fxName), 1);
}

void DB_StoreCurrentZoneIndex(uint16_t* out) { *out = DB_GetCurrentZoneIndex(); }

static void DB_RefreshModelsInBucket(uint32_t bucket, uint16_t zoneIndex) {
  for (uint32_t i = DB_GetBucketHead(bucket); i != 0; i = DB_GetXAssetEntry(i)->nextHash) {
    XAssetEntry* entry = DB_GetXAssetEntry(i);
    if (entry->asset.type == ASSET_TYPE_XMODEL && entry->zoneIndex == zoneIndex) {
      DB_RefreshXModelLodSurfs(entry->asset.header);
    }
  }
}

// Rebuilds what each level copies from its surfaces asset. surfIndex is the running count of
// surfaces before the level: levels of 3, none and 2 surfaces get 0, 3 and 3. The default-surfaces
// flag is cleared first and set again if a level still uses the default array.
void DB_RefreshXModelLodSurfs(XAssetHeader header) {
  XModel* model = static_cast<XModel*>(header);
  if (!model) return;
  model->flags &= static_cast<uint16_t>(~XMODEL_FLAG_DEFAULT_SURFACES);
  uint32_t total = 0;
  const int lods = std::clamp<int>(model->numLods, 0, XMODEL_LOD_COUNT);
  for (int l = 0; l < lods; l++) {
    XModelLod& lod = model->lods[l];
    lod.surfIndex = static_cast<uint16_t>(total);
    // A LOD without its surfaces asset draws nothing, rather than what it held before.
    if (!lod.surfs) {
      lod.surfaces = nullptr;
      lod.numsurfs = 0;
      continue;
    }
    memcpy(lod.surfsData, lod.surfs->lodData, sizeof(lod.surfsData));
    lod.surfaces = lod.surfs->surfaces;
    lod.numsurfs = lod.surfs->surfaceCount;
    if (lod.surfaces && lod.surfaces == s_link.defaultSurfaceArray) model->flags |= XMODEL_FLAG_DEFAULT_SURFACES;
    total += lod.numsurfs;
  }
}

// Reaches models in three places: the buckets, the chains of overridden copies, and the waiting
// overrides, which neither of the first two contains.
void DB_RefreshXModelLods() {
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    for (uint32_t i = DB_GetBucketHead(bucket); i != 0; i = DB_GetXAssetEntry(i)->nextHash) {
      XAssetEntry* entry = DB_GetXAssetEntry(i);
      if (entry->asset.type != ASSET_TYPE_XMODEL) continue;
      DB_RefreshXModelLodSurfs(entry->asset.header);
      for (uint32_t o = entry->nextOverride; o != 0; o = DB_GetXAssetEntry(o)->nextOverride) {
        DB_RefreshXModelLodSurfs(DB_GetXAssetEntry(o)->asset.header);
      }
    }
  }
  // The waiting copies are looked at only by the database thread, and only while the deferred pass
  // is on.
  if (!DB_DeferredEntriesVisible() || g_dbLoad.copyInfoCount == 0 || !Sys_IsDatabaseThread()) return;
  for (int i = 0; i < g_dbLoad.copyInfoCount; ++i) {
    XAssetEntry* added = DB_GetXAssetEntry(g_dbLoad.copyInfo[i].added);
    if (added->asset.type == ASSET_TYPE_XMODEL) DB_RefreshXModelLodSurfs(added->asset.header);
  }
}

void DB_RefreshTransientXModelLods() {
  for (int r = DB_GetTransientRecordCount() - 1; r >= 0; --r) {
    const DBTransientRecord* record = DB_GetTransientRecord(r);
    const ZoneRecord* zone = DB_GetZoneRecord(record->zoneIndex);
    // The walk runs from the last record back and stops at the first whose zone is loaded, so
    // earlier records are not visited.
    if (zone && zone->loaded) break;
    DB_RefreshModelsInBucket(record->bucket, record->zoneIndex);
  }
}

void DB_RefreshXModelLodsOfZones(const uint16_t* zones, int count) {
  for (int r = 0; r < DB_GetTransientRecordCount(); ++r) {
    const DBTransientRecord* record = DB_GetTransientRecord(r);
    for (int z = 0; z < count; ++z) {
      if (zones[z] == record->zoneIndex) DB_RefreshModelsInBucket(record->bucket, record->zoneIndex);
    }
  }
}
