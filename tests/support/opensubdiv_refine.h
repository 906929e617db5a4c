#pragma once
// OpenSubdiv's uniform Catmull-Clark refinement of a table tool mesh (corners of one quad held,
// as the tables hold them): the reference of the subdivision tables' test and benchmark. Only
// with Q7_HAVE_OPENSUBDIV (Debian's libosd-dev); the engine never links it.

#if Q7_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <array>
#include <memory>
#include <vector>

#include "zonetool_subdiv.h"

namespace q7test {

// A point OpenSubdiv's primvar refiner interpolates.
struct OsdPoint {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0.0f; }
  void AddWithWeight(const OsdPoint& src, float w) {
    for (int k = 0; k < 3; k++) p[k] += w * src.p[k];
  }
};

// The mesh's topology refined `levels` deep, and room for every level's points with the base
// mesh's at the front.
struct OsdRefinement {
  std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> refiner;
  std::vector<OsdPoint> points;
};

inline OsdRefinement OsdPrepare(const ZoneSubdivMesh& mesh, int levels) {
  using namespace OpenSubdiv;
  using Descriptor = Far::TopologyDescriptor;
  std::vector<int> counts(mesh.quads.size(), 4), indices;
  for (const auto& q : mesh.quads) indices.insert(indices.end(), q.begin(), q.end());
  Descriptor desc;
  desc.numVertices = static_cast<int>(mesh.positions.size());
  desc.numFaces = static_cast<int>(mesh.quads.size());
  desc.numVertsPerFace = counts.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  OsdRefinement r;
  r.refiner.reset(Far::TopologyRefinerFactory<Descriptor>::Create(
      desc, Far::TopologyRefinerFactory<Descriptor>::Options(Sdc::SCHEME_CATMARK, options)));
  r.refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
  r.points.resize(r.refiner->GetNumVerticesTotal());
  for (size_t v = 0; v < mesh.positions.size(); v++) {
    for (int k = 0; k < 3; k++) r.points[v].p[k] = mesh.positions[v][k];
  }
  return r;
}

// Every level's block, the base mesh first.
inline std::vector<std::vector<std::array<float, 3>>> OsdRefine(const ZoneSubdivMesh& mesh, int levels) {
  OsdRefinement r = OsdPrepare(mesh, levels);
  OpenSubdiv::Far::PrimvarRefiner primvars(*r.refiner);
  std::vector<std::vector<std::array<float, 3>>> blocks = {mesh.positions};
  OsdPoint* src = r.points.data();
  for (int level = 1; level <= levels; level++) {
    OsdPoint* dst = src + r.refiner->GetLevel(level - 1).GetNumVertices();
    primvars.Interpolate(level, src, dst);
    std::vector<std::array<float, 3>> block(r.refiner->GetLevel(level).GetNumVertices());
    for (size_t v = 0; v < block.size(); v++) block[v] = {dst[v].p[0], dst[v].p[1], dst[v].p[2]};
    blocks.push_back(block);
    src = dst;
  }
  return blocks;
}

}  // namespace q7test
#endif
