// Breakable glass: shattering a 128 x 64 pane (fracture, piece building and triangulation)
// against the GLU tessellator triangulating the same pieces' outlines; and the 'glass verts' job
// for 768 seen shapes against copying the same vertex and index bytes.

#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <cstring>
#include <vector>

#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "render/frontend/r_glass_mesh.h"
#include "support/glass_system_builder.h"

namespace {

// PaneScene shatters one pane, both as the timed work and to supply the outlines that GLU
// triangulates. VertsScene lays out a grid of intact panes whose faces are gathered untimed and
// then written by the timed job. Both install their system as the current one through
// Glass_SetSystem, and it has to be taken out again before the scene goes away. VertsScene does so
// in its destructor, while the benchmarks using PaneScene do it themselves on their last line.
const float kOrigin[3] = {0, 0, 0};
const float kFar[3] = {100000, 0, 0};

struct PaneScene {
  GlassSystemBuilder builder{512, 32768};
  GlassSystem* system = nullptr;
  PaneScene() {
    builder.AddDef().secondaryRingCount = 1;
    builder.AddPane(GlassSystemBuilder::Rectangle(32 * 64, 32 * 32), kOrigin, 0);
    system = builder.Build();
  }
  // Can be called repeatedly: Glass_Init runs before each shatter so that shape 0 can be broken
  // again. In the shatter benchmark its cost is therefore part of the measured time.
  void Shatter() {
    Glass_SetSystem(system);
    Glass_Init();
    system->time = 1000;
    const GlassFrameRequest request = {1, system->panes[0].area, kFar};
    const float at[3] = {7, 3, 0}, direction[3] = {0, 0, 0};
    Glass_ShatterShape(system, 0, at, direction, &request);
  }
};

void BM_GlassShatterPane(benchmark::State& state) {
  PaneScene scene;
  size_t pieces = 0;
  for (auto _ : state) {
    scene.Shatter();
    // Summed over all iterations and divided by their number in the counter: three passes leaving
    // 40 shapes each would add up to 120 and report 40.
    pieces += scene.system->liveCount;
  }
  state.counters["pieces"] = benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kAvgIterations);
  Glass_SetSystem(nullptr);
}
BENCHMARK(BM_GlassShatterPane);

// The data pointer is not an address but the corner's index cast to a pointer, so it must not be
// dereferenced. The user pointer is the index vector given to gluTessBeginPolygon.
void GLAPIENTRY TessVertex(void* data, void* user) {
  static_cast<std::vector<intptr_t>*>(user)->push_back(reinterpret_cast<intptr_t>(data));
}
// The primitive type can be ignored: with an edge flag callback set, GLU emits only separate
// triangles, so every three indices make one.
void GLAPIENTRY TessBegin(GLenum, void*) {}
void GLAPIENTRY TessEnd(void*) {}
void GLAPIENTRY TessEdge(GLboolean, void*) {}  // forces separate triangles, as the fans hold

// The same shatter's piece outlines, triangulated by GLU.
void BM_GluTessellateShatterOutlines(benchmark::State& state) {
  PaneScene scene;
  scene.Shatter();
  std::vector<std::vector<GLdouble>> outlines;
  // The callback is a lambda without captures, so the outline vector reaches it through the
  // context pointer.
  Glass_ForEachShape(scene.system, &outlines, [](GlassSystem* s, void* c, uint32_t slot) {
    auto* out = static_cast<std::vector<std::vector<GLdouble>>*>(c);
    const GlassShape& shape = s->shapes[slot];
    std::vector<GLdouble> points;
    for (uint32_t i = 0; i < shape.outlineCount; i++) {
      const uint32_t w = s->vertexWords[shape.vertexOffset + i];
      // GLU takes three doubles per vertex, so the flat outline gets a zero z.
      points.insert(points.end(), {static_cast<GLdouble>(Glass_RawX(w)), static_cast<GLdouble>(Glass_RawY(w)), 0.0});
    }
    out->push_back(points);
  });
  // No combine callback is set, so the outlines must not cross themselves; GLU would report an
  // error for such a polygon instead of triangulating it.
  GLUtesselator* tess = gluNewTess();
  // The casts hide the real signatures from the compiler, so each function has to match what its
  // _DATA callback type expects, including the trailing user pointer.
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(TessVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(TessEnd));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(TessEdge));
  std::vector<intptr_t> indices;
  for (auto _ : state) {
    indices.clear();
    for (std::vector<GLdouble>& points : outlines) {
      gluTessBeginPolygon(tess, &indices);
      gluTessBeginContour(tess);
      // An outline of 5 corners holds 15 doubles, giving i from 0 to 4. GLU may read the
      // coordinates until gluTessEndPolygon, so they must stay unchanged in place until then.
      for (size_t i = 0; i < points.size() / 3; i++) gluTessVertex(tess, &points[3 * i], reinterpret_cast<void*>(i));
      gluTessEndContour(tess);
      gluTessEndPolygon(tess);
    }
    benchmark::DoNotOptimize(indices.data());
  }
  gluDeleteTess(tess);
  state.counters["outlines"] = static_cast<double>(outlines.size());
  Glass_SetSystem(nullptr);
}
BENCHMARK(BM_GluTessellateShatterOutlines);

struct VertsScene {
  GlassSystemBuilder builder{1024, 8192};
  GlassSystem* system = nullptr;
  GlassDrawList list;
  // Only the addresses matter, as two distinct material handles. These are ints, so nothing may
  // read a Material through them.
  static inline const int kMaterials[2] = {1, 2};
  VertsScene() {
    GlassDef& def = builder.AddDef();
    def.intactMaterial = reinterpret_cast<const Material*>(&kMaterials[0]);
    def.crackedMaterial = reinterpret_cast<const Material*>(&kMaterials[1]);
    for (int i = 0; i < 768; i++) {
      // 32 panes to a row, 10 units apart: pane 767 lands in column 31, row 23, at (310, 230, 0).
      const float origin[3] = {10.0f * (i % 32), 10.0f * (i / 32), 0};
      builder.AddPane(GlassSystemBuilder::Rectangle(64, 64), origin, 0);
    }
    system = builder.Build();
    Glass_SetSystem(system);
    Glass_Init();
  }
  ~VertsScene() { Glass_SetSystem(nullptr); }
  // Marks every pane visible, then lets the light job fill the draw list. Glass_VertsJob reads
  // that same list, so this has to run before it in each pass.
  void Gather(const float* eye) {
    for (uint32_t p = 0; p < system->paneCount; p++) system->visibility[p] = 1;
    GlassLightJob light{{eye[0], eye[1], eye[2]}, &list};
    Glass_LightJob(&light);
  }
};

// Faces of 768 shapes: 3072 vertices and 4608 indices a frame.
void BM_GlassVerts768(benchmark::State& state) {
  VertsScene scene;
  const float eye[3] = {-50, -50, 40};
  GlassVertsJob job{};
  std::memcpy(job.viewOrigin, eye, sizeof(job.viewOrigin));
  job.system = scene.system;
  job.crackedTexScale = 48.0f;
  job.distanceScale = 1.0f;
  job.list = &scene.list;
  std::vector<GlassSurface> collected(GFX_GLASS_SURF_LIMIT);
  GlassSurfaceList list = {collected.data(), 0};
  for (auto _ : state) {
    state.PauseTiming();
    // The scene builder takes the frame's surfaces, as it does every frame.
    R_CollectGlassSurfacesFirst(&list, GFX_GLASS_SURF_LIMIT);
    R_CollectGlassSurfacesSecond(&list, GFX_GLASS_SURF_LIMIT);
    scene.Gather(eye);
    state.ResumeTiming();
    Glass_VertsJob(&job);
  }
  // Surfaces are collected at the start of a pass, so those of the last pass are still there to
  // count.
  state.counters["surfaces"] = R_GetGlassSurfaceCount(0) + R_GetGlassSurfaceCount(1);
}
BENCHMARK(BM_GlassVerts768);

// The floor of any writer: the same vertex and index bytes copied.
void BM_CopyGlassMeshBytes(benchmark::State& state) {
  // Each face is a quad: four vertices, and two triangles with six indices.
  std::vector<GfxGlassVertex> from(768 * 4), to(768 * 4);
  std::vector<uint16_t> indicesFrom(768 * 6), indicesTo(768 * 6);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), sizeof(GfxGlassVertex) * to.size());
    std::memcpy(indicesTo.data(), indicesFrom.data(), sizeof(uint16_t) * indicesTo.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::DoNotOptimize(indicesTo.data());
  }
}
BENCHMARK(BM_CopyGlassMeshBytes);

}  // namespace

BENCHMARK_MAIN();
