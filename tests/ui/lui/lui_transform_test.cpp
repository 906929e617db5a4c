// The UI's drawing matrix: element transforms about their centres, the stack's two limits, the
// root projection (and its singular case) and picking back through the current matrix.

#include <cmath>
#include <string>

#include "lui_test_support.h"
#include "ui/lui/lui_transform.h"

namespace {

// Drives the transform stack from both sides: Lua code pushes and undoes levels, while C++ reads
// the depth and sends points through the top matrix. The stack is shared state, so tests reset it
// to a known depth before counting levels or comparing positions. Tests of projection and picking
// first call SetRoot, which gives UIRootFull its pixel size and projection and stores the inverse
// that picking needs. Calls that may raise a Lua error run protected, so the error comes back as
// text to compare.
constexpr char kClass[] = R"(
LUI.UIElement = {}
)";

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Carries the arguments through the protected call as one pointer. The projection goes both ways:
// LUI_SetRootRect changes it in place and SetRoot reads it back.
struct RootRectArgs {
  const char* name;
  float rect[4];
  float projection[16];
};

// Runs under LUI_CPCall, which hands over the argument pointer at stack index 1, so an error
// raised in LUI_SetRootRect ends up in SetRoot as a status.
int SetRootRectFn(lua_State* L) {
  auto* a = static_cast<RootRectArgs*>(lua_touserdata(L, 1));
  LUI_SetRootRect(a->name, a->rect[0], a->rect[1], a->rect[2], a->rect[3], a->projection, 1.0f, L);
  return 0;
}

class LuiTransformTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kClass);
    Start();
    // M holds the element methods found through the class's metatable; the tests call them
    // directly with E as first argument.
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index"), "");
  }

  // Lays UIRootFull over 1280 x 720 pixels under the projection p: "" or the error text.
  std::string SetRoot(const float* p) {
    RootRectArgs args = {"UIRootFull", {0, 0, 1280, 720}, {}};
    memcpy(args.projection, p, sizeof(args.projection));
    if (LUI_CPCall(L, SetRootRectFn, &args) == 0) {
      // Keeps the matrix as LUI_SetRootRect left it, now mapping root pixels to view space, for
      // the identity test to send points through.
      memcpy(written_, args.projection, sizeof(written_));
      return "";
    }
    // The text is copied before the pop, since Lua may free the string once it has left the stack.
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string)";
    lua_pop(L, 1);
    // An empty message is renamed so that it can't be mistaken for success.
    return error.empty() ? "(empty)" : error;
  }

  // luaL_error puts the chunk's position before the text.
  ::testing::AssertionResult RaisedWith(const std::string& code, const std::string& text) {
    const std::string error = Run(code);
    // Compares just the end of the error. A run without error gives "", which is shorter than the
    // wanted text and so fails.
    if (error.size() >= text.size() && error.compare(error.size() - text.size(), text.size(), text) == 0) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << code << " gave \"" << error << "\"";
  }

  // The point through the current stack top, divided by w.
  static void Through(float x, float y, float* out) {
    const float v[4] = {x, y, 0, 1};
    float r[4];
    LUI_MatrixTransformVec4(LUI_GetTransformTop(), v, r);
    // A perspective transform can leave w different from 1, so the position is right only after
    // the division.
    out[0] = r[0] / r[3];
    out[1] = r[1] / r[3];
  }

  // E: an element whose pixel rectangle is 100..200 by 50..150 (centre 150, 100).
  LUIElement* Element() {
    EXPECT_EQ(Run("E = ConstructLUIElement()"), "");
    lua_getfield(L, LUA_GLOBALSINDEX, "E");
    // The pointer outlives the pop because the global E still refers to the element.
    LUIElement* e = LUI_ToElement(L, -1);
    lua_pop(L, 1);
    // The pixel rectangle is written by hand, so the transforms have a known centre without a
    // layout walk.
    e->screenLeft = 100;
    e->screenRight = 200;
    e->screenTop = 50;
    e->screenBottom = 150;
    return e;
  }

  float written_[16] = {};
};

TEST_F(LuiTransformTest, ElementTransformsTurnAndScaleAboutTheCentre) {
  LUIElement* e = Element();
  struct Case {
    const char* what;
    float LUIAnimationState::*field;
    float value;
    float wantX, wantY;  // where (160, 100), 10 pixels right of the centre, lands
  };
  const Case cases[] = {
      {"zRot 90 turns by -90: right of the centre goes above it", &LUIAnimationState::zRot, 90, 150, 90},
      {"scale 0.5 draws 1.5 times larger", &LUIAnimationState::scale, 0.5f, 165, 100},
      {"no transform", &LUIAnimationState::scale, 0, 160, 100},
  };
  for (const Case& c : cases) {
    LUI_ResetTransformStack(1);
    // Both fields are cleared so that the previous case's value doesn't add a level to this one.
    e->props.zRot = e->props.scale = 0;
    // Scale is an amount added to 1: 0.5 takes the point from 10 to 15 pixels off the centre, x =
    // 165, and 0 leaves it alone.
    e->props.*c.field = c.value;
    ASSERT_EQ(Run("M.applyElementTransform(E)"), "") << c.what;
    float p[2];
    Through(160, 100, p);
    EXPECT_NEAR(p[0], c.wantX, 1e-3f) << c.what;
    EXPECT_NEAR(p[1], c.wantY, 1e-3f) << c.what;
    ASSERT_EQ(Run("M.undoElementTransform(E)"), "") << c.what;
    EXPECT_EQ(LUI_GetTransformDepth(), 1) << c.what;
  }
  // Every set value is one level, and undoing pops as many.
  e->props.zRot = 10;
  e->props.xRot = 5;
  e->props.skewAngleY = 3;
  e->props.z = 2;
  e->props.perspective = 400;
  LUI_ResetTransformStack(1);
  ASSERT_EQ(Run("M.applyElementTransform(E)"), "");
  // The five values set above make five levels over the starting one.
  EXPECT_EQ(LUI_GetTransformDepth(), 6);
  ASSERT_EQ(Run("M.undoElementTransform(E)"), "");
  EXPECT_EQ(LUI_GetTransformDepth(), 1);
  // The element still has five values set, so undoing wants five levels and runs out with two on
  // the stack.
  LUI_ResetTransformStack(2);
  EXPECT_TRUE(RaisedWith("M.undoElementTransform(E)", "No transformations to undo!"));
}

TEST_F(LuiTransformTest, TheStackHoldsThirtyLevelsOverARoot) {
  LUI_ResetTransformStack(1);
  ASSERT_EQ(Run("for i = 1, 30 do Rotate(3, 0, 0, 1, 640, 360) end"), "");
  EXPECT_EQ(LUI_GetTransformDepth(), 31);
  EXPECT_TRUE(RaisedWith("Rotate(3, 0, 0, 1)", "Maximum transformation depth exceeded!"));
  EXPECT_TRUE(RaisedWith("Zoom(1)", "Maximum transformation depth exceeded!"));
  // The C++ call reports a full stack by returning false, where the script functions raise an
  // error.
  EXPECT_FALSE(LUI_PushTransform());
  // Thirty turns of 3 degrees about (640, 360): (740, 360) is 90 degrees on.
  float p[2];
  // With y growing downwards, a positive Rotate carries the point from right of the centre to
  // below it, the opposite sense to an element's zRot.
  Through(740, 360, p);
  EXPECT_NEAR(p[0], 640, 1e-2f);
  EXPECT_NEAR(p[1], 460, 1e-2f);
  // Thirty turns and the base level make 31, so the refused pushes left nothing behind and the
  // base itself can be undone.
  ASSERT_EQ(Run("for i = 1, 31 do UndoLastTransformation() end"), "");
  EXPECT_TRUE(RaisedWith("UndoLastTransformation()", "No transformations to undo!"));
  EXPECT_EQ(LUI_GetTransformDepth(), 0);
}

TEST_F(LuiTransformTest, AFreshRuntimeHasNothingToUndo) {
  LUI_Shutdown();
  Start();
  EXPECT_TRUE(RaisedWith("UndoLastTransformation()", "No transformations to undo!"));
}

// With the axis left out, the axis terms of the rotation matrix vanish and the cosine on the
// diagonal remains: cos 60 degrees is 0.5.
TEST_F(LuiTransformTest, RotateAboutTheZeroAxisScalesByTheCosine) {
  LUI_ResetTransformStack(1);
  ASSERT_EQ(Run("Rotate(60)"), "");
  const float* m = LUI_GetTransformTop();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r * 4 + c], r == c ? 0.5f : 0.0f, 1e-6f) << r << "," << c;
  }
}

TEST_F(LuiTransformTest, AnIdentityProjectionCentresTheRootInTwoUnits) {
  ASSERT_EQ(SetRoot(kIdentity), "");
  const LUIRootData* data = LUI_GetRootData("UIRootFull", L);
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(data->viewWidth, 2.0f);
  EXPECT_FLOAT_EQ(data->viewHeight, 2.0f);
  EXPECT_FLOAT_EQ(data->viewDepth, 0.5f);
  EXPECT_EQ(data->motionEntity, LUI_MOTION_ENTITY_NONE);
  EXPECT_EQ(data->motionTag, LUI_MOTION_TAG_NONE);
  // The centre and two opposite corners. The view's y points up, so the top left pixel (0, 0)
  // lands at (-1, 1).
  const float pixels[][2] = {{640, 360}, {0, 0}, {1280, 720}};
  const float view[][3] = {{0, 0, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}};
  for (int i = 0; i < 3; ++i) {
    const float v[4] = {pixels[i][0], pixels[i][1], 0, 1};
    float out[4], back[4];
    LUI_MatrixTransformVec4(written_, v, out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], view[i][k], 1e-6f) << i;
    // The stored inverse has to undo the written matrix and return the original pixels.
    LUI_MatrixTransformVec4(data->inverse, out, back);
    EXPECT_NEAR(back[0], v[0], 1e-3f) << i;
    EXPECT_NEAR(back[1], v[1], 1e-3f) << i;
  }
  // The root element now spans those pixels, its layout to be done again.
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  lua_getfield(L, -1, "roots");
  lua_getfield(L, -1, "UIRootFull");
  const LUIElement* root = LUI_ToElement(L, -1);
  // Removes LUI, roots and the root in one go; the tables still hold the root, so the pointer
  // remains usable.
  lua_pop(L, 3);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->props.right, 1280.0f);
  EXPECT_EQ(root->props.bottom, 720.0f);
  EXPECT_EQ(root->props.flags & LUI_FLAG_LAYOUT_CACHED, 0u);
  float x, y;
  // In these units y grows downwards: the bottom left pixel gives y = 1, where the projection
  // above gives -1 for the bottom edge.
  LUI_RootPixelsToCentredUnits("UIRootFull", 0, 720, &x, &y, L);
  EXPECT_FLOAT_EQ(x, -1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
}

TEST_F(LuiTransformTest, ASingularProjectionKeepsTheIdentityInverse) {
  const float zero[16] = {};
  // The call still succeeds: a matrix without inverse is reported in the debug print, not raised
  // as an error.
  ASSERT_EQ(SetRoot(zero), "");
  EXPECT_STREQ(LUI_GetLastDebugPrint(), "Projection matrix not invertible!\n");
  const LUIRootData* data = LUI_GetRootData("UIRootFull", L);
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data->inverse[i], kIdentity[i]) << i;
}

TEST_F(LuiTransformTest, PickingRunsBackThroughTheCurrentMatrix) {
  ASSERT_EQ(SetRoot(kIdentity), "");
  LUI_ResetTransformStack(1);
  // Half of the half-width right and down from the centre is three quarters across.
  EXPECT_EQ(Global("table.concat({ProjectRootCoordinate('UIRootFull', 0.5, 0.5)}, ',')"), "960,540");
  // Through a 2x zoom about the centre the same point is half as far out.
  LUI_PushScale(2, 640, 360, L);
  float x, y;
  // The zoom is undone on the way back: 640 + 320 / 2 = 800 and 360 + 180 / 2 = 450.
  ASSERT_TRUE(LUI_ProjectRootCoordinate(LUI_GetRootData("UIRootFull", L), 0.5f, 0.5f, &x, &y));
  EXPECT_NEAR(x, 800, 1e-2f);
  EXPECT_NEAR(y, 450, 1e-2f);
  // Turned edge-on the plane meets no ray; an unknown root has no answer.
  LUI_ResetTransformStack(1);
  ASSERT_EQ(Run("Rotate(90, 0, 1, 0, 640, 360)"), "");
  // Counting with select tells no results at all from a returned nil.
  EXPECT_EQ(Global("select('#', ProjectRootCoordinate('UIRootFull', 0.5, 0.5))"), "0");
  EXPECT_EQ(Global("select('#', ProjectRootCoordinate('NoSuchRoot', 0, 0))"), "0");
}

TEST_F(LuiTransformTest, ARootWithEveryDataRecordInUseRaisesTheEmptyError) {
  // Every record left is taken and kept alive by a table.
  ASSERT_EQ(Run("Kept = {}"), "");
  int taken = 0;
  // One round more than the pool has records, so running out must happen inside the loop.
  for (int i = 0; i < LUI_ROOT_DATA_POOL_SIZE + 1; ++i) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Kept");
    // Taken with Kept already pushed, so top - 1 is the height before this round; resetting to it
    // also drops an error message.
    const int top = lua_gettop(L);
    const int status = LUI_CPCall(L, [](lua_State* S) {
      lua_getfield(S, LUA_GLOBALSINDEX, "Kept");
      LUI_AllocRootData(S);
      // Appends the new record to Kept, without which the garbage collector could give it back to
      // the pool.
      lua_rawseti(S, -2, static_cast<int>(lua_objlen(S, -2)) + 1);
      return 0;
    }, nullptr);
    if (status != 0) {
      lua_settop(L, top - 1);
      break;
    }
    lua_settop(L, top - 1);
    ++taken;
  }
  EXPECT_LT(taken, LUI_ROOT_DATA_POOL_SIZE) << "the roots the start made hold records";
  // With the pool used up, laying out the root fails with an empty message.
  EXPECT_EQ(SetRoot(kIdentity), "(empty)");
}

}  // namespace
