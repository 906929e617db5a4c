#include "render/backend/r_frame_helpers.h"

#include <gtest/gtest.h>

#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"

namespace {

TEST(FrameHelpersTest, RectangleIntersection) {
  struct Case {
    GfxRect16 a, b, expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 0}},  // touching edges share nothing
      {{-5, -5, 100, 100}, {0, 0, 8, 8}, {0, 0, 8, 8}},
  };
  for (const Case& c : cases) {
    GfxRect16 a = c.a;
    R_IntersectRect16(&a, &c.b);
    EXPECT_EQ(a.x, c.expected.x);
    EXPECT_EQ(a.y, c.expected.y);
    EXPECT_EQ(a.width, c.expected.width);
    EXPECT_EQ(a.height, c.expected.height);
  }
}

TEST(FrameHelpersTest, BorderQuadsCoverThePresentSidesAndTheCornersBetweenThem) {
  Material mat{};
  struct Case {
    int sides;
    uint32_t quads;
  };
  const Case cases[] = {{0x5, 2}, {0x3, 3}, {0xF, 8}, {0x0, 0}};
  for (const Case& c : cases) {
    R_ResetTess2D();
    R_TessBorderQuads(&mat, ~0u, c.sides, 0.01f, 0.01f, 10, 10, 90, 90, 0, 0, 100, 100);
    EXPECT_EQ(R_GetTess2D()->vertexCount, 4 * c.quads) << c.sides;
  }
  // Left and right only: x spans the two margins, nothing above or below the inner rectangle.
  R_ResetTess2D();
  R_TessBorderQuads(&mat, ~0u, 0x5, 0.01f, 0.01f, 10, 10, 90, 90, 0, 0, 100, 100);
  const GfxTessVertex* v = R_GetTess2D()->verts;
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[1].x, 10);
  EXPECT_EQ(v[4].x, 90);
  EXPECT_EQ(v[5].x, 100);
  for (int i = 0; i < 8; i++) {
    EXPECT_GE(v[i].y, 10) << i;
    EXPECT_LE(v[i].y, 90) << i;
  }
  // The left quad repeats the texel column half a texel inside the inner edge.
  EXPECT_FLOAT_EQ(v[0].u, 0.105f);
  EXPECT_FLOAT_EQ(v[1].u, 0.105f);
  R_ResetTess2D();
}

// The quad is drawn before the call returns: the batch holds it, white, at the rectangle with
// the texture coordinates given, when it is drawn, and is empty after.
GfxTessVertex s_drawn[4];
int s_drawnVertices = -1;

TEST(FrameHelpersTest, APlainRectangleIsOneWhiteQuadDrawnAtOnce) {
  Material mat{};
  R_ResetTess2D();
  R_ClearTess2DDrawLog();
  s_drawnVertices = -1;
  R_SetTess2DDrawHookForTest([] {
    const Tess2D* tess = R_GetTess2D();
    s_drawnVertices = static_cast<int>(tess->vertexCount);
    for (int i = 0; i < 4 && i < s_drawnVertices; i++) s_drawn[i] = tess->verts[i];
  });
  R_DrawRectPlain(&mat, 100, 50, 20, 10, 0.25f, 0.5f, 0.75f, 1.0f);
  R_SetTess2DDrawHookForTest(nullptr);
  ASSERT_EQ(s_drawnVertices, 4);
  const Tess2DDrawRecord* log = nullptr;
  ASSERT_EQ(R_GetTess2DDrawLog(&log), 1);
  EXPECT_EQ(log[0].material, &mat);
  EXPECT_EQ(log[0].indexCount, 6u);
  EXPECT_EQ(R_GetTess2D()->vertexCount, 0u);
  const float expected[4][4] = {{100, 50, 0.25f, 0.5f}, {120, 50, 0.75f, 0.5f}, {120, 60, 0.75f, 1.0f}, {100, 60, 0.25f, 1.0f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s_drawn[i].x, expected[i][0]) << i;
    EXPECT_EQ(s_drawn[i].y, expected[i][1]) << i;
    EXPECT_EQ(s_drawn[i].u, expected[i][2]) << i;
    EXPECT_EQ(s_drawn[i].v, expected[i][3]) << i;
    EXPECT_EQ(s_drawn[i].color, 0xFFFFFFFFu) << i;
  }
  R_ResetTess2D();
  R_ClearTess2DDrawLog();
}

}  // namespace
