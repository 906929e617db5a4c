// The records of the collision map, weapon, virtual leaderboard and menu assets whose loaders
// lie in this group, held by a test header (their own headers' tables come with their groups):
// menu operands by kind, a chain of statements, script blocks shared by offset, list triples,
// dynamic entity and weapon records.

#include <gtest/gtest.h>

#include "database/db_mark.h"
#include "database/load/db_shared_records.h"
#include "db_load_support.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;

// A header of the menu type's size with its name at 8, holding one of each record.
const DBFieldDef s_holderFields[] = {
    DB_String(8),
    DB_Embedded(16, &g_menuOperandListRefRecord),
    DB_Records(24, DB_Fixed(1), &g_menuStatementNodeRecord, 4, INL),
    DB_Embedded(32, &g_menuHandlerEntryRecord),
    DB_Embedded(48, &g_menuListTripleRefRecord),
    DB_Records(56, DB_Fixed(1), &g_colDynEntDefRecord, 4, INL),
    DB_Embedded(64, &g_weaponCamoMaterialsRecord),
    DB_Records(120, DB_Fixed(1), &g_weaponNoteTrackMapRecord, 4, INL),
    DB_Records(128, DB_Fixed(1), &g_virtualLeaderboardColumnRecord, 4, INL),
    DB_Records(136, DB_Fixed(1), &g_weaponAnimOverrideRecord, 4, INL),
    DB_Records(144, DB_Fixed(1), &g_weaponFxOverrideRecord, 4, INL),
    DB_Records(152, DB_Fixed(1), &g_colNamedEntryRecord, 4, INL),
};
const DBRecordDef s_holder = {"GroupRecordsHolder", 200, DB_RECORD_BLOCK_DATA, s_holderFields,
                              static_cast<int>(sizeof(s_holderFields) / sizeof(s_holderFields[0])), nullptr};
const DBAssetDef s_holderAsset = {ASSET_TYPE_MENU, &s_holder, 4, nullptr};

void Put(uint8_t* record, size_t at, const void* pointer) { memcpy(record + at, &pointer, 8); }
template <typename T>
void PutValue(uint8_t* record, size_t at, T value) {
  memcpy(record + at, &value, sizeof(T));
}

// A header of a type with only a name (at 0), for references to resolve to.
struct Named {
  alignas(16) uint8_t bytes[XASSET_MAX_HEADER_SIZE] = {};
  explicit Named(const char* name) { Put(bytes, 0, name); }
};

class GroupRecordsTest : public RecordLoadTest {
 protected:
  void SetUp() override {
    RecordLoadTest::SetUp();
    DB_SetAssetDef(ASSET_TYPE_MENU, &s_holderAsset);
    oldMark = DB_SetMarkHeaderRecord(ASSET_TYPE_MENU, &s_holder);
  }
  void TearDown() override {
    DB_SetAssetDef(ASSET_TYPE_MENU, nullptr);
    DB_SetMarkHeaderRecord(ASSET_TYPE_MENU, oldMark);
    RecordLoadTest::TearDown();
  }
  const DBRecordDef* oldMark = nullptr;
};

uintptr_t Align(uintptr_t at, uintptr_t to) { return (at + to - 1) & ~(to - 1); }

}  // namespace

TEST_F(GroupRecordsTest, MenuExpressionsStatementsAndScriptBlocks) {
  const char* const strings[] = {nullptr, "note_a", "note_b"};
  // Operands: kind 7 holds nothing to resolve; kind 0 a string.
  alignas(8) uint8_t operands[2][16] = {};
  PutValue<uint64_t>(operands[0], 0, 0x1111);
  operands[0][8] = 7;
  Put(operands[1], 0, "after");
  const void* operandPointers[2] = {operands[0], operands[1]};
  alignas(8) uint8_t operandList[16] = {};
  PutValue<int32_t>(operandList, 0, 2);
  Put(operandList, 8, operandPointers);
  // A chain of three statements; the second has an operand list of one string.
  alignas(8) uint8_t midOperand[16] = {};
  Put(midOperand, 0, "mid");
  const void* midPointers[1] = {midOperand};
  alignas(8) uint8_t midList[16] = {};
  PutValue<int32_t>(midList, 0, 1);
  Put(midList, 8, midPointers);
  alignas(8) uint8_t nodes[3][24] = {};
  Put(nodes[0], 16, nodes[1]);
  Put(nodes[1], 8, midList);
  Put(nodes[1], 16, nodes[2]);
  // One script block, named by the handler and again by the triple's block list.
  alignas(8) uint8_t value[16] = {};
  Put(value, 0, "cmd");
  PutValue<uint32_t>(value, 8, 2);
  alignas(8) uint8_t block[112] = {};
  PutValue<int32_t>(block, 0, 1);
  Put(block, 8, value);
  const void* blockRefs[1] = {block};
  alignas(8) uint8_t named[16] = {};
  Put(named, 8, "named");
  const void* namedPointers[1] = {named};
  const char* listStrings[2] = {"s0", "s1"};
  alignas(8) uint8_t triple[48] = {};
  PutValue<int32_t>(triple, 0, 1);
  Put(triple, 8, blockRefs);
  PutValue<int32_t>(triple, 16, 1);
  Put(triple, 24, namedPointers);
  PutValue<int32_t>(triple, 32, 2);
  Put(triple, 40, listStrings);
  // Dynamic entity and weapon records.
  Named model("crate"), effect("fx/burst"), sound("thud"), preset("pp_wood"), material("m_camo"), anim("anim_a");
  alignas(8) uint8_t dynEnt[136] = {};
  Put(dynEnt, 32, model.bytes);
  Put(dynEnt, 48, effect.bytes);
  Put(dynEnt, 56, sound.bytes);
  Put(dynEnt, 64, preset.bytes);
  uint8_t data44[44] = {9};
  Put(dynEnt, 72, data44);
  uint32_t notes[2][36] = {};
  notes[0][35] = 1;
  notes[1][0] = 2;
  alignas(8) uint8_t noteMap[24] = {};
  Put(noteMap, 8, notes[0]);
  Put(noteMap, 16, notes[1]);
  alignas(8) uint8_t column[24] = {};
  Put(column, 0, "kills");
  alignas(8) uint8_t animOverride[32] = {};
  Put(animOverride, 16, anim.bytes);
  alignas(8) uint8_t fxOverride[24] = {};
  Put(fxOverride, 8, effect.bytes);
  alignas(8) uint8_t colNamed[16] = {};
  Put(colNamed, 0, "col_named");

  alignas(8) static uint8_t holder[200] = {};
  Put(holder, 8, "holder");
  Put(holder, 16, operandList);
  Put(holder, 24, nodes[0]);
  Put(holder, 40, block);
  Put(holder, 48, triple);
  Put(holder, 56, dynEnt);
  for (int i = 0; i < 4; i++) Put(holder, 64 + 8 * static_cast<size_t>(i), material.bytes);
  Put(holder, 120, noteMap);
  Put(holder, 128, column);
  Put(holder, 136, animOverride);
  Put(holder, 144, fxOverride);
  Put(holder, 152, colNamed);
  ASSERT_TRUE(ReadOk(Wrap(Write({{ASSET_TYPE_SOUND, sound.bytes}, {ASSET_TYPE_MENU, holder}}, {strings, strings + 3}))));

  const uint8_t* loaded = Find(ASSET_TYPE_MENU, "holder");
  ASSERT_NE(loaded, nullptr);
  // Kind 7 loads nothing beyond its 16 bytes: the next operand follows at once.
  const uint8_t* pointers = PtrAt(PtrAt(loaded, 16), 8);
  const uint8_t* first = PtrAt(pointers, 0);
  EXPECT_EQ(At<uint64_t>(first, 0), 0x1111u);
  EXPECT_EQ(PtrAt(pointers, 8), first + 16);
  EXPECT_STREQ(TextAt(first + 16, 0), "after");
  // The chain: 24 bytes, the node's operand list, then the next 24 bytes.
  const uint8_t* n1 = PtrAt(loaded, 24);
  const uint8_t* n2 = PtrAt(n1, 16);
  EXPECT_EQ(n2, n1 + 24);
  const uintptr_t list = reinterpret_cast<uintptr_t>(n2) + 24;
  const uintptr_t array = Align(list + 16, 8);
  const uintptr_t operand = Align(array + 8, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(n2, 16)), Align(operand + 16 + 4, 4));
  EXPECT_STREQ(TextAt(reinterpret_cast<const void*>(operand), 0), "mid");
  EXPECT_EQ(PtrAt(PtrAt(n2, 16), 16), nullptr);
  // The script block named twice is loaded once.
  const uint8_t* handlerBlock = PtrAt(loaded, 40);
  const uint8_t* tripleLoaded = PtrAt(loaded, 48);
  EXPECT_EQ(PtrAt(PtrAt(tripleLoaded, 8), 0), handlerBlock);
  EXPECT_STREQ(TextAt(PtrAt(handlerBlock, 8), 0), "cmd");
  EXPECT_STREQ(TextAt(PtrAt(PtrAt(tripleLoaded, 24), 0), 8), "named");
  EXPECT_STREQ(TextAt(PtrAt(tripleLoaded, 40), 8), "s1");

  const uint8_t* dyn = PtrAt(loaded, 56);
  EXPECT_STREQ(TextAt(PtrAt(dyn, 32), 0), "crate");
  EXPECT_EQ(PtrAt(dyn, 56), Find(ASSET_TYPE_SOUND, "thud"));
  EXPECT_EQ(PtrAt(dyn, 72)[0], 9);
  EXPECT_EQ(PtrAt(loaded, 64), PtrAt(loaded, 88));
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(PtrAt(loaded, 120), 8), 35 * 4)), "note_a");
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(PtrAt(loaded, 120), 16), 0)), "note_b");
  EXPECT_STREQ(TextAt(PtrAt(loaded, 128), 0), "kills");
  EXPECT_STREQ(TextAt(PtrAt(PtrAt(loaded, 136), 16), 0), "anim_a");
  EXPECT_EQ(PtrAt(PtrAt(loaded, 144), 8), PtrAt(dyn, 48));
  EXPECT_STREQ(TextAt(PtrAt(loaded, 152), 0), "col_named");

  // A sound held as a reference (not by name) fails the walk when it cannot be marked.
  DB_LockRegistryWrite();
  DB_FindXAssetEntry(ASSET_TYPE_SOUND, "thud")->zoneIndex = 0;
  DB_FindXAssetEntry(ASSET_TYPE_SOUND, "thud")->flags = 0;
  DB_FindXAssetEntry(ASSET_TYPE_MENU, "holder")->flags = 0;
  const int walked = DB_MarkXAssetTree(DB_FindXAssetEntry(ASSET_TYPE_MENU, "holder"), XASSET_FLAG_IN_USE, false);
  DB_UnlockRegistryWrite();
  EXPECT_EQ(walked, 0);
}
