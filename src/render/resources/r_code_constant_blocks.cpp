#include "render/resources/r_code_constant_blocks.h"

#include <cstring>

#include "render/frontend/r_scene.h"

namespace {
// The client game writes these on the main thread; each scene view takes a copy with its frame,
// so the back end never reads what the next frame is writing.
float s_blocks[GFX_MAX_LOCAL_CLIENTS][R_CODE_CONSTANT_BLOCKS][R_CODE_CONSTANT_BLOCK_VALUES];

bool R_CodeConstantBlockValid(int localClient, int block) {
  return localClient >= 0 && localClient < GFX_MAX_LOCAL_CLIENTS && block >= 0 && block < R_CODE_CONSTANT_BLOCKS;
}
}  // namespace

void R_GetCodeConstantBlock(int localClient, int block, float* out) {
  if (!R_CodeConstantBlockValid(localClient, block)) {
    memset(out, 0, sizeof(float) * R_CODE_CONSTANT_BLOCK_VALUES);
    return;
  }
  memcpy(out, s_blocks[localClient][block], sizeof(s_blocks[0][0]));
}

void R_SetCodeConstantBlock(int localClient, int block, const float* values) {
  if (!R_CodeConstantBlockValid(localClient, block)) return;
  memcpy(s_blocks[localClient][block], values, sizeof(s_blocks[0][0]));
}
