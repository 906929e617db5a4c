// Pictures and quads on the virtual screen: each call writes one command of its kind, with the
// rectangle or corners placed on a 1920 x 1080 screen (the 4:3 area 1440 wide from x = 240, 2.25
// pixels per virtual unit) and the other values passed through in order.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "client/cl_draw2d.h"
#include "client/cl_draw_commands.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

// Calls the client's 2D drawing functions and reads back the commands they leave in the current
// command list. A test passes the fixture's view mapping to a draw call, checks the id of the
// list's last command, and copies that command out by value to compare its fields. Expected
// positions are worked out by hand from the mapping and compared within kEps, since they go
// through float scaling; values that are only handed on are compared more tightly. The list is set
// up again for each test.
constexpr float kEps = 1e-3f;
const float kWhite[4] = {1, 1, 1, 1};

// The list is made in SetUp and shut down in TearDown, so list, and any pointer Last() gives, must
// not be used beyond the test.
class Draw2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    list = cltest::StartScreen1080();
    material.info.name = "white";
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  const GfxCmdHeader* Last() const { return list->lastCommand; }
  // Copies sizeof(T) bytes out of the list instead of casting the pointer, so the result stays
  // valid when a later draw moves lastCommand, and needs no alignment from the list's bytes.
  // Nothing here checks the command's id: T has to be trivially copyable and fit the id the caller
  // tests.
  template <typename T>
  T LastAs() const {
    T cmd;
    memcpy(&cmd, list->lastCommand, sizeof(T));
    return cmd;
  }
  const ScreenMapping* View() const { return CL_GetViewScreenMapping(0); }

  GfxCmdList* list = nullptr;
  // Zeroed apart from its name, so it has no atlas rows or columns and texture windows reach the
  // command unchanged; the atlas test fills them in for itself.
  Material material{};
};

TEST_F(Draw2DTest, EachPictureCallWritesOneCommandOfItsKind) {
  struct Case {
    const char* name;
    void (*draw)(const ScreenMapping*, const Material*);
    uint8_t id;
    float x, y, w, h;  // expected, in pixels
  };
  const Case cases[] = {
      {"placed picture",
       [](const ScreenMapping* m, const Material* mat) {
         CL_DrawStretchPic(m, 100, 50, 40, 20, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 0, 0, 1, 1, kWhite, mat);
       },
       RC_DRAW_PIC, 465, 112.5f, 90, 45},
      {"placed transposed picture",
       [](const ScreenMapping* m, const Material* mat) {
         // Full-screen alignment stretches the axes separately: 640 units become 1920 pixels at 3
         // a unit, 480 become 1080 at 2.25, and x starts at 0 rather than 240.
         CL_DrawStretchPicTransposed(m, 0, 0, 640, 480, SCREEN_ALIGN_FULLSCREEN, SCREEN_ALIGN_FULLSCREEN, 0, 0, 1, 1,
                                     kWhite, mat);
       },
       RC_DRAW_PIC_ALT, 0, 0, 1920, 1080},
      {"screen picture",
       [](const ScreenMapping*, const Material* mat) {
         // Takes pixels and no mapping, so the expected rectangle is the input itself: 10 stays
         // 10, where the placed call would give 240 + 22.5.
         CL_DrawStretchedMaterial(10, 20, 30, 40, 0, 0, 1, 1, kWhite, mat);
       },
       RC_DRAW_PIC, 10, 20, 30, 40},
      {"screen picture with a rotation",
       [](const ScreenMapping*, const Material* mat) {
         CL_DrawStretchedMaterialEx(10, 20, 30, 40, 0, 0, 1, 1, 45.0f, kWhite, mat);
       },
       RC_DRAW_ROTATED_PIC, 10, 20, 30, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = list->used;
    c.draw(View(), &material);
    ASSERT_GT(list->used, before);
    // The new command starts exactly where the used bytes ended before the call. Had the call
    // written two commands, lastCommand would point further on.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(Last()) - list->base, static_cast<ptrdiff_t>(before));
    EXPECT_EQ(Last()->id, c.id);
    // All the ids here are read through the plain picture's struct, which holds only while x, y,
    // w, h and material sit at the same offsets in the transposed and rotated commands.
    const GfxCmdDrawPic pic = LastAs<GfxCmdDrawPic>();
    EXPECT_NEAR(pic.x, c.x, kEps);
    EXPECT_NEAR(pic.y, c.y, kEps);
    EXPECT_NEAR(pic.w, c.w, kEps);
    EXPECT_NEAR(pic.h, c.h, kEps);
    EXPECT_EQ(pic.material, &material);
  }
}

TEST_F(Draw2DTest, ExtendedPictureKeepsItsValuesInOrder) {
  const float values[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
  CL_DrawStretchPicEx(View(), 0, 0, 320, 240, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, values, 0.1f, 0.2f, 0.3f,
                      0.4f, 90.0f, kWhite, &material);
  ASSERT_EQ(Last()->id, RC_DRAW_ROTATED_PIC_EX);
  const GfxCmdDrawRotatedPicEx cmd = LastAs<GfxCmdDrawRotatedPicEx>();
  EXPECT_NEAR(cmd.x, 240, kEps);
  EXPECT_NEAR(cmd.w, 720, kEps);
  EXPECT_NEAR(cmd.h, 540, kEps);
  const float expected[8] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.1f, 0.2f, 0.3f, 0.4f};
  float got[8];
  // Reads the frame as eight floats in a row: the four of the array first, then the four passed
  // one by one, 0.1 to 0.4.
  memcpy(got, &cmd.frame, sizeof(got));
  for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(cmd.angle, 90.0f);
}

// Quad corners are placed from the screen's left edge (mode 12), not the 4:3 area's: x = 100
// lands at 225, not 465; s and t are copied.
TEST_F(Draw2DTest, QuadCornersArePlacedFromTheScreenEdge) {
  const ClQuadCorner corners[4] = {{100, 40, 0, 0}, {200, 40, 1, 0}, {200, 80, 1, 1}, {100, 80, 0, 1}};
  const float expectedXY[4][2] = {{225, 90}, {450, 90}, {450, 180}, {225, 180}};
  // One array serves both calls: the plain quad takes its window from the first four values, so t1
  // is 4, while the rotated one fills its frame with the first eight, so vBottom is 8, and takes
  // the ninth, 30, as its angle.
  const float values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 30};
  struct Case {
    const char* name;
    bool ex;
    uint8_t id;
  };
  for (const Case& c : {Case{"quad", false, RC_DRAW_TEXTURED_QUAD}, Case{"rotated quad", true, RC_DRAW_TEXTURED_QUAD_ROTATED}}) {
    SCOPED_TRACE(c.name);
    float got[4][4];
    if (c.ex) {
      CL_DrawQuadPicEx(View(), corners, values, kWhite, &material);
      ASSERT_EQ(Last()->id, c.id);
      const GfxCmdDrawTexturedQuadRotated cmd = LastAs<GfxCmdDrawTexturedQuadRotated>();
      memcpy(got, cmd.corners, sizeof(got));
      EXPECT_FLOAT_EQ(cmd.frame.vBottom, 8);
      EXPECT_FLOAT_EQ(cmd.angle, 30);
    } else {
      CL_DrawQuadPic(View(), corners, values, kWhite, &material);
      ASSERT_EQ(Last()->id, c.id);
      const GfxCmdDrawTexturedQuad cmd = LastAs<GfxCmdDrawTexturedQuad>();
      memcpy(got, cmd.corners, sizeof(got));
      EXPECT_FLOAT_EQ(cmd.t1, 4);
    }
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(got[i][0], expectedXY[i][0], kEps) << i;
      EXPECT_NEAR(got[i][1], expectedXY[i][1], kEps) << i;
      EXPECT_FLOAT_EQ(got[i][2], corners[i].s) << i;
      EXPECT_FLOAT_EQ(got[i][3], corners[i].t) << i;
    }
  }
}

}  // namespace

namespace {

// The map's pictures: a rectangle placed by its alignment, or a warp quad placed like quad
// corners; every corner flat (z 0, w 1), the texture window and angle passed through.
TEST_F(Draw2DTest, MapPicturesWriteFlatCornersAndKeepTheirWindow) {
  const float warp[4][2] = {{100, 40}, {200, 40}, {200, 80}, {100, 80}};
  const GfxTexFrame frame = {0.5f, 0.25f, 0.125f, 0.0625f, 0.1f, 0.9f, 0.2f, 0.8f};
  struct Case {
    const char* name;
    void (*draw)(const ScreenMapping*, const float (*)[2], const GfxTexFrame*, const Material*);
    uint8_t id;
    float corners[4][2];
  };
  const Case cases[] = {
      {"rotated window in a rectangle",
       [](const ScreenMapping* m, const float (*)[2], const GfxTexFrame* f, const Material* mat) {
         // Spans the same units as the warp quad but goes through the rectangle's alignment: left
         // is 240 + 225 = 465, right 465 + 225 = 690, top 90 and bottom 180.
         CL_DrawRotatedTexturePic(m, 100, 40, 100, 40, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, f, -30.0f, kWhite,
                                  mat);
       },
       RC_DRAW_TEXTURED_QUAD_ROTATED,
       {{465, 90}, {690, 90}, {690, 180}, {465, 180}}},
      {"rotated window on a warp quad",
       [](const ScreenMapping* m, const float (*w)[2], const GfxTexFrame* f, const Material* mat) {
         CL_DrawRotatedTexturePicWarped(m, w, f, -30.0f, kWhite, mat);
       },
       RC_DRAW_TEXTURED_QUAD_ROTATED,
       {{225, 90}, {450, 90}, {450, 180}, {225, 180}}},
      {"picture on a warp quad",
       [](const ScreenMapping* m, const float (*w)[2], const GfxTexFrame*, const Material* mat) {
         CL_DrawStretchPicWarped(m, w, 0.1f, 0.2f, 0.9f, 0.8f, kWhite, mat);
       },
       RC_DRAW_TEXTURED_QUAD,
       {{225, 90}, {450, 90}, {450, 180}, {225, 180}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = list->used;
    c.draw(View(), warp, &frame, &material);
    ASSERT_GT(list->used, before);
    ASSERT_EQ(Last()->id, c.id);
    float got[4][4];
    if (c.id == RC_DRAW_TEXTURED_QUAD) {
      const GfxCmdDrawTexturedQuad cmd = LastAs<GfxCmdDrawTexturedQuad>();
      memcpy(got, cmd.corners, sizeof(got));
      EXPECT_FLOAT_EQ(cmd.s0, 0.1f);
      EXPECT_FLOAT_EQ(cmd.t0, 0.2f);
      EXPECT_FLOAT_EQ(cmd.s1, 0.9f);
      EXPECT_FLOAT_EQ(cmd.t1, 0.8f);
      EXPECT_EQ(cmd.material, &material);
    } else {
      const GfxCmdDrawTexturedQuadRotated cmd = LastAs<GfxCmdDrawTexturedQuadRotated>();
      memcpy(got, cmd.corners, sizeof(got));
      EXPECT_EQ(memcmp(&cmd.frame, &frame, sizeof(frame)), 0);
      // A negative angle is brought up by a full turn: -30 + 360 = 330. The turned text further
      // down keeps its -90 as given.
      EXPECT_FLOAT_EQ(cmd.angle, 330.0f);
      EXPECT_EQ(cmd.material, &material);
    }
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(got[i][0], c.corners[i][0], kEps) << i;
      EXPECT_NEAR(got[i][1], c.corners[i][1], kEps) << i;
      // In the quad test these two slots carried s and t; here they hold the flat corner's z and
      // w.
      EXPECT_FLOAT_EQ(got[i][2], 0.0f) << i;
      EXPECT_FLOAT_EQ(got[i][3], 1.0f) << i;
    }
  }
}

// Text is placed like a rectangle whose size is its scale: one text command with the font's
// height; the turned text carries its angle, the cursor form its cursor.
TEST_F(Draw2DTest, TextTurnedTextAndCursorTextArePlacedAlike) {
  struct Case {
    const char* name;
    void (*draw)(const ScreenMapping*, const FontHandle*);
    float angle;
    int cursorPos;
    char cursorChar;
  };
  const Case cases[] = {
      {"text",
       [](const ScreenMapping* m, const FontHandle* f) {
         CL_DrawText(m, "say: hi", 256, f, 100, 50, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 0.5f, 0.5f, kWhite, 0);
       },
       0.0f, -1, 0},
      {"turned text",
       [](const ScreenMapping* m, const FontHandle* f) {
         CL_DrawTextRotated(m, "say: hi", 256, f, 100, 50, -90.0f, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 0.5f,
                            0.5f, kWhite, 0);
       },
       -90.0f, -1, 0},
      {"text with a cursor",
       [](const ScreenMapping* m, const FontHandle* f) {
         CL_DrawTextPlacedWithCursor(m, "say: hi", 256, f, 100, 50, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 0.5f,
                                     0.5f, kWhite, 2, 5, '|');
       },
       0.0f, 5, '|'},
  };
  const FontHandle font{"fonts/console", 16, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(View(), &font);
    ASSERT_EQ(Last()->id, RC_DRAW_TEXT);
    GfxCmdDrawText cmd;
    // Copies only the fields before text: the string is stored in the command itself with a length
    // that varies, so it is read straight from the list at the end and cmd.text stays unset.
    memcpy(&cmd, Last(), offsetof(GfxCmdDrawText, text));
    EXPECT_NEAR(cmd.x, 465, kEps);
    EXPECT_NEAR(cmd.y, 112.5f, kEps);
    EXPECT_NEAR(cmd.xScale, 1.125f, kEps);
    EXPECT_NEAR(cmd.yScale, 1.125f, kEps);
    EXPECT_EQ(cmd.pixelHeight, 16);
    EXPECT_FLOAT_EQ(cmd.rotation, c.angle);
    EXPECT_EQ(cmd.cursorPos, c.cursorPos);
    if (c.cursorPos >= 0) {
      EXPECT_EQ(cmd.cursorChar, c.cursorChar);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(Last()) + offsetof(GfxCmdDrawText, text), "say: hi");
  }
}

// A flip-book material's picture shows the cell of the material time: a 2 x 2 atlas at 70 ms
// (15 frames a second) is in frame 1, the top-right cell.
TEST_F(Draw2DTest, PicturesShowTheAtlasCellOfTheMaterialTime) {
  material.info.bytes9[1] = 2;  // rows
  material.info.bytes9[2] = 2;  // columns
  R_SetMaterialTime(70);
  CL_DrawStretchPic(View(), 0, 0, 64, 64, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 0, 0, 1, 1, kWhite, &material);
  ASSERT_EQ(Last()->id, RC_DRAW_PIC);
  // Taken by value now, because the second draw makes its own command the last.
  const GfxCmdDrawPic pic = LastAs<GfxCmdDrawPic>();
  const float warp[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  CL_DrawStretchPicWarped(View(), warp, 0, 0, 1, 1, kWhite, &material);
  // The material time is not part of the fixture; it goes back to 0 before the next assertion,
  // which may end the test early.
  R_SetMaterialTime(0);
  ASSERT_EQ(Last()->id, RC_DRAW_TEXTURED_QUAD);
  const GfxCmdDrawTexturedQuad quad = LastAs<GfxCmdDrawTexturedQuad>();
  struct Got {
    const char* name;
    float s0, s1, t0, t1;
  };
  for (const Got& g : {Got{"picture", pic.s0, pic.s1, pic.t0, pic.t1}, Got{"warped", quad.s0, quad.s1, quad.t0, quad.t1}}) {
    SCOPED_TRACE(g.name);
    // The whole window 0..1 shrinks to one cell of half the atlas each way: frame 1 is column 1 of
    // row 0, so s runs 0.5 to 1 and t 0 to 0.5.
    EXPECT_FLOAT_EQ(g.s0, 0.5f);
    EXPECT_FLOAT_EQ(g.s1, 1.0f);
    EXPECT_FLOAT_EQ(g.t0, 0.0f);
    EXPECT_FLOAT_EQ(g.t1, 0.5f);
  }
}

}  // namespace
