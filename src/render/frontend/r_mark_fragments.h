#pragma once
// Impact-mark fragments: a mark is projected onto what lies inside a small box in the mark's
// axes; the triangles of its targets are cut to that box and handed to the effects as fragment
// triangles and vertices, one batch per target.

#include <cstdint>

#include "render/frontend/r_mark_surfs.h"

struct DObj;
struct GfxBrushModel;
struct GfxEntityPose;
struct Material;

constexpr int GFX_MARK_MAX_TARGETS = 32;
constexpr int GFX_MARK_CLIP_MAX_VERTS = 9;  // a triangle cut by six planes
constexpr int GFX_MARK_CLIP_FLOATS = 6;     // position and three barycentric weights
constexpr float GFX_MARK_PLANE_EPSILON = 0.5f;

struct GfxMarkFragTri {
  uint16_t indices[3];
  GfxMarkSurfaceInfo info;
};

struct GfxMarkFragVert {
  float xyz[3];
  float st[2];
  float normal[3];
  float layerValues[GFX_MARK_LAYERS];
  float layerSt[GFX_MARK_LAYERS][2];
  uint8_t layerWeights[GFX_MARK_LAYERS];
};

using GfxMarkFragmentCallback = void (*)(void* context, uint32_t triCount, GfxMarkFragTri* tris, uint32_t vertCount,
                                         GfxMarkFragVert* verts, const float* centre, const float* axis1);

struct GfxMarkAnimatedTarget {
  DObj* dobj;
  const void* poseContext;
  uint16_t entity;
};
struct GfxMarkBrushTarget {
  const GfxBrushModel* brush;
  const GfxEntityPose* entity;  // its origin and angles place the model
  uint16_t number;
};

struct MarkFragmentRequest {
  float centre[3];
  float radius;  // the box's half size
  const uint32_t* surfaceCandidates;
  const uint32_t* staticModelCandidates;
  float axes[3][3];  // axis 0 the projection direction
  const Material* material;
  float planes[6][4];  // {normal, distance}: inside when n.p - d >= 0
  float poseOffset[3];
  bool noMarksOnKind31;
  bool acceptingSurfacesOnly;
  int32_t kind;  // 0 world marks, else model marks
  uint16_t staticModels[GFX_MARK_MAX_TARGETS];
  uint32_t staticModelCount;
  GfxMarkAnimatedTarget animated[GFX_MARK_MAX_TARGETS];
  uint32_t animatedCount;
  GfxMarkAnimatedTarget special;
  uint32_t specialCount;
  GfxMarkBrushTarget brushes[GFX_MARK_MAX_TARGETS];
  uint32_t brushCount;
  uint32_t callerId;
  uint32_t callerValue;
  // Output.
  GfxMarkFragTri* tris;
  uint32_t triCapacity, triCount;
  GfxMarkFragVert* verts;
  uint32_t vertCapacity, vertCount;
  GfxMarkFragmentCallback callback;
  void* callbackContext;
};

// The material's flag-byte bits the request copies.
constexpr uint8_t GFX_MARK_MATERIAL_NO_KIND31 = 0x02;
constexpr uint8_t GFX_MARK_MATERIAL_ACCEPTING_ONLY = 0x10;

// Model marks gather the static models of the candidates (at most 32) unless skipStaticModels.
void R_MarkSetup(MarkFragmentRequest* request, int32_t kind, const float (*axes)[3], const float* poseOffset,
                 const Material* material, uint8_t materialFlags, uint32_t callerValue, bool skipStaticModels,
                 uint32_t callerId);
// The world cells, surfaces and static models the request's sphere (centre, radius) reaches,
// into the caller's two buffers of GFX_MARK_QUERY_WORDS words, which the request then points
// at; without a world, or one larger than the buffers, there are no candidates.
constexpr uint32_t GFX_MARK_QUERY_WORDS = 8192 / 4;
void R_MarkSphereQuery(MarkFragmentRequest* request, uint32_t* surfaceBits, uint32_t* staticModelBits);
// A static model's flag that lets marks onto it.
constexpr uint16_t GFX_SMODEL_FLAG_TAKES_MARKS = 0x200;
bool R_MarkAddBrushModel(MarkFragmentRequest* request, const GfxBrushModel* brush, const GfxEntityPose* entity,
                         uint16_t number);
// The pose context is the client game's (CG_GetDObjPose): the entity's pose, or null.
bool R_MarkAddAnimatedModel(MarkFragmentRequest* request, DObj* dobj, const void* poseContext, uint16_t entity);
bool R_MarkAddSpecialModel(MarkFragmentRequest* request, DObj* dobj, const void* poseContext);
// One plane's cut of a polygon of GFX_MARK_CLIP_FLOATS-float vertices; returns the vertices out.
int R_ClipMarkPolygon(const float (*in)[GFX_MARK_CLIP_FLOATS], int count, const float* plane,
                      float (*out)[GFX_MARK_CLIP_FLOATS]);
// False for a triangle facing away from the projection or more than 60 degrees off it.
bool R_MarkTriangleFaces(const float* p0, const float* p1, const float* p2, const float* direction);
// A triangle tested, cut to the box and emitted as a fan with its normals mixed from the corners';
// false when the buffers cannot take what is left of it (the call the triangle belongs to ends).
bool R_MarkClipAndEmitTriangle(MarkFragmentRequest* request, const float (*corners)[3], const float (*normals)[3],
                               const GfxMarkSurfaceInfo* info);
// The batch so far to the callback with the centre and axis 1 given; the counts start again.
void R_MarkFlushBatch(MarkFragmentRequest* request, const float* centre, const float* axis1);
// The targets of the request cut and handed to the callback a batch at a time; false when the
// buffers ran out (batches already handed over stay handed over).
bool R_MarkFragments(MarkFragmentRequest* request, GfxMarkFragmentCallback callback, void* context,
                     uint32_t triCapacity, GfxMarkFragTri* tris, uint32_t vertCapacity, GfxMarkFragVert* verts);
bool R_MarkWorldSurfaces(MarkFragmentRequest* request);
bool R_MarkWorldSurface(MarkFragmentRequest* request, uint32_t surface);
bool R_MarkGlass(MarkFragmentRequest* request);
// Each brush model in its own space (its entity's origin and angles), one batch per model.
bool R_MarkBrushModels(MarkFragmentRequest* request);
// The listed animated models, then the special one: each collision part of the first level in
// its bone's space (the pose with the request's pose offset, after the inverse bind pose); a
// part of a hidden bone takes nothing.
bool R_MarkAnimatedModels(MarkFragmentRequest* request);
bool R_MarkStaticModels(MarkFragmentRequest* request);
constexpr uint32_t GFX_MARK_MAX_SMODEL_SURFACES = 257;  // surfaces 0 to 256
constexpr int R_WARN_MARK_STATIC_MODELS = 22;
constexpr int R_WARN_MARK_WORLD_SURFACES = 23;
constexpr uint32_t GFX_MARK_MAX_WORLD_SURFACES = 256;
constexpr uint32_t GFX_MARK_MAX_GLASS_PIECES = 32;
constexpr uint32_t GFX_MARK_GLASS_MAX_INDICES = 64;
constexpr uint32_t GFX_MARK_GLASS_MAX_VERTS = 256;
constexpr uint8_t GFX_MARK_SURFACE_KIND_31 = 31;
// Surface-type bits widened so that one bit of a group stands for the whole group.
uint64_t R_ExpandSurfaceTypeBits(uint64_t bits);
