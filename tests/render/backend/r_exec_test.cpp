#include "render/backend/r_exec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"

namespace {

// A command list built by hand: each command is the record given, with its id and tag.
class ListBuilder {
 public:
  template <typename T>
  T* Add(uint8_t id, uint8_t tag, const T& record) {
    size_t at = bytes_.size();
    bytes_.resize(at + ((sizeof(T) + 3) & ~size_t{3}));
    memcpy(&bytes_[at], &record, sizeof(T));
    auto* header = reinterpret_cast<GfxCmdHeader*>(&bytes_[at]);
    header->size = static_cast<uint16_t>(bytes_.size() - at);
    header->id = id;
    header->tag = tag;
    return reinterpret_cast<T*>(&bytes_[at]);
  }
  GfxCmdList* Finish() {
    bytes_.resize(bytes_.size() + 4, 0);  // the end of list
    list_ = {bytes_.data(), bytes_.size(), 0, nullptr};
    return &list_;
  }

 private:
  std::vector<uint8_t> bytes_;
  GfxCmdList list_{};
};

GfxCmdSetCodeConstant SetConstant(uint32_t index, float x) {
  GfxCmdSetCodeConstant c{};
  c.index = index;
  c.x = x;
  return c;
}

GfxCmdDrawPic Pic(const Material* material, float x, float y, float w, float h) {
  GfxCmdDrawPic p{};
  p.material = material;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  p.s1 = p.t1 = 1;
  memset(p.color, 0xFF, 4);
  return p;
}

std::vector<GfxTessVertex> g_drawnVerts;
void CaptureBatch() {
  const Tess2D* tess = R_GetTess2D();
  g_drawnVerts.assign(tess->verts, tess->verts + tess->vertexCount);
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    be = R_GetBackEndState();
    R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
    R_SetCodeStateTargetSize(&be->codeState, 1920, 1080, false);
    cache = R_GetImmediateStateCache();
    cache->viewport = {100, 50, 640, 480};
    cache->scissor = {0, 0, GFX_SCISSOR_FULL, GFX_SCISSOR_FULL};
    be->pixelAspect = 1.0f;
    R_ResetTess2D();
    R_ForgetTess2DMaterial();
    R_ClearTess2DDrawLog();
    g_drawnVerts.clear();
  }
  void TearDown() override { R_SetTess2DDrawHookForTest(nullptr); }

  float ConstantX(int index) const { return R_GetCodeConstant(&be->codeState, index)[0]; }
  int Draws(const Tess2DDrawRecord** records = nullptr) const {
    const Tess2DDrawRecord* r;
    int n = R_GetTess2DDrawLog(&r);
    if (records) *records = r;
    return n;
  }

  GfxBackEndState* be = nullptr;
  GfxGpuStateCache* cache = nullptr;
  Material matA{}, matB{};
};

TEST_F(ExecTest, AnEmptyListRunsNothingButStillDrawsThePendingBatch) {
  R_TessQuad(&matA, 0, 0, 8, 8, 0, 0, 1, 1, ~0u);
  ListBuilder empty;
  R_ExecuteCommandsForCategory(empty.Finish(), nullptr, false);
  ASSERT_EQ(Draws(), 1);
  EXPECT_EQ(R_GetTess2D()->vertexCount, 0u);
  EXPECT_FALSE(R_HasDeferredCommands(empty.Finish()));
}

TEST_F(ExecTest, CategoriesAndDeferredCommandsRunOnlyInTheirOwnWalks) {
  ListBuilder b;
  b.Add(RC_SET_CODE_CONSTANT, 0, SetConstant(200, 1));                       // uncategorised
  b.Add(RC_SET_CODE_CONSTANT, GFX_CMD_TAG_UI3D | 3, SetConstant(201, 1));    // window 3
  b.Add(RC_SET_CODE_CONSTANT, GFX_CMD_TAG_UI3D | 4, SetConstant(202, 1));    // window 4
  b.Add(RC_SET_CODE_CONSTANT, GFX_CMD_TAG_LATE, SetConstant(203, 1));        // late pass
  GfxCmdList* list = b.Finish();
  EXPECT_TRUE(R_HasDeferredCommands(list));

  struct Case {
    const char* walk;
    bool frameWalk;
    int category;  // -1: none given
    bool deferred;
    bool ran[4];
  };
  const Case cases[] = {
      {"frame", true, -1, false, {true, false, false, false}},
      {"no category", false, -1, false, {true, false, false, false}},
      {"category 3", false, 3, false, {false, true, false, false}},
      {"category 0", false, 0, false, {false, false, false, false}},
      {"deferred", false, -1, true, {false, false, false, true}},
      {"deferred with a category", false, 3, true, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
    uint32_t category = static_cast<uint32_t>(c.category);
    if (c.frameWalk) {
      R_ExecuteCommandsFrom(list->base);
    } else {
      R_ExecuteCommandsForCategory(list, c.category >= 0 ? &category : nullptr, c.deferred);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(ConstantX(200 + i) == 1.0f, c.ran[i]) << c.walk << " command " << i;
  }
}

TEST_F(ExecTest, SetCodeConstantKeepsTheVersionForTheSameValueButNotForNaN) {
  ListBuilder b;
  GfxCmdSetCodeConstant c = SetConstant(212, 0.25f);
  c.y = 0.5f;
  c.z = 0.75f;
  float one = 1.0f;
  memcpy(&c.w, &one, 4);
  b.Add(RC_SET_CODE_CONSTANT, 0, c);
  b.Add(RC_SET_CODE_CONSTANT, 0, c);
  GfxCmdSetCodeConstant nan = c;
  nan.y = std::nanf("");
  b.Add(RC_SET_CODE_CONSTANT, 0, nan);
  b.Add(RC_SET_CODE_CONSTANT, 0, nan);
  b.Add(RC_SET_CODE_CONSTANT, 0, SetConstant(GFX_CODE_CONSTANT_COUNT + 7, 1));  // no such vector
  GfxCmdList* list = b.Finish();

  uint16_t start = R_GetCodeConstantVersion(&be->codeState, 212);
  R_TessQuad(&matA, 0, 0, 8, 8, 0, 0, 1, 1, ~0u);
  const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(list->base);
  R_CmdSetCodeConstant(&cmd);
  EXPECT_EQ(R_GetCodeConstantVersion(&be->codeState, 212), start + 1);
  EXPECT_EQ(R_GetCodeConstant(&be->codeState, 212)[3], 1.0f);
  R_CmdSetCodeConstant(&cmd);
  EXPECT_EQ(R_GetCodeConstantVersion(&be->codeState, 212), start + 1);
  R_CmdSetCodeConstant(&cmd);
  R_CmdSetCodeConstant(&cmd);
  EXPECT_EQ(R_GetCodeConstantVersion(&be->codeState, 212), start + 3);
  R_CmdSetCodeConstant(&cmd);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(cmd), list->base + 5 * sizeof(GfxCmdSetCodeConstant));
  EXPECT_EQ(Draws(), 0) << "setting a constant leaves the batch pending";
}

TEST_F(ExecTest, ScissorIsTakenRelativeToTheViewportAndClipped) {
  struct Case {
    int16_t x, y, w, h;
    GfxScissor expected;
  };
  const Case cases[] = {
      {-10, -10, 20, 20, {100, 50, 10, 10}},
      {10, 20, 30, 40, {110, 70, 30, 40}},
      {600, 400, 100, 100, {700, 450, 40, 80}},
      {700, 10, 10, 10, {740, 60, 0, 10}},  // right of the viewport: nothing left across
  };
  for (const Case& c : cases) {
    ListBuilder b;
    GfxCmdSetScissor s{};
    s.x = c.x;
    s.y = c.y;
    s.w = c.w;
    s.h = c.h;
    b.Add(RC_SET_SCISSOR, 0, s);
    R_ExecuteCommandsFrom(b.Finish()->base);
    EXPECT_EQ(cache->scissor.x, c.expected.x) << c.x << "," << c.y;
    EXPECT_EQ(cache->scissor.y, c.expected.y) << c.x << "," << c.y;
    EXPECT_EQ(cache->scissor.width, c.expected.width) << c.x << "," << c.y;
    EXPECT_EQ(cache->scissor.height, c.expected.height) << c.x << "," << c.y;
  }
  ListBuilder clear;
  clear.Add(RC_CLEAR_SCISSOR, 0, GfxCmdHeader{});
  R_ExecuteCommandsFrom(clear.Finish()->base);
  EXPECT_EQ(cache->scissor.width, GFX_SCISSOR_FULL);
}

TEST_F(ExecTest, ProjectionModesSwitchTheViewAndAnUnknownModeDoesNothing) {
  R_TessQuad(&matA, 0, 0, 8, 8, 0, 0, 1, 1, ~0u);
  ListBuilder unknown;
  unknown.Add(RC_SET_PROJECTION_MODE, 0, GfxCmdSetProjectionMode{{}, 3});
  const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(unknown.Finish()->base);
  R_CmdSetProjectionMode(&cmd);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(be->codeState.viewMode, GFX_VIEW_MODE_NONE);

  const uint32_t modes[][2] = {{0, GFX_VIEW_MODE_2D}, {2, GFX_VIEW_MODE_2D_DEPTH}, {1, GFX_VIEW_MODE_3D}};
  for (const auto& m : modes) {
    ListBuilder b;
    b.Add(RC_SET_PROJECTION_MODE, 0, GfxCmdSetProjectionMode{{}, m[0]});
    R_ExecuteCommandsFrom(b.Finish()->base);
    EXPECT_EQ(be->codeState.viewMode, m[1]) << m[0];
  }
  EXPECT_EQ(Draws(), 1) << "the pending quad was drawn before the first switch";
}

TEST_F(ExecTest, PicturesShareADrawUntilTheMaterialChanges) {
  ListBuilder same;
  same.Add(RC_DRAW_PIC, 0, Pic(&matA, 0, 0, 10, 10));
  same.Add(RC_DRAW_PIC, 0, Pic(&matA, 20, 0, 10, 10));
  R_ExecuteCommandsForCategory(same.Finish(), nullptr, false);
  const Tess2DDrawRecord* draws;
  ASSERT_EQ(Draws(&draws), 1);
  EXPECT_EQ(draws[0].indexCount, 12u);
  EXPECT_EQ(draws[0].vertexCount, 8u);
  EXPECT_EQ(draws[0].techType, TESS2D_TECHNIQUE_TYPE);

  R_ClearTess2DDrawLog();
  ListBuilder mixed;
  mixed.Add(RC_DRAW_PIC, 0, Pic(&matA, 0, 0, 10, 10));
  mixed.Add(RC_DRAW_PIC, 0, Pic(&matB, 20, 0, 10, 10));
  R_ExecuteCommandsForCategory(mixed.Finish(), nullptr, false);
  ASSERT_EQ(Draws(&draws), 2);
  EXPECT_EQ(draws[0].material, &matA);
  EXPECT_EQ(draws[1].material, &matB);
  EXPECT_EQ(draws[1].indexCount, 6u);
}

TEST_F(ExecTest, FullScreenPictureIsOneOversizedTriangleOverTheTarget) {
  R_SetTess2DDrawHookForTest(CaptureBatch);
  GfxCmdDrawFullScreenPic pic{};
  pic.material = &matA;
  pic.s1 = pic.t1 = 1;
  memset(pic.color, 0xFF, 4);
  ListBuilder b;
  b.Add(18, 0, pic);
  R_ExecuteCommandsFrom(b.Finish()->base);
  ASSERT_EQ(g_drawnVerts.size(), 3u);
  const float expected[3][4] = {{0, 0, 0, 0}, {3840, 0, 2, 0}, {0, 2160, 0, 2}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(g_drawnVerts[i].x, expected[i][0]) << i;
    EXPECT_EQ(g_drawnVerts[i].y, expected[i][1]) << i;
    EXPECT_EQ(g_drawnVerts[i].u, expected[i][2]) << i;
    EXPECT_EQ(g_drawnVerts[i].v, expected[i][3]) << i;
  }
  EXPECT_EQ(be->codeState.viewMode, GFX_VIEW_MODE_2D);
}

TEST_F(ExecTest, TheFrameWalkRunsOnlyIssuedFramesThatAskForIt) {
  ListBuilder b;
  b.Add(RC_DRAW_PIC, 0, Pic(&matA, 0, 0, 10, 10));
  b.Add(RC_DRAW_PIC, GFX_CMD_TAG_UI3D | 1, Pic(&matB, 0, 0, 10, 10));  // a UI 3-D window's
  b.Add(RC_DRAW_PIC, 0, Pic(&matA, 20, 0, 10, 10));
  GfxBackEndData data{};
  data.commandList = b.Finish();
  struct Case {
    const char* what;
    uint32_t issueFlags;
    uint32_t issued, abandoned;
    int draws;
  };
  const Case cases[] = {
      {"issued and presented", 0x3, 1, 0, 1},
      {"not to be presented", 0x1, 1, 0, 0},
      {"abandoned", 0x3, 0, 1, 0},
  };
  for (const Case& c : cases) {
    R_ClearTess2DDrawLog();
    data.issueFlags = c.issueFlags;
    data.issued = c.issued;
    data.abandoned = c.abandoned;
    R_BeginBackEndFrame(&data);
    R_ExecuteFrameCommands();
    R_ClearBackEndFrame();
    const Tess2DDrawRecord* draws;
    ASSERT_EQ(Draws(&draws), c.draws) << c.what;
    if (c.draws) {
      EXPECT_EQ(draws[0].material, &matA) << c.what;
      EXPECT_EQ(draws[0].indexCount, 12u) << "the window's picture is left to its own walk";
    }
  }
  // The frame's own list runs at game time 0.
  const float* time = R_GetCodeConstant(&be->codeState, CONST_SRC_CODE_GAMETIME);
  EXPECT_EQ(time[0], 0.0f);
  EXPECT_EQ(time[1], 1.0f);
  EXPECT_EQ(be->codeState.viewTime, 0);
}

}  // namespace
