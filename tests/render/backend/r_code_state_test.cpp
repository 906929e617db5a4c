/*
 * Drives the render code state through its public functions and checks the matrices, constants,
 * versions, flags and viewports that come back. Each test starts from a freshly initialised state,
 * feeds it a view, target size, viewport or template, then reads results through the getters.
 * Reads are part of what is tested: derived matrices are worked out when asked for, so the order
 * of reads decides which one pays for an inversion. The frame view scale and the inversion counter
 * are reached without a state pointer, so they outlast a single test's state.
 */
#include "render/backend/r_code_state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

namespace {

// Fixture that gives each test its own state, so versions and flags raised in one test cannot
// reach the next.
class CodeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<GfxCodeState>();
    R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
    // The scale is not held in the state, so a new state does not reset it. TearDown repeats the
    // call so that a test that set 0.5 or 0 does not shrink viewports elsewhere in the same
    // process.
    R_SetFrameViewScale(1.0f);
  }
  void TearDown() override { R_SetFrameViewScale(1.0f); }

  // A 3-D view whose view matrix is a translation by (10, 20, 30) and scaling by 2.
  void LoadView() {
    // Clearing first leaves the origin and the field-of-view tangents at zero, so only the view
    // matrix shapes the results.
    parms = {};
    GfxMatrix& v = parms.viewMatrix;
    memset(&v, 0, sizeof(v));
    v.m[0][0] = v.m[1][1] = v.m[2][2] = 2.0f;
    v.m[3][0] = 10;
    v.m[3][1] = 20;
    v.m[3][2] = 30;
    v.m[3][3] = 1;
    R_SetupCodeStateForView(state.get(), &parms, nullptr, 500);
  }

  // Returns one four-float row. The underlying call may compute a stale matrix, so a read through
  // here can raise the inversion count.
  const float* Row(int index, int row) { return R_GetCodeMatrix(state.get(), index, row); }

  std::unique_ptr<GfxCodeState> state;
  // Handed to the setup call by address and edited afterwards by some tests, so it is a fixture
  // member rather than a local of LoadView.
  GfxViewParms parms{};
};

TEST_F(CodeStateTest, InverseTransposeAfterAViewChangeInvertsOnceAndTheInverseFollowsFree) {
  LoadView();
  // The counter runs on across states, so the checks compare against this starting value and not
  // against zero.
  uint32_t before = R_GetCodeMatrixInversionCount();
  // The inverse of scale 2 then translate (10, 20, 30): scale 1/2, translate (-5, -10, -15);
  // its transpose carries the translation in the last column.
  const float expectedInverse[4][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {-5, -10, -15, 1}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_INVERSE_TRANSPOSE_VIEW_MATRIX, r)[c], expectedInverse[c][r]) << r << c;
  EXPECT_EQ(R_GetCodeMatrixInversionCount(), before + 1);
  // The inverse was already produced on the way to its transpose, so these reads must leave the
  // count at one above the start.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_INVERSE_VIEW_MATRIX, r)[c], expectedInverse[r][c]) << r << c;
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_TRANSPOSE_VIEW_MATRIX, 0)[3], 10.0f);
  EXPECT_EQ(R_GetCodeMatrixInversionCount(), before + 1);

  // A new view makes every variant stale again.
  parms.viewMatrix.m[3][0] = 0;
  // There is no second setup call: the edit to parms is expected to show once the state leaves the
  // 3-D view and enters it again. With x translation 0 the inverse gives -0 / 2 = 0 where it gave
  // -5 before.
  R_Set2DView(state.get());
  R_Set3DView(state.get());
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_INVERSE_VIEW_MATRIX, 3)[0], 0.0f);
  EXPECT_EQ(R_GetCodeMatrixInversionCount(), before + 2);
}

TEST_F(CodeStateTest, WorldMatricesAreRelativeToTheViewOrigin) {
  parms = {};
  parms.viewMatrix.m[0][0] = parms.viewMatrix.m[1][1] = parms.viewMatrix.m[2][2] = parms.viewMatrix.m[3][3] = 1;
  parms.origin[0] = 1000;
  parms.origin[1] = 2000;
  parms.origin[2] = 3000;
  R_SetupCodeStateForView(state.get(), &parms, nullptr, 0);
  // The world matrix carries the negated origin, 0 - 1000, while the eye offset keeps the origin
  // itself.
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_WORLD_MATRIX0, 3)[0], -1000.0f);
  EXPECT_FLOAT_EQ(R_GetCodeConstant(state.get(), CONST_SRC_CODE_EYEOFFSET)[2], 3000.0f);
  GfxPlacement placement = {{0, 0, 0, 1}, {1001, 2002, 3003}, 2.0f};
  R_SetModelPlacementScaled(state.get(), &placement);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_WORLD_MATRIX0, 0)[0], 2.0f);
  // The view origin is subtracted from the placement: 1001 - 1000 = 1 and 3003 - 3000 = 3. The
  // scale of 2 applies to the axes and not to this offset.
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_WORLD_MATRIX0, 3)[0], 1.0f);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_WORLD_MATRIX0, 3)[2], 3.0f);
  // World-view follows the new world matrix, not the one before it.
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_WORLD_VIEW_MATRIX0, 3)[1], 2.0f);
}

TEST_F(CodeStateTest, TwoDViewBuildsItsProjectionOnceAndMapsTheScreenCorners) {
  // Size and viewport come before the 2-D view because its projection is built from them.
  R_SetCodeStateTargetSize(state.get(), 640, 480, false);
  R_SetViewportFullTarget(state.get());
  R_Set2DView(state.get());
  EXPECT_EQ(state->viewMode, GFX_VIEW_MODE_2D);
  EXPECT_TRUE(state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY);
  // Pixel (640, 480) is the bottom-right corner of clip space.
  const float* r0 = Row(CONST_SRC_CODE_VIEW_PROJECTION_MATRIX, 0);
  const float* r1 = Row(CONST_SRC_CODE_VIEW_PROJECTION_MATRIX, 1);
  const float* r3 = Row(CONST_SRC_CODE_VIEW_PROJECTION_MATRIX, 3);
  // x maps as 2 * 640 / 640 - 1 = 1, and y is flipped, 1 - 2 * 480 / 480 = -1.
  EXPECT_FLOAT_EQ(640 * r0[0] + 480 * r1[0] + r3[0], 1.0f);
  EXPECT_FLOAT_EQ(640 * r0[1] + 480 * r1[1] + r3[1], -1.0f);
  EXPECT_FLOAT_EQ(r3[2], 1.0f);

  GfxViewport vp = R_ComputeViewport(state.get());
  R_SetViewportConstants(state.get(), &vp);
  uint16_t eyeVersion = R_GetCodeConstantVersion(state.get(), CONST_SRC_CODE_EYEOFFSET);
  // Asking for the mode already in force must neither raise the dirty flag again nor move the eye
  // offset's version.
  R_Set2DView(state.get());
  EXPECT_FALSE(state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY);
  EXPECT_EQ(R_GetCodeConstantVersion(state.get(), CONST_SRC_CODE_EYEOFFSET), eyeVersion);

  // Moving between the two screen modes is marked, with depth taken from z.
  R_Set2DDepthView(state.get());
  EXPECT_TRUE(state->flags & GFX_CODE_FLAG_2D_MODE_CHANGED);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_PROJECTION_MATRIX, 2)[2], 1.0f);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_PROJECTION_MATRIX, 3)[2], 0.0f);
}

TEST_F(CodeStateTest, ViewScaleShrinksTheViewportAboutItsCentreExceptInScreen2D) {
  R_SetCodeStateTargetSize(state.get(), 1920, 1080, false);
  R_SetViewportValues(state.get(), 0, 0, 1920, 1080);
  // Half of 1920 by 1080 is 960 by 540, and half of what was removed becomes the corner: (1920 -
  // 960) / 2 = 480 and (1080 - 540) / 2 = 270.
  R_SetFrameViewScale(0.5f);
  GfxViewport vp = R_ComputeViewport(state.get());
  EXPECT_EQ(vp.x, 480);
  EXPECT_EQ(vp.y, 270);
  EXPECT_EQ(vp.width, 960);
  EXPECT_EQ(vp.height, 540);
  R_Set2DView(state.get());
  vp = R_ComputeViewport(state.get());
  EXPECT_EQ(vp.width, 960) << "the 2-D view keeps the viewport it was given";

  // A tiny scale still leaves one pixel.
  R_SetViewportValues(state.get(), 0, 0, 1920, 1080);
  R_SetFrameViewScale(0.0f);
  vp = R_ComputeViewport(state.get());
  EXPECT_EQ(vp.width, 1);
  EXPECT_EQ(vp.height, 1);
}

TEST_F(CodeStateTest, TemplateConstantsSurviveOnlyFromAFrameTemplate) {
  auto tmpl = std::make_unique<GfxCodeStateTemplate>();
  // The four components differ from the unset pattern of FLT_MAX and a zero w, so a single read
  // tells where a vector came from.
  for (int i = 0; i < GFX_CODE_VECTOR_COUNT; i++) tmpl->constants.vectors[i] = {{1, 2, 3, 4}};
  R_InitCodeState(state.get(), tmpl.get(), false);
  struct Case {
    int index;
    bool kept;
  };
  // 0 and 344 are computed by the back end, 100 lies below the template range, 212 and 349
  // come from the template.
  const Case cases[] = {{0, false}, {100, false}, {147, true}, {212, true}, {307, false}, {344, false}, {349, true}};
  // The kept indices are not one unbroken run: 307 and 344 are dropped although 212 and 349 on
  // either side are kept. A kept constant starts at version 1, a dropped one at 0.
  for (const Case& c : cases) {
    const float* v = R_GetCodeConstant(state.get(), c.index);
    if (c.kept) {
      EXPECT_EQ(v[0], 1.0f) << c.index;
      EXPECT_EQ(R_GetCodeConstantVersion(state.get(), c.index), 1) << c.index;
    } else {
      EXPECT_EQ(v[0], FLT_MAX) << c.index;
      EXPECT_EQ(v[2], FLT_MAX) << c.index;
      EXPECT_EQ(v[3], 0.0f) << c.index;
      EXPECT_EQ(R_GetCodeConstantVersion(state.get(), c.index), 0) << c.index;
    }
  }
  // Same template and same vectors, but with this flag set its constants are no longer copied, so
  // 212 falls back to the unset value.
  tmpl->isGlobalDefault = true;
  R_InitCodeState(state.get(), tmpl.get(), false);
  EXPECT_EQ(R_GetCodeConstant(state.get(), 212)[0], FLT_MAX);
  EXPECT_EQ(state->maxFilterLevel, 7);
}

TEST_F(CodeStateTest, AlternateProjectionChangesOnlyOnAChange) {
  LoadView();
  uint16_t version = R_GetCodeConstantVersion(state.get(), CONST_SRC_CODE_DEPTH_FROM_CLIP);
  // The return value is the previous setting, and asking for the setting already in force leaves
  // the version alone.
  EXPECT_FALSE(R_SetAlternateProjection(state.get(), false));
  EXPECT_EQ(R_GetCodeConstantVersion(state.get(), CONST_SRC_CODE_DEPTH_FROM_CLIP), version);
  parms.tanHalfFovX = 0.5f;
  parms.tanHalfFovY = 0.25f;
  parms.altZNear = 4.0f;
  // Written straight into the state's own copy, before the switch, so the alternate projection is
  // built from these values.
  state->viewParms = parms;
  EXPECT_FALSE(R_SetAlternateProjection(state.get(), true));
  EXPECT_EQ(R_GetCodeConstantVersion(state.get(), CONST_SRC_CODE_DEPTH_FROM_CLIP), version + 1);
  // The diagonal holds the reciprocals of the tangents, 1 / 0.5 = 2 and 1 / 0.25 = 4, so neither
  // tangent may be zero here.
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_PROJECTION_MATRIX, 0)[0], 2.0f);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_PROJECTION_MATRIX, 1)[1], 4.0f);
  EXPECT_FLOAT_EQ(Row(CONST_SRC_CODE_PROJECTION_MATRIX, 3)[2], 4.0f);
  EXPECT_TRUE(R_SetAlternateProjection(state.get(), true));
}

TEST_F(CodeStateTest, ViewportConstantsDescribeTheViewportInTheTarget) {
  R_SetCodeStateTargetSize(state.get(), 800, 400, false);
  // Spans x 200 to 600 of 800 and y 100 to 300 of 400, which is 0.25 to 0.75 of the target on both
  // axes.
  GfxViewport vp = {200, 100, 400, 200};
  R_SetViewportConstants(state.get(), &vp);
  const float* size = R_GetCodeConstant(state.get(), CONST_SRC_CODE_RENDER_TARGET_SIZE);
  EXPECT_FLOAT_EQ(size[2], 1.0f / 800);
  const float* scale = R_GetCodeConstant(state.get(), CONST_SRC_CODE_CLIP_SPACE_LOOKUP_SCALE);
  const float* offset = R_GetCodeConstant(state.get(), CONST_SRC_CODE_CLIP_SPACE_LOOKUP_OFFSET);
  // Clip (-1, 1) lands on the viewport's top-left texel position, (1, -1) on its bottom-right.
  EXPECT_FLOAT_EQ(-1 * scale[0] + offset[0], 0.25f);
  // The y scale is negative because clip y points up and texture y down: scale -0.25 with offset
  // 0.5 gives 0.25 at the top and 0.75 at the bottom.
  EXPECT_FLOAT_EQ(1 * scale[1] + offset[1], 0.25f);
  EXPECT_FLOAT_EQ(1 * scale[0] + offset[0], 0.75f);
  EXPECT_FLOAT_EQ(-1 * scale[1] + offset[1], 0.75f);
}

}  // namespace
