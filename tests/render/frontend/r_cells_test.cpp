#include "render/frontend/r_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_workers.h"

namespace {

// A corridor of rooms along x, each 10 long and 10 wide and high, joined by doorways in the
// walls at x = 10, 20, ...; doorway i joins room i and room i + 1.
struct Doorway {
  float yLo, yHi, zLo, zHi;
};

class CorridorBuilder {
 public:
  explicit CorridorBuilder(const std::vector<Doorway>& doors) : rooms_(static_cast<int>(doors.size()) + 1) {
    cells_.resize(rooms_);
    portals_.resize(rooms_);
    windings_.resize(2 * doors.size());
    for (int i = 0; i < rooms_; i++) {
      GfxCell& c = cells_[i];
      c = {};
      c.centre[0] = 10.0f * i + 5.0f;
      for (int k = 0; k < 3; k++) c.halfSize[k] = 5.0f;
    }
    for (size_t d = 0; d < doors.size(); d++) {
      const float x = 10.0f * (d + 1);
      const Doorway& w = doors[d];
      // Forward: seen from room d, counter-clockwise on the screen of an eye looking down +x.
      auto& fwd = windings_[2 * d];
      fwd = {{{x, w.yLo, w.zHi}, {x, w.yHi, w.zHi}, {x, w.yHi, w.zLo}, {x, w.yLo, w.zLo}}};
      auto& back = windings_[2 * d + 1];
      back = {{{x, w.yHi, w.zHi}, {x, w.yLo, w.zHi}, {x, w.yLo, w.zLo}, {x, w.yHi, w.zLo}}};
      portals_[d].push_back(Portal(1.0f, x, fwd, static_cast<uint16_t>(d + 1)));
      portals_[d + 1].push_back(Portal(-1.0f, x, back, static_cast<uint16_t>(d)));
    }
    for (int i = 0; i < rooms_; i++) {
      cells_[i].portals = portals_[i].data();
      cells_[i].portalCount = static_cast<uint16_t>(portals_[i].size());
    }
    // Lookup: x <= 0 is outside; then a chain of the walls.
    planes_.push_back({{1, 0, 0}, 0, 0, {}});
    for (int i = 1; i < rooms_; i++) planes_.push_back({{1, 0, 0}, 10.0f * i, 0, {}});
    const uint16_t nodeBase = static_cast<uint16_t>(rooms_ + 1);
    tree_ = {nodeBase, 0};
    const size_t top = 0;
    Chain(0, nodeBase);
    tree_.push_back(0);  // outside
    tree_[top + 1] = static_cast<uint16_t>(tree_.size() - 1 - top);
    world_ = {};
    world_.cellCount = static_cast<uint32_t>(rooms_);
    world_.lookupPlanes = planes_.data();
    world_.lookupPlaneCount = static_cast<uint32_t>(planes_.size());
    world_.lookupTree = tree_.data();
    world_.lookupTreeSize = static_cast<uint32_t>(tree_.size());
    world_.cells = cells_.data();
  }
  GfxCellWorld* World() { return &world_; }

 private:
  using Winding = std::array<std::array<float, 3>, 4>;
  static GfxPortal Portal(float nx, float x, const Winding& winding, uint16_t target) {
    GfxPortal p = {};
    p.plane[0] = nx;
    p.plane[3] = -nx * x;  // the normal points into the target room
    p.vertices = reinterpret_cast<const float(*)[3]>(winding.data());
    p.vertexCount = 4;
    p.targetCell = target;
    // (U, V, n) right-handed.
    p.axisU[1] = nx;
    p.axisV[2] = 1.0f;
    return p;
  }
  // Room i and every room after it: the wall at 10 (i + 1) splits them.
  void Chain(int i, uint16_t nodeBase) {
    if (i == rooms_ - 1) {
      tree_.push_back(static_cast<uint16_t>(i + 1));
      return;
    }
    const size_t at = tree_.size();
    tree_.push_back(static_cast<uint16_t>(nodeBase + i + 1));
    tree_.push_back(0);
    Chain(i + 1, nodeBase);
    tree_[at + 1] = static_cast<uint16_t>(tree_.size() - at);
    tree_.push_back(static_cast<uint16_t>(i + 1));
  }

  int rooms_;
  std::vector<GfxCell> cells_;
  std::vector<std::vector<GfxPortal>> portals_;
  std::vector<Winding> windings_;
  std::vector<GfxCellLookupPlane> planes_;
  std::vector<uint16_t> tree_;
  GfxCellWorld world_;
};

class PortalFloodTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Scratch_Init();
    R_InitWorkerCmdQueues();
    R_ResetSceneState();
  }
  void TearDown() override {
    R_FinishAllWorkerCmds();
    R_SetCellWorld(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // The view at the eye looking down +x, 90 degrees wide.
  void Look(CorridorBuilder& corridor, float x, float y = 0, float z = 0) {
    R_SetCellWorld(corridor.World());
    auto scene = std::make_unique<GfxSceneDef>();
    *scene = {};
    scene->viewOrigin[0] = x;
    scene->viewOrigin[1] = y;
    scene->viewOrigin[2] = z;
    scene->viewAxis[0][0] = scene->viewAxis[1][1] = scene->viewAxis[2][2] = 1.0f;
    scene->tanHalfFovX = 1.0f;
    scene->tanHalfFovY = 0.75f;
    GfxSceneViewParms view;
    R_SetupViewParms(scene.get(), {0, 0, 640, 480}, 0, &view);
    R_SetupViewFrustum(&view, 0, 0.0f);
    R_SetupCellVisibility(scene->viewOrigin, 0);
  }
  static std::vector<int> Visible(int rooms) {
    std::vector<int> out;
    for (int c = 0; c < rooms; c++) {
      if (R_IsCellVisible(0, c)) out.push_back(c);
    }
    return out;
  }
};

TEST_F(PortalFloodTest, TheLookupTreeFindsTheRoom) {
  CorridorBuilder corridor({{-2, 2, -2, 2}, {-2, 2, -2, 2}});
  R_SetCellWorld(corridor.World());
  const struct {
    float x;
    int cell;
  } cases[] = {{5, 0}, {15, 1}, {29, 2}, {10, 0}, {-5, -1}, {0, -1}};
  for (const auto& c : cases) {
    const float p[3] = {c.x, 0, 0};
    EXPECT_EQ(R_CellForPoint(p), c.cell) << c.x;
  }
}

TEST_F(PortalFloodTest, DoorwaysInLineOpenTheWholeCorridorAndAnOffsetOneStopsIt) {
  const Doorway small = {-0.5f, 0.5f, -0.5f, 0.5f};
  CorridorBuilder straight({small, small, small});
  Look(straight, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));

  // The third doorway lies outside every line of sight through the first two.
  CorridorBuilder offset({small, small, {3.0f, 4.5f, -0.5f, 0.5f}});
  Look(offset, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2}));

  // Looking away from a doorway behind the eye.
  CorridorBuilder two({small});
  Look(two, 15);
  EXPECT_EQ(Visible(2), (std::vector<int>{1}));
}

TEST_F(PortalFloodTest, SettingsAndAnEyeOutsideEveryCell) {
  const Doorway small = {-0.5f, 0.5f, -0.5f, 0.5f};
  CorridorBuilder corridor({small, {3.0f, 4.5f, -0.5f, 0.5f}});
  Look(corridor, -5);  // outside: everything is visible with the plain frustum
  EXPECT_EQ(Visible(3), (std::vector<int>{0, 1, 2}));

  Dvar_SetBool(Dvar_FindByHash(0x667FF7E2), true);
  Look(corridor, 5);
  EXPECT_EQ(Visible(3), (std::vector<int>{0, 1, 2}));
  Dvar_SetBool(Dvar_FindByHash(0x667FF7E2), false);

  Dvar_SetBool(Dvar_FindByHash(0x078832AA), true);
  Look(corridor, 5);
  EXPECT_EQ(Visible(3), (std::vector<int>{0}));
  Dvar_SetBool(Dvar_FindByHash(0x078832AA), false);

  Dvar_SetBool(Dvar_FindByHash(0x849AE1AA), true);
  Look(corridor, 5);
  EXPECT_TRUE(Visible(3).empty());
}

TEST_F(PortalFloodTest, PortalLimitAndAnEyeStandingInADoorway) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide, wide});
  Dvar_SetInt(Dvar_FindByHash(0x936F6FCE), 1);
  Look(corridor, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0}));
  // Standing in the first doorway the eye passes into the next room without a portal taken.
  Look(corridor, 9.95f);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1}));
  Dvar_SetInt(Dvar_FindByHash(0x936F6FCE), 0);
  Look(corridor, 9.95f);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
