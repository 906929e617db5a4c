#pragma once
// A level record over the table tool's tables of one level, as a model's zone stores it: the
// counts and the processor-side tables the surface's buffers are made from.

#include "render/draw/r_subdiv.h"
#include "zonetool_subdiv.h"

namespace q7test {

inline GfxSubdivLevel SubdivLevelOf(const ZoneSubdivLevel& t) {
  GfxSubdivLevel lv = {};
  lv.faceCount = static_cast<uint32_t>(t.outputQuads.size());
  lv.facePointCount = t.facePointCount;
  lv.facePointCount2 = 4;
  lv.facePointBytes = static_cast<uint32_t>(t.facePoints.size() * 2);
  lv.edgePointCount = t.edgePointCount;
  lv.edgePointCount2 = t.facePointCount;
  lv.edgePointCount3 = t.inputCount;
  lv.vertexPointCount = t.vertexPointCount;
  lv.vertexPointCount2 = t.facePointCount + t.edgePointCount;
  lv.vertexPointBytes = static_cast<uint32_t>(t.vertexPoints.size());
  lv.outputVertexCount = t.OutputCount();
  lv.outputStart = t.outputStart;
  lv.faceIndices = t.faceIndices.data();
  lv.facePoints = reinterpret_cast<const uint8_t*>(t.facePoints.data());
  lv.edgePoints = reinterpret_cast<const uint8_t*>(t.edgePoints.data());
  lv.vertexPoints = t.vertexPoints.data();
  return lv;
}

}  // namespace q7test
