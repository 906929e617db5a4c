// Stored records of effect definitions with their elements, impact tables, particle simulation
// animations, lasers, animation classes and scriptables with their parts, states, events and
// notetracks. "Shared" pointers may be stream offsets; the others are inline whenever
// non-zero.

#include <cstring>

#include "anim/xanim_types.h"
#include "core/platform/com_error.h"
#include "database/load/db_records.h"
#include "fx/fx_sim_anim.h"
#include "fx/fx_types.h"

// Describes in constant tables the stored form of effects, impact tables, particle simulations,
// lasers, animation classes and scriptables, from the innermost elements up to the headers in
// g_fxAnimClassAssetDefs. Where the meaning of a pointer depends on a type or kind inside the
// record, a selector function reads that value and returns an index into a table of alternative
// records, or -1 for none. Such an alternative is laid over the whole containing record, so its
// offsets count from the start of the element or event. Selectors and their tables are tied by
// position alone and have to be changed together.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- effect elements: visuals by element type ----

// One visual held in place, or each element of a visual array, by the element's type.
#define DB_VISUAL(table, record, ...)                      \
  static const DBFieldDef table##Fields[] = {__VA_ARGS__}; \
  static const DBRecordDef table = {record, sizeof(EffectVisual), DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
// Each record is just the 8 bytes of one visual with a single field at 0. That lets the same
// record serve inside the element and as the stride of an array of visuals.
DB_VISUAL(s_visualMaterial, "EffectVisualMaterial", DB_AssetRef(0, ASSET_TYPE_MATERIAL))
DB_VISUAL(s_visualModel, "EffectVisualModel", DB_AssetRef(0, ASSET_TYPE_XMODEL))
DB_VISUAL(s_visualParticleSim, "EffectVisualParticleSim", DB_AssetRef(0, ASSET_TYPE_PARTICLESIMANIMATION))
DB_VISUAL(s_visualLight, "EffectVisualLight", DB_AssetRef(0, ASSET_TYPE_LIGHTDEF))
DB_VISUAL(s_visualString, "EffectVisualString", DB_String(0))
DB_VISUAL(s_visualEffect, "EffectVisualEffect", DB_FxByName(0))
#undef DB_VISUAL

// The visual record for an element type; null for the type without visuals.
static const DBRecordDef* DB_EffectVisualOf(uint8_t type) {
  // Types without a case of their own count as material visuals. The material-triple type has none
  // either, which is why DB_SelectElemVisuals deals with it before calling this.
  switch (type) {
    case EFFECT_ELEM_TYPE_MODEL:
      return &s_visualModel;
    case EFFECT_ELEM_TYPE_PARTICLE_SIM:
      return &s_visualParticleSim;
    case EFFECT_ELEM_TYPE_LIGHT:
      return &s_visualLight;
    // Two element types hold a string here and share one record.
    case EFFECT_ELEM_TYPE_STRING_14:
    case EFFECT_ELEM_TYPE_STRING_17:
      return &s_visualString;
    case EFFECT_ELEM_TYPE_EFFECT:
      return &s_visualEffect;
    case EFFECT_ELEM_TYPE_NO_VISUAL:
      return nullptr;
    default:
      return &s_visualMaterial;
  }
}

static const DBFieldDef s_materialTripleFields[] = {
    DB_AssetRef(offsetof(EffectMaterialTriple, materials), ASSET_TYPE_MATERIAL, 3)};
// One array element is three material references in a row, so a visualCount of 2 leads to six
// materials.
static const DBRecordDef s_materialTriple = {"EffectMaterialTriple", sizeof(EffectMaterialTriple), DB_NO_BLOCK,
                                             DB_FIELDS(s_materialTripleFields), nullptr};

// The field tables and the selector share these offsets, so that the byte the selector tests is
// also the one that sizes the array.
constexpr uint16_t DB_ELEM_VISUALS = offsetof(EffectElemDef, visual);
constexpr uint16_t DB_ELEM_VISUAL_COUNT = offsetof(EffectElemDef, visualCount);

// The element's visuals as fields of the element: in place (as the 8-byte visual record at
// offset 208) or through a pointer to visualCount of them.
#define DB_VISUAL_CHOICE(table, record, visual)                                              \
  static const DBFieldDef table##OneFields[] = {DB_Embedded(DB_ELEM_VISUALS, &visual)};      \
  static const DBRecordDef table##One = {record "One", sizeof(EffectElemDef), DB_NO_BLOCK,   \
                                         DB_FIELDS(table##OneFields), nullptr};              \
  static const DBFieldDef table##ManyFields[] = {                                            \
      DB_Records(DB_ELEM_VISUALS, DB_U8At(DB_ELEM_VISUAL_COUNT), &visual, 4, INL)};          \
  static const DBRecordDef table##Many = {record "Many", sizeof(EffectElemDef), DB_NO_BLOCK, \
                                          DB_FIELDS(table##ManyFields), nullptr};
// Every line makes two records over the same 8 bytes of the element: the One form reads them as
// the visual itself, the Many form as a pointer to an array of visuals. Using the wrong form would
// take an asset reference for an array pointer or the reverse.
DB_VISUAL_CHOICE(s_elemMaterial, "EffectElemMaterials", s_visualMaterial)
DB_VISUAL_CHOICE(s_elemModel, "EffectElemModels", s_visualModel)
DB_VISUAL_CHOICE(s_elemParticleSim, "EffectElemParticleSims", s_visualParticleSim)
DB_VISUAL_CHOICE(s_elemLight, "EffectElemLights", s_visualLight)
DB_VISUAL_CHOICE(s_elemString, "EffectElemStrings", s_visualString)
DB_VISUAL_CHOICE(s_elemEffect, "EffectElemEffects", s_visualEffect)
#undef DB_VISUAL_CHOICE

// Two or more visuals of no kind: only the pointer array itself.
static const DBFieldDef s_elemNoVisualsFields[] = {
    DB_Data(DB_ELEM_VISUALS, DB_U8At(DB_ELEM_VISUAL_COUNT), sizeof(EffectVisual), 4, INL)};
// The array's entries are taken as plain 8-byte values and none of them is resolved.
static const DBRecordDef s_elemNoVisuals = {"EffectElemNoVisuals", sizeof(EffectElemDef), DB_NO_BLOCK,
                                            DB_FIELDS(s_elemNoVisualsFields), nullptr};
static const DBFieldDef s_elemTriplesFields[] = {
    DB_Records(DB_ELEM_VISUALS, DB_U8At(DB_ELEM_VISUAL_COUNT), &s_materialTriple, 4, INL)};
// Triples have no in-place form: three references do not fit the 8-byte field, so even a single
// triple is reached through the pointer.
static const DBRecordDef s_elemTriples = {"EffectElemTriples", sizeof(EffectElemDef), DB_NO_BLOCK,
                                          DB_FIELDS(s_elemTriplesFields), nullptr};

// The values are indices into s_elemVisualChoices, in the same order. Each MANY value must
// directly follow its ONE, because the selector gets it by adding 1.
enum DBElemVisualChoice {
  DB_VISUALS_TRIPLES,
  DB_VISUALS_NONE_MANY,
  DB_VISUALS_MATERIAL_ONE,
  DB_VISUALS_MATERIAL_MANY,
  DB_VISUALS_MODEL_ONE,
  DB_VISUALS_MODEL_MANY,
  DB_VISUALS_PARTICLE_SIM_ONE,
  DB_VISUALS_PARTICLE_SIM_MANY,
  DB_VISUALS_LIGHT_ONE,
  DB_VISUALS_LIGHT_MANY,
  DB_VISUALS_STRING_ONE,
  DB_VISUALS_STRING_MANY,
  DB_VISUALS_EFFECT_ONE,
  DB_VISUALS_EFFECT_MANY,
};
// Entry n belongs to value n of DBElemVisualChoice. A new kind needs its pair at the same place in
// both lists.
static const DBRecordDef* const s_elemVisualChoices[] = {
    &s_elemTriples,         &s_elemNoVisuals,      &s_elemMaterialOne,    &s_elemMaterialMany, &s_elemModelOne,
    &s_elemModelMany,       &s_elemParticleSimOne, &s_elemParticleSimMany, &s_elemLightOne,     &s_elemLightMany,
    &s_elemStringOne,       &s_elemStringMany,     &s_elemEffectOne,      &s_elemEffectMany,
};

// Chooses how the visual field is read from the element's type and its visualCount. A model
// element with one visual gives DB_VISUALS_MODEL_ONE, which is 4; with three visuals it gives 5,
// the array form.
static int DB_SelectElemVisuals(const uint8_t* elem, const DBRecordPath*) {
  const uint8_t type = elem[offsetof(EffectElemDef, type)];
  // A count of 0 or 1 means that the visual is held in place, so a count of zero does not by
  // itself skip the field.
  const bool many = elem[DB_ELEM_VISUAL_COUNT] >= 2;
  // This has to come before the lookup, which would answer with the plain material record and read
  // each triple as a single reference.
  if (type == EFFECT_ELEM_TYPE_MATERIAL_TRIPLES) return DB_VISUALS_TRIPLES;
  const DBRecordDef* visual = DB_EffectVisualOf(type);
  // Without a visual kind there is nothing to resolve in place, and -1 leaves the field alone.
  // With two or more, the pointer array still has to be read.
  if (!visual) return many ? DB_VISUALS_NONE_MANY : -1;
  int one = DB_VISUALS_MATERIAL_ONE;
  // The record's address identifies the kind. Material is the starting value, so a new visual
  // record without a line here would be read as a material.
  if (visual == &s_visualModel) one = DB_VISUALS_MODEL_ONE;
  if (visual == &s_visualParticleSim) one = DB_VISUALS_PARTICLE_SIM_ONE;
  if (visual == &s_visualLight) one = DB_VISUALS_LIGHT_ONE;
  if (visual == &s_visualString) one = DB_VISUALS_STRING_ONE;
  if (visual == &s_visualEffect) one = DB_VISUALS_EFFECT_ONE;
  return many ? one + 1 : one;
}
static const DBSelectDef s_elemVisuals = {DB_SelectElemVisuals, s_elemVisualChoices,
                                          static_cast<int>(sizeof(s_elemVisualChoices) / sizeof(s_elemVisualChoices[0]))};

// ---- effect elements: extra data by element type ----

static const DBFieldDef s_extra5Fields[] = {
    DB_Data(32, DB_I32At(28), 32, 4, INL),
    DB_Data(48, DB_I32At(40), 2, 2, INL),
};
// Two arrays with signed counts: 32-byte items counted at 28 and 2-byte items counted at 40. The
// second is aligned to 2 only.
static const DBRecordDef s_extra5 = {"EffectElemExtra5", 56, DB_NO_BLOCK, DB_FIELDS(s_extra5Fields), nullptr};
// Each array has one value more than its stored count: a count of 8 at 64 means nine 4-byte
// values, 36 bytes, behind the pointer at 80. The four counts and the four pointers follow in the
// same order.
static const DBFieldDef s_extra6Fields[] = {
    DB_Data(80, DB_U32At(64, 1), 4, 4, INL),
    DB_Data(88, DB_U32At(68, 1), 4, 4, INL),
    DB_Data(96, DB_U32At(72, 1), 4, 4, INL),
    DB_Data(104, DB_U32At(76, 1), 4, 4, INL),
};
static const DBRecordDef s_extra6 = {"EffectElemExtra6", 112, DB_NO_BLOCK, DB_FIELDS(s_extra6Fields), nullptr};

// All the alternatives below describe this one pointer field, and the element's type decides what
// it leads to.
constexpr uint16_t DB_ELEM_EXTRA = offsetof(EffectElemDef, extra);
#define DB_EXTRA(table, record, field)               \
  static const DBFieldDef table##Fields[] = {field}; \
  static const DBRecordDef table = {record, sizeof(EffectElemDef), DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
// Types 5 and 6 lead to records with arrays of their own. The next three lead to a single plain
// block of 52, 16 or 48 bytes, in which no pointer is followed.
DB_EXTRA(s_elemExtra5, "EffectElemExtraOf5", DB_Records(DB_ELEM_EXTRA, DB_Fixed(1), &s_extra5, 4, SHR))
DB_EXTRA(s_elemExtra6, "EffectElemExtraOf6", DB_Records(DB_ELEM_EXTRA, DB_Fixed(1), &s_extra6, 4, SHR))
DB_EXTRA(s_elemExtra10, "EffectElemExtraOf10", DB_Data(DB_ELEM_EXTRA, DB_Fixed(1), 52, 4, SHR))
DB_EXTRA(s_elemExtra12, "EffectElemExtraOf12", DB_Data(DB_ELEM_EXTRA, DB_Fixed(1), 16, 4, SHR))
DB_EXTRA(s_elemExtra13, "EffectElemExtraOf13", DB_Data(DB_ELEM_EXTRA, DB_Fixed(1), 48, 4, SHR))
// Any other type: one byte at the exact position when the field is non-zero.
DB_EXTRA(s_elemExtraByte, "EffectElemExtraByte", DB_Data(DB_ELEM_EXTRA, DB_Fixed(1), 1, 1, INL))
#undef DB_EXTRA

static const DBRecordDef* const s_elemExtraChoices[] = {&s_elemExtra5,  &s_elemExtra6,  &s_elemExtra10,
                                                        &s_elemExtra12, &s_elemExtra13, &s_elemExtraByte};
// Returns the position in s_elemExtraChoices, not the type: type 10 gives 2. It never returns -1,
// since the types without a case take the one-byte record.
static int DB_SelectElemExtra(const uint8_t* elem, const DBRecordPath*) {
  switch (elem[offsetof(EffectElemDef, type)]) {
    case 5:
      return 0;
    case 6:
      return 1;
    case 10:
      return 2;
    case 12:
      return 3;
    case 13:
      return 4;
    default:
      return 5;
  }
}
// The 6 is the length of s_elemExtraChoices written out, and has to grow with it.
static const DBSelectDef s_elemExtra = {DB_SelectElemExtra, s_elemExtraChoices, 6};

// The arrays at data192 and data200 have one item more than their count bytes say: a count192 of 4
// means five items of 96 bytes, 480 in all. The visual and extra fields depend on the element's
// type, while the three effect names are read for each type.
static const DBFieldDef s_effectElemFields[] = {
    DB_Data(offsetof(EffectElemDef, data192), DB_U8At(offsetof(EffectElemDef, count192), 1), 96, 4, INL),
    DB_Data(offsetof(EffectElemDef, data200), DB_U8At(offsetof(EffectElemDef, count200), 1), 112, 4, INL),
    DB_Select(DB_ELEM_VISUALS, &s_elemVisuals),
    DB_FxByName(offsetof(EffectElemDef, effects[0])),
    DB_FxByName(offsetof(EffectElemDef, effects[1])),
    DB_FxByName(offsetof(EffectElemDef, effects[2])),
    DB_Select(DB_ELEM_EXTRA, &s_elemExtra),
};
static const DBRecordDef s_effectElem = {"EffectElemDef", sizeof(EffectElemDef), DB_NO_BLOCK,
                                         DB_FIELDS(s_effectElemFields), nullptr};

// All three kinds of element lie in one array, so its length is the sum of their counts. False is
// returned when the sum is above EFFECT_MAX_ELEM_DEFS.
static bool DB_EffectElemCount(const uint8_t* effect, const DBRecordPath*, uint32_t* count) {
  // The counts are copied out because the record comes as bytes, with no type or alignment
  // promised.
  uint32_t counts[EFFECT_ELEM_KIND_COUNT];
  memcpy(counts, effect + offsetof(EffectDef, elemCounts), sizeof(counts));
  // Adding in 64 bits keeps a wrapped sum from passing the limit: counts of 0xFFFFFFFF, 1 and 0
  // would add up to 0 in 32 bits, but give 4,294,967,296 here and are refused.
  const uint64_t total = uint64_t{counts[0]} + counts[1] + counts[2];
  *count = static_cast<uint32_t>(total);
  // A live element keeps its definition index in 6 bits.
  return total <= EFFECT_MAX_ELEM_DEFS;
}

static const DBFieldDef s_effectDefFields[] = {
    DB_String(offsetof(EffectDef, name)),
    DB_Records(offsetof(EffectDef, elems), DB_CountOf(DB_EffectElemCount), &s_effectElem, 4, INL),
};
static const DBRecordDef s_effectDef = {"EffectDef", sizeof(EffectDef), DB_HEADER_BLOCK, DB_FIELDS(s_effectDefFields),
                                        nullptr};

// ---- impact tables, particle simulation animations, lasers ----

static const DBFieldDef s_impactEntryFields[] = {
    DB_AssetRef(offsetof(ImpactFxEntry, effects), ASSET_TYPE_FX, IMPACT_FX_TABLE_COUNT),
    DB_AssetRef(offsetof(ImpactFxEntry, effects424), ASSET_TYPE_FX, IMPACT_FX_TABLE2_COUNT),
};
// Two runs of effect references with fixed lengths. Neither length is stored, so the constants
// have to agree with the data.
static const DBRecordDef s_impactEntry = {"ImpactFxEntry", sizeof(ImpactFxEntry), DB_NO_BLOCK,
                                          DB_FIELDS(s_impactEntryFields), nullptr};
// The table has no count in the header: it is IMPACT_FX_SURFACES entries long, whatever the asset.
static const DBFieldDef s_impactFxFields[] = {
    DB_String(offsetof(ImpactFx, name)),
    DB_Records(offsetof(ImpactFx, table), DB_Fixed(IMPACT_FX_SURFACES), &s_impactEntry, 4, INL),
};
static const DBRecordDef s_impactFx = {"ImpactFx", sizeof(ImpactFx), DB_HEADER_BLOCK, DB_FIELDS(s_impactFxFields),
                                       nullptr};

// Three arrays, each sized by a count field of its own. The items of data72 are 32 bytes and
// aligned to 32, unlike the other two, which need 4.
static const DBFieldDef s_particleSimFields[] = {
    DB_String(offsetof(ParticleSimAnimation, name)),
    DB_AssetRef(offsetof(ParticleSimAnimation, material), ASSET_TYPE_MATERIAL),
    DB_Data(offsetof(ParticleSimAnimation, data72), DB_U32At(offsetof(ParticleSimAnimation, count72)), 32, 32, INL),
    DB_Data(offsetof(ParticleSimAnimation, data80), DB_U32At(offsetof(ParticleSimAnimation, count80)), 8, 4, INL),
    DB_Data(offsetof(ParticleSimAnimation, data88), DB_U32At(offsetof(ParticleSimAnimation, count88)), 16, 4, INL),
};
static const DBRecordDef s_particleSim = {"ParticleSimAnimation", sizeof(ParticleSimAnimation), DB_HEADER_BLOCK,
                                          DB_FIELDS(s_particleSimFields), nullptr};

// The frame index comes from the age alone and each particle names two palette colours: what
// the drawing reads must be in the asset.
static void DB_CheckParticleSimAnimation(void* header) {
  const auto* asset = static_cast<const ParticleSimAnimation*>(header);
  const char* problem = nullptr;
  // The validator names what is wrong through problem, which is read only when it returns false.
  // The error stops the load before any drawing could use the asset.
  if (!FX_ValidateSimAnimation(asset, &problem)) Com_Error(ERR_DROP, "particle simulation %s has %s", asset->name, problem);
}

// The beam has two material references in a row. A laser can name another laser as its friendly
// one, so loading one laser may bring in a second asset of the same type.
static const DBFieldDef s_laserFields[] = {
    DB_String(offsetof(LaserDef, name)),
    DB_AssetRef(offsetof(LaserDef, beamMaterial), ASSET_TYPE_MATERIAL, 2),
    DB_AssetRef(offsetof(LaserDef, endEffect), ASSET_TYPE_FX),
    DB_AssetRef(offsetof(LaserDef, friendlyLaser), ASSET_TYPE_LASER),
    DB_ScriptString(offsetof(LaserDef, tagName)),
};
static const DBRecordDef s_laser = {"LaserDef", sizeof(LaserDef), DB_HEADER_BLOCK, DB_FIELDS(s_laserFields), nullptr};

// ---- animation classes ----

static const DBFieldDef s_animClassEntryFields[] = {DB_ScriptString(offsetof(AnimClassEntry, names), 10)};
// Ten script strings in a row, resolved by a single field. The record serves both a state's own
// aimSet and the aimSets array of a group.
static const DBRecordDef s_animClassEntry = {"AnimClassEntry", sizeof(AnimClassEntry), DB_NO_BLOCK,
                                             DB_FIELDS(s_animClassEntryFields), nullptr};

// An alias and an animation name.
static const DBFieldDef s_animClassPairFields[] = {DB_ScriptString(0, 2)};
static const DBRecordDef s_animClassPair = {"AnimClassPair", 2 * sizeof(uint32_t), DB_NO_BLOCK,
                                            DB_FIELDS(s_animClassPairFields), nullptr};

// One count byte sizes both anims and handles, so handle n belongs to pair n.
constexpr DBCount DB_STATE_ANIM_COUNT = DB_U8At(offsetof(AnimClassState, animCount));
// The handles are not file data: they are reserved in the run-time block, 8 bytes for each
// animation. The two script strings from name on are resolved together.
static const DBFieldDef s_animClassStateFields[] = {
    DB_ScriptString(offsetof(AnimClassState, name), 2),
    DB_Records(offsetof(AnimClassState, aimSet), DB_Fixed(1), &s_animClassEntry, 4, SHR),
    DB_Records(offsetof(AnimClassState, anims), DB_STATE_ANIM_COUNT, &s_animClassPair, 4, SHR),
    DB_Data(offsetof(AnimClassState, handles), DB_STATE_ANIM_COUNT, 8, 4, INL, DB_RECORD_BLOCK_RUNTIME),
};
static const DBRecordDef s_animClassState = {"AnimClassState", sizeof(AnimClassState), DB_NO_BLOCK,
                                             DB_FIELDS(s_animClassStateFields), nullptr};

// States and aim sets each have a 16-bit count. Both pointers may be shared, as may the aimSet
// pointer inside a state.
static const DBFieldDef s_animClassGroupFields[] = {
    DB_ScriptString(offsetof(AnimClassGroup, name)),
    DB_Records(offsetof(AnimClassGroup, states), DB_U16At(offsetof(AnimClassGroup, stateCount)), &s_animClassState, 4,
               SHR),
    DB_Records(offsetof(AnimClassGroup, aimSets), DB_U16At(offsetof(AnimClassGroup, aimSetCount)), &s_animClassEntry, 4,
               SHR),
};
static const DBRecordDef s_animClassGroup = {"AnimClassGroup", sizeof(AnimClassGroup), DB_NO_BLOCK,
                                             DB_FIELDS(s_animClassGroupFields), nullptr};

// One count sizes the three sound arrays, so index n has its notetrack, surface and alias in
// separate arrays. The effect count does the same for notetracks, effects and tags.
constexpr DBCount DB_CLASS_SOUND_COUNT = DB_U16At(offsetof(AnimClass, soundCount));
constexpr DBCount DB_CLASS_EFFECT_COUNT = DB_U16At(offsetof(AnimClass, effectCount));
// The group is a single record behind a pointer, and the states hang below it. Of the six arrays
// only effects holds asset references, which is why it is aligned to 8 and the script-string
// arrays to 4.
static const DBFieldDef s_animClassFields[] = {
    DB_String(offsetof(AnimClass, name)),
    DB_Records(offsetof(AnimClass, group), DB_Fixed(1), &s_animClassGroup, 4, SHR),
    DB_ScriptString(offsetof(AnimClass, treeName)),
    DB_AssetRef(offsetof(AnimClass, scriptable), ASSET_TYPE_SCRIPTABLE),
    DB_ScriptStringArray(offsetof(AnimClass, soundNotetracks), DB_CLASS_SOUND_COUNT, 4, SHR),
    DB_ScriptStringArray(offsetof(AnimClass, soundSurfaces), DB_CLASS_SOUND_COUNT, 4, SHR),
    DB_ScriptStringArray(offsetof(AnimClass, soundAliases), DB_CLASS_SOUND_COUNT, 4, SHR),
    DB_ScriptStringArray(offsetof(AnimClass, effectNotetracks), DB_CLASS_EFFECT_COUNT, 4, SHR),
    DB_AssetRefArray(offsetof(AnimClass, effects), DB_CLASS_EFFECT_COUNT, ASSET_TYPE_FX, 8, SHR),
    DB_ScriptStringArray(offsetof(AnimClass, effectTags), DB_CLASS_EFFECT_COUNT, 4, SHR),
};
static const DBRecordDef s_animClass = {"AnimClass", sizeof(AnimClass), DB_HEADER_BLOCK, DB_FIELDS(s_animClassFields),
                                        nullptr};

// ---- scriptables: parts, states, events, notetracks ----
// Their arrays hold pointers, which the game reads in place: 8-aligned.

static const DBFieldDef s_scriptableNameFields[] = {DB_String(0)};
// Only the first 8 of the 24 bytes are a string pointer; the rest is plain data. Embedded at 8 in
// an event, it covers bytes 8 to 31.
static const DBRecordDef s_scriptableName = {"ScriptableName", 24, DB_NO_BLOCK, DB_FIELDS(s_scriptableNameFields), nullptr};

#define DB_EVENT(table, record, ...)                       \
  static const DBFieldDef table##Fields[] = {__VA_ARGS__}; \
  static const DBRecordDef table = {record, 40, DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
// All alternatives are 40 bytes, the full event, so an 8 in them is byte 8 of the event, after the
// kind at 0.
DB_EVENT(s_eventModel, "ScriptableEventModel", DB_AssetRef(8, ASSET_TYPE_XMODEL))
DB_EVENT(s_eventEffect, "ScriptableEventEffect", DB_AssetRef(8, ASSET_TYPE_FX), DB_ScriptString(16))
DB_EVENT(s_eventSound, "ScriptableEventSound", DB_SoundByName(8))
DB_EVENT(s_eventName, "ScriptableEventName", DB_Embedded(8, &s_scriptableName))
DB_EVENT(s_eventString32, "ScriptableEventString32", DB_String(32))
DB_EVENT(s_eventString8, "ScriptableEventString8", DB_String(8))
#undef DB_EVENT

static const DBRecordDef* const s_eventKinds[] = {&s_eventModel, &s_eventEffect, &s_eventSound,
                                                  &s_eventName,  &s_eventString32, &s_eventString8};
// Maps the event's kind to a position in s_eventKinds. Several kinds share a layout: 8, 11 and 12
// all keep a string pointer at 32, while 10 keeps its string at 8.
static int DB_SelectEventKind(const uint8_t* event, const DBRecordPath*) {
  uint32_t kind;
  memcpy(&kind, event, 4);
  switch (kind) {
    case 0:
    case 7:
      return 0;
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 8:
    case 11:
    case 12:
      return 4;
    case 10:
      return 5;
    default:
      return -1;  // 5, 6, 9, 13: plain data; others: nothing
  }
}
// The 6 has to match the length of s_eventKinds.
static const DBSelectDef s_eventKind = {DB_SelectEventKind, s_eventKinds, 6};
static const DBFieldDef s_scriptableEventFields[] = {DB_Select(8, &s_eventKind)};
static const DBRecordDef s_scriptableEvent = {"ScriptableEvent", 40, DB_NO_BLOCK, DB_FIELDS(s_scriptableEventFields), nullptr};

// Two script strings at 0 and 4, then the events, whose count is the single byte at 16: a state
// has at most 255 of them.
static const DBFieldDef s_scriptableStateFields[] = {
    DB_ScriptString(0, 2),
    DB_Records(8, DB_U8At(16), &s_scriptableEvent, 8, SHR),
};
static const DBRecordDef s_scriptableState = {"ScriptableState", 24, DB_NO_BLOCK, DB_FIELDS(s_scriptableStateFields), nullptr};

// The states pointer comes first, and its count is the byte at 12, behind the part's script string
// at 8.
static const DBFieldDef s_scriptablePartFields[] = {
    DB_Records(0, DB_U8At(12), &s_scriptableState, 8, SHR),
    DB_ScriptString(8),
};
static const DBRecordDef s_scriptablePart = {"ScriptablePart", 16, DB_NO_BLOCK, DB_FIELDS(s_scriptablePartFields), nullptr};

// Here too the offsets count from the start of the 24-byte notetrack, whose first 8 bytes are its
// script string and its kind.
static const DBFieldDef s_notetrackEffectFields[] = {DB_AssetRef(8, ASSET_TYPE_FX), DB_ScriptString(16)};
static const DBRecordDef s_notetrackEffect = {"ScriptableNotetrackEffect", 24, DB_NO_BLOCK, DB_FIELDS(s_notetrackEffectFields),
                                              nullptr};
static const DBFieldDef s_notetrackSoundFields[] = {DB_SoundByName(8)};
static const DBRecordDef s_notetrackSound = {"ScriptableNotetrackSound", 24, DB_NO_BLOCK, DB_FIELDS(s_notetrackSoundFields),
                                             nullptr};
static const DBRecordDef* const s_notetrackKinds[] = {&s_notetrackEffect, &s_notetrackSound};
// The kind is itself the position in s_notetrackKinds: 0 for an effect, 1 for a sound.
static int DB_SelectNotetrackKind(const uint8_t* notetrack, const DBRecordPath*) {
  uint32_t kind;
  memcpy(&kind, notetrack + 4, 4);
  // The comparison is unsigned, so a stored 0xFFFFFFFF gives -1 like any other unknown kind and
  // cannot become an index.
  return kind <= 1 ? static_cast<int>(kind) : -1;
}
static const DBSelectDef s_notetrackKind = {DB_SelectNotetrackKind, s_notetrackKinds, 2};
// The script string at 0 belongs to the outer record, so it is resolved for an unknown kind as
// well.
static const DBFieldDef s_scriptableNotetrackFields[] = {DB_ScriptString(0), DB_Select(8, &s_notetrackKind)};
static const DBRecordDef s_scriptableNotetrack = {"ScriptableNotetrack", 24, DB_NO_BLOCK,
                                                  DB_FIELDS(s_scriptableNotetrackFields), nullptr};

// Byte 53 counts the parts and byte 56 the notetracks. The collision map's scriptable entries size
// arrays of their own from bytes 53, 57 and 58 of this header, so these positions cannot move
// without a change in that record.
static const DBFieldDef s_scriptableFields[] = {
    DB_String(0),
    DB_AssetRef(8, ASSET_TYPE_XMODEL),
    DB_String(16),
    DB_String(24),
    DB_Records(32, DB_U8At(53), &s_scriptablePart, 8, SHR),
    DB_Records(40, DB_U8At(56), &s_scriptableNotetrack, 8, SHR),
};
static const DBRecordDef s_scriptable = {"Scriptable", 64, DB_HEADER_BLOCK, DB_FIELDS(s_scriptableFields), nullptr};

// Only particle simulations have a function to check the header. A new asset type takes one row
// here, and the count below follows from the array.
const DBAssetDef g_fxAnimClassAssetDefs[] = {
    {ASSET_TYPE_FX, &s_effectDef, 4, nullptr},
    {ASSET_TYPE_IMPACTFX, &s_impactFx, 4, nullptr},
    {ASSET_TYPE_PARTICLESIMANIMATION, &s_particleSim, 32, DB_CheckParticleSimAnimation},
    {ASSET_TYPE_LASER, &s_laser, 4, nullptr},
    {ASSET_TYPE_ANIMCLASS, &s_animClass, 4, nullptr},
    {ASSET_TYPE_SCRIPTABLE, &s_scriptable, 4, nullptr},
};
const int g_fxAnimClassAssetDefCount = static_cast<int>(sizeof(g_fxAnimClassAssetDefs) / sizeof(g_fxAnimClassAssetDefs[0]));
