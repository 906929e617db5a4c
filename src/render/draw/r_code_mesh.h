#pragma once
// The code-mesh streams that the effects drawing fills: reservations of vertices and indices in a
// stream and the draw surfaces over them.

#include <cstdint>

struct Material;

struct GfxCodeMeshReservation {
  uint32_t baseVertex;
  uint32_t indexCount;
  uint16_t* indices;
};

struct GfxCodeMeshSurf {
  const Material* material;
  const uint16_t* indices;
  uint32_t indexCount;
  uint32_t baseVertex;
  uint32_t argCount;  // 0 or 1 slot of the constants below
  float args[8];
  uint16_t sortKey;
  const char* name;
};

// Not built yet: reserves in the context's stream; false (nothing reserved) when it is full.
bool R_ReserveCodeMesh(void* context, int vertexCount, int indexCount, GfxCodeMeshReservation* out);
// Not built yet: a reserved vertex of the context's stream.
void* R_GetCodeMeshVertex(void* context, uint32_t vertex);
// Not built yet: adds one draw surface to the context's stream.
void R_AddCodeMeshDrawSurf(void* context, const GfxCodeMeshSurf* surf);
// Not built yet: the view origin the context's sort keys are measured from; null without a view.
const float* R_GetCodeMeshViewOrigin(void* context);
