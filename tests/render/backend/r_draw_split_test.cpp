#include "render/backend/r_draw_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Priorities per stream position; positions index the arrays directly.
struct Streams {
  std::vector<uint16_t> priority[R_DRAW_LIST_STREAMS];
};

uint16_t PriorityOf(int stream, uint32_t position, const void* context) {
  return static_cast<const Streams*>(context)->priority[stream].at(position);
}

// The surfaces of the lists in list order, as (stream, position) pairs.
std::vector<std::pair<int, uint32_t>> Walk(const Streams& streams, const GfxSplitDrawList& list) {
  std::vector<std::pair<int, uint32_t>> out;
  uint32_t at[R_DRAW_LIST_STREAMS];
  for (int s = 0; s < R_DRAW_LIST_STREAMS; s++) at[s] = list.streams[s].begin;
  for (;;) {
    int best = -1;
    for (int s = 0; s < R_DRAW_LIST_STREAMS; s++) {
      if (at[s] == list.streams[s].begin + list.streams[s].count) continue;
      if (best < 0 || PriorityOf(s, at[s], &streams) < PriorityOf(best, at[best], &streams)) best = s;
    }
    if (best < 0) return out;
    out.push_back({best, at[best]++});
  }
}

TEST(DrawListSplitTest, TwentyFiveSurfacesOverTwelveWorkers) {
  // Main stream 10 surfaces, stream 1 8, stream 4 7; interleaved priorities, distinct so the
  // merge order is plain.
  Streams streams;
  for (uint16_t i = 0; i < 10; i++) streams.priority[0].push_back(uint16_t(3 * i));
  for (uint16_t i = 0; i < 8; i++) streams.priority[1].push_back(uint16_t(3 * i + 1));
  for (uint16_t i = 0; i < 7; i++) streams.priority[4].push_back(uint16_t(3 * i + 2));
  GfxSplitDrawList lists[R_DRAW_WORKER_LISTS] = {};
  lists[0].streams[0] = {0, 10};
  lists[0].streams[1] = {0, 8};
  lists[0].streams[4] = {0, 7};
  const auto whole = Walk(streams, lists[0]);

  R_SplitDrawListsForWorkers(lists, R_DRAW_WORKER_LISTS, PriorityOf, &streams);
  std::vector<std::pair<int, uint32_t>> joined;
  for (int k = 0; k < R_DRAW_WORKER_LISTS; k++) {
    auto part = Walk(streams, lists[k]);
    const size_t expected = k < 8 ? 3 : k == 8 ? 1 : 0;
    EXPECT_EQ(part.size(), expected) << "list " << k;
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, whole);  // nothing lost, nothing twice, merged order kept
}

TEST(DrawListSplitTest, OneStreamSplitsByItsOrder) {
  Streams streams;
  for (uint16_t i = 0; i < 7; i++) streams.priority[2].push_back(100);
  GfxSplitDrawList lists[3] = {};
  lists[0].streams[2] = {0, 7};
  R_SplitDrawListsForWorkers(lists, 3, PriorityOf, &streams);
  // per + 1 = 3: 3, 3, 1.
  EXPECT_EQ(lists[0].streams[2].begin, 0u);
  EXPECT_EQ(lists[0].streams[2].count, 3u);
  EXPECT_EQ(lists[1].streams[2].begin, 3u);
  EXPECT_EQ(lists[1].streams[2].count, 3u);
  EXPECT_EQ(lists[2].streams[2].begin, 6u);
  EXPECT_EQ(lists[2].streams[2].count, 1u);
  for (int s : {0, 1, 3, 4}) EXPECT_EQ(lists[1].streams[s].count, 0u);
}

// Eye at the origin looking down +x; clip x = -y, clip y = z, clip w = x (a 90 degree frustum).
GfxScissorView TestView() {
  GfxScissorView v{};
  v.axis[0][0] = 1;
  v.axis[1][1] = 1;
  v.axis[2][2] = 1;
  v.viewProj[1][0] = -1;
  v.viewProj[2][1] = 1;
  v.viewProj[0][3] = 1;
  const float planes[4][4] = {{1, 1, 0, 0}, {1, -1, 0, 0}, {1, 0, -1, 0}, {1, 0, 1, 0}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) v.sidePlanes[i][j] = planes[i][j];
  v.viewport[2] = 200;
  v.viewport[3] = 100;
  return v;
}

TEST(SphereScissorTest, TightensToTheSilhouette) {
  GfxScissorView view = TestView();
  const float ahead[3] = {10, 0, 0};
  int16_t rect[4];
  R_ComputeSphereScissor(ahead, 1.0f, &view, rect);
  const double t = 1.0 / std::sqrt(99.0);  // tangent of the silhouette's half angle
  const int left = int(std::floor((1 - t) * 100)), right = int(std::ceil((1 + t) * 100));
  const int top = int(std::floor((1 - t) * 50)), bottom = int(std::ceil((1 + t) * 50));
  EXPECT_EQ(rect[0], left);
  EXPECT_EQ(rect[1], top);
  EXPECT_EQ(rect[2], right - left);
  EXPECT_EQ(rect[3], bottom - top);
}

TEST(SphereScissorTest, WholeViewportCases) {
  GfxScissorView view = TestView();
  view.viewport[0] = 7;
  view.viewport[1] = 3;
  struct Case {
    float centre[3];
    float radius;
  } cases[] = {
      {{0.5f, 0, 0}, 2.0f},  // holds the eye
      {{1.2f, 0, 0}, 1.0f},  // k = 0.44: not clearly outside
      {{-10, 0, 0}, 1.0f},   // behind: no tangent point passes its side plane
  };
  for (const Case& c : cases) {
    int16_t rect[4];
    R_ComputeSphereScissor(c.centre, c.radius, &view, rect);
    EXPECT_EQ(rect[0], 7);
    EXPECT_EQ(rect[1], 3);
    EXPECT_EQ(rect[2], 200);
    EXPECT_EQ(rect[3], 100);
  }
}

}  // namespace
