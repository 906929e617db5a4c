// Entity containers: elements placed each frame where an entity of the client game shows on the
// screen, grown with nearness, kept in the safe area and turned with the entity; their rows.

#include <string>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "lui_test_support.h"
#include "render/backend/r_window.h"
#include "script/scr_stringlist.h"
#include "ui/lui/lui_entity_container.h"

namespace {

// The table can stay empty: SetUp takes the element methods from its metatable, which this script
// does not set itself.
constexpr char kScripts[] = R"(
LUI.UIElement = {}
)";

// The Lua snippets write this number out as 5, so both have to change together.
constexpr int kEntity = 5;

class LuiEntityContainerTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kScripts);
    Start(true);
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 1280;
    parms.renderHeight = parms.displayHeight = 720;
    parms.aspectRatio = 16.0f / 9.0f;
    R_PublishVidConfig(&parms);
    // The box is anchored to no side and reaches 10 to the left and right and 5 up and down of its
    // spot. At the centre of 1280 x 720, (640, 360), it therefore spans 630 to 650 and 355 to 365.
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull "
                  "E = ConstructLUIElement() M.addElementToC(Root, E) "
                  "M.setLeftRightInC(E, false, false, -10, 10) M.setTopBottomInC(E, false, false, -5, 5)"),
              "");
    // Bones are looked up only while the client is active; the bone test sets this back to 0 to
    // show it.
    g_clLocal[0].connectionState = CA_ACTIVE;
    // The view at the origin looking along x, left y, up z, 45 degrees to each side.
    GfxSceneDef& view = CG_GetActiveFrameState(0)->scene;
    view = GfxSceneDef{};
    view.tanHalfFovX = view.tanHalfFovY = 1.0f;
    view.viewAxis[0][0] = view.viewAxis[1][1] = view.viewAxis[2][2] = 1.0f;
    // Makes entity 1 the player's own, the one a container hides for.
    CG_PredictedPlayerState(0)->clientNum = 1;
    Place(kEntity, 1000, 0, 0, 0);
  }
  void TearDown() override {
    g_clLocal[0].connectionState = 0;
    *CG_PredictedPlayerState(0) = PlayerState{};
    *CG_GetClientEntity(0, kEntity) = ClientEntity{};
    *CG_GetClientEntity(0, 1) = ClientEntity{};
    CG_GetActiveFrameState(0)->scene = GfxSceneDef{};
    // The bone test's model is a local of its body and gone by the time this runs, so its pointer
    // must not stay behind.
    CG_ClientGameState(0)->viewModels[1] = nullptr;
    GamerProfile_Get(0)->safeareaHorizontal = GamerProfile_Get(0)->safeareaVertical = 1.0f;
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 640;
    parms.renderHeight = parms.displayHeight = 480;
    parms.aspectRatio = 4.0f / 3.0f;
    R_PublishVidConfig(&parms);
    LuiTest::TearDown();
  }
  // Marks the entity valid and sets its yaw alone; pitch and roll keep the zeros they have between
  // tests.
  static void Place(int entity, float x, float y, float z, float yaw) {
    ClientEntity* cent = CG_GetClientEntity(0, entity);
    cent->flags |= CG_CENT_VALID;
    cent->lerpOrigin[0] = x;
    cent->lerpOrigin[1] = y;
    cent->lerpOrigin[2] = z;
    cent->lerpAngles[1] = yaw;
  }
  // Fetches the element from the Lua global E on each call and pops it again, which leaves the
  // stack as it was.
  LUIElement* Container() {
    lua_getfield(L, LUA_GLOBALSINDEX, "E");
    LUIElement* e = LUI_ToElement(L, -1);
    lua_pop(L, 1);
    return e;
  }
  // One frame of the container in game.
  LUIElement* Update() {
    LUIElement* e = Container();
    // Calls the update function directly instead of running a whole UI frame; the true says the
    // client is in game.
    LUI_UpdateEntityContainerKind(0, e, LUI_GetRootElement(LUI_ROOT_FULL_NAME, L), 0, 0, true, L);
    return e;
  }
};

TEST_F(LuiEntityContainerTest, TheOwnEntityIsHiddenAndOthersShown) {
  ASSERT_EQ(Run("M.setupEntityContainer(E, 1)"), "");
  // Put at the same visible spot as entity 5, so the zero alpha comes from it being the player's
  // own and not from its place.
  Place(1, 1000, 0, 0, 0);
  // 0.3 is neither of the two results, so a 0 or 1 afterwards must have been written by the
  // update.
  Container()->props.alpha = 0.3f;
  EXPECT_EQ(Update()->props.alpha, 0.0f);
  ASSERT_EQ(Run("M.setupEntityContainer(E, 5)"), "");
  Container()->props.alpha = 0.3f;
  EXPECT_EQ(Update()->props.alpha, 1.0f);
  LUIElement* e = Update();
  EXPECT_FLOAT_EQ(e->props.rectLeft, 630.0f) << "straight ahead: the screen's centre";
  EXPECT_FLOAT_EQ(e->props.rectTop, 355.0f);
  e->props.alpha = 0.3f;
  LUI_UpdateEntityContainerKind(0, e, LUI_GetRootElement(LUI_ROOT_FULL_NAME, L), 0, 0, false, L);
  EXPECT_FLOAT_EQ(e->props.alpha, 0.3f) << "out of game nothing is tracked";
}

TEST_F(LuiEntityContainerTest, NearerEntitiesGrowTheContainer) {
  ASSERT_EQ(Run("M.setupEntityContainer(E, 5) M.setEntityContainerScale(E, true)"), "");
  // The half width of 10 is multiplied by the scale: at 22500 it is 2, so the left edge is 640 -
  // 20 = 620; at 11250 it is 4, giving 600. Farther than 45000 the box does not shrink.
  const struct {
    float distance, left;
  } cases[] = {{22500, 620}, {45000, 630}, {90000, 630}, {11250, 600}};
  for (const auto& c : cases) {
    Place(kEntity, c.distance, 0, 0, 0);
    EXPECT_FLOAT_EQ(Update()->props.rectLeft, c.left) << c.distance;
  }
  // The scale is 45000 / (distance * tan) and never below 1: 22500 with a tan of 2 gives 1. A zero
  // distance or tan, which cannot be divided by, also gives 1.
  const struct {
    float distance, tan, scale;
  } scales[] = {{22500, 1, 2}, {45000, 1, 1}, {90000, 1, 1}, {22500, 2, 1}, {0, 1, 1}, {1000, 0, 1}};
  for (const auto& s : scales) EXPECT_FLOAT_EQ(LUI_EntityContainerScale(s.distance, s.tan), s.scale);
}

TEST_F(LuiEntityContainerTest, AClampedContainerStaysInTheSafeArea) {
  GamerProfile_Get(0)->safeareaHorizontal = 0.9f;
  GamerProfile_Get(0)->safeareaVertical = 0.9f;
  ASSERT_EQ(Run("M.setupEntityContainer(E, 5) M.setEntityContainerClamp(E, true)"), "");
  // A safe area of 0.9 keeps a tenth of the screen free at each side, so x runs from 128 to 1152
  // and y starts at 72. At y = 1000 and x = 1000 the entity lies on the left screen edge, where
  // the box would span -10 to 10; it is moved to 128 to 148 and keeps its width of 20.
  const struct {
    float y, z;
    float left, right, top;
  } cases[] = {
      {1000, 0, 128, 148, 355},     // at the left edge
      {-1000, 0, 1132, 1152, 355},  // at the right edge
      {0, 1000, 630, 650, 72},      // at the top
      {0, 0, 630, 650, 355},
  };
  for (const auto& c : cases) {
    Place(kEntity, 1000, c.y, c.z, 0);
    LUIElement* e = Update();
    EXPECT_FLOAT_EQ(e->props.rectLeft, c.left) << c.y;
    EXPECT_FLOAT_EQ(e->props.rectRight, c.right) << c.y;
    EXPECT_FLOAT_EQ(e->props.rectTop, c.top) << c.z;
  }
}

// Turned 90 degrees in yaw, the entity's x offset of 10 points along the world's y (to the
// left of the view): 10 / 1000 of the half width left of the centre.
TEST_F(LuiEntityContainerTest, TransferredRotationTurnsTheOffsetWithTheEntity) {
  Place(kEntity, 1000, 0, 0, 90);
  // The offset moves the point from x = 1000 to 1010, still straight ahead, so the box stays
  // centred.
  ASSERT_EQ(Run("M.setupEntityContainer(E, 5, 10, 0, 0)"), "");
  EXPECT_FLOAT_EQ(Update()->props.rectLeft, 630.0f) << "without rotation the offset points away from the view";
  ASSERT_EQ(Run("M.setEntityContainerTransferRotation(E, true, 1, 2, 3)"), "");
  LUIElement* e = Update();
  // 10 / 1000 of the half width 640 is 6.4.
  EXPECT_NEAR(e->props.rectLeft, 630.0f - 6.4f, 1e-3f);
  // The entity's yaw of 90 plus the third angle, 3. With no pitch or roll on the entity, the other
  // two angles come through unchanged.
  EXPECT_FLOAT_EQ(e->props.zRot, 93.0f);
  EXPECT_FLOAT_EQ(e->props.xRot, 1.0f);
  EXPECT_FLOAT_EQ(e->props.yRot, 2.0f);
}

TEST_F(LuiEntityContainerTest, BonesAreLookedUpOnTheModel) {
  LuiOneBoneModel left("tag_flash");
  CG_ClientGameState(0)->viewModels[1] = &left.dobj;
  // Leaves a known text as the last print, so finding it again shows that the successful lookup
  // printed nothing.
  LUI_DebugPrintf("-");
  ASSERT_EQ(Run("M.setupEntityContainer(E, 2046, 'tag_flash')"), "");
  // Bits 16 to 23 of spacing hold the bone index; the model's single bone is number 0.
  EXPECT_EQ((Container()->props.spacing >> 16) & 0xff, 0u);
  EXPECT_STREQ(LUI_GetLastDebugPrint(), "-");
  // An unknown bone is reported in the debug print but is no error, unlike an entity without a
  // model further down.
  ASSERT_EQ(Run("M.setupEntityContainer(E, 2046, 'tag_nowhere_known')"), "");
  EXPECT_STREQ(LUI_GetLastDebugPrint(), "Could not get bone index");
  EXPECT_EQ((Container()->props.spacing >> 16) & 0xff, LUI_ENTITY_CONTAINER_ORIGIN) << "it keeps the origin";
  EXPECT_EQ(Container()->updateFunc, LUI_UpdateEntityContainerKind) << "and keeps tracking";
  EXPECT_EQ(Run("M.setupEntityContainer(E, 7, 'tag_flash')"), "(empty)") << "no model to look in";
  g_clLocal[0].connectionState = 0;
  EXPECT_EQ(Run("M.setupEntityContainer(E, 7, 'tag_flash')"), "") << "not looked up out of a game";
}

TEST_F(LuiEntityContainerTest, RowsCheckTheirArgumentsAndTheKind) {
  // These run before E has become a container, which is why the scale and offset calls fail
  // although their arguments are fine, and why 65535, which detaches, is refused here and accepted
  // below.
  const char* bad[] = {
      "M.setupEntityContainer(E)",           "M.setupEntityContainer(E, 1, 2, 3)", "M.setupEntityContainer(E, 'x')",
      "M.setEntityContainerScale(E, true)",  "M.setupEntityContainer(E, 65535)",   "M.setEntityContainerClamp(E, 1)",
      "M.setEntityContainerOffsets(E, 1, 2)", "M.setEntityContainerTransferRotation(E, 1, 2, 3, 4)",
  };
  for (const char* code : bad) EXPECT_EQ(Run(code), "(empty)") << code;
  ASSERT_EQ(Run("M.setupEntityContainer(E, 5, 1, 2, 3) M.setEntityContainerOffsets(E, 4, 5, 6)"), "");
  // The offsets are kept in the text box fields, x in the left and z in the right; 4 and 6 have
  // replaced the 1 and 3 given at setup.
  EXPECT_EQ(Container()->textBoxLeft, 4.0f);
  EXPECT_EQ(Container()->textBoxRight, 6.0f);
  ASSERT_EQ(Run("M.setupEntityContainer(E, 65535)"), "");
  EXPECT_EQ(Container()->updateFunc, nullptr) << "detached: the standard update";
  // Once detached, the element is refused by the container rows again.
  EXPECT_EQ(Run("M.setEntityContainerScale(E, true)"), "(empty)");
}

}  // namespace
