// Stored records of menus: the menu header with its window and window data, its items with the
// data their type chooses, and the event script blocks (shared by offset between fields). The
// expressions, statements, script blocks and lists come from the menu records of the group
// before. Here "shared" pointers may be stream offsets; the others are inline whenever non-zero.
// Fields are in load order, which for the window data is not that of their offsets.

#include <cstring>
#include <unordered_set>

#include "core/platform/com_error.h"
#include "database/load/db_shared_records.h"

#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

static const DBFieldDef s_windowFields[] = {
    DB_String(0),
    DB_String(48),
    DB_AssetRef(168, ASSET_TYPE_MATERIAL),
};
// The same window record opens an item at offset 0 and sits at 8 in the menu header. The checks
// below rely on this when they take the name for a message from the pointer at 0 of an item and at
// 8 of a menu.
static const DBRecordDef s_window = {"MenuWindow", 176, DB_NO_BLOCK, DB_FIELDS(s_windowFields), nullptr};

// The stream holds 272 first and 40 before 32. Sorting these rows by offset would load each part's
// bytes into another field. The offsets that DB_CheckMenu walks must stay in step with the rows
// here.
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
// Two runs of 32 string pointers: 32 × 8 = 256 bytes, so the first run ends where the second
// begins, and the second ends at 512.
static const DBFieldDef s_itemData12Fields[] = {
    DB_Embedded(0, &s_menuString, 32),
    DB_Embedded(256, &s_menuString, 32),
};
static const DBRecordDef s_itemData12 = {"MenuItemData12", 648, DB_NO_BLOCK, DB_FIELDS(s_itemData12Fields), nullptr};

// Every variant repeats the item's full size and the offset 400, since a variant describes the
// whole item and not only the pointer that it interprets.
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
  // The result is a position in s_itemKinds, so the two must change together. DB_MenuItemDataSize
  // also calls this with a mere 200 bytes and a null path, so it must read nothing beyond the type
  // and must not touch the path.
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

// The menu's items are an array of pointers, each followed separately, so a zero entry is possible
// and DB_CheckMenu skips it.
static const DBFieldDef s_itemPointerFields[] = {DB_Records(0, DB_Fixed(1), &s_item, 4, INL)};
static const DBRecordDef s_itemPointer = {"MenuItemPointer", 8, DB_NO_BLOCK, DB_FIELDS(s_itemPointerFields), nullptr};

static const DBFieldDef s_menuFields[] = {
    DB_Records(0, DB_Fixed(1), &s_defData, 4, INL),
    DB_Embedded(8, &s_window),
    DB_Records(192, DB_I32At(184), &s_itemPointer, 8, INL),
};
static const DBRecordDef s_menu = {"MenuDef", 200, DB_HEADER_BLOCK, DB_FIELDS(s_menuFields), nullptr};

// ---- checks of a loaded menu ----
// The menu code trusts these: an item's dataType picks the record its type data is read as, a
// multiple-choice count indexes its 32 entries, an expression target one of 19 properties, and
// statements refer to statements, which must not lead back to themselves.

namespace {

// Also the length of DBMenuCheck's path array, so the depth test in DB_CheckMenuStatement is what
// keeps its writes inside that array.
constexpr int DB_MENU_MAX_NESTING = 32;
constexpr int DB_MENU_MULTI_MAX = 32;
constexpr int DB_MENU_EXPRESSION_TARGETS = 19;

// Copies the bytes out, so the offset need not be aligned for T. T must be a type that may be
// copied bytewise.
template <typename T>
T DB_MenuField(const uint8_t* record, int offset) {
  T value;
  memcpy(&value, record + offset, sizeof(T));
  return value;
}
const uint8_t* DB_MenuPointer(const uint8_t* record, int offset) { return DB_MenuField<const uint8_t*>(record, offset); }

// The bytes of the record an item kind's type data is: 0 for none, -1 for a text (of any length).
int DB_MenuItemDataSize(int32_t type) {
  // The first two sizes stand in the opposite order to the variants, and the return below swaps
  // them. Type 6 is variant 0 and gives 472, type 4 is variant 1 and gives 32, type 20 is variant
  // 4 and gives 12, and type 1 has no variant and gives 0.
  static const int kSizes[] = {32, 472, 648, -1, 12, 4};
  uint8_t item[200] = {};
  memcpy(item + 196, &type, 4);
  const int variant = DB_SelectItemTypeData(item, nullptr);
  return variant == 1 ? kSizes[0] : variant == 0 ? kSizes[1] : variant < 0 ? 0 : kSizes[variant];
}

// State for one menu's walk. The set holds statements whose whole subtree has been checked; path
// holds those still open, of which only the first depth entries are valid.
struct DBMenuCheck {
  const char* menu;
  std::unordered_set<const uint8_t*> statementsDone;
  const uint8_t* path[DB_MENU_MAX_NESTING];
  int depth;
};

// Callers carry on without a return after this call, so they depend on the ERR_DROP error not
// coming back to them.
void DB_MenuRefused(const DBMenuCheck* check, const char* fault) {
  Com_Error(ERR_DROP, "menu %s: %s", check->menu, fault);
}

void DB_CheckMenuStatement(DBMenuCheck* check, const uint8_t* statement) {
  // Statements can be shared by many fields; the set has each one walked once, however often it is
  // referred to.
  if (!statement || check->statementsDone.count(statement)) return;
  for (int i = 0; i < check->depth; i++) {
    if (check->path[i] == statement) DB_MenuRefused(check, "an expression refers to itself");
  }
  // With 32 statements open there is no room for another, so the test must precede the write to
  // path.
  if (check->depth == DB_MENU_MAX_NESTING) DB_MenuRefused(check, "expressions nest too deep");
  check->path[check->depth++] = statement;
  const int32_t count = DB_MenuField<int32_t>(statement, 0);
  const uint8_t* entries = DB_MenuPointer(statement, 8);
  for (int32_t e = 0; entries && e < count; e++) {
    const uint8_t* entry = entries + 16 * e;
    // An entry is 16 bytes. Only with 1 at 12 and 3 at 8 is the value at 0 a pointer to another
    // statement; in other entries it must not be followed.
    if (DB_MenuField<uint32_t>(entry, 12) == 1 && DB_MenuField<uint32_t>(entry, 8) == 3) {
      DB_CheckMenuStatement(check, DB_MenuPointer(entry, 0));
    }
  }
  check->depth--;
  // Entered only after the walk. If it were entered at the start, a statement leading back to
  // itself would count as done and the loop would go unnoticed.
  check->statementsDone.insert(statement);
}

// Kind 1 has a nested set at 0 and a statement at 8 of its data, kind 2's data is itself a set,
// and kinds 3 to 6 have a statement at 8. Sets are not remembered, so one that contains itself
// ends at the nesting limit.
void DB_CheckMenuHandlers(DBMenuCheck* check, const uint8_t* set, int nesting) {
  if (!set) return;
  if (nesting == DB_MENU_MAX_NESTING) DB_MenuRefused(check, "event handlers nest too deep");
  const int32_t count = DB_MenuField<int32_t>(set, 0);
  const uint8_t* handlers = DB_MenuPointer(set, 8);
  for (int32_t i = 0; handlers && i < count; i++) {
    const uint8_t* handler = DB_MenuPointer(handlers, 8 * i);
    if (!handler) continue;
    const uint8_t* data = DB_MenuPointer(handler, 0);
    const uint8_t kind = handler[8];
    if (!data) continue;
    if (kind == 1) {
      DB_CheckMenuHandlers(check, DB_MenuPointer(data, 0), nesting + 1);
      DB_CheckMenuStatement(check, DB_MenuPointer(data, 8));
    } else if (kind == 2) {
      DB_CheckMenuHandlers(check, data, nesting + 1);
    } else if (kind >= 3 && kind <= 6) {
      DB_CheckMenuStatement(check, DB_MenuPointer(data, 8));
    }
  }
}

// Keys form a chain through the pointer at 16, and each starts its handlers afresh at nesting 0.
void DB_CheckMenuKeys(DBMenuCheck* check, const uint8_t* key) {
  for (; key; key = DB_MenuPointer(key, 16)) DB_CheckMenuHandlers(check, DB_MenuPointer(key, 8), 0);
}

void DB_CheckMenuItem(DBMenuCheck* check, const uint8_t* item) {
  const int32_t type = DB_MenuField<int32_t>(item, 196);
  const int32_t dataType = DB_MenuField<int32_t>(item, 200);
  // A kind without type data leaves the stored bytes unresolved: they are no pointer.
  if (DB_MenuItemDataSize(type) == 0) memset(const_cast<uint8_t*>(item) + 400, 0, 8);
  // Read after the clearing above, so a kind without type data gives null here and the tests on
  // data below are skipped.
  const uint8_t* data = DB_MenuPointer(item, 400);
  // The edit-field and list-box accessors go by dataType: the record they hand out must lie
  // within the one the type loaded.
  const int asked = DB_MenuItemDataSize(dataType);
  const int loaded = DB_MenuItemDataSize(type);
  // A text counts as -1 and so is too small for either record. Type 4 with dataType 6 is refused,
  // as 32 is less than 472, while type 12 with dataType 6 passes, as 648 covers 472.
  if (data && (asked == 32 || asked == 472) && (loaded < asked)) {
    Com_Error(ERR_DROP, "menu %s: item %s of kind %d names the type data of kind %d", check->menu,
              DB_MenuPointer(item, 0) ? reinterpret_cast<const char*>(DB_MenuPointer(item, 0)) : "(unnamed)", type,
              dataType);
  }
  if (type == 12 && data) {
    const int32_t count = DB_MenuField<int32_t>(data, 640);
    if (count < 0 || count > DB_MENU_MULTI_MAX) DB_MenuRefused(check, "a multiple-choice item counts past its 32 values");
  }
  if (type == 6 && data) {
    DB_CheckMenuHandlers(check, DB_MenuPointer(data, 416), 0);
    DB_CheckMenuStatement(check, DB_MenuPointer(data, 464));
  }
  for (int offset = 264; offset <= 328; offset += 8) DB_CheckMenuHandlers(check, DB_MenuPointer(item, offset), 0);
  DB_CheckMenuKeys(check, DB_MenuPointer(item, 352));
  const int32_t expressionCount = DB_MenuField<int32_t>(item, 408);
  const uint8_t* expressions = DB_MenuPointer(item, 416);
  for (int32_t i = 0; expressions && i < expressionCount; i++) {
    const int32_t target = DB_MenuField<int32_t>(expressions + 16 * i, 0);
    // Targets 0 to 18 are accepted; the test covers negative values as the stored field is signed.
    if (target < 0 || target >= DB_MENU_EXPRESSION_TARGETS) DB_MenuRefused(check, "an item expression sets no property");
    DB_CheckMenuStatement(check, DB_MenuPointer(expressions + 16 * i, 8));
  }
  for (int offset : {424, 432, 440, 448, 496}) DB_CheckMenuStatement(check, DB_MenuPointer(item, offset));
}

// The support data is a count at 0 and at 8 an array of statement pointers. Null entries need no
// test here, because DB_CheckMenuStatement returns on them.
void DB_CheckMenuExpressionSupport(DBMenuCheck* check, const uint8_t* support) {
  if (!support) return;
  const int32_t count = DB_MenuField<int32_t>(support, 0);
  const uint8_t* functions = DB_MenuPointer(support, 8);
  for (int32_t i = 0; functions && i < count; i++) DB_CheckMenuStatement(check, DB_MenuPointer(functions, 8 * i));
}

// One check state serves the menu's data and all its items, so a statement used by both is walked
// once. The menu data comes first, then each item is checked and only afterwards given its owner.
void DB_CheckMenu(void* header) {
  const uint8_t* menu = static_cast<const uint8_t*>(header);
  DBMenuCheck check;
  check.menu = DB_MenuPointer(menu, 8) ? reinterpret_cast<const char*>(DB_MenuPointer(menu, 8)) : "(unnamed)";
  check.depth = 0;
  // A default menu is all zeros: no data, which the menu list skips.
  if (const uint8_t* data = DB_MenuPointer(menu, 0)) {
    for (int offset = 24; offset <= 56; offset += 8) DB_CheckMenuHandlers(&check, DB_MenuPointer(data, offset), 0);
    DB_CheckMenuKeys(&check, DB_MenuPointer(data, 64));
    DB_CheckMenuStatement(&check, DB_MenuPointer(data, 72));
    for (int offset = 112; offset <= 160; offset += 8) DB_CheckMenuStatement(&check, DB_MenuPointer(data, offset));
    DB_CheckMenuExpressionSupport(&check, DB_MenuPointer(data, 272));
  }
  // The items' owner, which the stored image cannot hold.
  const int32_t itemCount = DB_MenuField<int32_t>(menu, 184);
  const uint8_t* items = DB_MenuPointer(menu, 192);
  for (int32_t i = 0; items && i < itemCount; i++) {
    uint8_t* item = const_cast<uint8_t*>(DB_MenuPointer(items, 8 * i));
    if (!item) continue;
    DB_CheckMenuItem(&check, item);
    // Copies the value of the menu pointer, not the menu, into the item at 256. It therefore holds
    // only while the header stays at this address.
    memcpy(item + 256, &menu, sizeof(menu));
  }
}

}  // namespace

// The last member is the function for the loaded header; it both checks the menu and fills in the
// item owners, so a menu used without it would lack them.
const DBAssetDef g_menuAssetDefs[] = {
    {ASSET_TYPE_MENU, &s_menu, 4, DB_CheckMenu},
};
const int g_menuAssetDefCount = static_cast<int>(sizeof(g_menuAssetDefs) / sizeof(g_menuAssetDefs[0]));
