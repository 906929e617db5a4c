// Stand-in, not built yet: no map gives volumes. The default volume 0 stands for the whole world;
// its sun is the world's first sun light (light 1) when the world has one.
#include "render/frontend/r_world_volumes.h"

#include "render/frontend/r_scene.h"

namespace {
constexpr GfxWorldVolume kSunlitDefault = {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, 0, {0, 0}, 0.0f, {0, 0, 0, 0}};
constexpr GfxWorldVolume kDarkDefault = {};
const GfxWorldVolumes kSunlit = {1, &kSunlitDefault};
const GfxWorldVolumes kDark = {1, &kDarkDefault};
}  // namespace

const GfxWorldVolumes* R_GetWorldVolumes() { return R_GetSceneWorld()->sunLightCount ? &kSunlit : &kDark; }
