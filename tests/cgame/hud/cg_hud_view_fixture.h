#pragma once
// The view the HUD's world-anchored tests look through: a 1280 x 720 screen (its 4:3 area 1.5
// pixels a unit), the view at the origin looking down +x, no entities, and an empty snapshot as
// both the current and the next one.

#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"

namespace q7test {

inline ClientGameSnapshot* SetUpHudView(int32_t time) {
  ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->time = time;
  cg->scene = GfxSceneDef{};
  for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // forward x, left y, up z
  cg->scene.tanHalfFovX = 1.0f;
  cg->scene.tanHalfFovY = 0.5625f;
  std::memset(g_cgEntities, 0, sizeof(g_cgEntities));
  ClientGameSnapshot* snap = &cgameGlob[0].snapshots[0];
  std::memset(static_cast<void*>(snap), 0, sizeof(*snap));
  cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = snap;
  return snap;
}

// Each picture of the current command list, in order.
template <typename Visit>
void ForEachDrawnPic(Visit visit) {
  const GfxCmdList* list = R_GetCurrentCommandList();
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    std::memcpy(&header, list->base + at, sizeof(header));
    if (header.size < sizeof(header)) break;
    if (header.id == RC_DRAW_PIC) {
      GfxCmdDrawPic pic;
      std::memcpy(&pic, list->base + at, sizeof(pic));
      visit(pic);
    }
    at += header.size;
  }
}

}  // namespace q7test
