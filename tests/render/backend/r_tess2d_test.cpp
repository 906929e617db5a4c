/*
 * Checks how picture commands and direct quad calls turn into vertices and indices in the shared
 * 2D batch. Each test feeds known numbers in and reads the batch back, and nothing has to reach a
 * screen. Command tests go through one helper that empties the batch, runs the handler and hands
 * back the four vertices it wrote. The batch, its material and the draw log are global, so they
 * are cleared before every test.
 */
#include "render/backend/r_tess2d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/backend/r_cmd_list.h"
#include "render/backend/r_exec.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"

namespace {

class Tess2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_GetBackEndState()->pixelAspect = 1.0f;
    R_ResetTess2D();
    R_ForgetTess2DMaterial();
    R_ClearTess2DDrawLog();
  }
  int Draws() const {
    const Tess2DDrawRecord* r;
    return R_GetTess2DDrawLog(&r);
  }
  // Runs one picture command and gives its four vertices.
  template <typename T>
  const GfxTessVertex* Run(const GfxCmdHeader* (*handler)(const GfxCmdHeader**), T cmd) {
    // The handler moves the cursor on by this size, which the check on the cursor below relies on.
    cmd.header.size = sizeof(T);
    // Emptying the batch puts the command's quad at vertex 0. The returned pointer looks into that
    // same batch, so the next run overwrites what it points to.
    R_ResetTess2D();
    const GfxCmdHeader* cursor = &cmd.header;
    const GfxCmdHeader* ran = handler(&cursor);
    EXPECT_EQ(ran, &cmd.header);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(cursor), reinterpret_cast<const uint8_t*>(&cmd) + sizeof(T));
    EXPECT_EQ(R_GetTess2D()->vertexCount, 4u);
    return R_GetTess2D()->verts;
  }
  Material mat{};
};

TEST_F(Tess2DTest, AQuadThatWouldPassTheVertexArrayDrawsTheBatchFirst) {
  struct Case {
    uint32_t vertsBefore;
    int draws;
    uint32_t vertsAfter;
  };
  // The array takes 5450 vertices: 5446 + 4 just fits, while 5447 + 4 = 5451 does not, so the
  // batch is drawn and the quad starts again at vertex 0, leaving 4.
  const Case cases[] = {{5446, 0, 5450}, {5447, 1, 4}};
  for (const Case& c : cases) {
    R_ResetTess2D();
    R_ClearTess2DDrawLog();
    // Arming the quad's own material first leaves the vertex count as the only reason for a draw.
    R_SetTessMaterial(&mat, TESS2D_TECHNIQUE_TYPE);
    Tess2D* tess = R_GetTess2D();
    tess->vertexCount = c.vertsBefore;
    tess->indexCount = 6;
    R_TessQuad(&mat, 0, 0, 1, 1, 0, 0, 1, 1, ~0u);
    EXPECT_EQ(Draws(), c.draws) << c.vertsBefore;
    EXPECT_EQ(tess->vertexCount, c.vertsAfter) << c.vertsBefore;
    EXPECT_EQ(tess->material, &mat) << "the overflow keeps the material armed";
  }
}

TEST_F(Tess2DTest, QuadsIndexTheirCornersInTheFixedPattern) {
  // A first quad fills vertices 0 to 3 and indices 0 to 5, so the second shows that its indices
  // are offset by 4.
  R_TessQuad(&mat, 0, 0, 1, 1, 0, 0, 1, 1, ~0u);
  R_TessQuad(&mat, 10, 20, 30, 40, 0.25f, 0.5f, 0.75f, 1.0f, 0x11223344u);
  const Tess2D* tess = R_GetTess2D();
  const uint16_t expected[6] = {7, 4, 6, 6, 4, 5};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tess->indices[6 + i], expected[i]) << i;
  // Corners run top-left, top-right, bottom-right, bottom-left; the far edges are 10 + 30 = 40 and
  // 20 + 40 = 60.
  const float corners[4][4] = {{10, 20, 0.25f, 0.5f}, {40, 20, 0.75f, 0.5f}, {40, 60, 0.75f, 1.0f}, {10, 60, 0.25f, 1.0f}};
  for (int i = 0; i < 4; i++) {
    const GfxTessVertex& v = tess->verts[4 + i];
    EXPECT_EQ(v.x, corners[i][0]);
    EXPECT_EQ(v.y, corners[i][1]);
    EXPECT_EQ(v.u, corners[i][2]);
    EXPECT_EQ(v.v, corners[i][3]);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(v.color, 0x11223344u);
    EXPECT_EQ(v.normal, 0x3FFE7F7Fu);
  }
}

TEST_F(Tess2DTest, RotatedPictureAtAngleZeroIsThePlainPicture) {
  GfxCmdDrawPic pic{};
  pic.material = &mat;
  pic.x = 10;
  pic.y = 20;
  pic.w = 30;
  pic.h = 40;
  pic.s1 = pic.t1 = 1;
  GfxTessVertex plain[4];
  // Copied out because the rotated run reuses the same vertices.
  memcpy(plain, Run(R_CmdDrawPic, pic), sizeof(plain));
  const GfxTessVertex* rotated = Run(R_CmdDrawRotatedPic, pic);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(rotated[i].x, plain[i].x) << i;
    EXPECT_FLOAT_EQ(rotated[i].y, plain[i].y) << i;
    EXPECT_EQ(rotated[i].u, plain[i].u) << i;
  }
  // A quarter turn about the centre (25, 40): the top-left corner goes to the top-right of the
  // turned rectangle.
  pic.angle = 90;
  const GfxTessVertex* turned = Run(R_CmdDrawRotatedPic, pic);
  // The corner (10, 20) lies (-15, -20) from the centre; turned, that is (20, -15), giving (45,
  // 25).
  EXPECT_NEAR(turned[0].x, 45, 1e-4);
  EXPECT_NEAR(turned[0].y, 25, 1e-4);
}

TEST_F(Tess2DTest, RotatedTextureFrameAtAngleZeroGivesTheFrameEdges) {
  GfxCmdDrawRotatedPicEx pic{};
  pic.material = &mat;
  pic.w = pic.h = 16;  // k = 1
  pic.frame = {0.5f, 0.5f, 0.5f, 0.5f, 0.125f, 0.875f, 0.25f, 0.75f};
  const GfxTessVertex* v = Run(R_CmdDrawPicRotatedST, pic);
  const float expected[4][2] = {{0.125f, 0.25f}, {0.875f, 0.25f}, {0.875f, 0.75f}, {0.125f, 0.75f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(v[i].u, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].v, expected[i][1]) << i;
  }
}

TEST_F(Tess2DTest, TransposedPictureSwapsTheTextureAxes) {
  GfxCmdDrawPic pic{};
  pic.material = &mat;
  pic.w = pic.h = 8;
  pic.s0 = 0.1f;
  pic.t0 = 0.2f;
  pic.s1 = 0.3f;
  pic.t1 = 0.4f;
  const GfxTessVertex* v = Run(R_CmdDrawPicTransposed, pic);
  // Corners 1 and 3 tell the two apart: untransposed, corner 1 would hold (s1, t0) = (0.3, 0.2).
  EXPECT_EQ(v[1].u, 0.1f);
  EXPECT_EQ(v[1].v, 0.4f);
  EXPECT_EQ(v[3].u, 0.3f);
  EXPECT_EQ(v[3].v, 0.2f);
}

TEST_F(Tess2DTest, QuadsCarryTheirOwnCornersAndDepth) {
  GfxCmdDrawTexturedQuad quad{};
  quad.material = &mat;
  for (int i = 0; i < 4; i++) {
    // These corners lie on one line, which no position and size could produce, so they must come
    // from the command itself.
    quad.corners[i][0] = static_cast<float>(i);
    quad.corners[i][1] = static_cast<float>(10 * i);
    quad.corners[i][2] = 0.5f;
    quad.corners[i][3] = 2.0f;
  }
  quad.s1 = quad.t1 = 1;
  const GfxTessVertex* v = Run(R_CmdDrawQuad4D, quad);
  EXPECT_EQ(v[2].x, 2.0f);
  EXPECT_EQ(v[2].y, 20.0f);
  EXPECT_EQ(v[2].z, 0.5f);
  EXPECT_EQ(v[2].w, 2.0f);
  EXPECT_EQ(v[2].u, 1.0f);
}

}  // namespace
