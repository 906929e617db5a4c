// Stored records of the sound assets: alias lists with their aliases and sources, loaded
// sounds, submixes, curves, presets, contexts, driver globals and equipment sound tables.
// "Shared" pointers may be stream offsets; the others are inline whenever non-zero.

#include <cstring>

#include "database/load/db_records.h"
#include "sound/snd_types.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- files, data blocks, loaded sounds ----

static const DBFieldDef s_fileNamesFields[] = {DB_String(8), DB_String(16)};
static const DBRecordDef s_fileNames = {"SndFileLocationNames", 24, DB_NO_BLOCK, DB_FIELDS(s_fileNamesFields), nullptr};
static const DBRecordDef* const s_fileLocationKinds[] = {&s_fileNames};
// Only a location of kind 0 holds names.
static int DB_SelectFileLocation(const uint8_t* location, const DBRecordPath*) {
  uint16_t kind;
  memcpy(&kind, location + offsetof(SndFileLocation, kind), 2);
  return kind == 0 ? 0 : -1;
}
static const DBSelectDef s_fileLocationKind = {DB_SelectFileLocation, s_fileLocationKinds, 1};
static const DBFieldDef s_fileLocationFields[] = {DB_Select(8, &s_fileLocationKind)};
static const DBRecordDef s_fileLocation = {"SndFileLocation", 24, DB_NO_BLOCK, DB_FIELDS(s_fileLocationFields), nullptr};

static const DBFieldDef s_dataBlockFields[] = {DB_Data(0, DB_U32At(28), 1, 1, SHR)};
static const DBRecordDef s_dataBlock = {"SndDataBlock", 32, DB_NO_BLOCK, DB_FIELDS(s_dataBlockFields), nullptr};

static const DBFieldDef s_loadedSoundFields[] = {
    DB_String(0),
    DB_Embedded(8, &s_fileLocation),
    DB_Embedded(32, &s_dataBlock),
};
static const DBRecordDef s_loadedSound = {"LoadedSound", 64, DB_HEADER_BLOCK, DB_FIELDS(s_loadedSoundFields), nullptr};

static const DBFieldDef s_soundFileFields[] = {
    DB_AssetRef(0, ASSET_TYPE_LOADED_SOUND),
    DB_Embedded(8, &s_fileLocation),
};
static const DBRecordDef s_soundFile = {"SoundFile", 40, DB_NO_BLOCK, DB_FIELDS(s_soundFileFields), nullptr};

// ---- aliases ----

static const DBFieldDef s_sourceLoadedFields[] = {DB_AssetRef(8, ASSET_TYPE_LOADED_SOUND)};
static const DBRecordDef s_sourceLoaded = {"SndAliasSourceLoaded", 48, DB_NO_BLOCK, DB_FIELDS(s_sourceLoadedFields), nullptr};
static const DBFieldDef s_sourceStreamedFields[] = {DB_Embedded(8, &s_fileLocation)};
static const DBRecordDef s_sourceStreamed = {"SndAliasSourceStreamed", 48, DB_NO_BLOCK, DB_FIELDS(s_sourceStreamedFields),
                                             nullptr};
static const DBFieldDef s_sourceSoundFileFields[] = {DB_Embedded(8, &s_soundFile)};
static const DBRecordDef s_sourceSoundFile = {"SndAliasSourceSoundFile", 48, DB_NO_BLOCK, DB_FIELDS(s_sourceSoundFileFields),
                                              nullptr};
static const DBRecordDef* const s_sourceKinds[] = {&s_sourceLoaded, &s_sourceStreamed, &s_sourceSoundFile};
static int DB_SelectSourceKind(const uint8_t* source, const DBRecordPath*) {
  switch (source[offsetof(SndAliasSource, kind)]) {
    case SND_SOURCE_LOADED:
      return 0;
    case SND_SOURCE_STREAMED:
      return 1;
    case SND_SOURCE_SOUND_FILE:
      return 2;
    default:
      return -1;
  }
}
static const DBSelectDef s_sourceKind = {DB_SelectSourceKind, s_sourceKinds, 3};
static const DBFieldDef s_aliasSourceFields[] = {DB_Select(8, &s_sourceKind)};
static const DBRecordDef s_aliasSource = {"SndAliasSource", 48, DB_NO_BLOCK, DB_FIELDS(s_aliasSourceFields), nullptr};

static const DBFieldDef s_alias184Fields[] = {DB_String(8)};
static const DBRecordDef s_alias184 = {"SndAliasRecord184", 328, DB_NO_BLOCK, DB_FIELDS(s_alias184Fields), nullptr};

static const DBFieldDef s_aliasFields[] = {
    DB_String(0),
    DB_String(8),
    DB_String(16),
    DB_String(24),
    DB_String(40),
    DB_Records(32, DB_Fixed(1), &s_aliasSource, 4, SHR),
    DB_AssetRef(128, ASSET_TYPE_SNDCONTEXT),
    DB_AssetRef(152, ASSET_TYPE_SNDCURVE),
    DB_AssetRef(168, ASSET_TYPE_LPFCURVE),
    DB_AssetRef(176, ASSET_TYPE_REVERBSENDCURVE),
    DB_Records(184, DB_Fixed(1), &s_alias184, 4, SHR),
    DB_AssetRef(232, ASSET_TYPE_DOPPLERPRESET),
};
static const DBRecordDef s_alias = {"SndAlias", 248, DB_NO_BLOCK, DB_FIELDS(s_aliasFields), nullptr};

static const DBFieldDef s_aliasListFields[] = {
    DB_String(0),
    DB_Records(8, DB_U8At(24), &s_alias, 4, SHR),
    DB_Data(16, DB_U8At(25), 2, 2, SHR),
};
static const DBRecordDef s_aliasList = {"SndAliasList", 32, DB_HEADER_BLOCK, DB_FIELDS(s_aliasListFields), nullptr};

// ---- submixes, curves, presets, contexts, driver globals ----

static const DBFieldDef s_submixEntryFields[] = {DB_String(0)};
static const DBRecordDef s_submixEntry = {"SoundSubmixEntry", 24, DB_NO_BLOCK, DB_FIELDS(s_submixEntryFields), nullptr};
static const DBFieldDef s_submixFields[] = {
    DB_String(0),
    DB_Records(8, DB_I32At(16), &s_submixEntry, 4, SHR),
};
static const DBRecordDef s_submix = {"SoundSubmix", 24, DB_HEADER_BLOCK, DB_FIELDS(s_submixFields), nullptr};

// The curves, presets and contexts hold one name and are read whole by their reference loaders.
static const DBFieldDef s_nameAt8Fields[] = {DB_String(8)};
static const DBFieldDef s_nameAt0Fields[] = {DB_String(0)};
static const DBRecordDef s_sndCurve = {"SndCurve", 152, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt8Fields), nullptr};
static const DBRecordDef s_lpfCurve = {"LpfCurve", 152, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt8Fields), nullptr};
static const DBRecordDef s_reverbSendCurve = {"ReverbSendCurve", 152, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt8Fields), nullptr};
static const DBRecordDef s_reverbPreset = {"ReverbPreset", 72, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt0Fields), nullptr};
static const DBRecordDef s_dopplerPreset = {"DopplerPreset", 32, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt0Fields), nullptr};
static const DBRecordDef s_sndContext = {"SndContext", 16, DB_HEADER_BLOCK, DB_FIELDS(s_nameAt0Fields), nullptr};

static const DBFieldDef s_driverGlobalsFields[] = {
    DB_String(0),
    DB_Data(48, DB_Fixed(1), 1456, 4, INL),
};
static const DBRecordDef s_driverGlobals = {"SndDriverGlobals", 56, DB_HEADER_BLOCK, DB_FIELDS(s_driverGlobalsFields), nullptr};

// ---- equipment sound tables: counts A at 8, B at 12 and C at 16 of the header ----

extern const DBRecordDef g_equipSndTableRecord;
template <uint16_t At>
static bool DB_EquipCount(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  const uint8_t* table = DB_FindPathRecord(path, &g_equipSndTableRecord);
  if (!table) return false;
  memcpy(count, table + At, 4);
  return true;
}
constexpr DBCount DB_EQUIP_B = DB_CountOf(DB_EquipCount<offsetof(EquipSndTable, countB)>);
constexpr DBCount DB_EQUIP_C = DB_CountOf(DB_EquipCount<offsetof(EquipSndTable, countC)>);

static const DBFieldDef s_equipPairFields[] = {DB_SoundByName(0), DB_SoundByName(8)};
static const DBRecordDef s_equipPair = {"EquipSndPair", 16, DB_NO_BLOCK, DB_FIELDS(s_equipPairFields), nullptr};

static const DBFieldDef s_equipNamedFields[] = {DB_String(0)};
static const DBRecordDef s_equipNamed = {"EquipSndNamed", 16, DB_NO_BLOCK, DB_FIELDS(s_equipNamedFields), nullptr};

// Two levels of pointers below the A pointers at 40 and 48, C x 12 bytes at the bottom.
static const DBFieldDef s_equipLevel2Fields[] = {DB_Data(0, DB_EQUIP_C, 12, 4, INL)};
static const DBRecordDef s_equipLevel2 = {"EquipSndTablePointer2", 8, DB_NO_BLOCK, DB_FIELDS(s_equipLevel2Fields), nullptr};
static const DBFieldDef s_equipLevel1Fields[] = {DB_Records(0, DB_EQUIP_B, &s_equipLevel2, 4, INL)};
static const DBRecordDef s_equipLevel1 = {"EquipSndTablePointer1", 8, DB_NO_BLOCK, DB_FIELDS(s_equipLevel1Fields), nullptr};

static const DBFieldDef s_equipPairsPointerFields[] = {DB_Records(0, DB_EQUIP_C, &s_equipPair, 4, INL)};
static const DBRecordDef s_equipPairsPointer = {"EquipSndPairsPointer", 8, DB_NO_BLOCK, DB_FIELDS(s_equipPairsPointerFields),
                                                nullptr};

static const DBFieldDef s_equipPairTableFields[] = {DB_Embedded(0, &s_equipPair, EQUIP_SND_PAIRS_PER_RECORD)};
static const DBRecordDef s_equipPairTable = {"EquipSndPairTable", 224, DB_NO_BLOCK, DB_FIELDS(s_equipPairTableFields), nullptr};

static const DBFieldDef s_equipSndTableFields[] = {
    DB_String(0),
    DB_StringArray(24, DB_U32At(8), 4, INL),
    DB_Records(32, DB_U32At(12), &s_equipNamed, 4, INL),
    DB_Records(40, DB_U32At(8), &s_equipLevel1, 4, INL),
    DB_Records(48, DB_U32At(8), &s_equipLevel1, 4, INL),
    DB_Records(56, DB_U32At(8), &s_equipPairsPointer, 4, INL),
    DB_Records(64, DB_U32At(12), &s_equipPairsPointer, 4, INL),
    DB_Embedded(72, &s_equipPairsPointer),
    DB_Records(80, DB_U32At(8), &s_equipPairTable, 4, INL),
};
const DBRecordDef g_equipSndTableRecord = {"EquipSndTable", 88, DB_HEADER_BLOCK, DB_FIELDS(s_equipSndTableFields), nullptr};

const DBAssetDef g_soundAssetDefs[] = {
    {ASSET_TYPE_SOUND, &s_aliasList, 4, nullptr},
    {ASSET_TYPE_LOADED_SOUND, &s_loadedSound, 4, nullptr},
    {ASSET_TYPE_SOUNDSUBMIX, &s_submix, 4, nullptr},
    {ASSET_TYPE_SNDCURVE, &s_sndCurve, 4, nullptr},
    {ASSET_TYPE_LPFCURVE, &s_lpfCurve, 4, nullptr},
    {ASSET_TYPE_REVERBSENDCURVE, &s_reverbSendCurve, 4, nullptr},
    {ASSET_TYPE_REVERBPRESET, &s_reverbPreset, 4, nullptr},
    {ASSET_TYPE_DOPPLERPRESET, &s_dopplerPreset, 4, nullptr},
    {ASSET_TYPE_SNDCONTEXT, &s_sndContext, 4, nullptr},
    {ASSET_TYPE_SNDDRIVERGLOBALS, &s_driverGlobals, 4, nullptr},
    {ASSET_TYPE_EQUIPSNDTABLE, &g_equipSndTableRecord, 4, nullptr},
};
const int g_soundAssetDefCount = static_cast<int>(sizeof(g_soundAssetDefs) / sizeof(g_soundAssetDefs[0]));
