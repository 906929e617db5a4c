/*
 * Exercises the stream that places zone data into memory blocks, and the fields that refer back
 * into those blocks. A push selects a block, loads advance its position, and a pop returns to the
 * block beneath, so most checks compare the current position with a block's base plus a known
 * count. The stream state is global, so the fixture sets it up again for each test over its own
 * small blocks.
 */
#include "database/zone/db_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "support/expect_error.h"

namespace {

class ZoneStreamTest : public ::testing::Test {
 protected:
  ComErrorJumpPoint jumpPoint;
  // Each block is 256 bytes and starts at a multiple of 256, because the array itself is aligned
  // to 4096. The alignment tests rely on this when they expect fixed offsets such as 128.
  alignas(4096) uint8_t memory[ZONE_BLOCK_COUNT][256];
  ZoneMemoryBlock blocks[ZONE_BLOCK_COUNT];

  void SetUp() override {
    // A non-zero fill lets a test tell zeroed bytes from bytes that were left alone.
    memset(memory, 0xAB, sizeof(memory));
    for (int i = 0; i < ZONE_BLOCK_COUNT; i++) blocks[i] = {memory[i], sizeof(memory[i])};
    DB_InitStreams(blocks);
  }
  uint8_t* Base(uint32_t block) { return blocks[block].data; }
};

// A stored reference keeps the offset plus one in its low 32 bits, so 17 with block 3 above it
// decodes to offset 16, and encoding adds the one back.
TEST(ZoneStreamOffsets, DecodeBlockAndOffset) {
  struct Case {
    uint64_t value;
    uint32_t block;
    uint32_t offset;
    bool valid;
  };
  const Case cases[] = {
      {(uint64_t{3} << 32) | 17, 3, 16, true},
      {1, 0, 0, true},
      {(uint64_t{6} << 32) | 0xFFFFFFFFull, 6, 0xFFFFFFFE, true},
      {(uint64_t{7} << 32) | 1, 7, 0, false},
      // Only bits 32 to 35 name the block.
      {(uint64_t{0x12} << 32) | 5, 2, 4, true},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that both outputs are written even when the block number is refused.
    uint32_t block = 99;
    uint32_t offset = 99;
    EXPECT_EQ(DB_DecodeBlockOffset(c.value, &block, &offset), c.valid) << std::hex << c.value;
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(offset, c.offset);
  }
  EXPECT_EQ(DB_EncodeBlockOffset(3, 16), (uint64_t{3} << 32) | 17);
}

TEST_F(ZoneStreamTest, PushAndPopKeepEachBlocksPosition) {
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  EXPECT_EQ(DB_GetStreamBlock(), ZONE_BLOCK_DATA);
  EXPECT_EQ(DB_GetStreamPos(), Base(3));
  DB_LoadXFileData(false, DB_GetStreamPos(), 10);  // nothing: read with an enclosing record
  EXPECT_EQ(DB_GetStreamPos(), Base(3));
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  DB_LoadXFileData(true, DB_GetStreamPos(), 24);
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);  // the same block: the same position
  EXPECT_EQ(DB_GetStreamPos(), Base(2) + 24);
  DB_PopStreamPos();
  EXPECT_EQ(DB_GetStreamPos(), Base(2) + 24);
  DB_PopStreamPos();
  EXPECT_EQ(DB_GetStreamBlock(), ZONE_BLOCK_DATA);
  DB_PopStreamPos();
  EXPECT_EQ(DB_GetStreamBlock(), ZONE_BLOCK_TEMP);
  // Block 2 was popped completely, yet a new push resumes after the 24 bytes already loaded there.
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  EXPECT_EQ(DB_GetStreamPos(), Base(2) + 24);
  DB_PopStreamPos();
  EXPECT_EQ(DB_GetStreamDepth(), 0);
}

TEST_F(ZoneStreamTest, RuntimeBlockIsZeroFilledWithoutReading) {
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  uint8_t* at = DB_GetStreamPos();
  // No zone is being read: any read from the file would be a failure.
  DB_LoadXFileData(true, at, 24);
  for (int i = 0; i < 24; i++) EXPECT_EQ(at[i], 0) << i;
  // The byte just past the 24 keeps its fill, so the zeroing stops at the requested size.
  EXPECT_EQ(at[24], 0xAB);
  DB_PopStreamPos();
}

TEST_F(ZoneStreamTest, PoppingOutOfBlockZeroGivesItsBytesBack) {
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  DB_PushStreamPos(ZONE_BLOCK_TEMP);
  uint8_t* start = DB_GetStreamPos();
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  DB_LoadXFileData(true, DB_GetStreamPos(), 8);
  // The 8 bytes went to block 2, so block 0 is current again with its position unmoved.
  DB_PopStreamPos();
  DB_AlignStreamPosTo(64);
  EXPECT_EQ(DB_GetStreamPos(), start);  // block 0 at its base: already aligned
  DB_PopStreamPos();
  DB_PushStreamPos(ZONE_BLOCK_TEMP);
  EXPECT_EQ(DB_GetStreamPos(), start);
  DB_PopStreamPos();
  DB_PopStreamPos();
}

TEST_F(ZoneStreamTest, AlignmentAndBlockEnds) {
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  DB_LoadXFileData(true, DB_GetStreamPos(), 5);
  // Position 5 rounds up to 8, then 8 rounds up to 128. The 128 bytes loaded next end at 256, the
  // size of the block.
  EXPECT_EQ(DB_AlignStreamPos(), Base(2) + 8);
  EXPECT_EQ(DB_AlignStreamPosTo(128), Base(2) + 128);
  DB_LoadXFileData(true, DB_GetStreamPos(), 128);  // exactly to the end
  Q7_EXPECT_COM_ERROR(DB_LoadXFileData(true, DB_GetStreamPos(), 1), ERR_DROP, "Disc read error");
  // Passing the block's start as the destination does not help: the stream itself stands at the
  // end.
  Q7_EXPECT_COM_ERROR(DB_LoadXFileData(true, Base(2), 1), ERR_DROP, "Disc read error");
}

TEST_F(ZoneStreamTest, StackIsSixtyFourDeep) {
  for (int i = 0; i < ZONE_STREAM_STACK_DEPTH; i++) DB_PushStreamPos(ZONE_BLOCK_DATA);
  Q7_EXPECT_COM_ERROR(DB_PushStreamPos(ZONE_BLOCK_DATA), ERR_DROP, "Disc read error");
  // Empties the full stack, so the pop that follows has nothing to take off.
  DB_InitStreams(blocks);
  Q7_EXPECT_COM_ERROR(DB_PopStreamPos(), ERR_DROP, "Disc read error");
  Q7_EXPECT_COM_ERROR(DB_PushStreamPos(7), ERR_DROP, "Disc read error");
}

TEST_F(ZoneStreamTest, StreamOffsetsResolveInsideTheirBlock) {
  uint64_t field = (uint64_t{3} << 32) | 17;
  DB_ConvertOffsetToPointer(&field, 8);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(field), Base(3) + 16);

  struct Bad {
    const char* label;
    uint64_t value;
    uint64_t size;
  };
  // With 256-byte blocks, 257 means offset 256, the first byte outside. 250 means offset 249, and
  // 8 bytes from there end at 257, one too far. A low half of 0 wraps to 0xFFFFFFFF when the one
  // is subtracted.
  const Bad bad[] = {
      {"block 7", (uint64_t{7} << 32) | 1, 1},
      {"past the block", (uint64_t{3} << 32) | 257, 1},
      {"target runs past the block", (uint64_t{3} << 32) | 250, 8},
      {"offset 0xFFFFFFFF", uint64_t{3} << 32, 1},
      {"block 0 is given back after the load", 1, 1},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.label);
    uint64_t value = b.value;
    Q7_EXPECT_COM_ERROR(DB_ConvertOffsetToPointer(&value, b.size), ERR_DROP, "Disc read error");
  }

  // Five letters and the terminator fill bytes 250 to 255, the last of the block.
  memcpy(Base(6) + 250, "abcde", 6);
  char* text = reinterpret_cast<char*>((uint64_t{6} << 32) | 251);
  DB_ConvertOffsetToString(&text);
  EXPECT_STREQ(text, "abcde");
  // Overwrites the terminator too, so the search for the string's end reaches the block's end and
  // must fail there.
  memset(Base(6) + 250, 'z', 6);
  text = reinterpret_cast<char*>((uint64_t{6} << 32) | 251);
  Q7_EXPECT_COM_ERROR(DB_ConvertOffsetToString(&text), ERR_DROP, "Disc read error");
}

TEST_F(ZoneStreamTest, AliasReferencesNameReservedSlotsOfTheirKind) {
  // Both hold the same value; it is their addresses that tell the kinds apart.
  const char imageKind = 0, materialKind = 0;
  DB_PushStreamPos(ZONE_BLOCK_DATA);
  DB_LoadXFileData(false, DB_GetStreamPos(), 0);
  DB_PushStreamPos(ZONE_BLOCK_RUNTIME);
  XAssetHeader* slot = DB_AllocStreamPos(&imageKind);
  EXPECT_EQ(DB_GetStreamBlock(), ZONE_BLOCK_RUNTIME);  // the slot is taken in block 3, then back
  EXPECT_EQ(reinterpret_cast<uint8_t*>(slot), Base(3));
  EXPECT_EQ(*slot, nullptr);
  int asset = 0;
  *slot = &asset;
  DB_PopStreamPos();
  // The header held in the slot, not the slot's address.
  XAssetHeader field = reinterpret_cast<XAssetHeader>((uint64_t{3} << 32) | 1);
  DB_ConvertOffsetToAlias(&field, &imageKind);
  EXPECT_EQ(field, &asset);
  // A slot of another kind: its header is not what the field's reader takes it for.
  field = reinterpret_cast<XAssetHeader>((uint64_t{3} << 32) | 1);
  Q7_EXPECT_COM_ERROR(DB_ConvertOffsetToAlias(&field, &materialKind), ERR_DROP, "Disc read error");
  // Bytes of block 3 that are no slot.
  field = reinterpret_cast<XAssetHeader>((uint64_t{3} << 32) | 9);
  Q7_EXPECT_COM_ERROR(DB_ConvertOffsetToAlias(&field, &imageKind), ERR_DROP, "Disc read error");
  // Offset 0 again, but in block 2: the block has to match as well as the offset.
  field = reinterpret_cast<XAssetHeader>((uint64_t{2} << 32) | 1);
  Q7_EXPECT_COM_ERROR(DB_ConvertOffsetToAlias(&field, &imageKind), ERR_DROP, "Disc read error");
}

TEST_F(ZoneStreamTest, ScriptStringIndexMustBeInTheList) {
  uint32_t index = 0;
  DB_ConvertZoneScriptString(&index);  // an empty list maps index 0 to no string
  EXPECT_EQ(index, 0u);
  index = 1;
  Q7_EXPECT_COM_ERROR(DB_ConvertZoneScriptString(&index), ERR_DROP, "Disc read error");
}

}  // namespace
