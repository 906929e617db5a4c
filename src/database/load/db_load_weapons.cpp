// Stored records of weapons, attachments, tracers, vehicles and vehicle tracks. The weapon and
// vehicle headers are mostly tuning values; their tables list only what loading acts on. Here
// "shared" pointers may be stream offsets; the others are inline whenever non-zero.

#include <cstring>

#include "bgame/weapons/bg_weapon_def.h"
#include "database/load/db_shared_records.h"

// Expands to two initializers, the table's address and its entry count, which fill the fields and
// fieldCount members side by side. It needs a real array: on a pointer the sizeof division would
// give a wrong count.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Pushed around an asset header's fields. The sub-record tables of this group use DB_NO_BLOCK, so
// what they point to stays in the block the header pushed.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- shared pieces ----

// 53 sounds by name, one per slot (the 424-byte arrays of weapons, attachments and vehicles).
static const DBFieldDef s_slotSoundsFields[] = {DB_SoundByName(0, WEAPON_SLOT_SOUND_COUNT)};
// The size is also what shared offsets are checked against: the lowest set bit of 424 is 8, so the
// fields that point here with alignment 8 accept only offsets that are multiples of 8.
static const DBRecordDef s_slotSounds = {"WeaponSlotSounds", WEAPON_SLOT_SOUND_COUNT * 8, DB_NO_BLOCK,
                                         DB_FIELDS(s_slotSoundsFields), nullptr};

// ---- weapons ----

static const DBFieldDef s_soundPairFields[] = {DB_SoundByName(offsetof(WeaponAssetOverride, asset), 2)};
// Only the two 8-byte slots from asset on are resolved to sounds; the other bytes of an override
// stay as stored.
static const DBRecordDef s_soundPair = {"WeaponSoundPair", sizeof(WeaponAssetOverride), DB_NO_BLOCK,
                                        DB_FIELDS(s_soundPairFields), nullptr};

static const DBFieldDef s_soundSetFields[] = {DB_SoundByName(offsetof(WeaponSoundSet, sounds), 4)};
static const DBRecordDef s_soundSet = {"WeaponSoundSet", sizeof(WeaponSoundSet), DB_NO_BLOCK,
                                       DB_FIELDS(s_soundSetFields), nullptr};

// The weapon stores no count for its animation lists, so this constant sets how many stream bytes
// belong to each: 190 references of 8 bytes, 1520 in all. A different value would misplace
// everything read after the first inline list.
constexpr uint32_t DB_WEAPON_ANIMS = 190;

// Row order is the order in which inline targets follow each other in the stream, so it must not
// be sorted by offset: 3088 and 3104 come before 3080. Those two share the count at 3120, while
// 3096 and 3112 share the one at 3122. DB_TextFieldCovers reads the same rows to tell text from
// numbers, so changing a row's kind also changes how attachment overrides load.
static const DBFieldDef s_weaponFields[] = {
    DB_String(offsetof(WeaponDef, internalName)),
    DB_String(8),
    DB_String(offsetof(WeaponDef, altWeaponName)),
    DB_AssetRefArray(offsetof(WeaponDef, gunModels), DB_Fixed(2), ASSET_TYPE_XMODEL, 8, SHR),
    DB_AssetRef(32, ASSET_TYPE_XMODEL, 2),
    DB_AssetRefArray(offsetof(WeaponDef, scopeModels), DB_Fixed(WEAPON_SCOPE_MODEL_COUNT), ASSET_TYPE_XMODEL, 8, SHR),
    DB_String(offsetof(WeaponDef, lobbyWorldModelName)),
    DB_AssetRefArray(offsetof(WeaponDef, akimboAnims), DB_Fixed(DB_WEAPON_ANIMS), ASSET_TYPE_XANIM, 8, SHR),
    DB_AssetRefArray(offsetof(WeaponDef, akimboOtherHandAnims), DB_Fixed(DB_WEAPON_ANIMS), ASSET_TYPE_XANIM, 8, SHR),
    DB_ScriptStringArray(offsetof(WeaponDef, hideTags), DB_Fixed(WEAPON_HIDE_TAG_COUNT), 4, SHR),
    DB_AssetRefArray(offsetof(WeaponDef, attachments), DB_U8At(offsetof(WeaponDef, numAttachments)),
                     ASSET_TYPE_ATTACHMENT, 8, SHR),
    DB_AssetRefArray(offsetof(WeaponDef, anims), DB_Fixed(DB_WEAPON_ANIMS), ASSET_TYPE_XANIM, 8, SHR),
    DB_Records(offsetof(WeaponDef, animOverrides), DB_U8At(offsetof(WeaponDef, numAnimOverrides)),
               &g_weaponAnimOverrideRecord, 4, SHR),
    DB_Records(offsetof(WeaponDef, soundOverrides), DB_U8At(offsetof(WeaponDef, numSoundOverrides)), &s_soundPair, 4,
               SHR),
    DB_Records(offsetof(WeaponDef, effectOverrides), DB_U8At(offsetof(WeaponDef, numEffectOverrides)),
               &g_weaponFxOverrideRecord, 4, SHR),
    DB_Data(offsetof(WeaponDef, timeOverrides), DB_U8At(offsetof(WeaponDef, numTimeOverrides)), 16, 4, SHR),
    DB_Records(offsetof(WeaponDef, pairOverrides), DB_U8At(offsetof(WeaponDef, numPairOverrides)),
               &g_weaponNoteTrackMapRecord, 4, INL),
    DB_ScriptStringArray(144, DB_Fixed(36), 4, SHR),
    DB_ScriptStringArray(152, DB_Fixed(36), 4, SHR),
    DB_ScriptStringArray(160, DB_Fixed(16), 4, SHR),
    DB_ScriptStringArray(168, DB_Fixed(16), 4, SHR),
    DB_ScriptStringArray(176, DB_Fixed(16), 4, SHR),
    DB_AssetRefArray(184, DB_Fixed(16), ASSET_TYPE_FX, 8, SHR),
    DB_ScriptStringArray(192, DB_Fixed(16), 4, SHR),
    DB_ScriptStringArray(200, DB_Fixed(16), 4, SHR),
    DB_Data(208, DB_Fixed(16), 1, 1, SHR),
    DB_ScriptStringArray(216, DB_Fixed(16), 4, SHR),
    DB_String(224),
    DB_AssetRef(offsetof(WeaponDef, effects), ASSET_TYPE_FX, 12),
    DB_SoundByName(offsetof(WeaponDef, sounds), WEAPON_SOUND_SLOTS),
    DB_Records(offsetof(WeaponDef, slotSounds), DB_Fixed(1), &s_slotSounds, 8, SHR),
    DB_Records(offsetof(WeaponDef, slotSoundsAlt), DB_Fixed(1), &s_slotSounds, 8, SHR),
    DB_AssetRef(offsetof(WeaponDef, moreEffects), ASSET_TYPE_FX, 5),
    DB_AssetRef(offsetof(WeaponDef, materials), ASSET_TYPE_MATERIAL, 2),
    DB_AssetRefArray(offsetof(WeaponDef, worldModels), DB_Fixed(2), ASSET_TYPE_XMODEL, 8, SHR),
    DB_AssetRef(offsetof(WeaponDef, extraModels), ASSET_TYPE_XMODEL, 4),
    DB_AssetRef(offsetof(WeaponDef, moreMaterials), ASSET_TYPE_MATERIAL, 6),
    DB_String(offsetof(WeaponDef, ammoName)),
    DB_String(offsetof(WeaponDef, clipName)),
    DB_String(offsetof(WeaponDef, sharedAmmoCapName)),
    DB_AssetRef(offsetof(WeaponDef, physCollmap), ASSET_TYPE_PHYS_COLLMAP),
    DB_AssetRef(offsetof(WeaponDef, physPreset), ASSET_TYPE_PHYSPRESET),
    DB_String(offsetof(WeaponDef, meleeImpactRumble)),
    DB_String(1128),
    DB_Data(1136, DB_Fixed(1), 88, 4, SHR),
    DB_String(offsetof(WeaponDef, strings[0])),
    DB_String(offsetof(WeaponDef, strings[1])),
    DB_String(offsetof(WeaponDef, strings[2])),
    DB_String(offsetof(WeaponDef, strings[3])),
    DB_AssetRef(offsetof(WeaponDef, tracer), ASSET_TYPE_TRACER, 2),
    DB_AssetRef(offsetof(WeaponDef, laser), ASSET_TYPE_LASER),
    DB_SoundByName(1200),
    DB_AssetRef(1208, ASSET_TYPE_FX),
    DB_String(1216),
    DB_SoundByName(1224),
    DB_SoundByName(1232, 4),
    DB_SoundByName(1264, 4),
    DB_SoundByName(1296, 2),
    DB_AssetRef(1312, ASSET_TYPE_XMODEL),
    DB_Records(offsetof(WeaponDef, soundSet), DB_Fixed(1), &s_soundSet, 4, INL),
    DB_Embedded(2296, &g_weaponCamoMaterialsRecord),
    DB_AssetRef(offsetof(WeaponDef, scopeMaterials), ASSET_TYPE_MATERIAL, 3),
    DB_String(2744),
    DB_AssetRef(2752, ASSET_TYPE_XMODEL),
    DB_AssetRef(2760, ASSET_TYPE_FX, 2),
    DB_SoundByName(2776, 2),
    DB_Data(offsetof(WeaponDef, floatTable), DB_Fixed(1), 212, 4, SHR),
    DB_Data(offsetof(WeaponDef, secondFloatTable), DB_Fixed(1), 212, 4, SHR),
    DB_AssetRef(2832, ASSET_TYPE_FX, 2),
    DB_AssetRef(2872, ASSET_TYPE_FX),
    DB_SoundByName(2880),
    DB_String(3072),
    DB_Data(3088, DB_U16At(3120), 8, 4, SHR),
    DB_Data(3104, DB_U16At(3120), 8, 4, SHR),
    DB_String(3080),
    DB_Data(3096, DB_U16At(3122), 8, 4, SHR),
    DB_Data(3112, DB_U16At(3122), 8, 4, SHR),
    DB_String(3224),
    DB_ScriptString(3464),
};
// Serves twice: as the header table of the weapon asset and as the map that attachment override
// keys are looked up in.
static const DBRecordDef s_weapon = {"WeaponDef", sizeof(WeaponDef), DB_HEADER_BLOCK, DB_FIELDS(s_weaponFields),
                                     nullptr};

// A key names a weapon field that holds text: a string, a script string, an asset or a sound,
// one of a fixed list or a pointed list of them. Its override records carry text; the others
// carry numbers.
static bool DB_TextFieldCovers(const DBRecordDef* def, uint32_t base, uint32_t key) {
  // Stops at the first row that covers the key. A key that only falls inside a row of another kind
  // does not end the search.
  for (int i = 0; i < def->fieldCount; i++) {
    const DBFieldDef* field = &def->fields[i];
    // Keys count bytes from the start of the weapon, so base carries the position of an embedded
    // record when the function calls itself; the outer call passes 0.
    const uint32_t at = base + field->offset;
    switch (field->kind) {
      case DB_FIELD_STRING:
      case DB_FIELD_STRING_ARRAY:
      case DB_FIELD_SCRIPT_STRING_ARRAY:
      case DB_FIELD_ASSET_REF_ARRAY:
        // The field holds one 8-byte pointer and its elements lie elsewhere, so only the pointer's
        // own offset matches, not an offset for a single element.
        if (key == at) return true;
        break;
      case DB_FIELD_SCRIPT_STRING:
        // Script strings are 4-byte indices held in place. A single one at 3464 covers keys 3464
        // to 3467.
        if (key >= at && key < at + 4 * field->count.fixed) return true;
        break;
      case DB_FIELD_ASSET_REF:
      case DB_FIELD_SOUND_BY_NAME:
        // Slots are 8 bytes each and the end is exclusive: the two model references at 32 cover
        // keys 32 to 47, and 48 belongs to whatever comes next.
        if (key >= at && key < at + 8 * field->count.fixed) return true;
        break;
      case DB_FIELD_EMBEDDED:
        // The division rounds the key down to the start of its element, which becomes the new
        // base. With 16-byte elements at 2296, key 2316 lies 20 bytes in, so the search goes on
        // from 2312. The range test comes first, so key - at cannot wrap and a record of size 0
        // never reaches the division.
        if (key >= at && key < at + field->record->size * field->count.fixed &&
            DB_TextFieldCovers(field->record, at + (key - at) / field->record->size * field->record->size, key)) {
          return true;
        }
        break;
      // Plain data and pointers to records count as non-text, so a key that names one leaves the
      // override's value as a number.
      default:
        break;
    }
  }
  return false;
}

// ---- attachments ----

extern const DBRecordDef g_attachmentRecord;

// An override record takes text at 8 when its key (the entry of the same index in the key array
// at 104, loaded before it) is a text field of the weapon; numbers there are f32.
static int DB_SelectOverrideValue(const uint8_t*, const DBRecordPath* path) {
  // The override being resolved sits below its attachment on the path, so the innermost attachment
  // is the one that owns it. Without one there are no keys to consult and no text is chosen.
  const uint8_t* attachment = DB_FindPathRecord(path, &g_attachmentRecord);
  if (!attachment) return -1;
  const uint8_t* keys;
  // Copied bytewise because a header is only aligned to 4. By now the field must hold the address
  // of the loaded keys rather than its stored value, which is why the key row stands before the
  // override row in the attachment table.
  memcpy(&keys, attachment + offsetof(AttachmentDef, overrideKeys), 8);
  if (!keys) return -1;
  uint16_t key;
  // Keys are 2 bytes wide and run parallel to the overrides: override 3 takes bytes 6 and 7. Both
  // lists take their length from overrideCount, which keeps the index inside the key array.
  memcpy(&key, keys + uint64_t{DB_GetPathIndex(path)} * 2, 2);
  // Index 0 picks the text variant and -1 picks none. Key 32, a model reference, makes the value a
  // string pointer; key 208, a plain data pointer, leaves the bytes untouched.
  return DB_TextFieldCovers(&s_weapon, 0, key) ? 0 : -1;
}
static const DBFieldDef s_overrideTextFields[] = {DB_String(offsetof(AttachmentOverride, text))};
// A variant acts on the override itself, so its offsets start at the override and its size is the
// same as that of s_override.
static const DBRecordDef s_overrideText = {"AttachmentNamedEntryText", sizeof(AttachmentOverride), DB_NO_BLOCK,
                                           DB_FIELDS(s_overrideTextFields), nullptr};
static const DBRecordDef* const s_overrideValues[] = {&s_overrideText};
static const DBSelectDef s_overrideValue = {DB_SelectOverrideValue, s_overrideValues, 1};
// The choice is made for each override separately, so one list can mix text and numbers.
static const DBFieldDef s_overrideFields[] = {DB_Select(offsetof(AttachmentOverride, text), &s_overrideValue)};
static const DBRecordDef s_override = {"AttachmentNamedEntry", sizeof(AttachmentOverride), DB_NO_BLOCK,
                                       DB_FIELDS(s_overrideFields), nullptr};

// The keys must stay ahead of the overrides, whose text choice reads them. Both rows use the
// signed overrideCount: 5 gives 10 bytes of keys and 5 override records, and a negative count is
// refused as bad input.
static const DBFieldDef s_attachmentFields[] = {
    DB_String(offsetof(AttachmentDef, name)),
    DB_String(8),
    DB_AssetRefArray(32, DB_Fixed(2), ASSET_TYPE_XMODEL, 8, SHR),
    DB_AssetRefArray(40, DB_Fixed(2), ASSET_TYPE_XMODEL, 8, SHR),
    DB_AssetRefArray(48, DB_Fixed(WEAPON_SCOPE_MODEL_COUNT), ASSET_TYPE_XMODEL, 8, SHR),
    DB_Records(offsetof(AttachmentDef, slotSounds), DB_Fixed(1), &s_slotSounds, 8, SHR),
    DB_Records(offsetof(AttachmentDef, slotSoundsAlt), DB_Fixed(1), &s_slotSounds, 8, SHR),
    DB_Data(72, DB_Fixed(1), 28, 4, INL),
    DB_Data(80, DB_Fixed(1), 72, 4, INL),
    DB_ScriptStringArray(offsetof(AttachmentDef, hideTags), DB_Fixed(4), 4, SHR),
    DB_ScriptStringArray(offsetof(AttachmentDef, showTags), DB_Fixed(4), 4, SHR),
    DB_Data(offsetof(AttachmentDef, overrideKeys), DB_I32At(offsetof(AttachmentDef, overrideCount)), 2, 2, INL),
    DB_Records(offsetof(AttachmentDef, overrides), DB_I32At(offsetof(AttachmentDef, overrideCount)), &s_override, 4,
               INL),
};
// Found on the record path by address, so the loader must use this very object; a copy with equal
// contents would not match in DB_SelectOverrideValue.
const DBRecordDef g_attachmentRecord = {"Attachment", sizeof(AttachmentDef), DB_HEADER_BLOCK,
                                        DB_FIELDS(s_attachmentFields), nullptr};

// ---- tracers ----

static const DBFieldDef s_tracerFields[] = {
    DB_String(0),
    DB_AssetRef(8, ASSET_TYPE_MATERIAL),
    DB_AssetRef(16, ASSET_TYPE_FX),
};
// Only the first 24 bytes hold pointers; the other 104 are plain values.
static const DBRecordDef s_tracer = {"TracerDef", 128, DB_HEADER_BLOCK, DB_FIELDS(s_tracerFields), nullptr};

// ---- vehicles ----

static const DBFieldDef s_vehiclePhysicsFields[] = {
    DB_String(8),
    DB_AssetRef(16, ASSET_TYPE_PHYSPRESET),
    DB_String(24),
    DB_Data(32, DB_Fixed(1), 36, 4, SHR),
    DB_String(40),
};
// Embedded in the vehicle at 200, so it spans 200 to 463 there, and its data pointer at 32 is the
// vehicle's byte 232.
static const DBRecordDef s_vehiclePhysics = {"VehiclePhysicsDef", 264, DB_NO_BLOCK, DB_FIELDS(s_vehiclePhysicsFields),
                                             nullptr};

// The slot sounds lie in the vehicle itself, 424 bytes from 1800 to 2223, whereas weapons and
// attachments point to a separate record of them.
static const DBFieldDef s_vehicleFields[] = {
    DB_String(0),
    DB_String(16),
    DB_Embedded(200, &s_vehiclePhysics),
    DB_AssetRef(512, ASSET_TYPE_FX, 5),
    DB_AssetRef(720, ASSET_TYPE_FX, 2),
    DB_String(1048),
    DB_String(1384),
    DB_AssetRef(1392, ASSET_TYPE_WEAPON),
    DB_SoundByName(1440, 2),
    DB_ScriptString(1476, 4),
    DB_AssetRef(1496, ASSET_TYPE_FX, 2),
    DB_AssetRef(1512, ASSET_TYPE_MATERIAL, 4),
    DB_SoundByName(1552, 5),
    DB_ScriptString(1596),
    DB_SoundByName(1600, 4),
    DB_ScriptString(1636),
    DB_SoundByName(1640, 3),
    DB_SoundByName(1672, 4),
    DB_SoundByName(1712),
    DB_SoundByName(1728),
    DB_SoundByName(1744),
    DB_SoundByName(1760),
    DB_SoundByName(1776),
    DB_String(1792),
    DB_SoundByName(1800, WEAPON_SLOT_SOUND_COUNT),
    DB_String(2240),
};
static const DBRecordDef s_vehicle = {"VehicleDef", 2256, DB_HEADER_BLOCK, DB_FIELDS(s_vehicleFields), nullptr};

// ---- vehicle tracks ----

// A segment's lists name other segments: each is stored once, the first time it is met, and
// named by stream offset after that, so the segments form a graph.
extern const DBRecordDef g_vehicleTrackSegmentRecord;

// The list's length is the u32 at 64: a count of 4 reads 48 bytes, aligned to 4.
static const DBFieldDef s_trackSectionFields[] = {DB_Data(56, DB_U32At(64), 12, 4, INL)};
static const DBRecordDef s_trackSection = {"VehicleTrackSection", 72, DB_NO_BLOCK, DB_FIELDS(s_trackSectionFields), nullptr};

// A list of pointers is described as an array of 8-byte records with one pointer each. The form is
// shared rather than shared-child, because a link may lead back to a segment that is still being
// resolved.
static const DBFieldDef s_segmentPointerFields[] = {DB_Records(0, DB_Fixed(1), &g_vehicleTrackSegmentRecord, 4, SHR)};
static const DBRecordDef s_segmentPointer = {"VehicleTrackSegmentPtr", 8, DB_NO_BLOCK, DB_FIELDS(s_segmentPointerFields),
                                             nullptr};

static const DBFieldDef s_trackSegmentFields[] = {
    DB_String(0),
    DB_Records(8, DB_U32At(16), &s_trackSection, 4, INL),
    DB_Records(24, DB_U32At(32), &s_segmentPointer, 8, INL),
    DB_Records(40, DB_U32At(48), &s_segmentPointer, 8, INL),
};
// Its address is also the kind that shared offsets are matched by. The track's array and the
// segment links both name this table, so a link can refer to an element of that array.
const DBRecordDef g_vehicleTrackSegmentRecord = {"VehicleTrackSegment", 72, DB_NO_BLOCK, DB_FIELDS(s_trackSegmentFields),
                                                 nullptr};

static const DBFieldDef s_vehicleTrackFields[] = {
    DB_String(0),
    DB_Records(8, DB_U32At(16), &g_vehicleTrackSegmentRecord, 4, SHR),
};
static const DBRecordDef s_vehicleTrack = {"VehicleTrack", 24, DB_HEADER_BLOCK, DB_FIELDS(s_vehicleTrackFields), nullptr};

// Types are matched by the first column, so row order carries no meaning while each type appears
// once. Headers are aligned to 4 and need no step after loading.
const DBAssetDef g_weaponAssetDefs[] = {
    {ASSET_TYPE_WEAPON, &s_weapon, 4, nullptr},
    {ASSET_TYPE_ATTACHMENT, &g_attachmentRecord, 4, nullptr},
    {ASSET_TYPE_TRACER, &s_tracer, 4, nullptr},
    {ASSET_TYPE_VEHICLE, &s_vehicle, 4, nullptr},
    {ASSET_TYPE_VEHICLE_TRACK, &s_vehicleTrack, 4, nullptr},
};
const int g_weaponAssetDefCount = static_cast<int>(sizeof(g_weaponAssetDefs) / sizeof(g_weaponAssetDefs[0]));
