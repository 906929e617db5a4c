#include "render/frontend/r_view_light_grid.h"

#include <cstring>

#include "render/backend/r_cmd_list.h"

void R_SetViewLightingBlock(const float* values, int count) {
  // The block is the 2-D lighting constants' command payload, float for word.
  uint32_t words[R_VIEW_LIGHTING_BLOCK_VALUES];
  if (!values || count != R_VIEW_LIGHTING_BLOCK_VALUES || !R_GetCurrentCommandList()) return;
  memcpy(words, values, sizeof(words));
  R_AddCmdSetCodeConstantBlock(words);
}
