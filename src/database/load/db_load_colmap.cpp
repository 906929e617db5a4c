// Stored records of the collision map: its header with the world's collision geometry, the
// partition nodes, leaves, inline models, regions, dynamic entities, scriptables and auxiliary
// tables, and the run-time slot arrays that the graphics world and the renderer-state record
// share. Here "shared" pointers may be stream offsets; "inline" ones are inline whenever
// non-zero.

#include <cstring>

#include "collision/cm_load.h"
#include "database/load/db_shared_records.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;
constexpr int8_t RUNTIME = DB_RECORD_BLOCK_RUNTIME;

// ---- run-time slots ----

// In the zero-filled block a slot is never non-zero in the file: it reserves nothing.
static const DBFieldDef s_gfxRuntimeSlotFields[] = {DB_Data(0, DB_Fixed(1), 1, 1, INL)};
extern const DBRecordDef g_gfxRuntimeSlotRecord;
const DBRecordDef g_gfxRuntimeSlotRecord = {"GfxRuntimeSlot", 8, DB_NO_BLOCK, DB_FIELDS(s_gfxRuntimeSlotFields), nullptr};

// ---- geometry read into the temporary block ----

// The map's own geometry is gone with the temporary block: the field keeps the collision code's
// fixed record, which stands for the world's tree and is what later references by slot get.
static void DB_KeepFixedGeometry(uint8_t* map, const DBRecordPath*) {
  CM_SetGeometryPointer(map + offsetof(CollisionMap, worldGeometry), CM_GetFixedGeometry());
}

// An inline model's own geometry would not outlive the load either, and the collision code keeps
// nothing of it: the model is left without a tree, which the collision map's checks refuse.
static void DB_DropInlineModelGeometry(uint8_t* model, const DBRecordPath*) {
  CM_SetGeometryPointer(model + offsetof(InlineModel, tree), nullptr);
}

// ---- collision map ----

// Partition nodes, each naming its plane.
static const DBFieldDef s_indirectEntryFields[] = {
    DB_Data(offsetof(CollisionNode, plane), DB_Fixed(1), sizeof(CollisionPlane), 4, SHR)};
static const DBRecordDef s_indirectEntry = {"ColMapIndirectEntry", sizeof(CollisionNode), DB_NO_BLOCK,
                                            DB_FIELDS(s_indirectEntryFields), nullptr};

static const DBFieldDef s_geometryEntryFields[] = {
    DB_TempRecord(offsetof(InlineModel, tree), &g_colGeometryRecord, DB_DropInlineModelGeometry)};
static const DBRecordDef s_geometryEntry = {"ColMapGeometryEntry", sizeof(InlineModel), DB_NO_BLOCK,
                                            DB_FIELDS(s_geometryEntryFields), nullptr};

static const DBFieldDef s_namedRecordFields[] = {DB_String(offsetof(CollisionRegion, name))};
static const DBRecordDef s_namedRecord = {"ColMapNamedRecord", sizeof(CollisionRegion), DB_NO_BLOCK,
                                          DB_FIELDS(s_namedRecordFields), nullptr};

// Sizes of a scriptable entry's arrays are bytes of the scriptable header it resolves to, but
// for the light links, whose count is the entry's own byte 81.
template <int At>
static bool DB_ScriptableByte(const uint8_t* entry, const DBRecordPath*, uint32_t* count) {
  const uint8_t* scriptable;
  memcpy(&scriptable, entry, 8);
  *count = scriptable ? scriptable[At] : 0;
  return true;
}

static constexpr DBFieldDef DB_RuntimeModelRef(uint16_t at) {
  DBFieldDef field = DB_AssetRef(at, ASSET_TYPE_XMODEL);
  field.block = RUNTIME;
  return field;
}

static const DBFieldDef s_scriptableEntryFields[] = {
    DB_AssetRef(0, ASSET_TYPE_SCRIPTABLE),
    DB_Data(8, DB_CountOf(DB_ScriptableByte<58>), 1, 1, INL),
    DB_Data(16, DB_U8At(81), 68, 4, INL),
    DB_ScriptString(24),
    DB_RuntimeModelRef(88),
    DB_Data(96, DB_CountOf(DB_ScriptableByte<53>), 4, 4, INL, RUNTIME),
    DB_Data(104, DB_CountOf(DB_ScriptableByte<57>), 1, 1, INL, RUNTIME),
};
static const DBRecordDef s_scriptableEntry = {"ColMapScriptableEntry", 152, DB_NO_BLOCK, DB_FIELDS(s_scriptableEntryFields),
                                              nullptr};

// The instances hold pointers and the game uses them in place: 8-aligned.
static const DBFieldDef s_scriptableSetFields[] = {
    DB_Records(16, DB_U32At(4), &s_scriptableEntry, 8, INL),
    DB_Records(32, DB_U32At(24), &g_colNamedEntryRecord, 4, INL),
};
static const DBRecordDef s_scriptableSet = {"ColMapScriptableSet", 48, DB_NO_BLOCK, DB_FIELDS(s_scriptableSetFields), nullptr};

static const DBFieldDef s_auxEntryFields[] = {DB_Data(16, DB_I32At(8), 4, 4, INL)};
static const DBRecordDef s_auxEntry = {"ColMapAuxEntry", 32, DB_NO_BLOCK, DB_FIELDS(s_auxEntryFields), nullptr};
static const DBFieldDef s_auxTableFields[] = {
    DB_Records(8, DB_I32At(0), &s_auxEntry, 4, INL),
    DB_Data(24, DB_U32At(16), 20, 4, INL),
};
static const DBRecordDef s_auxTable = {"ColMapAuxTable", 32, DB_NO_BLOCK, DB_FIELDS(s_auxTableFields), nullptr};
static const DBFieldDef s_auxDataFields[] = {
    DB_Embedded(0, &s_auxTable),
    DB_Data(32, DB_U32At(40), 40, 4, INL),
};
static const DBRecordDef s_auxData = {"ColMapAuxData", 48, DB_NO_BLOCK, DB_FIELDS(s_auxDataFields), nullptr};

static const DBFieldDef s_artBoxFields[] = {
    DB_Data(offsetof(ArtVolumeBox, slabs), DB_U32At(offsetof(ArtVolumeBox, slabCount)), sizeof(ArtVolumeSlab), 4, INL)};
static const DBRecordDef s_artBox = {"ColMapArtVolumeBox", sizeof(ArtVolumeBox), DB_NO_BLOCK, DB_FIELDS(s_artBoxFields),
                                     nullptr};
static const DBFieldDef s_artShapeFields[] = {
    DB_Records(offsetof(ArtVolumeShape, boxes), DB_U16At(offsetof(ArtVolumeShape, boxCount)), &s_artBox, 8, INL)};
static const DBRecordDef s_artShape = {"ColMapArtVolumeShape", sizeof(ArtVolumeShape), DB_NO_BLOCK,
                                       DB_FIELDS(s_artShapeFields), nullptr};

// A spawn point's four names are the zone's script strings.
static const DBFieldDef s_spawnRecordFields[] = {DB_ScriptString(offsetof(CollisionSpawnRecord, name), 4)};
static const DBRecordDef s_spawnRecord = {"ColMapSpawnRecord", sizeof(CollisionSpawnRecord), DB_NO_BLOCK,
                                          DB_FIELDS(s_spawnRecordFields), nullptr};

// The dynamic entities (at 392) and the scriptable and auxiliary records (at 480) are the game's.
static const DBFieldDef s_colMapFields[] = {
    DB_String(offsetof(CollisionMap, name)),
    DB_Embedded(offsetof(CollisionMap, worldTree), &g_colGeometryRecord),
    DB_TempRecord(offsetof(CollisionMap, worldGeometry), &g_colGeometryRecord, DB_KeepFixedGeometry),
    DB_Records(offsetof(CollisionMap, nodes), DB_U32At(offsetof(CollisionMap, nodeCount)), &s_indirectEntry, 4, INL),
    DB_Data(offsetof(CollisionMap, leaves), DB_U32At(offsetof(CollisionMap, leafCount)), sizeof(CollisionLeaf), 4, INL),
    DB_Records(offsetof(CollisionMap, inlineModels), DB_U32At(offsetof(CollisionMap, inlineModelCount)),
               &s_geometryEntry, 4, INL),
    DB_AssetRef(offsetof(CollisionMap, mapEnts), ASSET_TYPE_MAP_ENTS),
    DB_Records(offsetof(CollisionMap, regions), DB_U8At(offsetof(CollisionMap, regionCount)), &s_namedRecord, 4, INL),
    DB_Embedded(offsetof(CollisionMap, regionVolumes), &g_mapEntsVolumeSetRecord),
    DB_Records(400, DB_U16At(392), &g_colDynEntDefRecord, 4, INL),
    DB_Records(408, DB_U16At(394), &g_colDynEntDefRecord, 4, INL),
    DB_Data(416, DB_U16At(392), 36, 4, INL, RUNTIME),
    DB_Data(424, DB_U16At(394), 36, 4, INL, RUNTIME),
    DB_Data(432, DB_U16At(392), 40, 4, INL, RUNTIME),
    DB_Data(440, DB_U16At(394), 40, 4, INL, RUNTIME),
    DB_Data(448, DB_U16At(392), 20, 4, INL, RUNTIME),
    DB_Data(456, DB_U16At(394), 20, 4, INL, RUNTIME),
    DB_ScriptStringArray(offsetof(CollisionMap, fixedEntityNames),
                         DB_U32At(offsetof(CollisionMap, fixedEntityNameCount)), 4, INL),
    DB_Embedded(480, &s_scriptableSet),
    DB_Embedded(528, &s_auxData),
    DB_Data(offsetof(CollisionMap, splineData), DB_U32At(offsetof(CollisionMap, splineDataSize)), 1, 4, INL),
    DB_Data(offsetof(CollisionMap, artVolumes), DB_U32At(offsetof(CollisionMap, artVolumeCount)), sizeof(ArtVolume), 2,
            INL),
    DB_Data(offsetof(CollisionMap, stringPool), DB_U32At(offsetof(CollisionMap, stringPoolSize)), 1, 1, INL),
    DB_Records(offsetof(CollisionMap, artVolumeShapes), DB_U32At(offsetof(CollisionMap, artVolumeCount)), &s_artShape, 8,
               INL),
    DB_Records(offsetof(CollisionMap, spawns), DB_U32At(offsetof(CollisionMap, spawnCount)), &s_spawnRecord, 4, INL),
};
static const DBRecordDef s_colMap = {"ColMapMp", sizeof(CollisionMap), DB_HEADER_BLOCK, DB_FIELDS(s_colMapFields),
                                     nullptr};

const DBAssetDef g_colMapAssetDefs[] = {
    {ASSET_TYPE_COL_MAP_MP, &s_colMap, 4, nullptr},
};
const int g_colMapAssetDefCount = static_cast<int>(sizeof(g_colMapAssetDefs) / sizeof(g_colMapAssetDefs[0]));
