#pragma once
// What the player of an in-process engine sees: the frame buffer once at rest, and the test
// map's room once the player stands in it.

#include "cgame/art/cg_clut.h"
#include "cgame/view/cg_view.h"
#include "render/backend/r_rendertarget.h"
#include "support/engine_target_read.h"

namespace q7test {

using ScreenPicture = TargetRead;

// The screen once two reads a few frames apart agree: the player has come to rest in the room.
inline ScreenPicture ReadSettledScreen() {
  return ReadSettled([] { return ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4); });
}

// The view shows the map's colour table, fully blended in: the player is in the map's room.
inline bool ShowsMapTable() {
  const CgColorTableState* s = CG_GetClutState(0);
  return s && CG_GetMapClut() && s->images[s->activeSlot] == CG_GetMapClut() && s->fraction >= 1.0f;
}

}  // namespace q7test
