#include "render/frontend/r_sphere_query.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_smodel_select.h"

namespace {

void R_SetQueryBit(uint32_t* bits, uint32_t i) { bits[i >> 5] |= 0x80000000u >> (i & 31); }

// The box test loads four floats from each of its three: every record it reads has a float
// after the three it uses.
static_assert(offsetof(GfxCellStaticNode, halfSize) + 4 * sizeof(float) <= sizeof(GfxCellStaticNode));
static_assert(offsetof(GfxCullBox, halfSize) + 4 * sizeof(float) <= sizeof(GfxCullBox));
static_assert(offsetof(CellSphereQuery, radius) == offsetof(CellSphereQuery, centre) + 3 * sizeof(float));
static_assert(offsetof(GfxSphere, radiusSq) == offsetof(GfxSphere, centre) + 3 * sizeof(float));
static_assert(offsetof(GfxCellStaticNode, halfSize) == offsetof(GfxCellStaticNode, centre) + 3 * sizeof(float));
static_assert(offsetof(GfxCullBox, halfSize) == offsetof(GfxCullBox, centre) + 3 * sizeof(float));

// Squared distance from the point to the box {centre, half size}; 0 inside. Per axis
// max(|p - c| - h, 0), squared and summed x, y, z in that order; the fourth lane is not summed.
inline float R_BoxDistSq(const float* p, const float* box) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 excess =
      _mm_sub_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(p), _mm_loadu_ps(box)), absMask), _mm_loadu_ps(box + 3));
  // Zero first: an excess that is not a number stays so, as with std::max(excess, 0).
  const __m128 d = _mm_max_ps(_mm_setzero_ps(), excess);
  const __m128 sq = _mm_mul_ps(d, d);
  const __m128 xy = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1));
  return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(sq, sq)));
}

const GfxCellStaticNode* R_FirstChildNode(const GfxCellStaticNode* node) {
  return reinterpret_cast<const GfxCellStaticNode*>(reinterpret_cast<const uint8_t*>(node) + node->childOffset);
}

// The lookup tree was checked when the world was set: links go forward, nodes name planes.
void R_FindCellsInSphere_r(const GfxCellWorld* w, uint32_t pos, CellSphereQuery* q) {
  const uint32_t leafLimit = w->cellCount + 1;
  const float cx = q->centre[0], cy = q->centre[1], cz = q->centre[2], r = q->radius;
  for (;;) {
    const uint32_t v = w->lookupTree[pos];
    if (v < leafLimit) {
      if (v > 0) R_SetQueryBit(q->cells, v - 1);
      return;
    }
    const GfxCellLookupPlane& plane = w->lookupPlanes[v - leafLimit];
    const float s = plane.normal[0] * cx + plane.normal[1] * cy + plane.normal[2] * cz - plane.dist;
    if (s >= r) {
      pos += 2;
    } else if (s <= -r) {
      pos += w->lookupTree[pos + 1];
    } else {
      R_FindCellsInSphere_r(w, pos + 2, q);
      pos += w->lookupTree[pos + 1];
    }
  }
}

uint32_t R_Words(uint32_t items) { return (items + 31) / 32; }

// The first word from `word` on with a bit set, or `words`. Candidate sets are mostly empty
// words: four of them are passed over with one compare.
uint32_t R_NextCandidateWord(const uint32_t* bits, uint32_t word, uint32_t words) {
  for (; word + 4 <= words; word += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + word));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_setzero_si128())) != 0xFFFF) break;
  }
  while (word < words && !bits[word]) word++;
  return word;
}

[[gnu::always_inline]] inline void R_MarkLeafItems(const GfxCellStaticNode* leaf, CellSphereQuery* query) {
  for (uint32_t k = 0; k < leaf->staticModelCount; k++) R_SetQueryBit(query->staticModelBits, leaf->staticModelStart + k);
  for (int k = 0; k < leaf->surfaceCount; k++) R_SetQueryBit(query->surfaceBits, leaf->surfaces[k]);
}

// The walk below a node already found touched: children are tested before they are entered.
// Touched leaf children are marked here: most children are leaves, and a call each cost more
// than their marks.
void R_MarkTouchedNode(const GfxCellStaticNode* node, CellSphereQuery* query) {
  if (!node->childCount) return R_MarkLeafItems(node, query);
  const GfxCellStaticNode* child = R_FirstChildNode(node);
  for (int c = 0; c < node->childCount; c++) {
    if (query->radiusSq < R_BoxDistSq(query->centre, child[c].centre)) continue;
    if (child[c].childCount)
      R_MarkTouchedNode(child + c, query);
    else
      R_MarkLeafItems(child + c, query);
  }
}

}  // namespace

void R_MarkCellTreeInSphere(const GfxCellStaticNode* node, CellSphereQuery* query) {
  if (query->radiusSq < R_BoxDistSq(query->centre, node->centre)) return;
  R_MarkTouchedNode(node, query);
}

void R_FindCellsInSphere(CellSphereQuery* query) {
  // Eight vector stores: the string fill the compiler picks for this size is slow to start.
  static_assert(GFX_CELL_SET_WORDS % 4 == 0);
  for (int i = 0; i < GFX_CELL_SET_WORDS; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(query->cells + i), _mm_setzero_si128());
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxWorldVisData* vis = R_GetWorldVisData();
  if (w && w->lookupTree) R_FindCellsInSphere_r(w, 0, query);
  if (!vis) return;
  std::memset(query->surfaceBits, 0, R_Words(vis->surfaceCount) * sizeof(uint32_t));
  std::memset(query->staticModelBits, 0, R_Words(vis->staticModelIndexCount) * sizeof(uint32_t));
  if (!w || !w->cellStatic) return;
  const uint32_t cellWords = std::min<uint32_t>(R_Words(w->cellCount), GFX_CELL_SET_WORDS);
  for (uint32_t word = R_NextCandidateWord(query->cells, 0, cellWords); word < cellWords;
       word = R_NextCandidateWord(query->cells, word + 1, cellWords)) {
    for (uint32_t bits = query->cells[word]; bits;) {
      const int b = std::countl_zero(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t c = word * 32 + static_cast<uint32_t>(b);
      if (c >= w->cellCount) break;
      const auto* root = static_cast<const GfxCellStaticNode*>(w->cellStatic[c]);
      if (root) R_MarkCellTreeInSphere(root, query);
    }
  }
}

int R_SurfacesInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_SurfaceSphereFilter accept,
                       void* context, uint16_t* out, int capacity) {
  const GfxWorldVisData* vis = R_GetWorldVisData();
  if (!vis) return 0;
  // Copies: the callback is opaque, so reads through the pointers would be repeated after each call.
  const GfxSphere ball = *sphere;
  const uint32_t surfaceCount = vis->surfaceCount;
  const GfxCullBox* boxes = vis->surfaceBoxes;
  int count = 0;
  const uint32_t words = R_Words(surfaceCount);
  for (uint32_t word = R_NextCandidateWord(candidates, 0, words); word < words;
       word = R_NextCandidateWord(candidates, word + 1, words)) {
    for (uint32_t bits = candidates[word]; bits;) {
      const int b = __builtin_clz(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t s = word * 32 + static_cast<uint32_t>(b);
      if (s >= surfaceCount) break;
      if (R_BoxDistSq(ball.centre, boxes[s].centre) > ball.radiusSq) continue;
      if (!accept(s, context)) continue;
      if (count >= capacity) break;  // the rest of this word goes; the next word is still scanned
      out[count++] = static_cast<uint16_t>(s);
    }
  }
  return count;
}

int R_StaticModelsInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_StaticModelSphereFilter accept0,
                           R_StaticModelSphereFilter accept1, void* context, int capacity, int* counts,
                           const GfxStaticModelInst** out0, const GfxStaticModelInst** out1, int mode) {
  const GfxWorldVisData* vis = R_GetWorldVisData();
  const GfxStaticModelWorld* models = R_GetStaticModelWorld();
  if (!vis || !models) return 0;
  const uint32_t words = R_Words(vis->staticModelIndexCount);
  for (uint32_t word = R_NextCandidateWord(candidates, 0, words); word < words;
       word = R_NextCandidateWord(candidates, word + 1, words)) {
    for (uint32_t bits = candidates[word]; bits;) {
      const int b = __builtin_clz(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t pos = word * 32 + static_cast<uint32_t>(b);
      if (pos >= vis->staticModelIndexCount) break;
      const uint32_t model = vis->staticModelIndices[pos];
      if (model >= models->count) continue;
      const GfxCullBox& box = vis->staticModelBoxes[model];
      if (R_BoxDistSq(sphere->centre, box.centre) > sphere->radiusSq) continue;
      if (accept0(model, context)) {
        if (counts[0] >= capacity) return 1;
        out0[counts[0]++] = &models->insts[model];
      }
      if (mode == GFX_SMODEL_SPHERE_FIRST_LIST_ONLY) continue;
      if (accept1(model, context)) {
        if (counts[1] >= capacity) return 1;
        out1[counts[1]++] = &models->insts[model];
      }
    }
  }
  return 0;
}
