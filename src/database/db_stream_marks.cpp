/*
 * Works out which image levels of the loaded assets are settled and which stay open for requests.
 * A full update builds each material's image list, settles levels from image properties and from
 * pinned maps, effects and models, then sorts the lists so that the open images of a level lie in
 * one run. Materials with an open run form the work set, which DB_CollectStreamRequests walks to
 * list parts without repeats. While a transient zone is loaded, a transient-only update starts
 * again from a saved baseline. The static state is shared and no lock is taken here;
 * DB_StreamUpdateWanted calls in under the streaming lock.
 */
#include "database/db_stream_marks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_transient.h"
#include "database/db_zonelist.h"

namespace {

// Stored record fields the marks read.
constexpr uint32_t DB_IMAGE_FLAGS_29 = 29;
constexpr uint32_t DB_IMAGE_FLAGS_31 = 31;
constexpr uint8_t DB_IMAGE_KEEP_MATERIAL_ORDER = 0x40;
constexpr uint32_t DB_IMAGE_STREAM_KIND = 53;
constexpr uint32_t DB_IMAGE_HEIGHT = 64;
constexpr uint32_t DB_IMAGE_WIDTH = 66;
constexpr uint8_t DB_IMAGE_KIND_RESIDENT = 0;
constexpr uint8_t DB_IMAGE_KIND_ALWAYS_STREAMED = 2;
constexpr uint32_t DB_MATERIAL_TEXTURE_COUNT = 288;
constexpr uint32_t DB_MATERIAL_STREAM_FLAGS = 291;
constexpr uint8_t DB_MATERIAL_STREAMS = 0x10;
constexpr uint32_t DB_MATERIAL_TEXTURES = 304;
constexpr uint32_t DB_TEXTURE_SIZE = 16;
constexpr uint32_t DB_TEXTURE_KIND = 7;
constexpr uint32_t DB_TEXTURE_IMAGE = 8;
constexpr uint8_t DB_TEXTURE_KIND_GRID = 11;
// A grid entry points to a record of its own, and its two image pointers lie at these offsets of
// that record.
constexpr uint32_t DB_GRID_IMAGES[] = {72, 80};
constexpr uint32_t DB_XMODEL_MATERIAL_COUNT = 10;
constexpr uint32_t DB_XMODEL_MATERIALS = 120;
constexpr uint32_t DB_XMODEL_PART_COUNT = 514;
constexpr uint32_t DB_XMODEL_PARTS = 664;
constexpr uint32_t DB_GFX_MAP_SURFACE_COUNT = 1580;
constexpr uint32_t DB_GFX_MAP_SURFACES = 1584;
constexpr uint32_t DB_GFX_MAP_SURFACE_SIZE = 16;
constexpr uint32_t DB_GFX_MAP_EXTRA_MATERIALS[] = {1600, 1608};
constexpr uint32_t DB_FX_ELEM_COUNTS[] = {20, 24, 28};
constexpr uint32_t DB_FX_ELEMS = 56;
constexpr uint32_t DB_FX_ELEM_SIZE = 320;
constexpr uint32_t DB_FX_ELEM_TYPE = 180;
constexpr uint32_t DB_FX_ELEM_VISUAL_COUNT = 182;
constexpr uint32_t DB_FX_ELEM_VISUALS = 208;
constexpr uint8_t DB_FX_ELEM_DECAL = 15;
constexpr uint8_t DB_FX_ELEM_PARTICLE_SIM = 7;
constexpr uint32_t DB_FX_DECAL_SIZE = 24;
constexpr uint32_t DB_SECOND_FIELD = 8;
constexpr uint32_t DB_FX_MAP_ENTITY_COUNT = 8 + 8;
constexpr uint32_t DB_FX_MAP_ENTITIES = 8 + 48;
constexpr uint32_t DB_FX_MAP_ENTITY_SIZE = 120;
constexpr uint32_t DB_FX_MAP_ENTITY_MATERIALS[] = {24, 32};
// The order of a material's images for a pair of levels, by which of the two are settled.
constexpr uint8_t s_levelPairKey[4] = {1, 2, 0, 3};

struct DBStreamGlobals {
  StreamMarks current;
  // What incremental updates start from: a full update without transient zones copies current
  // here, and one with them can only remove bits.
  StreamMarks baseline;
  StreamStaticMaterials staticMaterials;
  StreamMaterialInfo infos[DB_STREAM_MATERIAL_COUNT];
  uint32_t infoBuilt[DB_STREAM_MATERIAL_WORDS];
  uint16_t imagePool[DB_STREAM_IMAGE_LIST_POOL];
  uint32_t poolUsed;
  float world[2][DB_STREAM_WORLD_DISTANCES];
  float fxMap[2][DB_STREAM_FX_MAP_DISTANCES];
  XAssetHeader workList[DB_STREAM_WORK_LIST_SIZE];
  uint32_t seen[DB_STREAM_MATERIAL_WORDS];
  bool transientLoaded;
};

DBStreamGlobals s_stream;

// Copies the bytes out, so the offset needs no alignment. Neither the pointer nor the offset is
// checked; a pointer that may be null has to be tested before the call.
template <typename T>
T DB_Read(XAssetHeader header, uint32_t offset) {
  T value;
  memcpy(&value, static_cast<const uint8_t*>(header) + offset, sizeof(T));
  return value;
}

// Index 0 is the top bit of a word, so index 33 is mask 0x40000000 of word 1. The walks over the
// work set rely on this, as the count of leading zeros is then the index within the word.
void DB_SetStreamBit(uint32_t* bits, uint32_t index) { bits[index >> 5] |= 0x80000000u >> (index & 31); }
void DB_ClearStreamBit(uint32_t* bits, uint32_t index) { bits[index >> 5] &= ~(0x80000000u >> (index & 31)); }

// The same numbering as the part numbers of g_stream, which DB_StreamIsPartWanted tests against
// these bits; DB_STREAM_IMAGE_COUNT and DB_STREAM_IMAGE_SLOTS must therefore be equal.
uint32_t DB_ImageMarkIndex(int level, uint32_t image) { return static_cast<uint32_t>(level) * DB_STREAM_IMAGE_COUNT + image; }
bool DB_ImageSettled(int level, uint32_t image) {
  return DB_TestStreamBit(s_stream.current.images, DB_ImageMarkIndex(level, image));
}
void DB_SettleImage(int level, uint32_t image) { DB_SetStreamBit(s_stream.current.images, DB_ImageMarkIndex(level, image)); }

void DB_MarkMaterialLevel(uint32_t material, int level) {
  if (material < DB_STREAM_MATERIAL_COUNT) DB_SetStreamBit(s_stream.current.materials[level], material);
}

void DB_PinMaterial(XAssetHeader material) {
  if (!material) return;
  const uint32_t index = DB_GetMaterialIndex(material);
  for (int level = 0; level < DB_STREAM_LEVELS; level++) DB_MarkMaterialLevel(index, level);
}

void DB_MarkMaterialLevel0(XAssetHeader material) {
  if (material) DB_MarkMaterialLevel(DB_GetMaterialIndex(material), 0);
}

// Fills the one work list that the passes share, so the assets of the previous collection are gone
// afterwards. The count is cut to the list's size, which keeps the loops over it in bounds.
int DB_Collect(uint32_t type) {
  const int count = DB_CollectXAssetsOfType(type, s_stream.workList, DB_STREAM_WORK_LIST_SIZE);
  return std::min(count, DB_STREAM_WORK_LIST_SIZE);
}

// A material's image list, made from its texture entries (a grid entry brings two images).
bool DB_BuildMaterialInfo(uint32_t index) {
  XAssetHeader material = DB_GetMaterialAtIndex(index);
  StreamMaterialInfo* info = &s_stream.infos[index];
  *info = StreamMaterialInfo{};
  // A byte count allows at most 255 textures with two images each, 510 entries, so the array can't
  // overflow.
  uint16_t images[256 * 2];
  int count = 0;
  const uint8_t textures = DB_Read<uint8_t>(material, DB_MATERIAL_TEXTURE_COUNT);
  const uint8_t* defs = DB_Read<const uint8_t*>(material, DB_MATERIAL_TEXTURES);
  auto add = [&](XAssetHeader image) {
    if (!image) return;
    const uint32_t i = DB_GetImageIndex(image);
    if (i < DB_STREAM_IMAGE_COUNT) images[count++] = static_cast<uint16_t>(i);
  };
  for (int t = 0; defs && t < textures; t++) {
    const uint8_t* def = defs + t * DB_TEXTURE_SIZE;
    XAssetHeader target = DB_Read<XAssetHeader>(const_cast<uint8_t*>(def), DB_TEXTURE_IMAGE);
    if (def[DB_TEXTURE_KIND] != DB_TEXTURE_KIND_GRID) {
      add(target);
    } else if (target) {
      for (uint32_t at : DB_GRID_IMAGES) add(DB_Read<XAssetHeader>(target, at));
    }
  }
  // Room is tested before the pool grows or the built bit is set. On false the info is left empty
  // and unbuilt, which lets DB_EnsureMaterialInfo rebuild all lists and try again.
  if (s_stream.poolUsed + 2u * count > DB_STREAM_IMAGE_LIST_POOL) return false;
  info->images = &s_stream.imagePool[s_stream.poolUsed];
  s_stream.poolUsed += 2u * count;
  info->imageCount = static_cast<uint16_t>(count);
  memcpy(info->images, images, sizeof(uint16_t) * count);
  // Both halves begin alike; DB_SortMaterialImages later orders the first for levels 0 and 1 and
  // the second for levels 2 and 3. Three images take six pool entries.
  memcpy(info->images + count, images, sizeof(uint16_t) * count);
  DB_SetStreamBit(s_stream.infoBuilt, index);
  return true;
}

void DB_ResetMaterialInfos() {
  s_stream.poolUsed = 0;
  memset(s_stream.infoBuilt, 0, sizeof(s_stream.infoBuilt));
}

void DB_BuildAllMaterialInfos() {
  DB_ResetMaterialInfos();
  const int count = DB_Collect(ASSET_TYPE_MATERIAL);
  for (int i = 0; i < count; i++) {
    if (!DB_BuildMaterialInfo(DB_GetMaterialIndex(s_stream.workList[i]))) {
      Com_Error(ERR_FATAL, "Streaming image lists exceed %u entries", DB_STREAM_IMAGE_LIST_POOL);
    }
  }
}

// The info of a material that loaded since the last full update is made now; when the pool is
// full, every info is made again.
const StreamMaterialInfo* DB_EnsureMaterialInfo(uint32_t index) {
  if (index >= DB_STREAM_MATERIAL_COUNT) return nullptr;
  if (!DB_TestStreamBit(s_stream.infoBuilt, index) && !DB_BuildMaterialInfo(index)) {
    DB_BuildAllMaterialInfos();
    if (!DB_TestStreamBit(s_stream.infoBuilt, index)) DB_BuildMaterialInfo(index);
  }
  return &s_stream.infos[index];
}

XAssetHeader DB_ImageHeader(uint16_t index) { return DB_GetImageAtIndex(index); }

void DB_MarkImagesFromProperties(XAssetHeader material) {
  const uint32_t index = DB_GetMaterialIndex(material);
  const StreamMaterialInfo* info = DB_EnsureMaterialInfo(index);
  if (!info) return;
  XAsset asset = {ASSET_TYPE_MATERIAL, material};
  const char* name = DB_GetXAssetName(&asset);
  const bool takesPart = (DB_Read<uint8_t>(material, DB_MATERIAL_STREAM_FLAGS) & DB_MATERIAL_STREAMS) &&
                         !(name && I_strncmp(name, "headicon", 8) == 0);
  for (int i = 0; i < info->imageCount; i++) {
    const uint16_t image = info->images[i];
    XAssetHeader header = DB_ImageHeader(image);
    const uint8_t kind = DB_Read<uint8_t>(header, DB_IMAGE_STREAM_KIND);
    if (kind == DB_IMAGE_KIND_RESIDENT) {
      DB_StreamSetImageResident(image);
      for (int level = 0; level < DB_STREAM_LEVELS; level++) DB_SettleImage(level, image);
    } else if (kind == DB_IMAGE_KIND_ALWAYS_STREAMED || (takesPart && DB_Read<uint8_t>(header, DB_IMAGE_FLAGS_29))) {
      for (int level = 0; level < DB_STREAM_LEVELS; level++) {
        // Levels with a stored part stay open here. An image with parts at levels 0 and 1 only
        // gets levels 2 and 3 settled.
        if (!DB_StreamImageHasLevel(header, level)) DB_SettleImage(level, image);
      }
    } else {
      // Settled bits are only added in this pass, so an image shared with a material that takes
      // part is settled for both.
      for (int level = 0; level < DB_STREAM_LEVELS; level++) DB_SettleImage(level, image);
    }
  }
}

// The materials of a model (its info: the u16 at the start of each entry).
StreamModelInfo DB_ModelInfo(XAssetHeader model, uint32_t* entries) {
  // Null materials are left out, so the entries are packed. The count is a byte, so 256 entries
  // are enough. The info points into the caller's array and is valid only as long as that array.
  StreamModelInfo info{0, entries};
  const uint8_t count = DB_Read<uint8_t>(model, DB_XMODEL_MATERIAL_COUNT);
  const uint8_t* materials = DB_Read<const uint8_t*>(model, DB_XMODEL_MATERIALS);
  for (int i = 0; materials && i < count; i++) {
    XAssetHeader material = DB_Read<XAssetHeader>(const_cast<uint8_t*>(materials), static_cast<uint32_t>(i * 8));
    if (material) entries[info.materialCount++] = DB_GetMaterialIndex(material) & 0xFFFF;
  }
  return info;
}

const char* DB_ModelName(XAssetHeader model) {
  XAsset asset = {ASSET_TYPE_XMODEL, model};
  return DB_GetXAssetName(&asset);
}

void DB_MarkPlainModel(XAssetHeader model, bool transient) {
  uint32_t entries[256];
  const StreamModelInfo info = DB_ModelInfo(model, entries);
  // The static set takes only materials of non-transient models, and only while no transient zone
  // is loaded.
  if (!transient && !DB_IsTransientModel(DB_ModelName(model), ASSET_TYPE_XMODEL)) {
    for (uint32_t m = 0; m < info.materialCount; m++) {
      const StreamMaterialInfo* material = DB_EnsureMaterialInfo(info.materials[m]);
      if (!material) continue;
      bool keepsOrder = false;
      for (int i = 0; i < material->imageCount && !keepsOrder; i++) {
        // One image with this flag keeps its material out of the static set, so
        // DB_SortMaterialImages sorts that material anew even when reuse is asked for.
        keepsOrder = DB_Read<uint8_t>(DB_ImageHeader(material->images[i]), DB_IMAGE_FLAGS_31) & DB_IMAGE_KEEP_MATERIAL_ORDER;
      }
      if (!keepsOrder) DB_SetStreamBit(s_stream.staticMaterials, info.materials[m]);
    }
  }
  const uint32_t index = DB_GetXModelIndex(model);
  if (index < DB_STREAM_MODEL_COUNT && DB_IsXModelUsable(model)) DB_SetStreamBit(s_stream.current.models, index);
}

void DB_MarkModelMaterialsLevel0(XAssetHeader model) {
  uint32_t entries[256];
  const StreamModelInfo info = DB_ModelInfo(model, entries);
  for (uint32_t m = 0; m < info.materialCount; m++) {
    const StreamMaterialInfo* material = DB_EnsureMaterialInfo(info.materials[m]);
    if (!material || !material->imageCount) continue;
    DB_MarkMaterialLevel(info.materials[m], 0);
    // The images are settled here directly, because the incremental update does not run the pass
    // in DB_MarkPinnedMaterials that derives them from the material bits.
    for (int i = 0; i < material->imageCount; i++) DB_SettleImage(0, material->images[i]);
  }
}

void DB_PinEffectVisual(uint8_t type, XAssetHeader visual) {
  if (!visual) return;
  // Type 7 reaches its material through the visual's second field; for the other types up to 10
  // the visual is the material itself.
  if (type == DB_FX_ELEM_PARTICLE_SIM) {
    DB_PinMaterial(DB_Read<XAssetHeader>(visual, DB_SECOND_FIELD));
  } else if (type <= 10) {
    DB_PinMaterial(visual);
  }
}

void DB_PinEffect(XAssetHeader fx) {
  // The elements lie in one array whose length is the sum of three counts: 2, 1 and 0 give three
  // elements of 320 bytes each.
  uint32_t total = 0;
  for (uint32_t at : DB_FX_ELEM_COUNTS) total += DB_Read<uint32_t>(fx, at);
  const uint8_t* elems = DB_Read<const uint8_t*>(fx, DB_FX_ELEMS);
  for (uint32_t e = 0; elems && e < total; e++) {
    uint8_t* elem = const_cast<uint8_t*>(elems) + static_cast<uint64_t>(e) * DB_FX_ELEM_SIZE;
    const uint8_t type = elem[DB_FX_ELEM_TYPE];
    const uint8_t visuals = elem[DB_FX_ELEM_VISUAL_COUNT];
    if (type == DB_FX_ELEM_DECAL) {
      const uint8_t* decals = DB_Read<const uint8_t*>(elem, DB_FX_ELEM_VISUALS);
      for (int v = 0; decals && v < visuals; v++) {
        for (uint32_t m = 0; m < 3; m++) {
          DB_PinMaterial(DB_Read<XAssetHeader>(const_cast<uint8_t*>(decals), v * DB_FX_DECAL_SIZE + m * 8));
        }
      }
    } else if (type <= 10) {
      // With fewer than two visuals the field holds the visual itself; from two up it points to a
      // list. A count of 0 also comes here, and a null field is then ignored.
      if (visuals < 2) {
        DB_PinEffectVisual(type, DB_Read<XAssetHeader>(elem, DB_FX_ELEM_VISUALS));
      } else {
        const uint8_t* list = DB_Read<const uint8_t*>(elem, DB_FX_ELEM_VISUALS);
        for (int v = 0; list && v < visuals; v++) {
          DB_PinEffectVisual(type, DB_Read<XAssetHeader>(const_cast<uint8_t*>(list), static_cast<uint32_t>(v * 8)));
        }
      }
    }
  }
}

// True only if the open images at level 0 are exactly the first ones of the list. With two open
// among three, the range must have start 0 and count 2, and neither of those two may be settled.
bool DB_RangeMatchesLevel0(const StreamMaterialInfo* info) {
  int clear = 0;
  for (int i = 0; i < info->imageCount; i++) clear += !DB_ImageSettled(0, info->images[i]);
  if (info->rangeStart[0] != 0 || info->rangeCount[0] != clear) return false;
  for (int i = 0; i < info->rangeCount[0]; i++) {
    if (DB_ImageSettled(0, info->images[info->rangeStart[0] + i])) return false;
  }
  return true;
}

void DB_RefreshMaterialWork(uint32_t material) {
  StreamMaterialInfo* info = &s_stream.infos[material];
  // Images may have been settled since the baseline was taken, so the kept order can be out of
  // date. DB_RebuildMaterialRanges then finds the ranges again, and sorts first unless the
  // material is static.
  if (DB_TestStreamBit(s_stream.baseline.work, material) && !DB_RangeMatchesLevel0(info)) {
    DB_RebuildMaterialRanges(material);
    return;
  }
  bool partly = false;
  bool anyRange = false;
  for (int level = 0; level < DB_STREAM_LEVELS; level++) {
    if (!info->rangeCount[level]) {
      partly |= !DB_TestStreamBit(s_stream.current.materials[level], material);
      continue;
    }
    anyRange = true;
    int settled = 0;
    for (int i = 0; i < info->rangeCount[level]; i++) {
      settled += DB_ImageSettled(level, info->images[info->rangeStart[level] + i]);
    }
    // The level bit is written both ways, so one copied from the baseline can't linger: three
    // settled out of a range of three set it, two out of three clear it.
    if (settled == info->rangeCount[level]) {
      DB_SetStreamBit(s_stream.current.materials[level], material);
    } else {
      DB_ClearStreamBit(s_stream.current.materials[level], material);
      partly |= settled != 0;
    }
  }
  if (partly || !anyRange) DB_ClearStreamBit(s_stream.current.work, material);
}

void DB_IncrementalStreamingUpdate() {
  // Starting over from the baseline drops the marks of transient models that have since been
  // unloaded.
  s_stream.current = s_stream.baseline;
  const int models = std::min(DB_CollectTransientXAssetsOfType(ASSET_TYPE_XMODEL, s_stream.workList, DB_STREAM_WORK_LIST_SIZE),
                              DB_STREAM_WORK_LIST_SIZE);
  for (int i = 0; i < models; i++) {
    XAssetHeader model = s_stream.workList[i];
    if (!DB_IsXModelUsable(model)) continue;
    const uint32_t index = DB_GetXModelIndex(model);
    if (index < DB_STREAM_MODEL_COUNT) DB_SetStreamBit(s_stream.current.models, index);
    DB_MarkModelMaterialsLevel0(model);
  }
  // All usable models have settled their images by now. The ranges must wait for that, since the
  // sort keys read the settled bits of images that several models may share. The seen bits let a
  // material used by more than one model be ranged once.
  memset(s_stream.seen, 0, sizeof(s_stream.seen));
  for (int i = 0; i < models; i++) {
    uint32_t entries[256];
    const StreamModelInfo info = DB_ModelInfo(s_stream.workList[i], entries);
    for (uint32_t m = 0; m < info.materialCount; m++) {
      const uint32_t material = info.materials[m];
      if (material >= DB_STREAM_MATERIAL_COUNT || DB_TestStreamBit(s_stream.seen, material)) continue;
      DB_SetStreamBit(s_stream.seen, material);
      DB_EnsureMaterialInfo(material);
      DB_BuildMaterialRanges(material, true);
    }
  }
  for (uint32_t w = 0; w < DB_STREAM_MATERIAL_WORDS; w++) {
    uint32_t word = s_stream.current.work[w];
    while (word) {
      const int lead = std::countl_zero(word);
      word &= ~(0x80000000u >> lead);
      DB_RefreshMaterialWork(w * 32 + static_cast<uint32_t>(lead));
    }
  }
}

}  // namespace

bool DB_TestStreamBit(const uint32_t* bits, uint32_t index) { return (bits[index >> 5] & (0x80000000u >> (index & 31))) != 0; }

// Needs the image properties marked before it and the ranges built after it. The earlier passes
// mark materials and models; the last turns the material bits into settled images, so an image
// shared with an open material is settled for that one too.
void DB_MarkPinnedMaterials(bool transient) {
  int count = DB_Collect(ASSET_TYPE_GFX_MAP);
  for (int i = 0; i < count; i++) {
    XAssetHeader map = s_stream.workList[i];
    const int32_t surfaces = DB_Read<int32_t>(map, DB_GFX_MAP_SURFACE_COUNT);
    const uint8_t* records = DB_Read<const uint8_t*>(map, DB_GFX_MAP_SURFACES);
    for (int32_t s = 0; records && s < surfaces; s++) {
      DB_MarkMaterialLevel0(DB_Read<XAssetHeader>(const_cast<uint8_t*>(records), static_cast<uint32_t>(s) * DB_GFX_MAP_SURFACE_SIZE));
    }
    const int n = std::clamp(surfaces, 0, DB_STREAM_WORLD_DISTANCES);
    for (int t = 0; t < 2; t++) std::fill(s_stream.world[t], s_stream.world[t] + n, DB_STREAM_PINNED_DISTANCE);
    for (uint32_t at : DB_GFX_MAP_EXTRA_MATERIALS) DB_PinMaterial(DB_Read<XAssetHeader>(map, at));
  }
  count = DB_Collect(ASSET_TYPE_FX);
  for (int i = 0; i < count; i++) DB_PinEffect(s_stream.workList[i]);
  count = DB_Collect(ASSET_TYPE_TRACER);
  for (int i = 0; i < count; i++) DB_PinMaterial(DB_Read<XAssetHeader>(s_stream.workList[i], DB_SECOND_FIELD));
  count = DB_Collect(ASSET_TYPE_FX_MAP);
  for (int i = 0; i < count; i++) {
    XAssetHeader fxMap = s_stream.workList[i];
    const uint32_t entities = DB_Read<uint32_t>(fxMap, DB_FX_MAP_ENTITY_COUNT);
    const uint8_t* defs = DB_Read<const uint8_t*>(fxMap, DB_FX_MAP_ENTITIES);
    for (uint32_t e = 0; defs && e < entities; e++) {
      for (uint32_t at : DB_FX_MAP_ENTITY_MATERIALS) {
        DB_MarkMaterialLevel0(DB_Read<XAssetHeader>(const_cast<uint8_t*>(defs), e * DB_FX_MAP_ENTITY_SIZE + at));
      }
      if (e < static_cast<uint32_t>(DB_STREAM_FX_MAP_DISTANCES)) {
        for (int t = 0; t < 2; t++) s_stream.fxMap[t][e] = DB_STREAM_PINNED_DISTANCE;
      }
    }
  }
  count = DB_Collect(ASSET_TYPE_XMODEL);
  for (int i = 0; i < count; i++) {
    XAssetHeader model = s_stream.workList[i];
    const uint8_t parts = DB_Read<uint8_t>(model, DB_XMODEL_PART_COUNT);
    const uint8_t* list = DB_Read<const uint8_t*>(model, DB_XMODEL_PARTS);
    // A model with parts is represented by them: each part is marked in its place.
    if (parts && list) {
      for (int p = 0; p < parts; p++) {
        XAssetHeader part = DB_Read<XAssetHeader>(const_cast<uint8_t*>(list), static_cast<uint32_t>(p * 8));
        if (part) DB_MarkPlainModel(part, transient);
      }
    } else {
      DB_MarkPlainModel(model, transient);
    }
  }
  // A second pass, because a model's bit may be set late in the first one, when a model further
  // down the list names it as a part. Unusable models have no bit and are passed over.
  for (int i = 0; i < count; i++) {
    XAssetHeader model = s_stream.workList[i];
    const uint32_t index = DB_GetXModelIndex(model);
    if (index >= DB_STREAM_MODEL_COUNT || !DB_TestStreamBit(s_stream.current.models, index)) continue;
    uint32_t entries[256];
    const StreamModelInfo info = DB_ModelInfo(model, entries);
    for (uint32_t m = 0; m < info.materialCount; m++) DB_MarkMaterialLevel(info.materials[m], 0);
  }
  count = DB_Collect(ASSET_TYPE_MATERIAL);
  for (int i = 0; i < count; i++) {
    const uint32_t material = DB_GetMaterialIndex(s_stream.workList[i]);
    const StreamMaterialInfo* info = DB_EnsureMaterialInfo(material);
    if (!info) continue;
    for (int level = 0; level < DB_STREAM_LEVELS; level++) {
      if (!DB_TestStreamBit(s_stream.current.materials[level], material)) continue;
      for (int m = 0; m < info->imageCount; m++) DB_SettleImage(level, info->images[m]);
    }
  }
}

bool DB_SortMaterialImages(uint32_t material, bool reuse) {
  StreamMaterialInfo* info = &s_stream.infos[material];
  // A static material keeps the order and priority of its last sort; the callers still find its
  // ranges again from the current bits.
  if (reuse && DB_TestStreamBit(s_stream.staticMaterials, material)) return info->priority != 0.0f;
  const int count = info->imageCount;
  memcpy(info->images + count, info->images, sizeof(uint16_t) * count);
  auto sortHalf = [](uint16_t* images, int n, int a, int b) {
    std::sort(images, images + n, [a, b](uint16_t x, uint16_t y) {
      // The key is 0 for an image settled only at the second level, 1 at neither, 2 only at the
      // first and 3 at both. Open at the first level are keys 0 and 1, open at the second keys 1
      // and 2, so each level has one unbroken run, which DB_FindLevelRanges depends on. Equal keys
      // fall back to the image index, which fixes the order.
      const uint8_t kx = s_levelPairKey[DB_ImageSettled(a, x) + 2 * DB_ImageSettled(b, x)];
      const uint8_t ky = s_levelPairKey[DB_ImageSettled(a, y) + 2 * DB_ImageSettled(b, y)];
      return kx != ky ? kx < ky : x < y;
    });
  };
  sortHalf(info->images, count, 0, 1);
  sortHalf(info->images + count, count, 2, 3);
  // The value -1 stands for no streamed image found and ends as priority 0 and a false result.
  // Otherwise the smallest diagonal counts: 300 by 400 beside 600 by 800 gives 1/500, or 0.002.
  float smallest = -1.0f;
  for (int i = 0; i < count; i++) {
    XAssetHeader image = DB_ImageHeader(info->images[i]);
    if (!DB_Read<uint8_t>(image, DB_IMAGE_STREAM_KIND)) continue;
    const float a = DB_Read<uint16_t>(image, DB_IMAGE_WIDTH);
    const float b = DB_Read<uint16_t>(image, DB_IMAGE_HEIGHT);
    const float d = std::sqrt(a * a + b * b);
    if (smallest < 0.0f || d < smallest) smallest = d;
  }
  info->priority = smallest < 0.0f ? 0.0f : 1.0f / smallest;
  return info->priority != 0.0f;
}

void DB_FindLevelRanges(uint32_t material) {
  StreamMaterialInfo* info = &s_stream.infos[material];
  const int count = info->imageCount;
  for (int level = 0; level < DB_STREAM_LEVELS; level++) {
    // Range starts are counted in the doubled list. With four images, one of them settled only at
    // level 3, the range of level 3 starts at 4 + 1 = 5.
    const int offset = level < 2 ? 0 : count;
    const uint16_t* half = info->images + offset;
    int first = 0;
    while (first < count && DB_ImageSettled(level, half[first])) first++;
    int end = first;
    while (end < count && !DB_ImageSettled(level, half[end])) end++;
    if (first == count) {
      info->rangeStart[level] = 0;
      info->rangeCount[level] = 0;
      DB_MarkMaterialLevel(material, level);
    } else {
      info->rangeStart[level] = static_cast<uint16_t>(offset + first);
      info->rangeCount[level] = static_cast<uint16_t>(end - first);
    }
  }
}

void DB_BuildMaterialRanges(uint32_t material, bool reuse) {
  if (material >= DB_STREAM_MATERIAL_COUNT) return;
  const StreamMaterialInfo* info = &s_stream.infos[material];
  // Without images, or without a streamed one, the material gets no ranges and is not added to the
  // work set.
  if (!info->imageCount || !DB_SortMaterialImages(material, reuse)) return;
  DB_FindLevelRanges(material);
  for (int level = 0; level < DB_STREAM_LEVELS; level++) {
    if (info->rangeCount[level]) {
      DB_SetStreamBit(s_stream.current.work, material);
      return;
    }
  }
}

void DB_RebuildMaterialRanges(uint32_t material) {
  if (!s_stream.infos[material].imageCount || !DB_SortMaterialImages(material, true)) return;
  DB_FindLevelRanges(material);
}

void DB_UpdateStreamingMarks(bool transientOnly) {
  s_stream.transientLoaded = DB_AnyZoneLoadedWithFlags(DB_ZONE_FLAG_TRANSIENT);
  const bool transient = s_stream.transientLoaded;
  // A transient-only call with no transient zone loaded falls through to the full update, which
  // also renews the baseline.
  if (transientOnly && transient) {
    DB_IncrementalStreamingUpdate();
    return;
  }
  // While a transient zone is loaded DB_MarkPlainModel adds nothing to this set, so it is kept;
  // clearing it then would leave it empty.
  if (!transient) memset(s_stream.staticMaterials, 0, sizeof(s_stream.staticMaterials));
  memset(&s_stream.current, 0, sizeof(s_stream.current));
  DB_BuildAllMaterialInfos();
  int count = DB_Collect(ASSET_TYPE_MATERIAL);
  // The order matters: properties settle images, the pinned pass settles more, and only then can
  // the lists be sorted by what is still open.
  for (int i = 0; i < count; i++) DB_MarkImagesFromProperties(s_stream.workList[i]);
  DB_MarkPinnedMaterials(transient);
  count = DB_Collect(ASSET_TYPE_MATERIAL);
  for (int i = 0; i < count; i++) DB_BuildMaterialRanges(DB_GetMaterialIndex(s_stream.workList[i]), false);
  if (transient) {
    uint32_t* base = reinterpret_cast<uint32_t*>(&s_stream.baseline);
    const uint32_t* now = reinterpret_cast<const uint32_t*>(&s_stream.current);
    // The baseline can only lose bits here: 1100 with 0110 leaves 0100, so what the transient
    // zones add never enters it. The walk by words needs StreamMarks to consist of 32-bit words
    // alone.
    for (size_t w = 0; w < sizeof(StreamMarks) / sizeof(uint32_t); w++) base[w] &= now[w];
  } else {
    s_stream.baseline = s_stream.current;
  }
}

StreamMarks* DB_GetStreamMarks() { return &s_stream.current; }
int DB_CollectStreamRequests(uint32_t* parts, int capacity) {
  // Remembers the parts already listed, since materials can share images. Being static, it makes
  // the function unfit for overlapping calls.
  static uint32_t taken[DB_STREAM_IMAGE_WORDS];
  memset(taken, 0, sizeof(taken));
  int count = 0;
  for (uint32_t w = 0; w < DB_STREAM_MATERIAL_WORDS; w++) {
    for (uint32_t word = s_stream.current.work[w]; word;) {
      const int lead = std::countl_zero(word);
      word &= ~(0x80000000u >> lead);
      const uint32_t material = w * 32 + static_cast<uint32_t>(lead);
      const StreamMaterialInfo* info = &s_stream.infos[material];
      for (int level = 0; level < DB_STREAM_LEVELS; level++) {
        if (DB_TestStreamBit(s_stream.current.materials[level], material)) continue;
        for (int i = 0; i < info->rangeCount[level]; i++) {
          const uint32_t part = DB_ImageMarkIndex(level, info->images[info->rangeStart[level] + i]);
          if (DB_TestStreamBit(taken, part)) continue;
          DB_SetStreamBit(taken, part);
          if (count < capacity) parts[count] = part;
          // Parts past the capacity are counted too: five open parts with room for two write two
          // and return 5, so the caller must compare the result with its capacity.
          count++;
        }
      }
    }
  }
  return count;
}

const StreamMarks* DB_GetStreamBaseline() { return &s_stream.baseline; }
const uint32_t* DB_GetStreamStaticMaterials() { return s_stream.staticMaterials; }
const StreamMaterialInfo* DB_GetStreamMaterialInfo(uint32_t material) {
  // Does not build the info, unlike DB_EnsureMaterialInfo, and gives null for an index out of
  // range.
  return material < DB_STREAM_MATERIAL_COUNT ? &s_stream.infos[material] : nullptr;
}
const float* DB_GetStreamWorldDistances(int table) { return s_stream.world[table & 1]; }
const float* DB_GetStreamFxMapDistances(int table) { return s_stream.fxMap[table & 1]; }

void DB_RebuildStreamingSets(bool transientOnly) { DB_UpdateStreamingMarks(transientOnly); }
