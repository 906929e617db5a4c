#pragma once
// The lightmaps of a graphics world of box rooms: a chart per face packed into atlases of
// RGBA8 texels lit directly by the world's primary lights, plus a small ambient. No light
// bounces. The texels hold the light the world's pixel program reads:
//   rgb: the ambient and the omni and spot lights, divided by LIGHTMAP_LIGHT_SCALE;
//   a:   what the texel misses of the sun: 1 less the Lambert term where the sun is seen (1 where
//        it is hidden), so that an opaque black or white image stands for no sunlight.
// The same inputs give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "zonetool_json.h"

constexpr uint32_t LIGHTMAP_ATLAS_WIDTH = 512;
constexpr uint32_t LIGHTMAP_ATLAS_MAX_HEIGHT = 512;
constexpr float LIGHTMAP_TEXEL_UNITS = 8.0f;    // at most this many world units a texel
constexpr float LIGHTMAP_LIGHT_SCALE = 4.0f;    // a texel's 1.0 is this much light
constexpr float LIGHTMAP_SPOT_STRENGTH = 4.0f;  // of a spot light, as the world's pixel program draws one
constexpr float LIGHTMAP_OMNI_STRENGTH = 1.0f;  // of an omni light, which only the lightmap holds
constexpr uint32_t LIGHTMAP_MAX_ATLASES = 256;  // the lighting word's 8 bits

// An axis-aligned rectangle of the world seen from the side its normal points to: it lies at
// `at` on `axis` and spans lo..hi on the two other axes u = (axis + 1) % 3, v = (axis + 2) % 3.
// A face may have a rectangular hole (in u, v) that light passes through.
struct LightmapFace {
  int axis;
  float normal;  // +1 or -1 along the axis
  float at;
  float lo[2], hi[2];
  bool hole;
  float holeLo[2], holeHi[2];
};

struct LightmapLight {
  uint8_t type;  // GFX_LIGHT_OMNI or GFX_LIGHT_SPOT
  float origin[3];
  float colour[3];
  float radius;
  float along[3];  // spot: where it shines, unit
  float cosOuter, cosInner;
};

struct LightmapScene {
  std::vector<LightmapFace> faces;  // charted, and what shadow rays meet
  std::vector<LightmapLight> lights;
  bool sun = false;
  float sunTowards[3] = {0, 0, 1};  // unit, pointing at the sun
};

// Where a face's chart lies: the atlas, and the texel rectangle the face spans inside its
// one-texel border.
struct LightmapChart {
  uint32_t atlas;
  uint32_t x, y;  // the border's corner
  uint32_t w, h;  // texels over the face, without the border
};

struct LightmapBake {
  std::vector<LightmapChart> charts;  // one per face
  std::vector<uint32_t> heights;      // per atlas; each LIGHTMAP_ATLAS_WIDTH wide
  std::vector<std::vector<uint8_t>> texels;  // per atlas, RGBA8 rows
};

// False with the reason when the faces need more than LIGHTMAP_MAX_ATLASES atlases.
bool ZoneLightmap_Bake(const LightmapScene& scene, LightmapBake* bake, std::string* error);
// The lightmap coordinate of a point of the face (its u, v coordinates), in 0..1 of the atlas.
void ZoneLightmap_Coord(const LightmapBake& bake, const LightmapFace& face, const LightmapChart& chart,
                        const float* uv, float* st);
// The atlases as image assets named "<world>/lightmap<N>" and the world's lightmap records:
// count at draw data 56, image pairs at 64 (the atlas twice), and the run-time records at 72
// and 80 that the loader fills.
bool ZoneLightmap_Write(ZoneJsonBuilder* builder, const std::string& world, const LightmapBake& bake,
                        uint8_t* drawData, std::vector<ZoneWriteAsset>* assets);
