#pragma once
// The commands the current render command list holds.

#include "render/backend/r_cmd_list.h"

inline int Bench_CountCommands() {
  int n = 0;
  const GfxCmdList* list = R_GetCurrentCommandList();
  for (const GfxCmdHeader* h = R_FirstCommand(list); h; h = R_NextCommand(list, h)) n++;
  return n;
}
