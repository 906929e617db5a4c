// Stored records of menus: the menu header with its window and window data, its items with the
// data their type chooses, and the event script blocks (shared by offset between fields). The
// expressions, statements, script blocks and lists come from the menu records of the group
// before. Here "shared" pointers may be stream offsets; the others are inline whenever non-zero.
// Fields are in load order, which for the window data is not that of their offsets.

#include <cstring>

#include "database/load/db_shared_records.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

static const DBFieldDef s_windowFields[] = {
    DB_String(0),
    DB_String(48),
    DB_AssetRef(168, ASSET_TYPE_MATERIAL),
};
static const DBRecordDef s_window = {"MenuWindow", 176, DB_NO_BLOCK, DB_FIELDS(s_windowFields), nullptr};

static const DBFieldDef s_defDataFields[] = {
    DB_Embedded(272, &g_menuListTripleRefRecord),
    DB_Embedded(24, &g_menuOperandListRefRecord),
    DB_Embedded(40, &g_menuOperandListRefRecord),
    DB_Embedded(32, &g_menuOperandListRefRecord),
    DB_Embedded(48, &g_menuOperandListRefRecord),
    DB_Embedded(56, &g_menuOperandListRefRecord),
    DB_Records(64, DB_Fixed(1), &g_menuStatementNodeRecord, 4, INL),
    DB_Embedded(72, &g_menuScriptBlockRefRecord),
    DB_String(80),
    DB_String(88),
    DB_Embedded(112, &g_menuScriptBlockRefRecord),
    DB_Embedded(120, &g_menuScriptBlockRefRecord),
    DB_Embedded(128, &g_menuScriptBlockRefRecord),
    DB_Embedded(136, &g_menuScriptBlockRefRecord),
    DB_Embedded(144, &g_menuScriptBlockRefRecord),
    DB_Embedded(152, &g_menuScriptBlockRefRecord),
    DB_Embedded(160, &g_menuScriptBlockRefRecord),
};
static const DBRecordDef s_defData = {"MenuDefData", 288, DB_NO_BLOCK, DB_FIELDS(s_defDataFields), nullptr};

// ---- item type data ----

static const DBFieldDef s_itemData6Fields[] = {
    DB_Embedded(416, &g_menuOperandListRefRecord),
    DB_AssetRef(456, ASSET_TYPE_MATERIAL),
    DB_Embedded(464, &g_menuScriptBlockRefRecord),
};
static const DBRecordDef s_itemData6 = {"MenuItemData6", 472, DB_NO_BLOCK, DB_FIELDS(s_itemData6Fields), nullptr};

static const DBFieldDef s_menuStringFields[] = {DB_String(0)};
static const DBRecordDef s_menuString = {"MenuString", 8, DB_NO_BLOCK, DB_FIELDS(s_menuStringFields), nullptr};
static const DBFieldDef s_itemData12Fields[] = {
    DB_Embedded(0, &s_menuString, 32),
    DB_Embedded(256, &s_menuString, 32),
};
static const DBRecordDef s_itemData12 = {"MenuItemData12", 648, DB_NO_BLOCK, DB_FIELDS(s_itemData12Fields), nullptr};

#define DB_ITEM_KIND(table, record, field)                 \
  static const DBFieldDef table##Fields[] = {field};       \
  static const DBRecordDef table = {record, 504, DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
DB_ITEM_KIND(s_itemKind6, "MenuItemTypeData6", DB_Records(400, DB_Fixed(1), &s_itemData6, 4, INL))
DB_ITEM_KIND(s_itemKind32, "MenuItemTypeData32", DB_Data(400, DB_Fixed(1), 32, 4, INL))
DB_ITEM_KIND(s_itemKind12, "MenuItemTypeData12", DB_Records(400, DB_Fixed(1), &s_itemData12, 4, INL))
DB_ITEM_KIND(s_itemKind13, "MenuItemTypeText", DB_String(400))
DB_ITEM_KIND(s_itemKind20, "MenuItemTypeData20", DB_Data(400, DB_Fixed(1), 12, 4, INL))
DB_ITEM_KIND(s_itemKind21, "MenuItemTypeData21", DB_Data(400, DB_Fixed(1), 4, 4, INL))
#undef DB_ITEM_KIND

static const DBRecordDef* const s_itemKinds[] = {&s_itemKind6,  &s_itemKind32, &s_itemKind12,
                                                 &s_itemKind13, &s_itemKind20, &s_itemKind21};
// The item type is the u32 at 196.
static int DB_SelectItemTypeData(const uint8_t* item, const DBRecordPath*) {
  uint32_t type;
  memcpy(&type, item + 196, 4);
  switch (type) {
    case 6:
      return 0;
    case 0:
    case 4:
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
      return 1;
    case 12:
      return 2;
    case 13:
      return 3;
    case 20:
      return 4;
    case 21:
      return 5;
    default:
      return -1;
  }
}
static const DBSelectDef s_itemKind = {DB_SelectItemTypeData, s_itemKinds, 6};

static const DBFieldDef s_itemFields[] = {
    DB_Embedded(0, &s_window),
    DB_String(240),
    DB_Embedded(264, &g_menuOperandListRefRecord),
    DB_Embedded(272, &g_menuOperandListRefRecord),
    DB_Embedded(280, &g_menuOperandListRefRecord),
    DB_Embedded(288, &g_menuOperandListRefRecord),
    DB_Embedded(296, &g_menuOperandListRefRecord),
    DB_Embedded(304, &g_menuOperandListRefRecord),
    DB_Embedded(312, &g_menuOperandListRefRecord),
    DB_Embedded(320, &g_menuOperandListRefRecord),
    DB_Embedded(328, &g_menuOperandListRefRecord),
    DB_String(336),
    DB_String(344),
    DB_Records(352, DB_Fixed(1), &g_menuStatementNodeRecord, 4, INL),
    DB_String(360),
    DB_String(368),
    DB_AssetRef(384, ASSET_TYPE_SOUND),
    DB_Select(400, &s_itemKind),
    DB_Records(416, DB_I32At(408), &g_menuHandlerEntryRecord, 4, INL),
    DB_Embedded(424, &g_menuScriptBlockRefRecord),
    DB_Embedded(432, &g_menuScriptBlockRefRecord),
    DB_Embedded(440, &g_menuScriptBlockRefRecord),
    DB_Embedded(448, &g_menuScriptBlockRefRecord),
    DB_Embedded(496, &g_menuScriptBlockRefRecord),
};
static const DBRecordDef s_item = {"MenuItemDef", 504, DB_NO_BLOCK, DB_FIELDS(s_itemFields), nullptr};

static const DBFieldDef s_itemPointerFields[] = {DB_Records(0, DB_Fixed(1), &s_item, 4, INL)};
static const DBRecordDef s_itemPointer = {"MenuItemPointer", 8, DB_NO_BLOCK, DB_FIELDS(s_itemPointerFields), nullptr};

static const DBFieldDef s_menuFields[] = {
    DB_Records(0, DB_Fixed(1), &s_defData, 4, INL),
    DB_Embedded(8, &s_window),
    DB_Records(192, DB_I32At(184), &s_itemPointer, 8, INL),
};
static const DBRecordDef s_menu = {"MenuDef", 200, DB_HEADER_BLOCK, DB_FIELDS(s_menuFields), nullptr};

const DBAssetDef g_menuAssetDefs[] = {
    {ASSET_TYPE_MENU, &s_menu, 4, nullptr},
};
const int g_menuAssetDefCount = static_cast<int>(sizeof(g_menuAssetDefs) / sizeof(g_menuAssetDefs[0]));
