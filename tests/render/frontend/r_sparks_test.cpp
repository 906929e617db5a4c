/*
 * Exercises spark surfaces and flare passes: how they are sorted, grouped, capped and written into
 * mesh streams. The fixture owns a back-end frame and the memory behind both streams, and lends
 * the renderer pointers to them. Refusals are checked as differences in warning counts since the
 * last mark, so earlier reports don't disturb a test. A flare test attaches its stream first, then
 * opens a pass, adds to it, ends it and, where needed, submits it, and detaches the stream before
 * the fixture's memory goes away.
 */
#include "render/frontend/r_sparks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend_dvar_fixture.h"
#include "sorted_material.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"
#include "render/frontend/r_flare_submit.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_types.h"

namespace {

// A frame of the test's own, its spark stream over the test's vertices.
class SparkFlareTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    frame = std::make_unique<GfxBackEndData>();
    sparkVerts.assign(size_t{R_SPARK_VERT_LIMIT} * 20, 0);
    GfxMeshBuffer& s = frame->meshBuffers[R_SPARK_STREAM];
    s.vertices = sparkVerts.data();
    s.vertexStride = 20;
    // Vertex capacity is in bytes, not vertices.
    s.vertexCapacity = R_SPARK_VERT_LIMIT * 20;
    R_SetSparkFlareFrame(frame.get());
    // The sink drops the text; the counts still rise without it, and those are what Reported
    // reads.
    R_SetWarningSink([](int, const char*) {});
    MarkWarnings();
  }
  // Reports since the last mark.
  void MarkWarnings() {
    // Ids must stay below 120, the size of base and the range ReportedAll sums.
    for (int id = 0; id < 120; id++) base[id] = R_GetWarningCount(id);
  }
  int Reported(int id) const { return R_GetWarningCount(id) - base[id]; }
  // Compared with Reported for one id, this shows that the expected warning was the sole one.
  int ReportedAll() const {
    int n = 0;
    for (int id = 0; id < 120; id++) n += Reported(id);
    return n;
  }
  void TearDown() override {
    // The frame is freed with the fixture, so the renderer must let go of it here.
    R_SetSparkFlareFrame(nullptr);
    R_SetWarningSink(nullptr);
    FrontEndDvarTest::TearDown();
  }
  void AddSpark(const Material* m, uint16_t sortValue = 0) {
    const float params[20] = {};
    // The 30 is stored as 10 triangles, and the 7 comes back as the surface's value.
    R_AddSparkSurf(m, 7, 30, 0, params, sortValue);
  }
  // The frame's flare stream at its full size over the test's memory.
  GfxMeshBuffer& UseFlareStream() {
    // Sized before data() is taken below, since assign may move the storage.
    flareVerts.assign(16384 * 48, 0);
    flareIndices.assign(24576, 0);
    GfxMeshBuffer& f = flareBuffers[R_FLARE_STREAM];
    // Starts the stream with nothing used, so that a pass begins at vertex 0 and index 0.
    f = GfxMeshBuffer{};
    f.vertices = flareVerts.data();
    f.indices = flareIndices.data();
    f.vertexStride = 48;
    // Bytes again for vertices, while the index capacity below counts indices.
    f.vertexCapacity = 16384 * 48;
    f.indexCapacity = 24576;
    R_SetCodeMeshBuffers(flareBuffers);
    return f;
  }
  std::unique_ptr<GfxBackEndData> frame;
  std::vector<uint8_t> sparkVerts;
  std::vector<uint8_t> flareVerts;
  std::vector<uint16_t> flareIndices;
  GfxMeshBuffer flareBuffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
  int base[120] = {};
};

TEST_F(SparkFlareTest, SparksSortByMaterialAroundARangeThatKeepsItsOrder) {
  // The range is [10, 20): keys 20, 15, 9, 12, 9 and 10 given in that order; lo - 1 falls below,
  // lo in the range and hi above it.
  const uint16_t starts[2] = {10, 20};
  // The second field is the position given, so the expected order can be read as input positions.
  const GfxSparkSortEntry entries[] = {{20, 0, 0}, {15, 1, 0}, {9, 2, 0}, {12, 3, 0}, {9, 4, 0}, {10, 5, 0}};
  GfxSparkSortEntry out[6];
  ASSERT_EQ(R_SortSparkSurfs(entries, 6, starts, 0, out), 6u);
  // The two keys of 9 tie and stay as given, 2 before 4. In the range 15, 12, 10 keep that order,
  // where a plain sort by key would give 10, 12, 15.
  const uint16_t order[] = {2, 4, 1, 3, 5, 0};  // below by key, the range as given, then above
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i].surf, order[i]) << i;
  // Runs of one material: 9, 9 | 15 | 12 | 10 | 20.
  GfxSparkRunIterator it = {out, out + 6};
  int runs = 0;
  while (it.current < it.end) {
    // Each call has to move current past a run, or the loop would not end; the two 9s go in one
    // step, so six entries make five runs.
    R_NextSparkMaterialRun(&it);
    runs++;
  }
  EXPECT_EQ(runs, 5);
}

TEST_F(SparkFlareTest, TheSixtyFifthSparkAndNonEffectMaterialsAreDropped) {
  SortedMaterial m(3);
  for (int i = 0; i < 65; i++) AddSpark(&m.material, static_cast<uint16_t>(i));
  EXPECT_EQ(Reported(R_WARN_SPARK_SURFS), 1);
  EXPECT_EQ(ReportedAll(), 1);
  EXPECT_EQ(frame->sparkSurfs[63].triCount, 10u);
  EXPECT_EQ(frame->sparkSurfs[63].value, 7u);
  GfxSparkSortEntry out[GFX_SPARK_SURF_LIMIT];
  EXPECT_EQ(R_GetSparkSurfs(out, 64), 64u) << "the count passed 64; the list takes 64";
  EXPECT_EQ(R_GetSparkSurfs(out, 10), 10u);

  MarkWarnings();
  // Emptied by hand, so that the next refusal comes from the material and not from a full list.
  frame->sparkCount = 0;
  SortedMaterial notEffect(3, "wall");
  TechSet set = {};
  notEffect.material.techniqueSet = &set;  // without the effect technique
  AddSpark(&notEffect.material);
  EXPECT_EQ(Reported(R_WARN_NON_EFFECT_MATERIAL), 1);
  EXPECT_EQ(frame->sparkCount, 0u);
}

TEST_F(SparkFlareTest, SparkVerticesPastTheStreamFail) {
  uint32_t first = 0;
  // Leaves exactly four vertices: the next request for four fills the stream and one more is
  // refused.
  ASSERT_TRUE(R_AllocSparkVerts(R_SPARK_VERT_LIMIT - 4, &first));
  EXPECT_EQ(first, 0u);
  // Vertex 3 at 20 bytes each lies 60 bytes in.
  EXPECT_EQ(R_SparkVertPtr(3), sparkVerts.data() + 60);
  EXPECT_TRUE(R_AllocSparkVerts(4, &first));
  EXPECT_EQ(first, R_SPARK_VERT_LIMIT - 4);
  EXPECT_FALSE(R_AllocSparkVerts(1, &first));
  EXPECT_EQ(Reported(R_WARN_SPARK_VERTS), 1);
  EXPECT_EQ(ReportedAll(), 1);
}

TEST_F(SparkFlareTest, FlaresGroupByMaterialKeepingTheirOrderWithinOne) {
  SortedMaterial a(5), b(9);
  // Material a has the lower key, so its element at index 6 leads, then b's at 0 and 12 as given.
  const GfxFlareElem in[] = {{&b.material, 2, 0, 0}, {&a.material, 2, 6, 0}, {&b.material, 2, 12, 0}};
  GfxFlareElem out[3];
  ASSERT_EQ(R_GroupFlaresByMaterial(in, 3, out), 3u);
  EXPECT_EQ(ReportedAll(), 0);
  EXPECT_EQ(out[0].firstIndex, 6u);
  EXPECT_EQ(out[1].firstIndex, 0u);
  EXPECT_EQ(out[2].firstIndex, 12u);
  // 129 distinct materials: the last one's elements are dropped with warning 103.
  std::vector<std::unique_ptr<SortedMaterial>> many;
  std::vector<GfxFlareElem> elems;
  for (uint32_t k = 0; k < 129; k++) {
    // Each material is held by pointer, so the addresses stored in elems stay valid while the
    // vector grows. Keys fall from 200 to 72, which makes the dropped 129th material the one that
    // would have led.
    many.push_back(std::make_unique<SortedMaterial>(200 - k));
    elems.push_back({&many.back()->material, 2, 6 * k, 0});
    elems.push_back({&many.back()->material, 2, 6 * k + 3, 0});
  }
  std::vector<GfxFlareElem> grouped(elems.size());
  // 128 materials of two elements each are kept. Both elements of the last are dropped under a
  // single warning, and key 73, added at k = 127, comes first.
  EXPECT_EQ(R_GroupFlaresByMaterial(elems.data(), static_cast<uint32_t>(elems.size()), grouped.data()), 256u);
  EXPECT_EQ(Reported(R_WARN_FLARE_ELEMS), 1);
  EXPECT_EQ(grouped[0].firstIndex, 6u * 127) << "the smallest key kept leads";
}

// A flare pass of the effects joins the frame's array; the array's 4096 cap what a submission
// keeps, and a pass keeps its first 1024 elements.
// The flare pass is one writer at a time; geometry past the stream is refused with the
// renderer's own line and takes nothing; the pass's end writes what it used back.
TEST_F(SparkFlareTest, FlareGeometryPastTheStreamIsRefusedWithItsLine) {
  GfxMeshBuffer& stream = UseFlareStream();
  // Static because the sink is a lambda without captures; cleared because it outlasts a run of the
  // test.
  static std::vector<std::string> lines;
  lines.clear();
  R_SetWarningSink([](int, const char* text) { lines.emplace_back(text); });
  // Every reading jumps by 1048576, so repeated reports look far apart in time; the vertex line is
  // expected twice below.
  R_SetWarningClock(nullptr, [] {
    static uint32_t frameCount = 0;
    return frameCount += 1u << 20;
  });
  GfxFlareDesc* desc = nullptr;
  ASSERT_TRUE(R_BeginFlares(&desc));
  GfxFlareDesc* second = nullptr;
  EXPECT_FALSE(R_BeginFlares(&second)) << "the pass is open";
  GfxFlareAlloc a{};
  // Takes all but 4 vertices and 6 indices.
  ASSERT_TRUE(R_AllocFlareGeometry(&a, desc, 16380, 24570));
  EXPECT_EQ(a.baseVertex, 0u);
  EXPECT_EQ(a.indices, flareIndices.data());
  struct Case {
    int verts, indices;
    const char* line;  // null: fits
  };
  // The cases share one open pass, so their order matters: the first two each exceed one limit by
  // one, the third takes exactly what is left, and after it even a single vertex is refused.
  const Case cases[] = {
      {5, 6, "MAX_FLARE_VERTS exceeded.\n"},
      {4, 7, "MAX_FLARE_INDICES exceeded.\n"},
      {4, 6, nullptr},
      {1, 0, "MAX_FLARE_VERTS exceeded.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.verts << " vertices, " << c.indices << " indices");
    lines.clear();
    const uint32_t used[2] = {desc->vertsUsed, desc->indicesUsed};
    EXPECT_EQ(R_AllocFlareGeometry(&a, desc, c.verts, c.indices), c.line == nullptr);
    if (c.line) {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
      EXPECT_EQ(desc->vertsUsed, used[0]) << "nothing taken";
      EXPECT_EQ(desc->indicesUsed, used[1]);
    } else {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(a.firstVertex, 16380u);
      EXPECT_EQ(a.indices, flareIndices.data() + 24570);
    }
  }
  // Ending clears the caller's pointer, and a second end with it fails.
  EXPECT_TRUE(R_EndFlares(&desc));
  EXPECT_EQ(desc, nullptr);
  EXPECT_EQ(stream.vertexBytes, 16384u * 48);
  EXPECT_EQ(stream.indexCount, 24576u);
  EXPECT_FALSE(R_EndFlares(&desc)) << "not open any more";
  // TearDown resets the sink but neither the clock nor the mesh buffers, so both are put back
  // here.
  R_SetWarningClock(nullptr, nullptr);
  R_SetCodeMeshBuffers(nullptr);
}

TEST_F(SparkFlareTest, SubmittedFlaresFillTheFramesArrayUpToItsSize) {
  UseFlareStream();
  SortedMaterial m(4);
  struct Case {
    uint32_t used, added, kept;
    // With 4000 of 4096 used, 96 fit: adding 200 keeps 96 and warns, adding 96 does not. The last
    // case meets the pass's own limit instead, 1025 against 1024.
    bool warned;
  } cases[] = {{4000, 200, 96, true}, {4000, 96, 96, false}, {0, 3, 3, false}, {0, 1025, 1024, true}};
  for (const Case& c : cases) {
    MarkWarnings();
    // Stands in for elements submitted earlier in the frame.
    frame->flareElemCount = c.used;
    GfxFlareDesc* desc = nullptr;
    ASSERT_TRUE(R_BeginFlares(&desc));
    for (uint32_t i = 0; i < c.added; i++) R_AddFlareElem(desc, &m.material, 6 * i, 2, 0);
    ASSERT_TRUE(R_EndFlares(&desc));
    GfxFlareSubmission out = {};
    R_SubmitFlares(&out);
    EXPECT_EQ(out.first, c.used);
    EXPECT_EQ(out.count, c.kept);
    EXPECT_EQ(frame->flareElemCount, c.used + c.kept);
    EXPECT_EQ(Reported(R_WARN_FLARE_ELEMS), c.warned ? 1 : 0) << c.added;
    // Starts at 1 so that a call leaving it untouched would fail the check.
    uint32_t left = 1;
    R_GetFlareElems(&left);
    EXPECT_EQ(left, 0u) << "the pass's elements were taken";
  }
  R_SetCodeMeshBuffers(nullptr);
}

}  // namespace
