/*
 * Bakes lighting for axis-aligned rectangular faces into RGBA atlases and adds these to a zone as
 * images. ZoneLightmap_Bake first has PackCharts give each face a bordered chart and settle the
 * atlas heights, then runs LightTexel over the chart texels, which casts shadow rays against the
 * same faces. The bake is the shared state: ZoneLightmap_Coord and ZoneLightmap_Write read its
 * charts, heights and texels, so both must come after a successful bake. Write also queues image
 * references, which ZoneJson_Link has to resolve later.
 */
#include "zonetool_lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/db_assettypes.h"
#include "platform/gpu_device.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"

namespace {

// Byte offsets into the draw data that ZoneLightmap_Write fills: a 32-bit count, then pointers to
// arrays of that many elements.
constexpr uint32_t DRAW_LIGHTMAP_COUNT = 56;
constexpr uint32_t DRAW_LIGHTMAP_PAIRS = 64;
constexpr uint32_t DRAW_LIGHTMAP_RECORDS[2] = {72, 80};
constexpr uint32_t LIGHTMAP_RECORD_BYTES = 24;
// How far off its face a texel's shadow rays start, and how far the sun's reach.
constexpr float kRayLift = 0.5f;
constexpr float kSunReach = 1.0e5f;

static_assert(LIGHTMAP_MAX_ATLASES <= GFX_MAX_LIGHTMAPS);
// ZoneLightmap_Write addresses a pair's two image pointers as bytes 0 and 8, which depends on this
// size.
static_assert(sizeof(GfxLightmapPair) == 16);

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The in-plane axes follow cyclically: a face on axis 1 has u along axis 2 and v along axis 0. The
// lo, hi and hole arrays of a face, and the uv given to ZoneLightmap_Coord, use this order.
int AxisU(int axis) { return (axis + 1) % 3; }
int AxisV(int axis) { return (axis + 2) % 3; }

// Whether the segment from a to b passes through a face (outside its hole) on its way.
bool Blocked(const LightmapScene& scene, const float* a, const float* b) {
  for (const LightmapFace& f : scene.faces) {
    const float denom = b[f.axis] - a[f.axis];
    // A segment parallel to the face's plane never crosses it, and dividing by so small a value
    // would be meaningless.
    if (std::fabs(denom) < 1e-6f) continue;
    const float t = (f.at - a[f.axis]) / denom;
    // Crossings at the segment's very ends do not count, so a light lying in a face's plane is not
    // shadowed by that face. Written negated so that a NaN is skipped too.
    if (!(t > 1e-5f && t < 1.0f - 1e-5f)) continue;
    const float u = a[AxisU(f.axis)] + t * (b[AxisU(f.axis)] - a[AxisU(f.axis)]);
    const float v = a[AxisV(f.axis)] + t * (b[AxisV(f.axis)] - a[AxisV(f.axis)]);
    if (u < f.lo[0] || u > f.hi[0] || v < f.lo[1] || v > f.hi[1]) continue;
    // The comparisons are strict, so a ray that touches the hole's rim is still blocked.
    if (f.hole && u > f.holeLo[0] && u < f.holeHi[0] && v > f.holeLo[1] && v < f.holeHi[1]) continue;
    return true;
  }
  return false;
}

// An omni or spot light's share at a point: Lambert, the falloff to its radius and the spot's
// cone, as the world's pixel program lights a point.
float LocalLightShare(const LightmapLight& light, const float* p, const float* n) {
  const float d[3] = {light.origin[0] - p[0], light.origin[1] - p[1], light.origin[2] - p[2]};
  const float distance = std::sqrt(Dot(d, d));
  // The distance test comes before the division below, since a point exactly at the light has no
  // direction.
  if (!(distance > 0.0f) || distance >= light.radius) return 0.0f;
  const float l[3] = {d[0] / distance, d[1] / distance, d[2] / distance};
  const float facing = Dot(n, l);
  if (facing <= 0.0f) return 0.0f;
  float cone = 1.0f;
  if (light.type == GFX_LIGHT_SPOT) {
    // l points from the surface to the light, so it is negated to compare with along, the
    // direction the spot shines.
    const float c = -Dot(l, light.along);
    const float width = light.cosInner - light.cosOuter;
    // The cone fades linearly in the cosine: with cosInner 0.9 and cosOuter 0.7, a cosine of 0.8
    // gives one half. Equal cosines make a hard edge instead of a division by zero.
    cone = width > 0.0f ? std::clamp((c - light.cosOuter) / width, 0.0f, 1.0f) : (c >= light.cosOuter ? 1.0f : 0.0f);
  }
  // The falloff is linear: facing the light squarely at 50 units with a radius of 200 gives 0.75.
  return cone * (1.0f - distance / light.radius) * facing;
}

uint8_t Unorm8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void LightTexel(const LightmapScene& scene, const float* p, const float* n, uint8_t* out) {
  // Shadow rays start off the surface so that the face does not block its own light; the light's
  // share is still measured from p itself.
  const float lifted[3] = {p[0] + kRayLift * n[0], p[1] + kRayLift * n[1], p[2] + kRayLift * n[2]};
  // The ambient: the sky light the rooms had before they had lightmaps, from above and brighter
  // on the faces that look along it, which keeps the floor, the ceiling and the walls apart.
  static const float kSky[3] = {0.3f, 0.5f, 0.81f};
  const float skyLength = std::sqrt(Dot(kSky, kSky));
  // The absolute value gives opposite faces the same ambient: about 0.64 for normals along axis 2,
  // 0.55 along axis 1 and 0.49 along axis 0.
  const float ambient = 0.4f + 0.3f * std::fabs(Dot(n, kSky)) / skyLength;
  float light[3] = {ambient, ambient, ambient};
  for (const LightmapLight& l : scene.lights) {
    const float share = LocalLightShare(l, p, n);
    // The share is tested first because Blocked walks the whole face list.
    if (share <= 0.0f || Blocked(scene, lifted, l.origin)) continue;
    const float strength = l.type == GFX_LIGHT_SPOT ? LIGHTMAP_SPOT_STRENGTH : LIGHTMAP_OMNI_STRENGTH;
    for (int k = 0; k < 3; k++) light[k] += strength * share * l.colour[k];
  }
  float sun = 0.0f;
  if (scene.sun) {
    const float facing = Dot(n, scene.sunTowards);
    const float far[3] = {lifted[0] + kSunReach * scene.sunTowards[0], lifted[1] + kSunReach * scene.sunTowards[1],
                          lifted[2] + kSunReach * scene.sunTowards[2]};
    if (facing > 0.0f && !Blocked(scene, lifted, far)) sun = facing;
  }
  // Dividing by the scale leaves room for sums above 1; what exceeds the scale is clamped to 255.
  for (int k = 0; k < 3; k++) out[k] = Unorm8(light[k] / LIGHTMAP_LIGHT_SCALE);
  // Alpha holds the sun inverted: 255 where no sun arrives, 0 where it strikes head on. The sun's
  // light is not in the colour.
  out[3] = Unorm8(1.0f - sun);
}

// At least one texel, even for a face of no length. A face too long for most is not refused; its
// texels just cover more ground.
uint32_t TexelsAlong(float length, uint32_t most) {
  const float n = std::ceil(length / LIGHTMAP_TEXEL_UNITS);
  return std::clamp(static_cast<uint32_t>(n > 1.0f ? n : 1.0f), 1u, most);
}

// Shelves of charts, tallest first; a chart that fits no more in the atlas starts the next.
bool PackCharts(const LightmapScene& scene, LightmapBake* bake, std::string* error) {
  const size_t count = scene.faces.size();
  bake->charts.assign(count, {});
  for (size_t i = 0; i < count; i++) {
    const LightmapFace& f = scene.faces[i];
    // Two texels are held back for the border, one on either side, so a chart with its border
    // always fits an empty atlas.
    bake->charts[i].w = TexelsAlong(f.hi[0] - f.lo[0], LIGHTMAP_ATLAS_WIDTH - 2);
    bake->charts[i].h = TexelsAlong(f.hi[1] - f.lo[1], LIGHTMAP_ATLAS_MAX_HEIGHT - 2);
  }
  // Indices are sorted rather than the charts, because charts[i] must stay the chart of faces[i].
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [bake](size_t a, size_t b) { return bake->charts[a].h > bake->charts[b].h; });
  bake->heights.clear();
  uint32_t x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    LightmapChart& c = bake->charts[i];
    const uint32_t w = c.w + 2, h = c.h + 2;
    if (x + w > LIGHTMAP_ATLAS_WIDTH) {
      y += shelf;
      x = shelf = 0;
    }
    // The height can overflow only as a shelf begins, since later charts on a shelf are no taller
    // than its first. By then y includes the finished shelves, so it is the closing atlas's
    // height.
    if (bake->heights.empty() || y + h > LIGHTMAP_ATLAS_MAX_HEIGHT) {
      if (!bake->heights.empty()) bake->heights.back() = y;
      if (bake->heights.size() == LIGHTMAP_MAX_ATLASES) {
        *error = "the faces need more than " + std::to_string(LIGHTMAP_MAX_ATLASES) + " lightmaps";
        return false;
      }
      bake->heights.push_back(0);
      x = y = shelf = 0;
    }
    c.atlas = static_cast<uint32_t>(bake->heights.size() - 1);
    c.x = x;
    c.y = y;
    x += w;
    shelf = std::max(shelf, h);
  }
  // The last shelf has not been added to y yet, so its height is added here.
  if (!bake->heights.empty()) bake->heights.back() = y + shelf;
  return true;
}

}  // namespace

bool ZoneLightmap_Bake(const LightmapScene& scene, LightmapBake* bake, std::string* error) {
  if (!PackCharts(scene, bake, error)) return false;
  bake->texels.assign(bake->heights.size(), {});
  for (size_t a = 0; a < bake->heights.size(); a++) bake->texels[a].assign(size_t{LIGHTMAP_ATLAS_WIDTH} * bake->heights[a] * 4, 0);
  for (size_t i = 0; i < scene.faces.size(); i++) {
    const LightmapFace& f = scene.faces[i];
    const LightmapChart& c = bake->charts[i];
    float n[3] = {0, 0, 0};
    n[f.axis] = f.normal;
    std::vector<uint8_t>& atlas = bake->texels[c.atlas];
    // The border texels repeat the face's edge, so that filtering at an edge reads the face.
    for (uint32_t j = 0; j < c.h + 2; j++) {
      for (uint32_t i2 = 0; i2 < c.w + 2; i2++) {
        // Samples sit at texel centres: for w = 4 the columns give 0, 0.125, 0.375, 0.625, 0.875
        // and 1, the outer two being the clamped border.
        const float s = std::clamp((static_cast<float>(i2) - 0.5f) / static_cast<float>(c.w), 0.0f, 1.0f);
        const float t = std::clamp((static_cast<float>(j) - 0.5f) / static_cast<float>(c.h), 0.0f, 1.0f);
        float p[3];
        p[f.axis] = f.at;
        p[AxisU(f.axis)] = f.lo[0] + s * (f.hi[0] - f.lo[0]);
        p[AxisV(f.axis)] = f.lo[1] + t * (f.hi[1] - f.lo[1]);
        LightTexel(scene, p, n, &atlas[(size_t{c.y + j} * LIGHTMAP_ATLAS_WIDTH + c.x + i2) * 4]);
      }
    }
  }
  return true;
}

void ZoneLightmap_Coord(const LightmapBake& bake, const LightmapFace& face, const LightmapChart& chart,
                        const float* uv, float* st) {
  const float du = face.hi[0] - face.lo[0], dv = face.hi[1] - face.lo[1];
  const float s = du > 0.0f ? (uv[0] - face.lo[0]) / du : 0.0f;
  const float t = dv > 0.0f ? (uv[1] - face.lo[1]) / dv : 0.0f;
  // The 1 skips the border, so a face's edges land on the chart's inner edges: with x = 10 and w =
  // 4, s runs from texel position 11 to 15. This matches the centres used in the bake.
  st[0] = (static_cast<float>(chart.x) + 1.0f + s * static_cast<float>(chart.w)) / static_cast<float>(LIGHTMAP_ATLAS_WIDTH);
  st[1] = (static_cast<float>(chart.y) + 1.0f + t * static_cast<float>(chart.h)) /
          static_cast<float>(bake.heights[chart.atlas]);
}

bool ZoneLightmap_Write(ZoneJsonBuilder* builder, const std::string& world, const LightmapBake& bake,
                        uint8_t* drawData, std::vector<ZoneWriteAsset>* assets) {
  const uint32_t count = static_cast<uint32_t>(bake.heights.size());
  if (!count) return true;
  // The builder's blobs are a deque, so this reference and its data stay put while the loop adds
  // more blobs.
  std::vector<uint8_t>& pairs = builder->blobs.emplace_back(size_t{count} * sizeof(GfxLightmapPair), 0);
  for (uint32_t a = 0; a < count; a++) {
    GfxImage* image = reinterpret_cast<GfxImage*>(builder->blobs.emplace_back(sizeof(GfxImage), 0).data());
    image->format = GPU_FORMAT_R8G8B8A8_UNORM;
    image->mapType = MAPTYPE_2D;
    image->width = static_cast<uint16_t>(LIGHTMAP_ATLAS_WIDTH);
    image->height = static_cast<uint16_t>(bake.heights[a]);
    image->depth = 1;
    image->arrayCount = 1;
    image->mipCount = 1;
    image->pixelSize = static_cast<uint32_t>(bake.texels[a].size());
    // The texels are copied into the builder, so the image does not depend on the bake staying
    // alive.
    image->pixels = ZoneJson_Keep(builder, bake.texels[a]);
    const std::string name = world + "/lightmap" + std::to_string(a);
    if (!ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_IMAGE, name, reinterpret_cast<uint8_t*>(image), assets)) return false;
    // The pair's second image is the first again: the pixel program reads one.
    for (int k = 0; k < 2; k++) {
      // The pair's pointers stay zero until linking finds the image by this type and name, which
      // must equal those it was added under.
      builder->references.push_back({pairs.data() + a * sizeof(GfxLightmapPair) + 8 * k, ASSET_TYPE_IMAGE, name, false});
    }
  }
  auto put = [](uint8_t* at, const auto& v) { memcpy(at, &v, sizeof(v)); };
  put(drawData + DRAW_LIGHTMAP_COUNT, count);
  put(drawData + DRAW_LIGHTMAP_PAIRS, pairs.data());
  // The two fields get separate zeroed arrays, with one record per atlas in each.
  for (uint32_t at : DRAW_LIGHTMAP_RECORDS) {
    put(drawData + at, builder->blobs.emplace_back(size_t{count} * LIGHTMAP_RECORD_BYTES, 0).data());
  }
  return true;
}
