/*
 * Hands out and takes back the fixed records that hold asset headers, and turns a record's address
 * into its pool index and back. DB_InitPools threads a free list through the static storage of
 * each list type and sets the first materials aside; it has to run before any list allocation.
 * From then on DB_AllocXAssetHeader pops a record, and DB_FreeXAssetHeader has the streaming and
 * render code release what belongs to it before pushing it back. The tables s_storage and s_kind,
 * both indexed by type, decide how a type is served. The list operations take no lock themselves
 * and rely on the caller for that.
 */
#include "database/db_pools.h"

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "database/db_field_assets.h"
#include "database/db_local.h"
#include "database/db_stream.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_sort.h"

// LIST types pop and push elements on a free list. SINGLE types give out the address of their one
// static record on each request and ignore frees. NONE types have no storage, so asking for a
// header of one ends in the fatal error.
enum DBPoolKind : uint8_t { DB_POOL_NONE, DB_POOL_LIST, DB_POOL_SINGLE };

// reservedMaterials keeps the pointers so that a video restart can give them back; reserved tells
// whether that array currently holds elements.
struct DBPoolGlobals {
  XAssetPool pools[ASSET_TYPE_COUNT];
  void* reservedMaterials[DB_RESERVED_MATERIAL_COUNT];
  bool reserved;
};

// Zeroed at program start, so until DB_InitPools has run each freeHead is null and a list
// allocation would look like an exhausted pool.
static DBPoolGlobals s_pools;

// Storage: one static array per pooled type, one static record per single-instance type.
alignas(16) static uint8_t s_storage_physpreset[96 * 128];
// Each size is bytes per element times element count. The product must cover DB_GetXAssetTypeSize
// times g_assetPoolCapacity for the type, because the free list is threaded by those two values
// and not by these literals. The alignment holds for the start of the array only: with 88-byte
// elements, element 1 lies at offset 88, which is a multiple of 8 but not of 16. Element sizes
// must stay multiples of 8 to keep the link pointer aligned.
alignas(16) static uint8_t s_storage_phys_collmap[88 * 256];
alignas(16) static uint8_t s_storage_physwaterpreset[128 * 16];
alignas(16) static uint8_t s_storage_phys_worldmap[56 * 1];
alignas(16) static uint8_t s_storage_physconstraint[40 * 128];
alignas(16) static uint8_t s_storage_xanim[216 * 5000];
alignas(16) static uint8_t s_storage_xmodelsurfs[56 * 5248];
alignas(16) static uint8_t s_storage_xmodel[680 * 4352];
alignas(16) static uint8_t s_storage_material[592 * 10624];
alignas(16) static uint8_t s_storage_computeshader[32 * 256];
alignas(16) static uint8_t s_storage_vertexshader[32 * 49152];
alignas(16) static uint8_t s_storage_hullshader[32 * 12288];
alignas(16) static uint8_t s_storage_domainshader[32 * 12288];
alignas(16) static uint8_t s_storage_pixelshader[32 * 72864];
alignas(16) static uint8_t s_storage_vertexdecl[2112 * 512];
alignas(16) static uint8_t s_storage_techset[1936 * 2750];
alignas(16) static uint8_t s_storage_image[104 * 12000];
alignas(16) static uint8_t s_storage_sound[32 * 16000];
alignas(16) static uint8_t s_storage_soundsubmix[24 * 256];
alignas(16) static uint8_t s_storage_sndcurve[152 * 64];
alignas(16) static uint8_t s_storage_lpfcurve[152 * 64];
alignas(16) static uint8_t s_storage_reverbsendcurve[152 * 64];
alignas(16) static uint8_t s_storage_sndcontext[16 * 64];
alignas(16) static uint8_t s_storage_loaded_sound[64 * 8000];
alignas(16) static uint8_t s_storage_col_map_mp[640 * 1];
alignas(16) static uint8_t s_storage_com_map[40 * 1];
alignas(16) static uint8_t s_storage_glass_map[16 * 1];
alignas(16) static uint8_t s_storage_aipaths[136 * 1];
alignas(16) static uint8_t s_storage_vehicle_track[24 * 1];
alignas(16) static uint8_t s_storage_map_ents[296 * 2];
alignas(16) static uint8_t s_storage_fx_map[176 * 1];
alignas(16) static uint8_t s_storage_gfx_map[2864 * 1];
alignas(16) static uint8_t s_storage_lightdef[48 * 32];
alignas(16) static uint8_t s_storage_menufile[24 * 128];
alignas(16) static uint8_t s_storage_menu[200 * 910];
alignas(16) static uint8_t s_storage_animclass[88 * 16];
alignas(16) static uint8_t s_storage_localize[16 * 12560];
alignas(16) static uint8_t s_storage_attachment[144 * 128];
alignas(16) static uint8_t s_storage_weapon[3616 * 200];
alignas(16) static uint8_t s_storage_snddriverglobals[56 * 1];
alignas(16) static uint8_t s_storage_fx[64 * 2048];
alignas(16) static uint8_t s_storage_impactfx[16 * 4];
alignas(16) static uint8_t s_storage_surfacefx[16 * 6];
alignas(16) static uint8_t s_storage_rawfile[24 * 1024];
alignas(16) static uint8_t s_storage_scriptfile[40 * 768];
alignas(16) static uint8_t s_storage_stringtable[24 * 400];
alignas(16) static uint8_t s_storage_leaderboarddef[48 * 128];
alignas(16) static uint8_t s_storage_virtualleaderboarddef[40 * 128];
alignas(16) static uint8_t s_storage_structureddatadef[24 * 24];
alignas(16) static uint8_t s_storage_ddl[16 * 24];
alignas(16) static uint8_t s_storage_proto[80 * 24];
alignas(16) static uint8_t s_storage_tracer[128 * 32];
alignas(16) static uint8_t s_storage_vehicle[2256 * 32];
alignas(16) static uint8_t s_storage_addon_map_ents[136 * 2];
alignas(16) static uint8_t s_storage_netconststrings[32 * 128];
alignas(16) static uint8_t s_storage_reverbpreset[72 * 64];
alignas(16) static uint8_t s_storage_luafile[24 * 384];
alignas(16) static uint8_t s_storage_scriptable[64 * 128];
alignas(16) static uint8_t s_storage_equipsndtable[88 * 1];
alignas(16) static uint8_t s_storage_vectorfield[48 * 128];
alignas(16) static uint8_t s_storage_dopplerpreset[32 * 64];
alignas(16) static uint8_t s_storage_particlesimanimation[96 * 32];
alignas(16) static uint8_t s_storage_laser[152 * 32];
alignas(16) static uint8_t s_storage_skeletonscript[64 * 16];
alignas(16) static uint8_t s_storage_clut[32 * 32];
alignas(16) static uint8_t s_storage_ttf[32 * 16];

// Indexed by type id, so the order must follow the asset type enum exactly. A null here has to go
// with DB_POOL_NONE in s_kind; a list type with null storage would have its links written through
// a null base.
static uint8_t* const s_storage[ASSET_TYPE_COUNT] = {
    s_storage_physpreset,
    s_storage_phys_collmap,
    s_storage_physwaterpreset,
    s_storage_phys_worldmap,
    s_storage_physconstraint,
    s_storage_xanim,
    s_storage_xmodelsurfs,
    s_storage_xmodel,
    s_storage_material,
    s_storage_computeshader,
    s_storage_vertexshader,
    s_storage_hullshader,
    s_storage_domainshader,
    s_storage_pixelshader,
    s_storage_vertexdecl,
    s_storage_techset,
    s_storage_image,
    s_storage_sound,
    s_storage_soundsubmix,
    s_storage_sndcurve,
    s_storage_lpfcurve,
    s_storage_reverbsendcurve,
    s_storage_sndcontext,
    s_storage_loaded_sound,
    s_storage_col_map_mp,
    s_storage_com_map,
    s_storage_glass_map,
    s_storage_aipaths,
    s_storage_vehicle_track,
    s_storage_map_ents,
    s_storage_fx_map,
    s_storage_gfx_map,
    s_storage_lightdef,
    nullptr,  // ui_map
    s_storage_menufile,
    s_storage_menu,
    s_storage_animclass,
    s_storage_localize,
    s_storage_attachment,
    s_storage_weapon,
    s_storage_snddriverglobals,
    s_storage_fx,
    s_storage_impactfx,
    s_storage_surfacefx,
    nullptr,  // aitype
    nullptr,  // mptype
    nullptr,  // character
    nullptr,  // xmodelalias
    s_storage_rawfile,
    s_storage_scriptfile,
    s_storage_stringtable,
    s_storage_leaderboarddef,
    s_storage_virtualleaderboarddef,
    s_storage_structureddatadef,
    s_storage_ddl,
    s_storage_proto,
    s_storage_tracer,
    s_storage_vehicle,
    s_storage_addon_map_ents,
    s_storage_netconststrings,
    s_storage_reverbpreset,
    s_storage_luafile,
    s_storage_scriptable,
    s_storage_equipsndtable,
    s_storage_vectorfield,
    s_storage_dopplerpreset,
    s_storage_particlesimanimation,
    s_storage_laser,
    s_storage_skeletonscript,
    s_storage_clut,
    s_storage_ttf,
};

// Same order as s_storage. A LIST type with room for one element, such as snddriverglobals, is not
// the same as a SINGLE type: a second allocation without a free in between is fatal, while a
// SINGLE type returns the same record again.
static const DBPoolKind s_kind[ASSET_TYPE_COUNT] = {
    DB_POOL_LIST,  // physpreset
    DB_POOL_LIST,  // phys_collmap
    DB_POOL_LIST,  // physwaterpreset
    DB_POOL_SINGLE,  // phys_worldmap
    DB_POOL_LIST,  // physconstraint
    DB_POOL_LIST,  // xanim
    DB_POOL_LIST,  // xmodelsurfs
    DB_POOL_LIST,  // xmodel
    DB_POOL_LIST,  // material
    DB_POOL_LIST,  // computeshader
    DB_POOL_LIST,  // vertexshader
    DB_POOL_LIST,  // hullshader
    DB_POOL_LIST,  // domainshader
    DB_POOL_LIST,  // pixelshader
    DB_POOL_LIST,  // vertexdecl
    DB_POOL_LIST,  // techset
    DB_POOL_LIST,  // image
    DB_POOL_LIST,  // sound
    DB_POOL_LIST,  // soundsubmix
    DB_POOL_LIST,  // sndcurve
    DB_POOL_LIST,  // lpfcurve
    DB_POOL_LIST,  // reverbsendcurve
    DB_POOL_LIST,  // sndcontext
    DB_POOL_LIST,  // loaded_sound
    DB_POOL_SINGLE,  // col_map_mp
    DB_POOL_SINGLE,  // com_map
    DB_POOL_SINGLE,  // glass_map
    DB_POOL_SINGLE,  // aipaths
    DB_POOL_SINGLE,  // vehicle_track
    DB_POOL_LIST,  // map_ents
    DB_POOL_SINGLE,  // fx_map
    DB_POOL_SINGLE,  // gfx_map
    DB_POOL_LIST,  // lightdef
    DB_POOL_NONE,  // ui_map
    DB_POOL_LIST,  // menufile
    DB_POOL_LIST,  // menu
    DB_POOL_LIST,  // animclass
    DB_POOL_LIST,  // localize
    DB_POOL_LIST,  // attachment
    DB_POOL_LIST,  // weapon
    DB_POOL_LIST,  // snddriverglobals
    DB_POOL_LIST,  // fx
    DB_POOL_LIST,  // impactfx
    DB_POOL_LIST,  // surfacefx
    DB_POOL_NONE,  // aitype
    DB_POOL_NONE,  // mptype
    DB_POOL_NONE,  // character
    DB_POOL_NONE,  // xmodelalias
    DB_POOL_LIST,  // rawfile
    DB_POOL_LIST,  // scriptfile
    DB_POOL_LIST,  // stringtable
    DB_POOL_LIST,  // leaderboarddef
    DB_POOL_LIST,  // virtualleaderboarddef
    DB_POOL_LIST,  // structureddatadef
    DB_POOL_LIST,  // ddl
    DB_POOL_LIST,  // proto
    DB_POOL_LIST,  // tracer
    DB_POOL_LIST,  // vehicle
    DB_POOL_LIST,  // addon_map_ents
    DB_POOL_LIST,  // netconststrings
    DB_POOL_LIST,  // reverbpreset
    DB_POOL_LIST,  // luafile
    DB_POOL_LIST,  // scriptable
    DB_POOL_LIST,  // equipsndtable
    DB_POOL_LIST,  // vectorfield
    DB_POOL_LIST,  // dopplerpreset
    DB_POOL_LIST,  // particlesimanimation
    DB_POOL_LIST,  // laser
    DB_POOL_LIST,  // skeletonscript
    DB_POOL_LIST,  // clut
    DB_POOL_LIST,  // ttf
};

// Links the elements in ascending address order, so a fresh pool hands out index 0 first, then 1,
// and so on. With 3 elements of 16 bytes the links at offsets 0, 16 and 32 lead to 16, 32 and
// null. A count of 0 leaves the pool empty. Whatever was allocated before counts as free again.
void XAssetPool_Init(XAssetPool* pool, int count) {
  pool->freeHead = count > 0 ? pool->elements : nullptr;
  for (int i = 0; i < count; ++i) {
    uint8_t* element = pool->elements + static_cast<uint64_t>(i) * pool->elementSize;
    void* next = i + 1 < count ? element + pool->elementSize : nullptr;
    *reinterpret_cast<void**>(element) = next;
  }
}

// Returns null when the list is empty. The element is not cleared: its first 8 bytes still hold
// the old link and the rest whatever its last user left, so the caller must fill it in.
void* XAssetPool_Alloc(XAssetPool* pool) {
  void* element = pool->freeHead;
  if (element) pool->freeHead = *static_cast<void**>(element);
  return element;
}

// Pushes at the head, so the element freed last is the next one handed out. The element must not
// be on the list already: freeing the current head again would link it to itself, and each later
// allocation would return that same element.
void XAssetPool_Free(XAssetPool* pool, uint32_t, void* element, uint16_t) {
  *static_cast<void**>(element) = pool->freeHead;
  pool->freeHead = element;
}

// The capacity, whatever the number in use; an out-of-range type gives 0.
int DB_GetXAssetPoolSize(uint32_t type) { return type < ASSET_TYPE_COUNT ? g_assetPoolCapacity[type] : 0; }

// Counts by walking the whole list, so the cost grows with the number of free elements, and the
// list must not change meanwhile. The 0 for a type without a list does not mean that its storage
// is taken.
int DB_CountFreePoolElements(uint32_t type) {
  if (type >= ASSET_TYPE_COUNT || s_kind[type] != DB_POOL_LIST) return 0;
  int count = 0;
  for (void* e = s_pools.pools[type].freeHead; e; e = *static_cast<void**>(e)) ++count;
  return count;
}

static void DB_PoolExhausted(uint32_t type) {
  // The literal is split after \x1f because a hex escape takes in all the hex digits that follow;
  // joined up, the E of "Exceeded" would become part of the escape.
  Com_Error(ERR_FATAL, "\x1f" "Exceeded limit of %d '%s' assets.\n", g_assetPoolCapacity[type],
            g_assetTypeNames[type]);
}

void DB_InitPools() {
  for (uint32_t type = 0; type < ASSET_TYPE_COUNT; ++type) {
    XAssetPool* pool = &s_pools.pools[type];
    pool->elements = s_storage[type];
    pool->elementSize = DB_GetXAssetTypeSize(type);
    if (s_kind[type] == DB_POOL_LIST) XAssetPool_Init(pool, g_assetPoolCapacity[type]);
  }
  // This must directly follow the threading above. The list then still runs upwards from element
  // 0, so these allocations take exactly indices 0 to 871 and the first zone material gets 872. Of
  // the 10624 elements in the storage that leaves at most 9752 for zones.
  XAssetPool* materials = &s_pools.pools[ASSET_TYPE_MATERIAL];
  for (uint32_t i = 0; i < DB_RESERVED_MATERIAL_COUNT; ++i) {
    s_pools.reservedMaterials[i] = XAssetPool_Alloc(materials);
    if (!s_pools.reservedMaterials[i]) DB_PoolExhausted(ASSET_TYPE_MATERIAL);
  }
  s_pools.reserved = true;
  DB_InitXAssetEntries();
}

// Makes every list element free again, so no header handed out earlier may still be in use. It
// goes straight to the pool and runs none of the release calls of DB_FreeXAssetHeader.
void DB_ResetPoolsForVideoRestart() {
  // Before the first DB_InitPools the array holds nulls, and freeing one would write a link
  // through a null pointer.
  if (s_pools.reserved) {
    XAssetPool* materials = &s_pools.pools[ASSET_TYPE_MATERIAL];
    for (uint32_t i = 0; i < DB_RESERVED_MATERIAL_COUNT; ++i) {
      XAssetPool_Free(materials, ASSET_TYPE_MATERIAL, s_pools.reservedMaterials[i], 0);
    }
    s_pools.reserved = false;
  }
  // The loop above leaves element 871 at the head, followed by 870 and so on down. Threading the
  // list anew restores the ascending order that the reservation depends on.
  DB_InitPools();
}

void DB_Init() {
  DB_InitPools();
  DB_RegisterFieldAssets();
  Dvar_RegisterBool(DB_DVAR_TECHSETS_REQUIRED, nullptr, false, 4);
}

// The type is used as an index without a range check, so it must be below ASSET_TYPE_COUNT. The
// zone index plays no part in the choice of element.
XAssetHeader DB_AllocXAssetHeader(uint32_t type, uint16_t) {
  void* header = nullptr;
  if (s_kind[type] == DB_POOL_SINGLE) {
    // The same address each time: two assets of such a type alive together would share one record.
    header = s_storage[type];
  } else if (s_kind[type] == DB_POOL_LIST) {
    header = XAssetPool_Alloc(&s_pools.pools[type]);
  }
  if (!header) {
    // The caller came in with the writer side held. It is released before the error is raised, as
    // is the stream's exclusive hold if there is one, so that neither is still held while the
    // error is handled.
    DB_UnlockRegistryWrite();
    if (DB_StreamHoldsExclusive()) DB_StreamEndExclusive();
    DB_PoolExhausted(type);
  }
  if (type == ASSET_TYPE_MATERIAL) R_MaterialSortDirty();
  return header;
}

// The release calls have to come before XAssetPool_Free, which overwrites the first 8 bytes of the
// record with the list link and makes it available to the next allocation.
void DB_FreeXAssetHeader(uint32_t type, XAssetHeader header, uint16_t zoneIndex) {
  if (s_kind[type] != DB_POOL_LIST) return;
  if (type == ASSET_TYPE_MATERIAL) {
    DB_StreamReleaseMaterial(header);
    R_ReleaseMaterialConstantBuffers(static_cast<Material*>(header));
    R_MaterialSortDirty();
  }
  if (type == ASSET_TYPE_IMAGE) DB_StreamReleaseImage(header);
  if (type == ASSET_TYPE_XMODEL) DB_StreamReleaseModel(header);
  XAssetPool_Free(&s_pools.pools[type], type, header, zoneIndex);
}

// The header must lie in the storage of this type. The division drops the remainder, so a pointer
// into the middle of a record gives that record's index. With 592-byte materials, an offset of
// 1184 gives 2.
static uint32_t DB_PoolIndex(uint32_t type, const void* header) {
  const uint8_t* base = s_storage[type];
  return static_cast<uint32_t>((static_cast<const uint8_t*>(header) - base) / DB_GetXAssetTypeSize(type));
}

// The inverse of DB_PoolIndex. The index is not checked, and the element may be a free one, whose
// first 8 bytes are a list link.
static void* DB_PoolElement(uint32_t type, uint32_t index) {
  return s_storage[type] + static_cast<uint64_t>(index) * DB_GetXAssetTypeSize(type);
}

void* DB_GetMaterialAtIndex(uint32_t index) { return DB_PoolElement(ASSET_TYPE_MATERIAL, index); }
uint32_t DB_GetMaterialIndex(const void* material) { return DB_PoolIndex(ASSET_TYPE_MATERIAL, material); }
void* DB_GetImageAtIndex(uint32_t index) { return DB_PoolElement(ASSET_TYPE_IMAGE, index); }
uint32_t DB_GetImageIndex(const void* image) { return DB_PoolIndex(ASSET_TYPE_IMAGE, image); }
uint32_t DB_GetXModelIndex(const void* model) { return DB_PoolIndex(ASSET_TYPE_XMODEL, model); }

// 0 stands for "not found" without ambiguity, since index 0 belongs to the reserved materials and
// is not given to an asset by DB_AllocXAssetHeader. No lock is taken here.
uint32_t DB_FindMaterialIndex(const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, name);
  return entry ? DB_GetMaterialIndex(entry->asset.header) : 0;
}

// Element 0 can be a real sound, so only the return value tells a miss from a hit; *index is set
// to 0 on a miss. The 16000 elements in the storage give indices up to 15999, which fit in 16
// bits.
bool DB_GetSoundIndexByName(const char* name, uint16_t* index) {
  DB_LockRegistryRead();
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_SOUND, name);
  *index = entry ? static_cast<uint16_t>(DB_PoolIndex(ASSET_TYPE_SOUND, entry->asset.header)) : 0;
  // Held until here because the entry's header is read after the lookup; released earlier, a
  // writer could remove the entry in between.
  DB_UnlockRegistryRead();
  return entry != nullptr;
}

// Null goes together with the count of 0 below: there is no extra zone to name.
const char* DB_GetExtraStartupZoneName() { return nullptr; }
int DB_GetExtraStartupZoneCount() { return 0; }
void DB_NotifyLoadScreenZones() {}
