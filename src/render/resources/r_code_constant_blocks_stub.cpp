#include "render/resources/r_code_constant_blocks.h"

#include <cstring>

namespace {
constexpr int kClients = 2;
float s_blocks[kClients][R_CODE_CONSTANT_BLOCKS][R_CODE_CONSTANT_BLOCK_VALUES];
bool InRange(int localClient, int block) {
  return localClient >= 0 && localClient < kClients && block >= 0 && block < R_CODE_CONSTANT_BLOCKS;
}
}  // namespace

// Not built yet: the blocks are kept, not uploaded.
void R_GetCodeConstantBlock(int localClient, int block, float* out) {
  if (!InRange(localClient, block)) {
    memset(out, 0, sizeof(float) * R_CODE_CONSTANT_BLOCK_VALUES);
    return;
  }
  memcpy(out, s_blocks[localClient][block], sizeof(s_blocks[0][0]));
}

void R_SetCodeConstantBlock(int localClient, int block, const float* values) {
  if (InRange(localClient, block)) memcpy(s_blocks[localClient][block], values, sizeof(s_blocks[0][0]));
}
