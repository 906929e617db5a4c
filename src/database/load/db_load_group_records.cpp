// Records of the model surface, collision map, weapon, virtual leaderboard and menu assets whose
// loaders lie in this group, while the headers of those types are described with their own
// groups: they hold these records through the g_ tables below. The menu expression records come
// with the script blocks and lists they lead to, which refer back to them.

#include <cstring>

#include "bgame/weapons/bg_weapon_def.h"
#include "database/load/db_records.h"

// Describes stored records by byte size and offset, so that a generic loader can follow the
// pointers inside them. The collision, weapon and leaderboard records are flat: references,
// strings and blocks of fixed size. The menu records form a graph: statements lead to operand
// lists, operands to further lists or to script blocks, and script blocks through values and lists
// to other script blocks. Records of a single pointer serve as links in that graph, and selector
// functions read a kind field to decide how a slot is followed.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;

// ---- collision map ----

static const DBFieldDef s_colDynEntDefFields[] = {
    DB_AssetRef(32, ASSET_TYPE_XMODEL),     DB_AssetRef(48, ASSET_TYPE_FX),      DB_AssetRef(56, ASSET_TYPE_SOUND),
    DB_AssetRef(64, ASSET_TYPE_PHYSPRESET), DB_Data(72, DB_Fixed(1), 44, 4, SHR), DB_Data(80, DB_Fixed(1), 28, 4, SHR),
};
// A const object at namespace scope is private to its source file in C++. Declaring it extern
// ahead of the definition gives it external linkage, so that tables elsewhere can hold its
// address; the same pairing is used for the g_ records below.
extern const DBRecordDef g_colDynEntDefRecord;
// The size is the stride when these records form an array. The shared pointers at 72 and 80 each
// lead to a single block, of 44 and 28 bytes.
const DBRecordDef g_colDynEntDefRecord = {"ColDynEntDef", 136, DB_NO_BLOCK, DB_FIELDS(s_colDynEntDefFields), nullptr};

static const DBFieldDef s_colNamedEntryFields[] = {DB_String(0)};
extern const DBRecordDef g_colNamedEntryRecord;
// Only the first eight bytes are a pointer; the other eight stay as stored.
const DBRecordDef g_colNamedEntryRecord = {"ColNamedEntry", 16, DB_NO_BLOCK, DB_FIELDS(s_colNamedEntryFields), nullptr};

// ---- weapons ----

static const DBFieldDef s_weaponCamoMaterialsFields[] = {DB_AssetRef(0, ASSET_TYPE_MATERIAL, 4)};
extern const DBRecordDef g_weaponCamoMaterialsRecord;
// Four material references in a row fill the first 32 of the 56 bytes. The remaining 24 are not
// touched.
const DBRecordDef g_weaponCamoMaterialsRecord = {"WeaponCamoMaterials", 56, DB_NO_BLOCK,
                                                 DB_FIELDS(s_weaponCamoMaterialsFields), nullptr};

static const DBFieldDef s_weaponAnimOverrideFields[] = {
    DB_AssetRef(offsetof(WeaponAnimOverride, anim), ASSET_TYPE_XANIM, 2)};
extern const DBRecordDef g_weaponAnimOverrideRecord;
const DBRecordDef g_weaponAnimOverrideRecord = {"WeaponAnimOverride", sizeof(WeaponAnimOverride), DB_NO_BLOCK,
                                                DB_FIELDS(s_weaponAnimOverrideFields), nullptr};

static const DBFieldDef s_weaponFxOverrideFields[] = {
    DB_AssetRef(offsetof(WeaponAssetOverride, asset), ASSET_TYPE_FX, 2)};
extern const DBRecordDef g_weaponFxOverrideRecord;
// The asset type is fixed by the record and not read from the data, so a holder must use this
// record only where the two assets are effects.
const DBRecordDef g_weaponFxOverrideRecord = {"WeaponFxOverride", sizeof(WeaponAssetOverride), DB_NO_BLOCK,
                                              DB_FIELDS(s_weaponFxOverrideFields), nullptr};

static const DBFieldDef s_weaponNoteTrackMapFields[] = {
    DB_ScriptStringArray(offsetof(WeaponPairOverride, first), DB_Fixed(36), 4, SHR),
    DB_ScriptStringArray(offsetof(WeaponPairOverride, second), DB_Fixed(36), 4, SHR),
};
extern const DBRecordDef g_weaponNoteTrackMapRecord;
// The two sides are separate arrays of 36 script strings. Each is shared on its own, so either may
// refer back to an array loaded before.
const DBRecordDef g_weaponNoteTrackMapRecord = {"WeaponNoteTrackMap", sizeof(WeaponPairOverride), DB_NO_BLOCK,
                                                DB_FIELDS(s_weaponNoteTrackMapFields), nullptr};

// ---- virtual leaderboards ----

static const DBFieldDef s_virtualLeaderboardColumnFields[] = {DB_String(0)};
extern const DBRecordDef g_virtualLeaderboardColumnRecord;
const DBRecordDef g_virtualLeaderboardColumnRecord = {"VirtualLeaderboardColumn", 24, DB_NO_BLOCK,
                                                      DB_FIELDS(s_virtualLeaderboardColumnFields), nullptr};

// ---- menus: expressions, statements, script blocks and their lists ----

extern const DBRecordDef g_menuOperandListRefRecord;
// These records form cycles: an operand list holds operands, an operand may hold a call, and a
// call holds an operand list again. A table needs only the address of the record it names, so the
// definitions can follow further down.
extern const DBRecordDef g_menuScriptBlockRefRecord;
extern const DBRecordDef g_menuListTripleRefRecord;
extern const DBRecordDef g_menuStatementNodeRecord;
extern const DBRecordDef g_menuHandlerEntryRecord;
extern const DBRecordDef g_menuValueRecord;
extern const DBRecordDef g_menuListTripleRecord;

static const DBFieldDef s_menuNamedScriptBlockFields[] = {
    DB_String(0),
    DB_Embedded(8, &g_menuScriptBlockRefRecord),
};
static const DBRecordDef s_menuNamedScriptBlock = {"MenuNamedScriptBlock", 16, DB_NO_BLOCK,
                                                   DB_FIELDS(s_menuNamedScriptBlockFields), nullptr};
static const DBFieldDef s_menuNamedScriptBlockRefFields[] = {DB_Records(0, DB_Fixed(1), &s_menuNamedScriptBlock, 4, INL)};
static const DBRecordDef s_menuNamedScriptBlockRef = {"MenuNamedScriptBlockRef", 8, DB_NO_BLOCK,
                                                      DB_FIELDS(s_menuNamedScriptBlockRefFields), nullptr};

// The script block at offset 8 is loaded before the operand list at offset 0. The loader follows
// the table and not the offsets, so sorting these entries would read one from the bytes of the
// other.
static const DBFieldDef s_menuOperandCallFields[] = {
    DB_Embedded(8, &g_menuScriptBlockRefRecord),
    DB_Embedded(0, &g_menuOperandListRefRecord),
};
static const DBRecordDef s_menuOperandCall = {"MenuOperandCall", 16, DB_NO_BLOCK, DB_FIELDS(s_menuOperandCallFields), nullptr};

// Each use defines one reading of the same slot. The size is that of the whole operand (16) or
// value (12), whatever the first eight bytes turn out to hold.
#define DB_MENU_KIND(table, record, size, ...)             \
  static const DBFieldDef table##Fields[] = {__VA_ARGS__}; \
  static const DBRecordDef table = {record, size, DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
DB_MENU_KIND(s_operandString, "MenuOperandString", 16, DB_String(0))
DB_MENU_KIND(s_operandCall, "MenuOperandCallPointer", 16, DB_Records(0, DB_Fixed(1), &s_menuOperandCall, 4, INL))
DB_MENU_KIND(s_operandList, "MenuOperandOperands", 16, DB_Embedded(0, &g_menuOperandListRefRecord))
DB_MENU_KIND(s_operandScript, "MenuOperandScript", 16, DB_Embedded(0, &s_menuNamedScriptBlockRef))
DB_MENU_KIND(s_valueString, "MenuValueString", 12, DB_String(0))
DB_MENU_KIND(s_valueScript, "MenuValueScript", 12, DB_Embedded(0, &g_menuScriptBlockRefRecord))
#undef DB_MENU_KIND

static const DBRecordDef* const s_operandKinds[] = {&s_operandString, &s_operandCall, &s_operandList, &s_operandScript};
// Kinds 0, 1 and 2 are used directly as indices into s_operandKinds, so the first three entries of
// that table must keep their order. Kinds 3 to 6 all load a named script block through index 3.
// From 7 upwards the result is -1 and the operand stays as stored.
static int DB_SelectOperandKind(const uint8_t* operand, const DBRecordPath*) {
  const uint8_t kind = operand[8];
  if (kind <= 2) return kind;
  return kind <= 6 ? 3 : -1;
}
static const DBSelectDef s_operandKind = {DB_SelectOperandKind, s_operandKinds, 4};
static const DBFieldDef s_menuOperandFields[] = {DB_Select(0, &s_operandKind)};
static const DBRecordDef s_menuOperand = {"MenuOperand", 16, DB_NO_BLOCK, DB_FIELDS(s_menuOperandFields), nullptr};

static const DBFieldDef s_operandPointerFields[] = {DB_Records(0, DB_Fixed(1), &s_menuOperand, 4, INL)};
static const DBRecordDef s_operandPointer = {"MenuOperandPointer", 8, DB_NO_BLOCK, DB_FIELDS(s_operandPointerFields), nullptr};
// The count at offset 0 sizes an array of pointers, not of operands. A count of 3 reads 24 bytes
// of pointers, each of which leads to a 16-byte operand unless it is zero.
static const DBFieldDef s_menuOperandListFields[] = {DB_Records(8, DB_I32At(0), &s_operandPointer, 8, INL)};
static const DBRecordDef s_menuOperandList = {"MenuOperandList", 16, DB_NO_BLOCK, DB_FIELDS(s_menuOperandListFields), nullptr};
static const DBFieldDef s_menuOperandListRefFields[] = {DB_Records(0, DB_Fixed(1), &s_menuOperandList, 4, INL)};
const DBRecordDef g_menuOperandListRefRecord = {"MenuOperandListRef", 8, DB_NO_BLOCK, DB_FIELDS(s_menuOperandListRefFields),
                                                nullptr};

static const DBRecordDef* const s_valueKinds[] = {&s_valueString, &s_valueScript};
// Kind 2 is a string and kind 3 a script block; other kinds have no pointer to follow. Unlike the
// single byte in an operand, the kind is a 32-bit number here and fills the last four of the 12
// bytes.
static int DB_SelectValueKind(const uint8_t* value, const DBRecordPath*) {
  uint32_t kind;
  memcpy(&kind, value + 8, 4);
  return kind == 2 ? 0 : kind == 3 ? 1 : -1;
}
static const DBSelectDef s_valueKind = {DB_SelectValueKind, s_valueKinds, 2};
static const DBFieldDef s_menuValueFields[] = {DB_Select(0, &s_valueKind)};
const DBRecordDef g_menuValueRecord = {"MenuValue", 12, DB_NO_BLOCK, DB_FIELDS(s_menuValueFields), nullptr};

// A chain of statements, stored node after node.
static const DBFieldDef s_menuStatementNodeFields[] = {
    DB_Embedded(8, &g_menuOperandListRefRecord),
    DB_Records(16, DB_Fixed(1), &g_menuStatementNodeRecord, 4, INL),
};
// The only record in these tables with a loader in its last slot. The field at offset 16 leads to
// another node of the same type, so a chain is as long as its data and ends at a zero pointer;
// followed field by field, it would nest one level deeper for every statement.
const DBRecordDef g_menuStatementNodeRecord = {"MenuStatementNode", 24, DB_NO_BLOCK, DB_FIELDS(s_menuStatementNodeFields),
                                               DB_LoadRecordChain};

static const DBFieldDef s_menuHandlerEntryFields[] = {DB_Embedded(8, &g_menuScriptBlockRefRecord)};
const DBRecordDef g_menuHandlerEntryRecord = {"MenuHandlerEntry", 16, DB_NO_BLOCK, DB_FIELDS(s_menuHandlerEntryFields), nullptr};

static const DBFieldDef s_scriptBlockValueFields[] = {DB_Embedded(0, &g_menuValueRecord)};
// Widens the 12-byte value to the 16-byte stride of the stored array. With g_menuValueRecord used
// directly, the second value would be looked for at byte 12 instead of 16.
static const DBRecordDef s_scriptBlockValue = {"MenuScriptBlockValue", 16, DB_NO_BLOCK, DB_FIELDS(s_scriptBlockValueFields),
                                               nullptr};
static const DBFieldDef s_menuScriptBlockFields[] = {
    DB_Records(8, DB_I32At(0), &s_scriptBlockValue, 4, INL),
    DB_Embedded(16, &g_menuListTripleRefRecord),
};
// Only the first 24 bytes are interpreted: the value count, the pointer to the values and the
// reference to the lists. The remaining 88 stay as stored.
static const DBRecordDef s_menuScriptBlock = {"MenuScriptBlock", 112, DB_NO_BLOCK, DB_FIELDS(s_menuScriptBlockFields), nullptr};
// One script block may be shared by many fields: the others name it by offset. A block never
// holds itself, through its values or its lists.
static const DBFieldDef s_menuScriptBlockRefFields[] = {
    DB_Records(0, DB_Fixed(1), &s_menuScriptBlock, 4, DB_PTR_SHARED_CHILD)};
const DBRecordDef g_menuScriptBlockRefRecord = {"MenuScriptBlockRef", 8, DB_NO_BLOCK, DB_FIELDS(s_menuScriptBlockRefFields),
                                                nullptr};

// The array holds references of eight bytes, not blocks, so the same block can appear in several
// lists while being stored once.
static const DBFieldDef s_scriptBlockListFields[] = {DB_Records(8, DB_I32At(0), &g_menuScriptBlockRefRecord, 8, INL)};
static const DBRecordDef s_scriptBlockList = {"MenuScriptBlockList", 16, DB_NO_BLOCK, DB_FIELDS(s_scriptBlockListFields), nullptr};
// The name lies in the second half of the entry, at offset 8; the first eight bytes are left
// alone.
static const DBFieldDef s_namedEntryFields[] = {DB_String(8)};
static const DBRecordDef s_namedEntry = {"MenuNamedEntry", 16, DB_NO_BLOCK, DB_FIELDS(s_namedEntryFields), nullptr};
static const DBFieldDef s_namedEntryPointerFields[] = {DB_Records(0, DB_Fixed(1), &s_namedEntry, 4, INL)};
static const DBRecordDef s_namedEntryPointer = {"MenuNamedEntryPointer", 8, DB_NO_BLOCK, DB_FIELDS(s_namedEntryPointerFields),
                                                nullptr};
static const DBFieldDef s_namedEntryListFields[] = {DB_Records(8, DB_I32At(0), &s_namedEntryPointer, 8, INL)};
static const DBRecordDef s_namedEntryList = {"MenuNamedEntryList", 16, DB_NO_BLOCK, DB_FIELDS(s_namedEntryListFields), nullptr};
// Has the same count-and-pointer shape as the lists above, but needs no record for its elements
// because the string array field deals with the pointers itself.
static const DBFieldDef s_stringListFields[] = {DB_StringArray(8, DB_I32At(0), 8, INL)};
static const DBRecordDef s_stringList = {"MenuStringList", 16, DB_NO_BLOCK, DB_FIELDS(s_stringListFields), nullptr};

// Three lists of 16 bytes lie end to end at 0, 16 and 32 and make up the 48 bytes. Each is loaded
// with everything it leads to before the next one starts.
static const DBFieldDef s_menuListTripleFields[] = {
    DB_Embedded(0, &s_scriptBlockList),
    DB_Embedded(16, &s_namedEntryList),
    DB_Embedded(32, &s_stringList),
};
const DBRecordDef g_menuListTripleRecord = {"MenuListTriple", 48, DB_NO_BLOCK, DB_FIELDS(s_menuListTripleFields), nullptr};
static const DBFieldDef s_menuListTripleRefFields[] = {
    DB_Records(0, DB_Fixed(1), &g_menuListTripleRecord, 4, DB_PTR_SHARED_CHILD)};
// This link closes the cycle from a script block to its lists and back to other script blocks, and
// it uses the same pointer form as the script block reference.
const DBRecordDef g_menuListTripleRefRecord = {"MenuListTripleRef", 8, DB_NO_BLOCK, DB_FIELDS(s_menuListTripleRefFields),
                                               nullptr};
