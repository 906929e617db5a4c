#pragma once
// What the player of an in-process engine sees: the frame buffer read between two of the render
// thread's frames, and the test map's room once the player stands in it.

#include <cstdint>
#include <utility>
#include <vector>

#include "cgame/cg_clut.h"
#include "cgame/cg_view.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_screenshot.h"
#include "render/backend/r_thread.h"

namespace q7test {

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

inline ScreenPicture ReadScreen() {
  ScreenPicture p;
  const GfxRenderTarget* rt = R_GetRenderTarget(R_RENDERTARGET_FRAME_BUFFER);
  if (!rt || !rt->width || !rt->height) return p;
  p.width = rt->width;
  p.height = rt->height;
  p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  R_PauseRenderThread();
  const bool read = R_ReadRenderTargetPixels(R_RENDERTARGET_FRAME_BUFFER, 0, 0, p.width, p.height, 4, p.rgba.data());
  R_ResumeRenderThread();
  if (!read) p.rgba.clear();
  return p;
}

// The screen once two reads a few frames apart agree: the player has come to rest in the room.
inline ScreenPicture ReadSettledScreen() {
  ScreenPicture last;
  for (int attempt = 0; attempt < 60; attempt++) {
    for (int i = 0; i < 3; i++) Com_Frame();
    ScreenPicture now = ReadScreen();
    if (!now.rgba.empty() && now.rgba == last.rgba) return now;
    last = std::move(now);
  }
  return {};
}

// The view shows the map's colour table, fully blended in: the player is in the map's room.
inline bool ShowsMapTable() {
  const CgColorTableState* s = CG_GetClutState(0);
  return s && CG_GetMapClut() && s->images[s->activeSlot] == CG_GetMapClut() && s->fraction >= 1.0f;
}

}  // namespace q7test
