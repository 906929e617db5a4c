/*
 * Traces, sight-tests and overlap-tests the installed world with plain loops over its brushes and,
 * for the first two, its triangles. Each entry point fills a TraceWork with CM_InitTrace and sets
 * its tree before it calls a brush or triangle test. Trace and sight share CmReferenceTriangles,
 * which reports a hit by lowering the result's fraction.
 */
#include "cm_reference.h"

#include "collision/cm_local.h"

static void CmReferenceTriangles(TraceWork* tw, TraceResult* result, const CollisionTree* tree) {
  for (uint32_t p = 0; p < tree->partitionCount; ++p) {
    const TrianglePartition* part = &tree->partitions[p];
    // The material of the partition's AABB node.
    const CollisionMaterial* material = nullptr;
    // The material comes from the leaf node (childCount 0) whose firstChild is this partition's
    // index; a partition without such a leaf is skipped.
    for (int32_t i = 0; i < tree->aabbCount; ++i) {
      if (tree->aabbs[i].childCount == 0 && tree->aabbs[i].firstChild == p) {
        material = &tree->materials[tree->aabbs[i].materialIndex];
        break;
      }
    }
    if (!material || !(material->contents & tw->contents)) {
      continue;
    }
    // Kept to tell whether this partition brought the hit nearer. Only then are its material's
    // flags and contents copied, so a farther partition can't overwrite those of the nearest hit.
    const float before = result->fraction;
    const float* v[3];
    for (uint32_t i = 0; i < part->triangleCount; ++i) {
      CM_GetTriangleCorners(tree, part, part->firstTriangle + i, v);
      if (tw->isPoint) {
        CM_TraceRayTriangle(tw, v, result);
      } else {
        CM_TraceCapsuleTriangle(tw, part->firstTriangle + i, v, result);
      }
    }
    if (!tw->isPoint && (tw->delta[0] != 0.0f || tw->delta[1] != 0.0f) &&
        tw->capsuleHalfAxis[2] != 0.0f) {
      for (uint32_t i = 0; i < part->borderCount; ++i) {
        CM_TraceBorder(tw, &part->borders[i], result);
      }
    }
    if (result->fraction < before) {
      result->surfaceFlags = material->surfaceFlags;
      result->contents = material->contents;
    }
  }
}

void CmReferenceTrace(TraceResult* result, const float* start, const float* end,
                      const Bounds* shape, uint32_t contents, const GlassFilter* glass) {
  CM_ClearTrace(result);
  TraceWork tw;
  CM_InitTrace(&tw, start, end, shape, contents, glass);
  const CollisionTree* tree = &CM_GetCollisionMap()->worldTree;
  tw.tree = tree;
  // At fraction 0 nothing nearer can be found, so the remaining brushes and then the triangles are
  // skipped.
  for (uint32_t b = 0; b < tree->brushCount && result->fraction != 0.0f; ++b) {
    // The per-brush box cull belongs to the brush test: it drops contacts that only the skin
    // pulls inside the segment.
    if ((tree->brushContents[b] & contents) && !CM_TraceCullsBrush(&tw, b)) {
      CM_TraceBrush(&tw, b, result);
    }
  }
  if (result->fraction != 0.0f) {
    CmReferenceTriangles(&tw, result, tree);
  }
  if (!result->walkable && !result->startSolid) {
    result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
  }
}

uint32_t CmReferenceSight(const float* start, const float* end, const Bounds* shape,
                          uint32_t contents, const GlassFilter* glass, CmReferenceSightRule rule) {
  TraceWork tw;
  CM_InitTrace(&tw, start, end, shape, contents, glass);
  const CollisionTree* tree = &CM_GetCollisionMap()->worldTree;
  tw.tree = tree;
  for (uint32_t b = 0; b < tree->brushCount; ++b) {
    if (rule == CM_REFERENCE_CONTACTS && CM_TraceCullsBrush(&tw, b)) {
      continue;
    }
    // A nonzero value is returned as it is, while a triangle hit returns 1: callers can rely only
    // on zero against nonzero.
    const uint32_t hit = CM_SightBrush(&tw, b);
    if (hit) {
      return hit;
    }
  }
  // The fraction must start from a cleared result, since a value still at 1 is read as no triangle
  // hit.
  TraceResult local;
  CM_ClearTrace(&local);
  CmReferenceTriangles(&tw, &local, tree);
  return local.fraction != 1.0f ? 1u : 0u;
}

bool CmReferenceStationaryBrushes(const float* point, const Bounds* shape, uint32_t contents) {
  TraceWork tw;
  // Start and end are the same point, so this is a test without motion.
  CM_InitTrace(&tw, point, point, shape, contents, nullptr);
  const CollisionTree* tree = &CM_GetCollisionMap()->worldTree;
  tw.tree = tree;
  TraceResult result;
  CM_ClearTrace(&result);
  for (uint32_t b = 0; b < tree->brushCount && !result.allSolid; ++b) {
    if (tree->brushContents[b] & contents) {
      CM_TestBrush(&tw, b, &result);
    }
  }
  return result.allSolid != 0;
}
