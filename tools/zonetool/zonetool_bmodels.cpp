#include "zonetool_bmodels.h"

#include <cmath>
#include <cstring>

#include "render/frontend/r_scene_ents.h"

namespace {

constexpr uint32_t MAP_BRUSH_MODEL_COUNT = 1512;
constexpr uint32_t MAP_BRUSH_MODELS = 1520;
constexpr uint32_t kFacesPerBox = 6;
constexpr uint32_t kNoSurfaceGroup = 0xFFFFFFFF;
// A brick red: far redder than the rooms' and models' tones, but like them red at least green at
// least blue, which tests that tell the HUD's ink from the room's colours rely on.
constexpr uint8_t kBrushColour[4] = {200, 60, 30, 255};
constexpr size_t kMaxWorldVertices = 65536;               // the indices are 16 bits

// Brush models are not baked: they take the light at the middle of the world's first face (the
// first room's floor), its lightmap and a point inside its chart.
struct BakedLight {
  uint64_t lighting = 0;
  float coord[2] = {};
};
BakedLight FirstFaceLight(const ZoneBrushModelGeometry& g) {
  BakedLight light;
  if (g.surfaces->empty() || !(*g.surfaces)[0].triCount) return light;
  const GfxWorldSurface& first = (*g.surfaces)[0];
  light.lighting = first.lighting;
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t at = first.firstIndex + i;
    if (at >= g.indices->size() || (*g.indices)[at] >= g.vertices->size()) return {};
    const GfxWorldVertex& v = (*g.vertices)[(*g.indices)[at]];
    for (int k = 0; k < 2; k++) light.coord[k] += v.lightmapCoord[k] / 3.0f;
  }
  return light;
}

// Face f of the box: along axis f / 2, on its high side when f is odd, its normal outwards.
void AddBoxFace(const ZoneBrushModelBox& box, uint32_t f, const BakedLight& light, const ZoneBrushModelGeometry& out) {
  const int axis = static_cast<int>(f / 2);
  const bool high = f & 1;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const float at = high ? box.hi[axis] : box.lo[axis];
  float normal[3] = {};
  normal[axis] = high ? 1.0f : -1.0f;
  GfxWorldSurface surface = {};
  surface.firstVertex = 0;
  surface.firstIndex = static_cast<uint32_t>(out.indices->size());
  surface.triCount = 2;
  surface.lighting = light.lighting;
  const uint16_t first = static_cast<uint16_t>(out.vertices->size());
  for (int corner = 0; corner < 4; corner++) {
    GfxWorldVertex vert = {};
    vert.xyz[axis] = at;
    vert.xyz[u] = (corner == 1 || corner == 2) ? box.hi[u] : box.lo[u];
    vert.xyz[v] = corner >= 2 ? box.hi[v] : box.lo[v];
    std::memcpy(vert.color, kBrushColour, sizeof(vert.color));
    vert.texCoord[0] = vert.xyz[u] / 128.0f;
    vert.texCoord[1] = vert.xyz[v] / 128.0f;
    vert.normal = R_PackWorldVertexNormal(normal);
    std::memcpy(vert.lightmapCoord, light.coord, sizeof(vert.lightmapCoord));
    out.vertices->push_back(vert);
  }
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) out.indices->push_back(static_cast<uint16_t>(first + i));
  out.surfaces->push_back(surface);
  GfxCullBox cull = {};
  for (int k = 0; k < 3; k++) {
    cull.centre[k] = 0.5f * (box.lo[k] + box.hi[k]);
    cull.halfSize[k] = 0.5f * (box.hi[k] - box.lo[k]);
  }
  cull.centre[axis] = at;
  cull.halfSize[axis] = 0.0f;
  out.boxes->push_back(cull);
}

}  // namespace

bool ZoneBrushModels_ParseLine(std::istream& in, int line, std::vector<ZoneBrushModelBox>* boxes, std::string* error) {
  ZoneBrushModelBox b{};
  b.line = line;
  if (!(in >> b.lo[0] >> b.lo[1] >> b.lo[2] >> b.hi[0] >> b.hi[1] >> b.hi[2])) {
    *error = "a brush model takes six numbers";
    return false;
  }
  for (int a = 0; a < 3; a++) {
    if (!(b.lo[a] < b.hi[a])) {
      *error = "a brush model's first corner must lie below its second";
      return false;
    }
  }
  boxes->push_back(b);
  return true;
}

bool ZoneBrushModels_Build(ZoneJsonBuilder* builder, const std::vector<ZoneBrushModelBox>& models,
                           const ZoneBrushModelGeometry& out, uint8_t* header) {
  if (models.empty()) return true;
  if (out.vertices->size() + 4 * kFacesPerBox * models.size() > kMaxWorldVertices) {
    builder->error = "line " + std::to_string(models.back().line) +
                     ": more than 65536 world vertices with the brush models: the indices are 16 bits";
    return false;
  }
  const BakedLight light = FirstFaceLight(out);
  std::vector<GfxBrushModel> records(1 + models.size());
  records[0] = {};  // the world: its surfaces are the cells'
  records[0].surfaceGroup = kNoSurfaceGroup;
  for (size_t m = 0; m < models.size(); m++) {
    const ZoneBrushModelBox& box = models[m];
    GfxBrushModel& r = records[1 + m];
    r = {};
    float squared = 0;
    for (int k = 0; k < 3; k++) {
      r.centre[k] = 0.5f * (box.lo[k] + box.hi[k]);
      r.halfSize[k] = 0.5f * (box.hi[k] - box.lo[k]);
      squared += r.halfSize[k] * r.halfSize[k];
    }
    r.radius = std::sqrt(squared);
    r.surfaceGroup = kNoSurfaceGroup;
    r.firstSurface = static_cast<uint32_t>(out.surfaces->size());
    r.surfaceCount = kFacesPerBox;
    for (uint32_t f = 0; f < kFacesPerBox; f++) AddBoxFace(box, f, light, out);
  }
  const uint32_t count = static_cast<uint32_t>(records.size());
  const GfxBrushModel* kept = ZoneJson_Keep(builder, records);
  std::memcpy(header + MAP_BRUSH_MODEL_COUNT, &count, sizeof(count));
  std::memcpy(header + MAP_BRUSH_MODELS, &kept, sizeof(kept));
  return true;
}
