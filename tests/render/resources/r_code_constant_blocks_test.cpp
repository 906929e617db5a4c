// A local client's code-constant blocks: each client and block keeps what was written to it, and
// a client or block out of range reads zeros and changes nothing.

#include "render/resources/r_code_constant_blocks.h"

#include <gtest/gtest.h>

#include "render/frontend/r_scene.h"

namespace {

// Each value is its index added to the base, so a value read back at the wrong index shows up as
// well as one from the wrong block.
void Fill(float* block, float base) {
  for (int i = 0; i < R_CODE_CONSTANT_BLOCK_VALUES; i++) block[i] = base + static_cast<float>(i);
}

TEST(CodeConstantBlocks, EachClientsBlocksKeepTheirOwnValues) {
  float values[R_CODE_CONSTANT_BLOCK_VALUES], read[R_CODE_CONSTANT_BLOCK_VALUES];
  for (int client = 0; client < GFX_MAX_LOCAL_CLIENTS; client++) {
    for (int block = 0; block < R_CODE_CONSTANT_BLOCKS; block++) {
      // Client 1, block 2 starts at 140. All blocks are written before the first is read, so a
      // write that lands in another client's or block's storage fails the comparison below.
      Fill(values, static_cast<float>(100 * client + 20 * block));
      R_SetCodeConstantBlock(client, block, values);
    }
  }
  for (int client = 0; client < GFX_MAX_LOCAL_CLIENTS; client++) {
    for (int block = 0; block < R_CODE_CONSTANT_BLOCKS; block++) {
      R_GetCodeConstantBlock(client, block, read);
      Fill(values, static_cast<float>(100 * client + 20 * block));
      for (int i = 0; i < R_CODE_CONSTANT_BLOCK_VALUES; i++) ASSERT_EQ(read[i], values[i]) << client << " " << block;
    }
  }
  const struct {
    // One index at a time steps just past an end of its range while the other stays valid at 0.
    int client, block;
  } kOutside[] = {{-1, 0}, {GFX_MAX_LOCAL_CLIENTS, 0}, {0, -1}, {0, R_CODE_CONSTANT_BLOCKS}};
  for (const auto& c : kOutside) {
    Fill(values, -5.0f);
    R_SetCodeConstantBlock(c.client, c.block, values);
    // Filled with 7 and up first, so the zeros must be written by the read itself.
    Fill(read, 7.0f);
    R_GetCodeConstantBlock(c.client, c.block, read);
    for (float v : read) EXPECT_EQ(v, 0.0f) << c.client << " " << c.block;
  }
  // Block (0, 0) was filled from base 0, so a stray write of -5 would show here.
  R_GetCodeConstantBlock(0, 0, read);
  EXPECT_EQ(read[0], 0.0f) << "no write out of range reached a block";
  R_GetCodeConstantBlock(GFX_MAX_LOCAL_CLIENTS - 1, R_CODE_CONSTANT_BLOCKS - 1, read);
  EXPECT_EQ(read[0], 100.0f * (GFX_MAX_LOCAL_CLIENTS - 1) + 20.0f * (R_CODE_CONSTANT_BLOCKS - 1));
}

}  // namespace
