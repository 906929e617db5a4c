// Polytope data as a level's collision set would hand it over: counts, vertices, planes,
// half-edges and first edges from the input. Refused data must be refused without reading past
// an array; accepted data must survive every query and pair routine.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/kestrel/wq_collide_polytope.h"
#include "physics/kestrel/wq_sat.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_toi.h"

namespace {

// Hands out the input piece by piece and gives zeros once it runs out, so a short input still
// fills every array. With one to three bytes left, Float returns 0 and leaves them for later Byte
// calls.
struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (!left) return 0;
    left--;
    return *p++;
  }
  float Float() {
    float v = 0;
    if (left >= 4) {
      memcpy(&v, p, 4);
      p += 4;
      left -= 4;
    }
    return v;
  }
};

void Exercise(const wqPolytope* a) {
  // The initializer runs on the first call only. The box lives in static storage and is the
  // partner shape for every later input.
  static wqPolytope* box = [] {
    static wqPolytopeData data;
    wqPolytopeData_Init(&data);
    wqPolytopeData_MakeBox(&data, wqVec(1, 1, 1));
    alignas(16) static unsigned char memory[sizeof(wqPolytope)];
    wqPolytope* p = wqPolytope_Construct(memory);
    wqPolytope_CopyFromData(p, &data, {wqQuat_Identity(), wqVec_Zero()}, 1.0f, nullptr, true);
    return p;
  }();
  wqMassData mass;
  a->ComputeMass(&mass, 1.0f);
  wqVector v, c;
  a->GetProjectedArea(&v, wqVec(0, 0, 1));
  wqTransform identity = {wqQuat_Identity(), wqVec_Zero()};
  a->ComputeSubmerged(&v, &c, identity, wqVec(0, 0, 1), wqVec_Splat(0.25f));
  wqRayCastInput ray = {wqVec(-5, 0.1f, 0.2f), wqVec(5, 0.1f, 0.2f), wqVec_Splat(1), wqVec_Splat(0),
                        0};
  wqRayCastResult hit = {};
  a->RayCast(&hit, ray, identity);
  for (int32_t i = 0; i < a->vertexCount; i++) wqPolytope_GetSupportFace(a, wqVec(1, 2, 3), i);
  wqPolytope_FindEdge(a, 0, 1);
  // The calls above also run on a polytope without vertices, while everything below needs at least
  // one.
  if (a->vertexCount == 0) return;
  wqSphere probe;
  wqSphere_Set(&probe, wqVec(0.5f, 0, 0), 0.75f);
  a->TestOverlap(probe);

  wqManifold m;
  wqSatCache sat = {0, 0, 0, 0, 0};
  wqTransform near = {{0.1f, 0.2f, 0.0f, 0.9747f}, wqVec(0.3f, -0.2f, 1.5f)};
  wqCollidePolytopes(&m, &sat, a, box, near);
  // The same call again starts from the cache the first one filled. The third call swaps the
  // shapes but keeps that cache, so its entry comes from the other order.
  wqCollidePolytopes(&m, &sat, a, box, near);
  wqCollidePolytopes(&m, &sat, box, a, near);
  wqSimplexCache simplex;
  wqSimplexCache_Reset(&simplex);
  wqCollideConvexSphere(&m, &simplex, a, probe);
  wqCapsule capsule;
  wqCapsule_Set(&capsule, wqVec(-1, 0, 0.5f), wqVec(1, 0.2f, 0.6f), 0.3f);
  // The cache still holds what the sphere test left, so it is cleared before another shape is
  // paired with the polytope.
  wqSimplexCache_Reset(&simplex);
  wqCollidePolytopeCapsule(&m, &simplex, a, capsule);

  wqTOIInput in;
  wqSimplexCache_Reset(&in.cache);
  wqDistanceProxy_Set(&in.proxyA, a);
  wqDistanceProxy_Set(&in.proxyB, box);
  in.sweepA = {wqVec_Zero(), wqQuat_Identity(), wqVec_Zero(),
               wqVec_Zero(), wqQuat_Identity(), wqVec_Zero()};
  // Shape B has its two poses at z = -6 and z = 6, on either side of A, which stays at the origin.
  // Its rotation goes from a quarter turn about z to none.
  in.sweepB = {wqVec(0, 0, -6), {0, 0, 0.7071f, 0.7071f}, wqVec_Zero(),
               wqVec(0, 0, 6),  wqQuat_Identity(),        wqVec_Zero()};
  wqTOIOutput out;
  out.state = WQ_TOI_SEPARATED;
  wqTimeOfImpact(&out, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r = {data, size};
  // Doubling keeps the half-edge count even, from 0 to 510, as pairs need.
  int32_t vc = r.Byte(), fc = r.Byte(), hc = 2 * r.Byte();
  // A byte each way past the limits: counts the validation must refuse.
  if (r.Byte() & 1) vc += 255;
  // The spare element gives data() real storage even when a count is zero.
  std::vector<wqVector> vertices(size_t(vc) + 1), planes(size_t(fc) + 1);
  std::vector<wqHalfEdge> edges(size_t(hc) + 1);
  std::vector<uint8_t> first(size_t(fc) + 1);
  for (int32_t i = 0; i < vc; i++) vertices[i] = wqVec(r.Float(), r.Float(), r.Float());
  for (int32_t f = 0; f < fc; f++) {
    planes[f] = wqVec(r.Float(), r.Float(), r.Float(), r.Float());
    first[f] = r.Byte();
  }
  for (int32_t e = 0; e < hc; e++) {
    edges[e] = {int8_t(r.Byte()), r.Byte(), r.Byte(), r.Byte()};
    // Most inputs keep the pairing, so that the checks past it are reached.
    if (!(edges[e].twin & 0x40)) edges[e].twin = (e & 1) ? -1 : 1;
  }
  wqPolytopeData d;
  wqPolytopeData_Init(&d);
  d.vertices = vertices.data();
  d.planes = planes.data();
  d.halfEdges = edges.data();
  d.faceFirstEdges = first.data();
  d.vertexCount = vc;
  d.faceCount = fc;
  d.halfEdgeCount = hc;
  alignas(16) unsigned char memory[sizeof(wqPolytope)];
  wqPolytope* p = wqPolytope_Construct(memory);
  wqTransform xf = {wqQuat_Identity(), wqVec(0.0f, 0.0f, 0.25f)};
  wqPolytope_CopyFromData(p, &d, xf, 1.0f, nullptr, false);
  // Runs without asking whether the data was accepted, so a refused polytope has to withstand the
  // queries too.
  Exercise(p);
  p->ApplyScale(wqVec(1.5f, 0.5f, 1.0f));
  Exercise(p);
  // The object was constructed in a stack buffer, so its destructor has to be called by hand.
  p->~wqPolytope();
  return 0;
}
