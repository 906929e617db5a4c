// Fracture and piece building over arbitrary outlines and hit points: whatever the polygon
// (crossing itself, repeating points, degenerate), a fracture, a shatter or a piece build ends
// and writes only inside the glass's own arrays.
//
// Bytes: mode, outline count, ring count, then the outline as int16 pairs (raw units), then the
// hit point as an int16 pair.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "support/glass_system_builder.h"

namespace {

int16_t ReadI16(const uint8_t* at) {
  int16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0] % 3;
  const uint32_t count = 3 + data[1] % 30;
  const int8_t rings = static_cast<int8_t>(data[2]);
  if (size < 3 + 4 * count + 4) return 0;
  const uint8_t* at = data + 3;
  GlassSystemBuilder::Outline outline;
  for (uint32_t i = 0; i < count; i++, at += 4) outline.push_back({ReadI16(at), ReadI16(at + 2)});
  const int16_t px = ReadI16(at), py = ReadI16(at + 2);

  static const float kOrigin[3] = {0, 0, 0};
  static const float kFar[3] = {100000, 0, 0};
  GlassSystemBuilder builder(512, 32768);
  builder.AddDef().secondaryRingCount = rings % 5;
  builder.AddPane(outline, kOrigin, 0);
  GlassSystem* s = builder.Build();
  Glass_SetSystem(s);
  Glass_Init();
  s->time = 1000;
  const float zero[3] = {0, 0, 0};
  if (mode == 0) {
    GlassFractureWork* w = new GlassFractureWork;
    std::memset(w, 0, sizeof(*w));
    float axis[3][3];
    Glass_PoseAxis(&s->poses[0], axis);
    std::memcpy(w->viewOrigin, kFar, sizeof(kFar));
    Glass_FractureShape(w, s, 0, axis, Glass_RawWord(px, py), zero);
    delete w;
  } else if (mode == 1) {
    const float point[3] = {px / 32.0f, py / 32.0f, 0};
    const float direction[3] = {0, 0, 1};
    const GlassFrameRequest request = {1, s->panes[0].area > 0 ? s->panes[0].area : 1.0f, kFar};
    Glass_ShatterShape(s, 0, point, direction, &request);
  } else {
    // The outline handed to the piece builder as one workspace loop.
    GlassFractureWork* w = new GlassFractureWork;
    std::memset(w, 0, sizeof(*w));
    w->system = s;
    w->pose = s->poses[0];
    w->shape = s->shapes[0];
    w->def = &s->defs[0];
    Glass_PoseAxis(&w->pose, w->axis);
    std::memcpy(w->viewOrigin, kFar, sizeof(kFar));
    for (uint32_t i = 0; i < count; i++) {
      w->points[i].raw = Glass_RawWord(outline[i].first, outline[i].second);
      w->points[i].xy[0] = outline[i].first / 32.0f;
      w->points[i].xy[1] = outline[i].second / 32.0f;
    }
    w->pointCount = count;
    for (uint32_t i = 0; i < count; i++) {
      GlassHalfEdge& e = w->edges[i];
      e.from = static_cast<uint8_t>(i);
      e.to = static_cast<uint8_t>((i + 1) % count);
      e.free = 1;
      e.next = &w->edges[(i + 1) % count];
      e.length = 1.0f;
    }
    w->edgeCount = count;
    GlassHalfEdge* loop = &w->edges[0];
    Glass_BuildPiece(w, &loop, 1);
    delete w;
  }
  // Whatever was built is a shape the other readers take.
  Glass_ForEachShape(s, nullptr, [](GlassSystem* system, void*, uint32_t slot) {
    Glass_PointInShape(system, slot, 0, 0);
    Glass_UpdateShape(system, slot);
  });
  Glass_Shutdown();
  Glass_SetSystem(nullptr);
  if (builder.GuardWord() != 0xdeadbeefu) __builtin_trap();
  return 0;
}
