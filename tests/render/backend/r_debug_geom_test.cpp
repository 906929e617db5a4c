/*
 * Runs the back end's handlers for debug points, lines and triangles on commands built by hand in
 * byte buffers, and checks the vertices that come out. A hook copies a 2D batch when it is drawn,
 * which lets a test tell vertices still waiting in the tess from those already drawn. Run passes a
 * buffer to a handler and checks that the cursor lands just past it, for rejected commands too.
 * The unit cube and the packing of triangle normals are tested without commands.
 */
#include "render/backend/r_debug_geom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_frame_copy.h"

namespace {

class DebugGeomTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    R_MakeTargetCurrent(R_RENDERTARGET_FRAME_BUFFER);
    Captured().clear();
    R_SetTess2DDrawHookForTest(Capture);
  }
  static std::vector<GfxTessVertex>& Captured() {
    static std::vector<GfxTessVertex> v;
    return v;
  }
  // The hook takes no argument, so the copy goes to a static list. assign replaces its contents:
  // it holds the latest batch only, and SetUp clears it because it outlives the test.
  static void Capture() {
    const Tess2D* tess = R_GetTess2D();
    Captured().assign(tess->verts, tess->verts + tess->vertexCount);
  }
  // A points or lines command of the given elements, in a buffer of its own.
  template <typename T>
  static std::vector<uint8_t> Command(uint8_t id, uint8_t size, uint8_t space, const std::vector<T>& elements) {
    std::vector<uint8_t> bytes(sizeof(GfxCmdDrawGeom) + elements.size() * sizeof(T));
    GfxCmdDrawGeom cmd = {{static_cast<uint16_t>(bytes.size()), id, 0}, static_cast<int16_t>(elements.size()), size,
                          space};
    memcpy(bytes.data(), &cmd, sizeof(cmd));
    // An empty vector may give a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!elements.empty()) memcpy(bytes.data() + sizeof(cmd), elements.data(), elements.size() * sizeof(T));
    return bytes;
  }
  static void Run(const GfxCmdHeader* (*handler)(const GfxCmdHeader**), std::vector<uint8_t>& bytes) {
    const GfxCmdHeader* cursor = reinterpret_cast<const GfxCmdHeader*>(bytes.data());
    handler(&cursor);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(cursor), bytes.data() + bytes.size());
  }
  static void ExpectBounds(const GfxTessVertex* v, int n, float x0, float y0, float x1, float y1) {
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < n; i++) {
      minX = std::min(minX, v[i].x);
      maxX = std::max(maxX, v[i].x);
      minY = std::min(minY, v[i].y);
      maxY = std::max(maxY, v[i].y);
    }
    EXPECT_FLOAT_EQ(minX, x0);
    EXPECT_FLOAT_EQ(minY, y0);
    EXPECT_FLOAT_EQ(maxX, x1);
    EXPECT_FLOAT_EQ(maxY, y1);
  }
};

TEST_F(DebugGeomTest, ScreenPointsAndLinesCoverTheirPixels) {
  std::vector<uint8_t> points =
      Command<GfxPointVertex>(RC_DRAW_POINTS, 4, R_GEOM_SPACE_SCREEN, {{{10, 10, 0}, {255, 0, 0, 255}}});
  Run(R_CmdDrawPoints, points);
  const Tess2D* tess = R_GetTess2D();
  ASSERT_EQ(tess->vertexCount, 4u) << "screen points stay in the batch";
  // Size 4 reaches 2 pixels each way from (10, 10), so 8 to 12 on both axes.
  ExpectBounds(tess->verts, 4, 8, 8, 12, 12);
  EXPECT_EQ(std::string(tess->material->info.name), "white");

  // One pixel wide whatever the width byte says.
  for (uint8_t width : {1, 9}) {
    // Screen geometry stays in the batch, so without the reset the point's four vertices would be
    // counted with the line's.
    R_ResetTess2D();
    std::vector<uint8_t> lines = Command<GfxLine>(RC_DRAW_LINES, width, R_GEOM_SPACE_SCREEN,
                                                  {{{{0, 5, 0}, {0, 0, 0, 255}}, {{10, 5, 0}, {0, 0, 0, 255}}}});
    Run(R_CmdDrawLines, lines);
    ASSERT_EQ(tess->vertexCount, 4u);
    // The line at y = 5 gets half a pixel on either side, 4.5 to 5.5, and is not lengthened past x
    // = 0 and 10.
    ExpectBounds(tess->verts, 4, 0, 4.5f, 10, 5.5f);
  }
}

// World points are projected through the loaded view into clip space and drawn at once in the
// clip-space view mode; a point behind the camera is emitted unchanged.
TEST_F(DebugGeomTest, WorldPointsAreProjectedAndDrawn) {
  GfxViewParms view = {};
  for (int i = 0; i < 4; i++) view.viewProjectionMatrix.m[i][i] = 1.0f;
  view.viewProjectionMatrix.m[3][3] = 0.0f;
  view.viewProjectionMatrix.m[2][3] = 1.0f;  // w = z
  // Positions are taken relative to the origin: z = 1 becomes 1 - (-1) = 2 and z = -3 becomes -2,
  // and w takes the same values.
  view.origin[2] = -1.0f;
  R_SetupCodeStateForView(State(), &view, nullptr, 0);
  std::vector<uint8_t> points = Command<GfxPointVertex>(
      RC_DRAW_POINTS, 64, 1, {{{0.5f, 0.25f, 1.0f}, {0, 0, 0, 255}}, {{0, 0, -3.0f}, {0, 0, 0, 255}}});
  Run(R_CmdDrawPoints, points);
  EXPECT_EQ(State()->viewMode, R_VIEW_MODE_CLIP_SPACE);
  ASSERT_EQ(Captured().size(), 8u);
  // Clip (0.5, 0.25, 2, 2): half-size offsets 64 / 1280 and 64 / 720 scaled by w = 2.
  ExpectBounds(Captured().data(), 4, 0.5f - 0.1f, 0.25f - 2 * 64.0f / 720, 0.5f + 0.1f, 0.25f + 2 * 64.0f / 720);
  EXPECT_FLOAT_EQ(Captured()[0].w, 2.0f);
  // Depth is raised by 0.001 of w, here from 2 to 2.002.
  EXPECT_FLOAT_EQ(Captured()[0].z, 2.0f + 2.0f * 0.001f);
  EXPECT_FLOAT_EQ(Captured()[4].w, -2.0f);
  EXPECT_EQ(DrawnMaterials(), std::vector<std::string>{"$point"});
}

// Commands whose counts do not fit their size draw nothing and are passed over.
TEST_F(DebugGeomTest, CountsAreCheckedAgainstTheCommandSize) {
  std::vector<uint8_t> points =
      Command<GfxPointVertex>(RC_DRAW_POINTS, 4, R_GEOM_SPACE_SCREEN, {{{10, 10, 0}, {255, 0, 0, 255}}});
  struct Case {
    const char* name;
    int16_t count;
  } cases[] = {{"one more than it holds", 2}, {"negative", -1}, {"the largest", 0x7FFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetTess2D();
    std::vector<uint8_t> bad = points;
    // Bytes 4 and 5 hold the count, right after the header. The buffer still holds a single point,
    // so both handlers must refuse the count, yet step over the whole command, as Run checks.
    memcpy(bad.data() + 4, &c.count, 2);
    Run(R_CmdDrawPoints, bad);
    Run(R_CmdDrawLines, bad);
    EXPECT_EQ(R_GetTess2D()->vertexCount, 0u);
  }

  // Triangles: one triangle of three vertices; then an index past its vertices, and a vertex
  // count its bytes do not hold.
  const int vc = 3, ic = 3;
  // The vertices follow the command and the two-byte indices come last, so they are found from the
  // end: all three at size - 6, the last one at size - 2.
  std::vector<uint8_t> tri(sizeof(GfxCmdDrawTriangles) + vc * R_TRIANGLE_VERTEX_BYTES + ic * 2);
  GfxCmdDrawTriangles cmd = {{static_cast<uint16_t>(tri.size()), RC_DRAW_TRIANGLES, 0}, R_GetTess2D()->material, 8, 2,
                             0, ic, vc, 0};
  memcpy(tri.data(), &cmd, sizeof(cmd));
  const uint16_t indices[3] = {0, 1, 2};
  memcpy(tri.data() + tri.size() - 6, indices, 6);
  Captured().clear();
  // The unchanged command has to draw, which shows that the two variants below are refused for
  // their one altered field.
  Run(R_CmdDrawTriangles, tri);
  EXPECT_EQ(Captured().size(), 3u);

  std::vector<uint8_t> pastEnd = tri;
  const uint16_t bad = 3;
  memcpy(pastEnd.data() + pastEnd.size() - 2, &bad, 2);
  std::vector<uint8_t> tooMany = tri;
  const int16_t many = 4;
  memcpy(tooMany.data() + offsetof(GfxCmdDrawTriangles, vertexCount), &many, 2);
  for (std::vector<uint8_t>* bytes : {&pastEnd, &tooMany}) {
    Captured().clear();
    R_ClearTess2DDrawLog();
    Run(R_CmdDrawTriangles, *bytes);
    EXPECT_TRUE(Captured().empty());
    EXPECT_TRUE(DrawnMaterials().empty());
  }
}

TEST_F(DebugGeomTest, CubeFacesLieOnTheirPlanes) {
  Material cube{};
  cube.info.name = "cube";
  R_DrawUnitCube(&cube, 8, true);
  // Six faces with four vertices of their own make 24, and face f starts at 4 * f.
  ASSERT_EQ(Captured().size(), 24u);
  // The sides do not alternate evenly: x and z have -1 before 1, y has 1 before -1.
  struct Face {
    int face, axis;
    float value;
  } faces[] = {{0, 0, -1}, {1, 0, 1}, {2, 1, 1}, {3, 1, -1}, {4, 2, -1}, {5, 2, 1}};
  for (const Face& f : faces) {
    for (int k = 0; k < 4; k++) {
      const GfxTessVertex& v = Captured()[4 * f.face + k];
      const float p[3] = {v.x, v.y, v.z};
      EXPECT_EQ(p[f.axis], f.value) << "face " << f.face << " vertex " << k;
    }
  }
}

// A component maps from [-1, 1] to 0..1023 and is cut, not rounded: 0 gives 511.5, stored as 511,
// and 0.5 gives 767.25, stored as 767. x takes the low ten bits, y the next ten and z the ten
// above, with the top two bits set.
TEST(TriangleNormalTest, ComponentsPackIntoTenBitsEach) {
  struct Case {
    float n[3];
    uint32_t packed;
  } cases[] = {
      {{0, 0, 1}, 0xC0000000u | 511u | (511u << 10) | (1023u << 20)},
      {{-2, 5, -1}, 0xC0000000u | 0u | (1023u << 10) | (0u << 20)},  // clamped to [-1, 1]
      {{0.5f, -0.5f, 0}, 0xC0000000u | 767u | (255u << 10) | (511u << 20)},
  };
  for (const Case& c : cases) EXPECT_EQ(R_PackTriangleNormal(c.n), c.packed);
}

}  // namespace
