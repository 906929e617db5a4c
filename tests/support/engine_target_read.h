#pragma once
// What an engine running in the test's process drew: a render target read between two of the
// render thread's frames, and a read repeated until the picture has come to rest.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/platform/com_frame.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_screenshot.h"
#include "render/backend/r_thread.h"
#include "support/engine_in_process.h"

namespace q7test {

struct TargetRead {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> texels;  // texelBytes each, rows top down; empty when nothing was read
  bool operator==(const TargetRead& o) const = default;
};

// The whole target; empty when it has no size or the read failed. Between two of the render
// thread's frames the target is whole.
inline TargetRead ReadTargetBetweenFrames(GfxRenderTargetId id, uint32_t texelBytes) {
  TargetRead r;
  const GfxRenderTarget* rt = R_GetRenderTarget(id);
  if (!rt || !rt->width || !rt->height) return r;
  r.width = rt->width;
  r.height = rt->height;
  r.texels.resize(size_t{r.width} * r.height * texelBytes);
  R_PauseRenderThread();
  const bool read = R_ReadRenderTargetPixels(id, 0, 0, static_cast<int>(r.width), static_cast<int>(r.height),
                                             static_cast<int>(texelBytes), r.texels.data());
  R_ResumeRenderThread();
  if (!read) r = {};
  return r;
}

// read() once two reads a few frames apart agree and are not empty (the player is at rest); a
// default value when that never happens within 60 tries.
template <class Read>
auto ReadSettled(Read read, const char* file = __builtin_FILE(), int fileLine = __builtin_LINE()) -> decltype(read()) {
  const ScenarioWait wait(kScenarioPatienceMs, WaitSite{file, fileLine});
  decltype(read()) last{};
  for (int attempt = 0; attempt < 60; attempt++) {
    for (int i = 0; i < 3; i++) {
      Com_Frame();
      TheScenarioWatch().frames++;
    }
    auto now = read();
    if (now != decltype(read()){} && now == last) return now;
    last = std::move(now);
  }
  return {};
}

}  // namespace q7test
