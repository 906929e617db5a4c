// Stored records of the script, text and data-definition assets. Here "inline" pointers are
// inline whenever non-zero; "shared" ones may also be stream offsets.

#include <cstddef>

#include "core/text/ddl_def.h"
#include "database/db_rawfile.h"
#include "database/load/db_records.h"
#include "net/net_const_strings.h"
#include "script/scr_compile.h"

// Describes, as constant tables, how each asset kind listed at the end is laid out in the stored
// data. A field table names the places in a record that need work on loading: strings, counted
// data, nested records, embedded records and asset references. A record definition joins such a
// table to a name, a size and a block. Control starts at a row of the asset table, goes to that
// asset's header record and from there down through the nested records. Fields load in table
// order, so reordering entries changes what is read next.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

// Both names are constexpr at namespace scope and so have internal linkage; the sound tables can
// define the same names without a clash.
constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Used just for the header records that the asset table names. Records reached through another
// record take DB_NO_BLOCK.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// ---- raw, script and Lua files ----

static const DBFieldDef s_rawFileFields[] = {
    DB_String(offsetof(RawFile, name)),
    DB_Data(offsetof(RawFile, buffer), DB_I32At(offsetof(RawFile, compressedLen)), 1, 1, INL),
};
// DB_FIELDS supplies two initializers, the table and its length. It works on a true array only;
// for a pointer, sizeof would give a wrong length. The buffer is counted by compressedLen in
// one-byte elements, so a value of 300 describes 300 stored bytes.
static const DBRecordDef s_rawFile = {"RawFile", sizeof(RawFile), DB_HEADER_BLOCK, DB_FIELDS(s_rawFileFields), nullptr};

// Each compiled-script buffer is loaded with its own push of the script block.
static const DBFieldDef s_scriptFileFields[] = {
    DB_String(offsetof(ScriptFileAsset, name)),
    DB_Data(offsetof(ScriptFileAsset, buffer), DB_I32At(offsetof(ScriptFileAsset, compressedLen)), 1, 1, INL,
            DB_RECORD_BLOCK_SCRIPT),
    DB_Data(offsetof(ScriptFileAsset, bytecode), DB_I32At(offsetof(ScriptFileAsset, bytecodeLen)), 1, 1, INL,
            DB_RECORD_BLOCK_SCRIPT),
};
static const DBRecordDef s_scriptFile = {"ScriptFileAsset", sizeof(ScriptFileAsset), DB_HEADER_BLOCK,
                                         DB_FIELDS(s_scriptFileFields), nullptr};

// The offsets are plain numbers with no struct behind them, so the compiler cannot notice a layout
// change: the name at 0, length at 8, pointer at 16 and size 24 must be kept in step by hand.
// Unlike the raw file buffer, these bytes are aligned to 16.
static const DBFieldDef s_luaFileFields[] = {
    DB_String(0),
    DB_Data(16, DB_I32At(8), 1, 16, INL),
};
static const DBRecordDef s_luaFile = {"LuaFile", 24, DB_HEADER_BLOCK, DB_FIELDS(s_luaFileFields), nullptr};

// ---- localization, leaderboards, network constant strings, menu files ----

// The asset's name is the string at 8; the text at 0 is still loaded first.
static const DBFieldDef s_localizeFields[] = {DB_String(0), DB_String(8)};
static const DBRecordDef s_localize = {"LocalizeEntry", 16, DB_HEADER_BLOCK, DB_FIELDS(s_localizeFields), nullptr};

static const DBFieldDef s_leaderboardColumnFields[] = {DB_String(0), DB_String(24)};
// The size is also the distance between columns: column 2 starts at 112 and its second string
// pointer is at 136. Since 56 is a multiple of 8, aligning the first column to 8 aligns the rest.
static const DBRecordDef s_leaderboardColumn = {"LeaderboardColumn", 56, DB_NO_BLOCK,
                                                DB_FIELDS(s_leaderboardColumnFields), nullptr};
static const DBFieldDef s_leaderboardFields[] = {
    DB_String(0),
    DB_Records(32, DB_I32At(16), &s_leaderboardColumn, 8, INL),  // columns hold pointers: read in place
};
static const DBRecordDef s_leaderboard = {"LeaderboardDef", 48, DB_HEADER_BLOCK, DB_FIELDS(s_leaderboardFields), nullptr};

static const DBFieldDef s_netConstStringsFields[] = {
    DB_String(offsetof(NetConstStringList, name)),
    DB_StringArray(offsetof(NetConstStringList, entries), DB_U32At(offsetof(NetConstStringList, count)), 8, SHR),
};
static const DBRecordDef s_netConstStrings = {"NetConstStrings", sizeof(NetConstStringList), DB_HEADER_BLOCK,
                                              DB_FIELDS(s_netConstStringsFields), nullptr};

// The array holds references to menu assets, not menu records, so no menu layout is described
// here.
static const DBFieldDef s_menuFileFields[] = {
    DB_String(0),
    DB_AssetRefArray(16, DB_I32At(8), ASSET_TYPE_MENU, 8),
};
static const DBRecordDef s_menuFile = {"MenuFile", 24, DB_HEADER_BLOCK, DB_FIELDS(s_menuFileFields), nullptr};

// ---- data-definition files ----
// The records that hold pointers lie at multiples of 8, where the runtime reads them in place.

static const DBFieldDef s_hashIndexBlockFields[] = {
    DB_Data(offsetof(HashIndexBlock, list), DB_I32At(offsetof(HashIndexBlock, count)), 8, 4, INL)};
// Embedded in its owners, so only the list adds data: a count of 10 gives 80 bytes. The message
// schema records below leave exactly 16 bytes for it, so its size cannot grow without moving their
// offsets.
static const DBRecordDef s_hashIndexBlock = {"HashIndexBlock", sizeof(HashIndexBlock), DB_NO_BLOCK,
                                             DB_FIELDS(s_hashIndexBlockFields), nullptr};

// The parent is not described as a struct record. It is a single byte when inline, and its shared
// form also allows a stream offset.
static const DBFieldDef s_ddlMemberFields[] = {DB_String(offsetof(DDLMemberDef, name)),
                                               DB_Data(offsetof(DDLMemberDef, parent), DB_Fixed(1), 1, 1, SHR)};
static const DBRecordDef s_ddlMember = {"DDLMemberDef", sizeof(DDLMemberDef), DB_NO_BLOCK, DB_FIELDS(s_ddlMemberFields),
                                        nullptr};

static const DBFieldDef s_ddlStructFields[] = {
    DB_String(offsetof(DDLStructDef, name)),
    DB_Records(offsetof(DDLStructDef, members), DB_I32At(offsetof(DDLStructDef, memberCount)), &s_ddlMember, 8, INL),
    DB_Embedded(offsetof(DDLStructDef, hashTableUpper), &s_hashIndexBlock),
    DB_Embedded(offsetof(DDLStructDef, hashTableLower), &s_hashIndexBlock),
};
static const DBRecordDef s_ddlStruct = {"DDLStructDef", sizeof(DDLStructDef), DB_NO_BLOCK, DB_FIELDS(s_ddlStructFields),
                                        nullptr};

// Members are bare strings here, not records as in a struct, and one hash table serves them
// instead of two.
static const DBFieldDef s_ddlEnumFields[] = {
    DB_String(offsetof(DDLEnumDef, name)),
    DB_StringArray(offsetof(DDLEnumDef, members), DB_I32At(offsetof(DDLEnumDef, memberCount)), 8, INL),
    DB_Embedded(offsetof(DDLEnumDef, hashTable), &s_hashIndexBlock),
};
static const DBRecordDef s_ddlEnum = {"DDLEnumDef", sizeof(DDLEnumDef), DB_NO_BLOCK, DB_FIELDS(s_ddlEnumFields),
                                      nullptr};

// The field table needs this record's address before the record can be defined, as the record in
// turn needs the table. C++ has no tentative definitions for static objects, so the declaration is
// extern.
extern const DBRecordDef g_ddlDefRecord;
static const DBFieldDef s_ddlDefFields[] = {
    DB_String(offsetof(DDLDef, name)),
    DB_Records(offsetof(DDLDef, structList), DB_I32At(offsetof(DDLDef, structCount)), &s_ddlStruct, 8, INL),
    DB_Records(offsetof(DDLDef, enumList), DB_I32At(offsetof(DDLDef, enumCount)), &s_ddlEnum, 8, INL),
    DB_Records(offsetof(DDLDef, next), DB_Fixed(1), &g_ddlDefRecord, 8, INL),  // the next definition: a chain
};
// The one record in these tables with a load function. Its next field leads back to this same
// definition, and a zero next ends the chain.
const DBRecordDef g_ddlDefRecord = {"DDLDef", sizeof(DDLDef), DB_NO_BLOCK, DB_FIELDS(s_ddlDefFields),
                                    DB_LoadRecordChain};

static const DBFieldDef s_ddlAssetFields[] = {
    DB_String(offsetof(DDLAsset, name)),
    DB_Records(offsetof(DDLAsset, ddlDef), DB_Fixed(1), &g_ddlDefRecord, 8, INL),
};
static const DBRecordDef s_ddlAsset = {"DDLAsset", sizeof(DDLAsset), DB_HEADER_BLOCK, DB_FIELDS(s_ddlAssetFields),
                                       nullptr};

// ---- message schemas: messages and fields refer to each other ----
// Every record holds pointers and is read in place: all lie at multiples of 8.

static const DBFieldDef s_protoEnumValueFields[] = {DB_String(0)};
static const DBRecordDef s_protoEnumValue = {"ProtoEnumValue", 16, DB_NO_BLOCK, DB_FIELDS(s_protoEnumValueFields), nullptr};

static const DBFieldDef s_protoEnumFields[] = {
    DB_String(0),
    DB_Records(8, DB_I32At(16), &s_protoEnumValue, 8, SHR),
};
static const DBRecordDef s_protoEnum = {"ProtoEnum", 24, DB_NO_BLOCK, DB_FIELDS(s_protoEnumFields), nullptr};

// Declared early for the same reason as the DDL record: a message leads to its fields, and a field
// can lead to a message.
extern const DBRecordDef g_protoMessageRecord;
// The shared form matters at 24. A message that contains itself, directly or through others, could
// not be stored inline without end, so the repeated reference has to be a stream offset.
static const DBFieldDef s_protoFieldFields[] = {
    DB_String(0),
    DB_Records(24, DB_Fixed(1), &g_protoMessageRecord, 8, SHR),
    DB_Records(32, DB_Fixed(1), &s_protoEnum, 8, SHR),
};
static const DBRecordDef s_protoField = {"ProtoField", 40, DB_NO_BLOCK, DB_FIELDS(s_protoFieldFields), nullptr};

static const DBFieldDef s_protoMessageFields[] = {
    DB_String(0),
    DB_Records(8, DB_I32At(16), &s_protoField, 8, SHR),
    DB_Embedded(24, &s_hashIndexBlock),
};
const DBRecordDef g_protoMessageRecord = {"ProtoMessage", 40, DB_NO_BLOCK, DB_FIELDS(s_protoMessageFields), nullptr};

// Each array is followed by its count and then its hash block: messages at 16, 24 and 32, enums at
// 48, 56 and 64, ending at 80. Messages load first, so an enum can be met through a field's
// pointer at 32 before the array at 48 is reached.
static const DBFieldDef s_protoAssetFields[] = {
    DB_String(0),
    DB_String(8),
    DB_Records(16, DB_I32At(24), &g_protoMessageRecord, 8, SHR),
    DB_Embedded(32, &s_hashIndexBlock),
    DB_Records(48, DB_I32At(56), &s_protoEnum, 8, SHR),
    DB_Embedded(64, &s_hashIndexBlock),
};
static const DBRecordDef s_protoAsset = {"ProtoAsset", 80, DB_HEADER_BLOCK, DB_FIELDS(s_protoAssetFields), nullptr};

// A row names the header record alone; nested records need no row because the field tables lead to
// them.
const DBAssetDef g_scriptTextAssetDefs[] = {
    {ASSET_TYPE_RAWFILE, &s_rawFile, 4, nullptr},
    {ASSET_TYPE_SCRIPTFILE, &s_scriptFile, 4, nullptr},
    {ASSET_TYPE_LUAFILE, &s_luaFile, 4, nullptr},
    {ASSET_TYPE_LOCALIZE, &s_localize, 4, nullptr},
    {ASSET_TYPE_LEADERBOARDDEF, &s_leaderboard, 4, nullptr},
    {ASSET_TYPE_NETCONSTSTRINGS, &s_netConstStrings, 4, nullptr},
    {ASSET_TYPE_MENUFILE, &s_menuFile, 4, nullptr},
    {ASSET_TYPE_DDL, &s_ddlAsset, 4, nullptr},
    {ASSET_TYPE_PROTO, &s_protoAsset, 4, nullptr},
};
// Derived from the array, so a new row is counted without another edit; the nine rows above give
// 9.
const int g_scriptTextAssetDefCount = static_cast<int>(sizeof(g_scriptTextAssetDefs) / sizeof(g_scriptTextAssetDefs[0]));
