#pragma once
// The world surfaces impact marks clip against, held on the CPU: the solid faces of the
// collision map's brushes and its triangle partitions, rebuilt when another map is installed.

#include <cstdint>

struct CollisionMap;
struct CollisionTree;

constexpr uint32_t GFX_MARK_WORLD_MAX_FACE_VERTS = 32;

struct GfxMarkWorldVertex {
  float xyz[3];
  float normal[3];
  float st[2];  // the second texture coordinates
};

struct GfxMarkWorldSurface {
  float centre[3];
  float half[3];
  uint32_t firstVertex;
  uint32_t firstIndex;
  uint32_t triCount;
  uint8_t acceptsMarks;
  uint8_t kind;  // the surface's own kind byte (31: never marked by materials that refuse it)
  uint16_t material;  // the collision material
};

struct GfxMarkWorld {
  const CollisionMap* source;
  uint32_t sourceChecksum;
  const GfxMarkWorldSurface* surfaces;
  uint32_t surfaceCount;
  const GfxMarkWorldVertex* vertices;
  const uint16_t* indices;  // per surface, from its first vertex
};

// The collision map's mark world, built on first use after a map change. Callers hold the
// mark clipper's lock.
const GfxMarkWorld* R_GetMarkWorld();
// An inline model's surfaces in its own space, built on first use after a map change; none for
// the world (model 0), a model without a tree of its own, or an index past the map's models.
const GfxMarkWorld* R_GetMarkBrushModelWorld(uint32_t model);
// The mark world rebuilt from one collision tree.
void R_BuildMarkWorld(const CollisionTree* tree, const CollisionMap* source);
void R_ClearMarkWorld();
