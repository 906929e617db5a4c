// Stored records of the sound assets: alias lists with their aliases and sources, loaded
// sounds, submixes, curves, presets, contexts, driver globals and equipment sound tables.
// "Shared" pointers may be stream offsets; the others are inline whenever non-zero.

#include <cstring>

#include "database/load/db_records.h"
#include "sound/snd_types.h"

// Describes the stored layout of the sound assets as constant tables, with a few small functions
// for what a table cannot express. The asset table at the end leads to a header record, whose
// fields lead on to nested records and to other sound assets by reference. Selector functions look
// at a record's kind and return which layout applies to its variable part. Count functions serve
// the equipment tables, where the length of a nested array is stored in the header several levels
// up. They find that header through the path of records being loaded.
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
  // Copying the bytes avoids a misaligned or wrongly typed read from the byte pointer. The literal
  // 2 has to match the width of the kind field.
  memcpy(&kind, location + offsetof(SndFileLocation, kind), 2);
  // The result is an index into s_fileLocationKinds: kind 0 picks s_fileNames, while kind 3, for
  // instance, gives -1, which lies outside the list and picks no layout.
  return kind == 0 ? 0 : -1;
}
// The 1 is the length of the kinds list, written by hand; it must change when a layout is added.
static const DBSelectDef s_fileLocationKind = {DB_SelectFileLocation, s_fileLocationKinds, 1};
static const DBFieldDef s_fileLocationFields[] = {DB_Select(offsetof(SndFileLocation, names), &s_fileLocationKind)};
static const DBRecordDef s_fileLocation = {"SndFileLocation", sizeof(SndFileLocation), DB_NO_BLOCK,
                                           DB_FIELDS(s_fileLocationFields), nullptr};

// The size is counted in single bytes and read as unsigned, so a dataSize of 4096 describes 4096
// bytes.
static const DBFieldDef s_dataBlockFields[] = {
    DB_Data(offsetof(SndDataBlock, data), DB_U32At(offsetof(SndDataBlock, dataSize)), 1, 1, SHR)};
static const DBRecordDef s_dataBlock = {"SndDataBlock", sizeof(SndDataBlock), DB_NO_BLOCK, DB_FIELDS(s_dataBlockFields),
                                        nullptr};

// The location and data block are part of the loaded sound's own bytes, so only what their
// pointers lead to is added. The order is the name, then any file names, then the sound data.
static const DBFieldDef s_loadedSoundFields[] = {
    DB_String(offsetof(LoadedSound, name)),
    DB_Embedded(offsetof(LoadedSound, location), &s_fileLocation),
    DB_Embedded(offsetof(LoadedSound, data), &s_dataBlock),
};
static const DBRecordDef s_loadedSound = {"LoadedSound", sizeof(LoadedSound), DB_HEADER_BLOCK,
                                          DB_FIELDS(s_loadedSoundFields), nullptr};

// Both members are handled whenever this layout applies; no kind chooses between them at this
// level, though the embedded location still makes its own choice.
static const DBFieldDef s_soundFileFields[] = {
    DB_AssetRef(offsetof(SoundFile, loaded), ASSET_TYPE_LOADED_SOUND),
    DB_Embedded(offsetof(SoundFile, location), &s_fileLocation),
};
static const DBRecordDef s_soundFile = {"SoundFile", sizeof(SoundFile), DB_NO_BLOCK, DB_FIELDS(s_soundFileFields),
                                        nullptr};

// ---- aliases ----

static const DBFieldDef s_sourceLoadedFields[] = {DB_AssetRef(8, ASSET_TYPE_LOADED_SOUND)};
// This and the next two definitions are alternative views of one source record, not separate
// records, which is why all three have the size of SndSoundFile.
static const DBRecordDef s_sourceLoaded = {"SndSoundFileLoaded", sizeof(SndSoundFile), DB_NO_BLOCK,
                                           DB_FIELDS(s_sourceLoadedFields), nullptr};
static const DBFieldDef s_sourceStreamedFields[] = {DB_Embedded(8, &s_fileLocation)};
static const DBRecordDef s_sourceStreamed = {"SndSoundFileStreamed", sizeof(SndSoundFile), DB_NO_BLOCK,
                                             DB_FIELDS(s_sourceStreamedFields), nullptr};
static const DBFieldDef s_sourceSoundFileFields[] = {DB_Embedded(8, &s_soundFile)};
static const DBRecordDef s_sourceSoundFile = {"SndSoundFileSoundFile", sizeof(SndSoundFile), DB_NO_BLOCK,
                                              DB_FIELDS(s_sourceSoundFileFields), nullptr};
// The order is tied to the numbers DB_SelectSourceKind returns; moving an entry without changing
// the switch would apply the wrong layout to a source.
static const DBRecordDef* const s_sourceKinds[] = {&s_sourceLoaded, &s_sourceStreamed, &s_sourceSoundFile};
// Translates the kind byte into a position in s_sourceKinds, so the SND_SOURCE values themselves
// need not be consecutive or start at zero.
static int DB_SelectSourceKind(const uint8_t* source, const DBRecordPath*) {
  switch (source[offsetof(SndSoundFile, kind)]) {
    case SND_SOURCE_LOADED:
      return 0;
    case SND_SOURCE_STREAMED:
      return 1;
    case SND_SOURCE_SOUND_FILE:
      return 2;
    default:
      // An unknown kind picks no view, so none of the pointers described by the three views is
      // handled for that source.
      return -1;
  }
}
static const DBSelectDef s_sourceKind = {DB_SelectSourceKind, s_sourceKinds, 3};
static const DBFieldDef s_aliasSourceFields[] = {DB_Select(8, &s_sourceKind)};
static const DBRecordDef s_aliasSource = {"SndSoundFile", sizeof(SndSoundFile), DB_NO_BLOCK,
                                          DB_FIELDS(s_aliasSourceFields), nullptr};

static const DBFieldDef s_alias184Fields[] = {DB_String(8)};
// Reached through an alias's speakermap pointer. Of its 328 bytes only the string pointer at 8
// needs work; the rest is taken as stored.
static const DBRecordDef s_alias184 = {"SndAliasRecord184", 328, DB_NO_BLOCK, DB_FIELDS(s_alias184Fields), nullptr};

// The source and speakermap are nested records that may be shared between aliases. The context,
// curves and doppler preset are references to assets of their own, each with a row in
// g_soundAssetDefs, so their contents are not described under the alias.
static const DBFieldDef s_aliasFields[] = {
    DB_String(offsetof(SndAlias, name)),
    DB_String(offsetof(SndAlias, subtitle)),
    DB_String(offsetof(SndAlias, secondaryaliasname)),
    DB_String(offsetof(SndAlias, chainaliasname)),
    DB_String(offsetof(SndAlias, squelchname)),
    DB_Records(offsetof(SndAlias, soundFile), DB_Fixed(1), &s_aliasSource, 4, SHR),
    DB_AssetRef(offsetof(SndAlias, context), ASSET_TYPE_SNDCONTEXT),
    DB_AssetRef(offsetof(SndAlias, volumeFalloffCurve), ASSET_TYPE_SNDCURVE),
    DB_AssetRef(offsetof(SndAlias, lpfCurve), ASSET_TYPE_LPFCURVE),
    DB_AssetRef(offsetof(SndAlias, reverbSendCurve), ASSET_TYPE_REVERBSENDCURVE),
    DB_Records(offsetof(SndAlias, speakermap), DB_Fixed(1), &s_alias184, 4, SHR),
    DB_AssetRef(offsetof(SndAlias, dopplerPreset), ASSET_TYPE_DOPPLERPRESET),
};
static const DBRecordDef s_alias = {"SndAlias", sizeof(SndAlias), DB_NO_BLOCK, DB_FIELDS(s_aliasFields), nullptr};

// Both counts are single bytes, which limits a list to 255 aliases and 255 range elements. A range
// element is two bytes, so a variantRangeCount of 6 describes 12 bytes.
static const DBFieldDef s_aliasListFields[] = {
    DB_String(offsetof(SndAliasList, name)),
    DB_Records(offsetof(SndAliasList, head), DB_U8At(offsetof(SndAliasList, count)), &s_alias, 4, SHR),
    DB_Data(offsetof(SndAliasList, variantRanges), DB_U8At(offsetof(SndAliasList, variantRangeCount)), 2, 2, SHR),
};
static const DBRecordDef s_aliasList = {"SndAliasList", sizeof(SndAliasList), DB_HEADER_BLOCK,
                                        DB_FIELDS(s_aliasListFields), nullptr};

// ---- submixes, curves, presets, contexts, driver globals ----

static const DBFieldDef s_submixEntryFields[] = {DB_String(0)};
// Entries follow each other at 24 bytes, so the string pointer of entry 3 is at 72 from the start
// of the array.
static const DBRecordDef s_submixEntry = {"SoundSubmixEntry", 24, DB_NO_BLOCK, DB_FIELDS(s_submixEntryFields), nullptr};
static const DBFieldDef s_submixFields[] = {
    DB_String(offsetof(SoundSubmix, name)),
    DB_Records(offsetof(SoundSubmix, entries), DB_I32At(offsetof(SoundSubmix, entryCount)), &s_submixEntry, 4, SHR),
};
static const DBRecordDef s_submix = {"SoundSubmix", sizeof(SoundSubmix), DB_HEADER_BLOCK, DB_FIELDS(s_submixFields),
                                     nullptr};

// The curves, presets and contexts hold one name and are read whole by their reference loaders.
static const DBFieldDef s_nameAt8Fields[] = {DB_String(8)};
// This table serves three records and the one above it another three. If the name moves in just
// one of those types, that type needs a table of its own.
static const DBFieldDef s_nameAt0Fields[] = {DB_String(0)};
static const DBRecordDef s_sndCurve = {"SndCurve", sizeof(SndCurve), DB_HEADER_BLOCK, DB_FIELDS(s_nameAt8Fields),
                                       nullptr};
static const DBRecordDef s_lpfCurve = {"LpfCurve", sizeof(LpfCurve), DB_HEADER_BLOCK, DB_FIELDS(s_nameAt8Fields),
                                       nullptr};
static const DBRecordDef s_reverbSendCurve = {"ReverbSendCurve", sizeof(ReverbSendCurve), DB_HEADER_BLOCK,
                                              DB_FIELDS(s_nameAt8Fields), nullptr};
static const DBRecordDef s_reverbPreset = {"ReverbPreset", sizeof(ReverbPreset), DB_HEADER_BLOCK,
                                           DB_FIELDS(s_nameAt0Fields), nullptr};
static const DBRecordDef s_dopplerPreset = {"DopplerPreset", sizeof(DopplerPreset), DB_HEADER_BLOCK,
                                            DB_FIELDS(s_nameAt0Fields), nullptr};
static const DBRecordDef s_sndContext = {"SndContext", sizeof(SndContext), DB_HEADER_BLOCK, DB_FIELDS(s_nameAt0Fields),
                                         nullptr};

// The globals are one element of 1456 bytes, copied as plain data: a pointer added inside them
// would not be handled, as no record describes them.
static const DBFieldDef s_driverGlobalsFields[] = {
    DB_String(offsetof(SndDriverGlobals, name)),
    DB_Data(offsetof(SndDriverGlobals, globals), DB_Fixed(1), 1456, 4, INL),
};
static const DBRecordDef s_driverGlobals = {"SndDriverGlobals", sizeof(SndDriverGlobals), DB_HEADER_BLOCK,
                                            DB_FIELDS(s_driverGlobalsFields), nullptr};

// ---- equipment sound tables: counts A at 8, B at 12 and C at 16 of the header ----

extern const DBRecordDef g_equipSndTableRecord;
// Gets the length of an array nested under an equipment table. The nested records hold no count,
// so it searches the path for the enclosing table and reads the count at offset At. With the
// offset as a template argument, each count gets a plain function of the form DB_CountOf takes. It
// returns false and leaves the count unwritten when no equipment table is on the path.
template <uint16_t At>
static bool DB_EquipCount(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  // The table is recognised by its record definition, so the header must be loaded through
  // g_equipSndTableRecord itself; a second definition with the same contents would not match.
  const uint8_t* table = DB_FindPathRecord(path, &g_equipSndTableRecord);
  if (!table) return false;
  memcpy(count, table + At, 4);
  return true;
}
// Only B and C need a lookup. Arrays of length A hang directly from the header, whose own fields
// can read that count in place.
constexpr DBCount DB_EQUIP_B = DB_CountOf(DB_EquipCount<offsetof(EquipSndTable, countB)>);
constexpr DBCount DB_EQUIP_C = DB_CountOf(DB_EquipCount<offsetof(EquipSndTable, countC)>);

// A pair gives its two sounds by name, in contrast to the sources above, which use asset
// references or file locations.
static const DBFieldDef s_equipPairFields[] = {DB_SoundByName(offsetof(EquipSndPair, sounds[0])),
                                               DB_SoundByName(offsetof(EquipSndPair, sounds[1]))};
static const DBRecordDef s_equipPair = {"EquipSndPair", sizeof(EquipSndPair), DB_NO_BLOCK, DB_FIELDS(s_equipPairFields),
                                        nullptr};

static const DBFieldDef s_equipNamedFields[] = {DB_String(0)};
static const DBRecordDef s_equipNamed = {"EquipSndNamed", 16, DB_NO_BLOCK, DB_FIELDS(s_equipNamedFields), nullptr};

// Two levels of pointers below the A pointers at 40 and 48, C x 12 bytes at the bottom.
static const DBFieldDef s_equipLevel2Fields[] = {DB_Data(offsetof(EquipSndLevel2, entries), DB_EQUIP_C, 12, 4, INL)};
// With A = 2, B = 3 and C = 4, one table has 2 level-1 records, each leading to 3 level-2 records,
// each leading to 4 x 12 = 48 bytes. That is 288 bytes at the bottom if no pointer is zero; a zero
// pointer drops its whole branch.
static const DBRecordDef s_equipLevel2 = {"EquipSndTablePointer2", sizeof(EquipSndLevel2), DB_NO_BLOCK,
                                          DB_FIELDS(s_equipLevel2Fields), nullptr};
static const DBFieldDef s_equipLevel1Fields[] = {
    DB_Records(offsetof(EquipSndLevel1, entries), DB_EQUIP_B, &s_equipLevel2, 4, INL)};
// The entry count is B for each of the A records, so every branch at this level has the same
// length unless its pointer is zero.
static const DBRecordDef s_equipLevel1 = {"EquipSndTablePointer1", sizeof(EquipSndLevel1), DB_NO_BLOCK,
                                          DB_FIELDS(s_equipLevel1Fields), nullptr};

static const DBFieldDef s_equipPairsPointerFields[] = {
    DB_Records(offsetof(EquipSndPairs, pairs), DB_EQUIP_C, &s_equipPair, 4, INL)};
// Used in three ways by the table: as an array of A, as an array of B and once embedded in the
// header. With A = 2, B = 3 and C = 4 that makes up to 8, 12 and 4 pairs.
static const DBRecordDef s_equipPairsPointer = {"EquipSndPairsPointer", sizeof(EquipSndPairs), DB_NO_BLOCK,
                                                DB_FIELDS(s_equipPairsPointerFields), nullptr};

// The pairs lie inside the record in a fixed number, so neither a pointer nor the C count is
// involved. Changing EQUIP_SND_PAIRS_PER_RECORD changes the stored layout.
static const DBFieldDef s_equipPairTableFields[] = {
    DB_Embedded(offsetof(EquipSndPairTable, pairs), &s_equipPair, EQUIP_SND_PAIRS_PER_RECORD)};
static const DBRecordDef s_equipPairTable = {"EquipSndPairTable", sizeof(EquipSndPairTable), DB_NO_BLOCK,
                                             DB_FIELDS(s_equipPairTableFields), nullptr};

// The arrays are inline, so their data follows in the order of these entries, and each is sized by
// A or B from the header. The count and the nested record must agree: pairsA and pairsB share one
// record type and differ just in which count they use.
static const DBFieldDef s_equipSndTableFields[] = {
    DB_String(offsetof(EquipSndTable, name)),
    DB_StringArray(offsetof(EquipSndTable, namesA), DB_U32At(offsetof(EquipSndTable, countA)), 4, INL),
    DB_Records(offsetof(EquipSndTable, recordsB), DB_U32At(offsetof(EquipSndTable, countB)), &s_equipNamed, 4, INL),
    DB_Records(offsetof(EquipSndTable, tables40[0]), DB_U32At(offsetof(EquipSndTable, countA)), &s_equipLevel1, 4, INL),
    DB_Records(offsetof(EquipSndTable, tables40[1]), DB_U32At(offsetof(EquipSndTable, countA)), &s_equipLevel1, 4, INL),
    DB_Records(offsetof(EquipSndTable, pairsA), DB_U32At(offsetof(EquipSndTable, countA)), &s_equipPairsPointer, 4,
               INL),
    DB_Records(offsetof(EquipSndTable, pairsB), DB_U32At(offsetof(EquipSndTable, countB)), &s_equipPairsPointer, 4,
               INL),
    DB_Embedded(offsetof(EquipSndTable, pairs), &s_equipPairsPointer),
    DB_Records(offsetof(EquipSndTable, pairTables), DB_U32At(offsetof(EquipSndTable, countA)), &s_equipPairTable, 4,
               INL),
};
// Not static, because the extern declaration above gives it external linkage. The count functions
// need its address before this definition, since they are used by the nested records that its own
// fields refer to.
const DBRecordDef g_equipSndTableRecord = {"EquipSndTable", sizeof(EquipSndTable), DB_HEADER_BLOCK,
                                           DB_FIELDS(s_equipSndTableFields), nullptr};

// The curves, contexts, doppler presets and loaded sounds that aliases refer to have rows here
// too, so each can also be loaded as an asset in its own right.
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
// The eleven rows above give 11. As a const object, it is visible to other source files only
// through an earlier extern declaration, and the same holds for the array.
const int g_soundAssetDefCount = static_cast<int>(sizeof(g_soundAssetDefs) / sizeof(g_soundAssetDefs[0]));
