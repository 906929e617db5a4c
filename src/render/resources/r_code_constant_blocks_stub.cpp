/*
 * Keeps the constant blocks of two clients in one static array and copies them whole, 16 floats at
 * a time, so a read returns the last block written, or zeros before the first write.
 */
#include "render/resources/r_code_constant_blocks.h"

#include <cstring>

namespace {
constexpr int kClients = 2;
float s_blocks[kClients][R_CODE_CONSTANT_BLOCKS][R_CODE_CONSTANT_BLOCK_VALUES];
}  // namespace

// Not built yet: the blocks are kept, not uploaded.
void R_GetCodeConstantBlock(int localClient, int block, float* out) {
  if (localClient < 0 || localClient >= kClients || block < 0 || block >= R_CODE_CONSTANT_BLOCKS) {
    // The caller's buffer is filled even for a bad index, so it never holds stale values.
    memset(out, 0, sizeof(float) * R_CODE_CONSTANT_BLOCK_VALUES);
    return;
  }
  memcpy(out, s_blocks[localClient][block], sizeof(s_blocks[0][0]));
}

void R_SetCodeConstantBlock(int localClient, int block, const float* values) {
  if (localClient < 0 || localClient >= kClients || block < 0 || block >= R_CODE_CONSTANT_BLOCKS) return;
  memcpy(s_blocks[localClient][block], values, sizeof(s_blocks[0][0]));
}
